"""Runs the screen-saver file under Wine for a test: its prompts logged to a file instead of
shown, the registry helpers of the renderer's tests, and the helper programs of this folder."""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "Support"))

from renderer_run import (MAKER_KEY, REPO, SETTINGS_KEY, WITH_WINE,  # noqa: E402,F401
                          clear_settings, delete_setting, helper, read_setting, set_setting,
                          wait_for, wine, windows_path)

SCR = os.environ.get("COPPERGLEN_SCR", "")
RENDERER_FILE = "Copper Glen 3D Screensaver.exe"
UNINSTALL_KEY = (r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
                 r"\Copper Glen 3D Screensaver_is1")
WALLPAPER_UNINSTALL_KEY = (r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
                           r"\Copper Glen 3D Screensaver and Animated Wallpaper_is1")
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
RUN_VALUE = "VantorelleAnimatedWallpaper"


class ScrRun:
    """One start of the screen-saver file with its arguments; prompts go to a file, which
    prompts() reads."""

    def __init__(self, *args, env=None):
        self.folder = tempfile.mkdtemp(prefix="copperglen-scr.")
        self.prompt_file = os.path.join(self.folder, "prompts.txt")
        environment = dict(os.environ)
        environment["COPPERGLEN_PROMPT_LOG"] = "1"
        environment["COPPERGLEN_PROMPT_FILE"] = windows_path(self.prompt_file)
        environment.update(env or {})
        self.process = subprocess.Popen(["wine", SCR, *args], env=environment,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def wait(self, timeout=60):
        return self.process.wait(timeout=timeout)

    def prompts(self):
        try:
            with open(self.prompt_file, "rb") as f:
                return f.read().decode("utf-8")
        except FileNotFoundError:
            return ""


def run_scr(*args, env=None, timeout=60):
    """Runs the program to its end: (exit code, the prompts it logged)."""
    run = ScrRun(*args, env=env)
    code = run.wait(timeout)
    return code, run.prompts()


# Registry values in a view ("64" or "32") of the test's prefix, or of the prefix env names.
def reg(*args, env=None, check=True):
    """One `reg` command of Wine's, in the test's prefix unless env (variables added to the
    test's own) names another."""
    return subprocess.run(["wine", "reg", *args], env=dict(os.environ, **(env or {})),
                          check=check, timeout=120,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


_VALUE_LINE = re.compile(r"^    (\S.*?)    (REG_[A-Z_]+)(?:    (.*))?$")


def read_key(key, view="64", env=None):
    """The REG_SZ values of a key in a registry view ("64" or "32") as {name: text}; None when
    the key does not exist. Sub-keys are not listed."""
    done = reg("query", key, "/reg:" + view, env=env, check=False)
    if done.returncode != 0:
        return None
    values = {}
    for line in done.stdout.splitlines():
        match = _VALUE_LINE.match(line.rstrip("\r"))
        if match and match.group(2) == "REG_SZ":
            values[match.group(1)] = match.group(3) or ""
    return values


def read_value(key, name, view="64", env=None):
    values = read_key(key, view, env) or {}
    return values.get(name)


def read_typed_value(key, name, view="64", env=None):
    """(type, text) of a value of any type, None when it is missing."""
    out = reg("query", key, "/v", name, "/reg:" + view, env=env, check=False).stdout
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) >= 2 and parts[0] == name and parts[1].startswith("REG_"):
            return parts[1], (parts[2].strip() if len(parts) == 3 else "")
    return None


def key_exists(key, view="64", env=None):
    return reg("query", key, "/reg:" + view, env=env, check=False).returncode == 0


def write_value(key, name, text, view="64", env=None, kind="REG_SZ"):
    reg("add", key, "/v", name, "/t", kind, "/d", text, "/f", "/reg:" + view, env=env)


def delete_value(key, name, view="64", env=None):
    reg("delete", key, "/v", name, "/f", "/reg:" + view, env=env, check=False)


def delete_key(key, view="64", env=None):
    reg("delete", key, "/f", "/reg:" + view, env=env, check=False)
