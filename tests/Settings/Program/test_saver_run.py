"""The saver run of the screen-saver file under Wine: /s starts the renderer found beside the
program (here a stand-in that records how it was started) with its quoted path alone, in the
installation directory (AppPath, else the uninstall key's InstallLocation, else the renderer's
folder), and ends only after it; a missing renderer and one that cannot be started give their
error boxes; /t and /a end at once. Every registry value and Program Files file these runs could
meet is set aside and put back."""
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import settings_run  # noqa: E402
from settings_run import (RENDERER_FILE, SETTINGS_KEY, UNINSTALL_KEY,  # noqa: E402
                          WALLPAPER_UNINSTALL_KEY, delete_key, delete_value, helper, key_exists,
                          read_typed_value, wait_for, windows_path, write_value)
from renderer_run import wine_prefix_path  # noqa: E402

SCR_NAME = "Copper Glen 3D Screensaver.scr"
PRODUCT = "Copper Glen 3D Screensaver"
# (key, value, view): what the run reads; none of it may come from the prefix.
VALUES = ((SETTINGS_KEY, "AppPath", "64"),
          (UNINSTALL_KEY, "InstallLocation", "64"),
          (UNINSTALL_KEY, "InstallLocation", "32"),
          (WALLPAPER_UNINSTALL_KEY, "InstallLocation", "32"))
MISSING_PROMPT = "Prompt: Error!: Can't find the main file! Please reinstall screensaver.\n"
START_PROMPT = re.compile(r"Prompt: Error!: Can't start the screensaver! Error code: (\d+)\. "
                          r"Please try to restart your computer\.\n")


def same_directory(a, b):
    return a.rstrip("\\").lower() == b.rstrip("\\").lower()


class SaverRunTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.saved_values = [(key, name, view, key_exists(key, view),
                             read_typed_value(key, name, view)) for key, name, view in VALUES]
        for key, name, view in VALUES:
            delete_value(key, name, view)
        # A renderer under either Program Files folder would be found after the registry.
        cls.moved_aside = []
        for folder in ("Program Files", "Program Files (x86)"):
            path = wine_prefix_path(folder, PRODUCT, RENDERER_FILE)
            if os.path.exists(path):
                os.rename(path, path + ".copperglen-test")
                cls.moved_aside.append(path)
        # The current directory is searched last: it holds nothing.
        cls.old_cwd = os.getcwd()
        cls.empty_cwd = tempfile.mkdtemp(prefix="copperglen-saver-cwd.")
        os.chdir(cls.empty_cwd)

    @classmethod
    def tearDownClass(cls):
        os.chdir(cls.old_cwd)
        shutil.rmtree(cls.empty_cwd, ignore_errors=True)
        for path in cls.moved_aside:
            os.rename(path + ".copperglen-test", path)
        for key, name, view, existed, saved in cls.saved_values:
            if saved is not None:
                kind, text = saved
                write_value(key, name, text, view, kind=kind)
            elif existed:
                delete_value(key, name, view)
            else:
                delete_key(key, view)

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="copperglen-saver-run.")
        self.scr = os.path.join(self.folder, SCR_NAME)
        shutil.copy(settings_run.SCR, self.scr)
        self.renderer = os.path.join(self.folder, RENDERER_FILE)
        self.record = os.path.join(self.folder, "record.txt")
        self.runs = []

    def tearDown(self):
        # A run left waiting is ended through its stand-in first.
        open(self.record + ".end", "w").close()
        for run in self.runs:
            try:
                run.wait(30)
            except Exception:
                run.process.kill()
                run.process.wait()
            run.process.stdout.close()
        for key, name, view in VALUES:
            delete_value(key, name, view)
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, *args):
        saved, settings_run.SCR = settings_run.SCR, self.scr
        try:
            run = settings_run.ScrRun(
                *args, env={"COPPERGLEN_STANDIN_RECORD": windows_path(self.record)})
        finally:
            settings_run.SCR = saved
        self.runs.append(run)
        return run

    def folder_of_its_own(self, name):
        path = os.path.join(self.folder, name)
        os.mkdir(path)
        return windows_path(path)

    def record_of_run(self, *registry, renderer=None):
        """Runs /s with the stand-in as the renderer (beside the program unless given) and the
        registry values given as (key, name, view, text); checks that the program waits for the
        stand-in and ends after it with 0; returns the stand-in's command line and directory."""
        shutil.copy(helper("StandInRenderer"), renderer or self.renderer)
        for key, name, view, text in registry:
            write_value(key, name, text, view)
        run = self.start("/s")
        self.assertTrue(wait_for(lambda: os.path.exists(self.record), timeout=60),
                        "the stand-in was not started: " + run.prompts())
        time.sleep(1)
        self.assertIsNone(run.process.poll(), "the program ended before the renderer")
        open(self.record + ".end", "w").close()
        self.assertEqual(0, run.wait(30))
        self.assertEqual("", run.prompts())
        with open(self.record, "rb") as f:
            lines = f.read().decode("utf-8").splitlines()
        self.assertEqual(2, len(lines), lines)
        self.assertTrue(lines[0].startswith("CommandLine: ") and
                        lines[1].startswith("Directory: "), lines)
        return lines[0][len("CommandLine: "):], lines[1][len("Directory: "):]

    def test_the_renderer_gets_its_quoted_path_alone(self):
        command, _ = self.record_of_run()
        self.assertEqual('"%s"' % windows_path(self.renderer), command)

    def test_the_working_directory_is_the_installation_directory(self):
        app_path = self.folder_of_its_own("app path")
        install = self.folder_of_its_own("install location")
        cases = (("AppPath first", [(SETTINGS_KEY, "AppPath", "64", app_path),
                                    (UNINSTALL_KEY, "InstallLocation", "64", install)],
                  app_path),
                 ("then InstallLocation",
                  [(UNINSTALL_KEY, "InstallLocation", "64", install)], install),
                 ("else the renderer's folder", [], windows_path(self.folder)))
        for name, registry, expected in cases:
            with self.subTest(name):
                for key, value, view in VALUES:
                    delete_value(key, value, view)
                if os.path.exists(self.record):
                    os.remove(self.record)
                    os.remove(self.record + ".end")
                _, directory = self.record_of_run(*registry)
                self.assertTrue(same_directory(expected, directory), (expected, directory))

    def test_the_uninstall_keys_are_searched_in_the_programs_own_view(self):
        installed = os.path.join(self.folder, "installed")
        os.mkdir(installed)
        shutil.copy(helper("StandInRenderer"), os.path.join(installed, RENDERER_FILE))
        # The 64-bit view's InstallLocation is only the working directory, never searched.
        write_value(UNINSTALL_KEY, "InstallLocation", windows_path(installed), "64")
        run = self.start("/s")
        self.assertEqual(0, run.wait(60))
        self.assertEqual(MISSING_PROMPT, run.prompts())
        for key in (UNINSTALL_KEY, WALLPAPER_UNINSTALL_KEY):
            with self.subTest(key):
                for other in (UNINSTALL_KEY, WALLPAPER_UNINSTALL_KEY):
                    delete_value(other, "InstallLocation", "32")
                if os.path.exists(self.record):
                    os.remove(self.record)
                    os.remove(self.record + ".end")
                renderer = os.path.join(installed, RENDERER_FILE)
                command, directory = self.record_of_run(
                    (key, "InstallLocation", "32", windows_path(installed)),
                    renderer=renderer)
                self.assertEqual('"%s"' % windows_path(renderer), command)
                self.assertTrue(same_directory(windows_path(installed), directory), directory)

    def test_a_missing_renderer_gives_the_missing_file_box(self):
        # The stand-in lies where no candidate looks.
        shutil.copy(helper("StandInRenderer"), os.path.join(self.folder, "StandInRenderer.exe"))
        run = self.start("/s")
        self.assertEqual(0, run.wait(60))
        self.assertEqual(MISSING_PROMPT, run.prompts())
        self.assertFalse(os.path.exists(self.record))

    def test_a_renderer_that_cannot_start_gives_the_start_box_with_the_code(self):
        os.mkdir(self.renderer)
        run = self.start("/s")
        self.assertEqual(0, run.wait(60))
        prompts = run.prompts()
        match = START_PROMPT.fullmatch(prompts)
        self.assertIsNotNone(match, prompts)
        self.assertNotEqual(0, int(match.group(1)))

    def test_nothing_and_the_password_change_end_at_once(self):
        shutil.copy(helper("StandInRenderer"), self.renderer)
        for switch in ("/t", "/a", "/a 0"):
            with self.subTest(switch):
                run = self.start(switch)
                self.assertEqual(0, run.wait(30))
                self.assertEqual("", run.prompts())
                self.assertFalse(os.path.exists(self.record))


if __name__ == "__main__":
    unittest.main()
