"""Runs the screen-saver file under Wine for a test: its prompts logged to a file instead of
shown, the registry helpers of the renderer's tests, and the helper programs of this folder."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "Support"))

from renderer_run import (SETTINGS_KEY, clear_settings, delete_setting, helper,  # noqa: E402,F401
                          read_setting, set_setting, wait_for, wine, windows_path)

SCR = os.environ.get("COPPERGLEN_SCR", "")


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
