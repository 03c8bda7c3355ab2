"""Runs the renderer as a wallpaper composed behind the desktop icons under Wine, which has
neither the shell's desktop windows nor desktop composition: the fake shell's windows, a
stand-in dwmapi.dll beside a copy of the renderer that reports composition on, and the Windows
version the copy is told to report."""
import os
import shutil
import subprocess

import renderer_run as rr

APP_DEFAULTS_KEY = r"HKCU\Software\Wine\AppDefaults"
# The wallpaper's menu and its icon's callback.
WM_COMMAND = 0x0111
WM_CLOSE = 0x0010
TRAY_CALLBACK = 2024
WM_RBUTTONUP = 0x0205


def _parse(text):
    values = {}
    for line in text.splitlines():
        name, _, value = line.partition("=")
        if name:
            values[name] = value
    return values


class FakeShell:
    """The fake shell program, running in a directory until stop(); log() is what it got."""

    def __init__(self, directory, no_worker=False):
        self.dir = directory
        self.log_path = os.path.join(directory, "shell.log")
        self.stop_path = os.path.join(directory, "shell.stop")
        args = [rr.windows_path(self.log_path), rr.windows_path(self.stop_path)]
        if no_worker:
            args.append("--no-worker")
        self.process = subprocess.Popen([rr.WITH_WINE, rr.helper("FakeShell"), *args],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not rr.wait_for(lambda: "ready" in self.log(), 60):
            self.stop()
            raise RuntimeError("the fake shell did not start")

    def log(self):
        if not os.path.exists(self.log_path):
            return ""
        with open(self.log_path) as f:
            return f.read()

    def stop(self):
        open(self.stop_path, "w").close()
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def inspect(directory):
    """What the wallpaper's window is a child of, with its styles (FakeShell --inspect): a dict
    of texts, empty when no such window exists."""
    out = os.path.join(directory, "inspect.txt")
    if os.path.exists(out):
        os.remove(out)
    done = subprocess.run([rr.WITH_WINE, rr.helper("FakeShell"), "--inspect",
                           rr.windows_path(out)], timeout=60)
    if done.returncode != 0 or not os.path.exists(out):
        return {}
    with open(out) as f:
        return _parse(f.read())


def post(message, wparam=0, lparam=0):
    """Posts a message to the wallpaper's window; True when it was posted."""
    done = subprocess.run([rr.WITH_WINE, rr.helper("FakeShell"), "--post", str(message),
                           str(wparam), str(lparam)], timeout=60)
    return done.returncode == 0


def set_windows_version(program_name, version):
    """Wine's per-program version ("win10", "win7"); None removes the program's own."""
    key = APP_DEFAULTS_KEY + "\\" + program_name
    if version is None:
        rr.wine("reg", "delete", key, "/f", check=False)
    else:
        rr.wine("reg", "add", key, "/v", "Version", "/t", "REG_SZ", "/d", version, "/f")


class WallpaperRun(rr.RendererRun):
    """A RendererRun of a copy of the renderer in the run's directory, beside the stand-in
    dwmapi.dll (with the stand-in's calls in "dwmapi.log" there), reporting the Windows version
    given (None: the prefix's)."""

    def __init__(self, renderer, version=None, **kwargs):
        super().__init__(renderer, **kwargs)
        self.program_name = os.path.basename(renderer)
        self.renderer = os.path.join(self.dir, self.program_name)
        shutil.copy(renderer, self.renderer)
        shutil.copy(os.path.join(rr.HELPERS, "dwmapi.dll"), self.dir)
        overrides = self.env.get("WINEDLLOVERRIDES", "mscoree,mshtml=")
        self.env["WINEDLLOVERRIDES"] = overrides + ";dwmapi=n,b"
        self.env["COPPERGLEN_DWM_LOG"] = rr.windows_path(os.path.join(self.dir, "dwmapi.log"))
        self.version = version
        if version:
            set_windows_version(self.program_name, version)

    def dwm_log(self):
        path = os.path.join(self.dir, "dwmapi.log")
        if not os.path.exists(path):
            return ""
        with open(path) as f:
            return f.read()

    def cleanup(self):
        if self.version:
            set_windows_version(self.program_name, None)
        super().cleanup()
