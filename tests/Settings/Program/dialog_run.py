"""Drives the real settings dialog of the screen-saver file under Wine for a test: the dialog
driver's commands and its dump, the stand-in renderer window that records the reload message,
the registry values a test sets and restores, and a Wine prefix of a test's own."""
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from settings_run import (MAKER_KEY, REPO, RENDERER_FILE, RUN_KEY, RUN_VALUE,  # noqa: F401
                          SCR, SETTINGS_KEY, UNINSTALL_KEY, WITH_WINE, ScrRun, delete_key,
                          delete_value, helper, read_key, read_value, reg, wait_for,
                          windows_path, write_value)

from PIL import Image

SCREENSHOTS = os.path.join(os.environ.get("COPPERGLEN_HELPERS", tempfile.gettempdir()),
                           "screenshots")

# Control ids of the settings dialog.
OK, CANCEL, EDIT_PLAYLIST = 1, 2, 4
MONITOR_LIST = 1002
SOUNDS_ENABLED, EXIT_ON_MOUSE_MOVE, MUSIC_ENABLED = 1022, 1023, 1032
MUSIC_VOLUME, MUSIC_VOLUME_LABEL, SOUNDS_VOLUME_LABEL, SOUNDS_VOLUME = 1044, 1045, 1046, 1047
WEBSITE_LINK, LANGUAGE_LIST = 1063, 1064
ANTIALIASING_LABEL, ANTIALIASING, CAMERA_SPEED_LABEL, CAMERA_SPEED = 1065, 1066, 1067, 1068
PLAY_MY_MUSIC, RUN_AT_STARTUP, HIGH_QUALITY, LOOK_AROUND, FOLLOW_CURSOR = (
    1069, 1072, 1073, 1075, 1076)


class SavedValues:
    """Keeps registry values (key, name) of the shared prefix as they are and puts them back,
    absent ones deleted, on restore()."""

    def __init__(self, *values):
        self.saved = [(key, name, read_value(key, name)) for key, name in values]

    def restore(self):
        for key, name, text in self.saved:
            if text is None:
                delete_value(key, name)
            else:
                write_value(key, name, text)


def clean_settings(env=None):
    """No settings key in either view: the 32-bit one must never hold the renderer's keys."""
    delete_key(SETTINGS_KEY, "64", env)
    delete_key(SETTINGS_KEY, "32", env)


def _unescape(text):
    return re.sub(r"\\(.)", lambda m: {"t": "\t", "r": "\r", "n": "\n"}.get(m.group(1),
                                                                          m.group(1)), text)


class Dump:
    """What the driver's dump printed: the caption, the dialog's screen rectangle, every
    control's fields (texts, "checked", "enabled", "pos"...) in window order, and each combo
    box's entries."""

    def __init__(self, text):
        self.caption = ""
        self.rect = (0, 0, 0, 0)
        self.controls = []
        self.items = {}
        for line in text.splitlines():
            kind, *fields = line.split("\t")
            values = dict(field.split("=", 1) for field in fields if "=" in field)
            values = {name: _unescape(value) for name, value in values.items()}
            if kind == "dialog":
                self.caption = values["caption"]
                self.rect = tuple(int(n) for n in values["rect"].split(","))
            elif kind == "control":
                self.controls.append(values)
            elif kind == "item":
                self.items.setdefault(int(values["id"]), []).append(values)

    def control(self, control_id):
        for control in self.controls:
            if int(control["id"]) == control_id:
                return control
        raise KeyError("no control %d in the dump" % control_id)

    def text(self, control_id):
        return self.control(control_id)["text"]

    def checked(self, control_id):
        return self.control(control_id)["checked"] == "1"

    def enabled(self, control_id):
        return self.control(control_id)["enabled"] == "1"

    def pos(self, control_id):
        return int(self.control(control_id)["pos"])

    def selection(self, control_id):
        return int(self.control(control_id)["selection"])

    def entries(self, control_id):
        return [item["text"] for item in self.items.get(control_id, [])]


class DriverError(Exception):
    pass


class DialogSession:
    """One start of the screen-saver file in its settings mode, driven through the dialog
    driver; env reaches both programs (a prefix of a test's own, for one)."""

    def __init__(self, *args, env=None):
        self.env = env
        self.run = ScrRun(*args, env=env)
        self.code = None

    def do(self, *commands, wait=60):
        environment = dict(os.environ, **(self.env or {}))
        done = subprocess.run(["wine", helper("DialogDriver"), "--wait", str(wait), "--process",
                               os.path.basename(SCR), *[str(c) for c in commands]],
                              env=environment, timeout=wait + 120, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
        if done.returncode != 0:
            raise DriverError("%s: %s" % (" ".join(str(c) for c in commands),
                                          done.stderr.decode("utf-8", "replace")))
        return done.stdout.decode("utf-8")

    def dump(self, *commands):
        """The commands, then the dump after them."""
        return Dump(self.do(*commands, "dump"))

    def finish(self, command="ok", timeout=60):
        """Ends the dialog with the command ("ok", "cancel" or "close") and waits for the
        program: its exit code."""
        self.do(command)
        self.code = self.run.wait(timeout)
        return self.code

    def prompts(self):
        return self.run.prompts()

    def wait_for_prompt(self, text, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline and text not in self.prompts():
            time.sleep(0.2)
        return text in self.prompts()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        """Ends a program that a failed test left running, so that the next one's dialog is the
        only one; then removes its folder."""
        if self.run.process.poll() is None:
            try:
                self.do("close", wait=1)
                self.run.wait(20)
            except (DriverError, subprocess.TimeoutExpired):
                self.run.process.kill()
                self.run.process.wait()
        shutil.rmtree(self.run.folder, ignore_errors=True)


class ReloadRecorder:
    """The stand-in renderer window, running until stop() (once is enough); messages() is what
    it recorded."""

    def __init__(self, env=None):
        self.env = dict(os.environ, **(env or {}))
        self.dir = tempfile.mkdtemp(prefix="copperglen-reload.")
        self.path = os.path.join(self.dir, "reload.txt")
        # An event of its own: stopping one recorder leaves any other running.
        self.event = "CopperGlenReloadRecorderStop." + os.path.basename(self.dir)
        self.process = subprocess.Popen(["wine", helper("ReloadRecorder"),
                                         windows_path(self.path), self.event], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 60
        while "ready" not in self._lines() and time.time() < deadline:
            time.sleep(0.2)
        if "ready" not in self._lines():
            self.stop()
            raise RuntimeError("the reload recorder did not start")

    def _lines(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path) as f:
            return f.read().splitlines()

    def messages(self):
        return [line for line in self._lines() if line.startswith("reload ")]

    def stop(self):
        if self.process.poll() is None:
            subprocess.run(["wine", helper("ReloadRecorder"), "--stop", self.event],
                           env=self.env, timeout=60)
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class TemporaryPrefix:
    """A Wine prefix of a test's own, prepared like the shared one, with a server that keeps
    running (volatile keys live only as long as it does) until remove()."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="copperglen-prefix.")
        prefix = os.path.join(self.dir, "prefix")
        setup = dict(os.environ, WINEPREFIX=prefix)
        setup.pop("COPPERGLEN_WINE_SESSION", None)
        subprocess.run([WITH_WINE, "true"], env=setup, check=True, timeout=600,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = {"WINEPREFIX": prefix, "COPPERGLEN_WINE_SESSION": "1"}
        subprocess.run(["wineserver", "-p"], env=self.environment(), check=True, timeout=60)
        # The prefix's services start with the first program and live as long as the server:
        # they must not hold the output pipes of a later command open.
        subprocess.run(["wine", "wineboot"], env=self.environment(), timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def environment(self):
        return dict(os.environ, **self.env)

    def remove(self):
        subprocess.run(["wineserver", "-k"], env=self.environment(), timeout=60)
        shutil.rmtree(self.dir, ignore_errors=True)


def screenshot(name, dump):
    """Captures the display as SCREENSHOTS/name.png and returns the dialog's part of it, the
    rectangle the dump gave."""
    os.makedirs(SCREENSHOTS, exist_ok=True)
    path = os.path.join(SCREENSHOTS, name + ".png")
    # The dialog paints after its last message was answered.
    time.sleep(1)
    subprocess.run(["import", "-window", "root", path], check=True, timeout=60)
    return Image.open(path).convert("RGB").crop(dump.rect)


class DialogTestCase(unittest.TestCase):
    """Each test starts from no settings key, no installation directory and no Run value, and
    leaves the prefix's Run value and installation directory as they were and no settings;
    start() runs the program over the settings (name: text) given."""

    def setUp(self):
        self.saved = SavedValues((RUN_KEY, RUN_VALUE), (UNINSTALL_KEY, "InstallLocation"))
        self.addCleanup(self.saved.restore)
        self.addCleanup(clean_settings)
        clean_settings()
        delete_value(RUN_KEY, RUN_VALUE)
        delete_value(UNINSTALL_KEY, "InstallLocation")

    def start(self, settings=None):
        for name, text in (settings or {}).items():
            write_value(SETTINGS_KEY, name, text)
        session = DialogSession()
        self.addCleanup(session.close)
        return session

    def stored(self):
        return read_key(SETTINGS_KEY)
