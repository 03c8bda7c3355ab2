"""The settings dialog's writes that do not wait for OK, and those the registry refuses: the
run-at-startup value, a refused run-at-startup value and a refused save."""
import subprocess
import unittest

import dialog_run as dr

ERROR_PROMPT = ("Prompt: Error!: Error writing to the system registry. Please NOTE: You need to "
                "have sufficient administrative rights to run this program successfully.")


def run_command(directory):
    return '"%s\\%s" /w' % (directory, dr.RENDERER_FILE)


class RunAtStartupTest(dr.DialogTestCase):
    """The box writes the user's Run value when it is clicked, whatever ends the dialog."""

    def test_run_at_startup_writes_the_run_value_at_once(self):
        directory = r"C:\Program Files\Copper Glen"
        command = run_command(directory)
        # (AppPath, InstallLocation, stored Run value, shown checked, Run value after one click)
        cases = (
            (directory, None, None, False, command),
            (None, directory + "\\", None, False, run_command(directory + "\\")),
            (directory, r"C:\Elsewhere", command, True, ""),
            (directory, None, command.upper(), False, command),
            (directory, None, command.replace("\\", "\\\\"), False, command),
            # No installation directory: nothing to start, so nothing is offered or written.
            (None, None, None, False, None),
            (None, None, "", False, ""),
        )
        for app_path, install_location, stored, checked, after in cases:
            with self.subTest(app_path=app_path, install_location=install_location,
                              stored=stored):
                self.addCleanup(dr.delete_value, dr.RUN_KEY, dr.RUN_VALUE)
                self.addCleanup(dr.delete_value, dr.UNINSTALL_KEY, "InstallLocation")
                dr.delete_value(dr.RUN_KEY, dr.RUN_VALUE)
                dr.delete_value(dr.UNINSTALL_KEY, "InstallLocation")
                dr.clean_settings()
                settings = {"AppPath": app_path} if app_path else {}
                if install_location:
                    dr.write_value(dr.UNINSTALL_KEY, "InstallLocation", install_location)
                if stored is not None:
                    dr.write_value(dr.RUN_KEY, dr.RUN_VALUE, stored)
                with self.start(settings) as session:
                    self.assertEqual(session.dump().checked(dr.RUN_AT_STARTUP), checked)
                    session.do("click", dr.RUN_AT_STARTUP)
                    self.assertEqual(dr.read_value(dr.RUN_KEY, dr.RUN_VALUE), after)
                    if after:
                        session.do("click", dr.RUN_AT_STARTUP)
                        self.assertEqual(dr.read_value(dr.RUN_KEY, dr.RUN_VALUE), "")
                    # Cancel keeps the value: it was written when the box was clicked.
                    self.assertEqual(session.finish("cancel"), 0)
                self.assertEqual(dr.read_value(dr.RUN_KEY, dr.RUN_VALUE),
                                 "" if after else after)
                self.assertEqual(session.prompts(), "")


class RefusedWriteTest(unittest.TestCase):
    """Writes that the registry refuses, in a prefix of the tests' own: a key made volatile
    lets no lasting key be made beneath it."""

    @classmethod
    def setUpClass(cls):
        cls.prefix = dr.TemporaryPrefix()
        cls.env = cls.prefix.env

    @classmethod
    def tearDownClass(cls):
        cls.prefix.remove()

    def make_volatile(self, root, subkey):
        dr.delete_key(root + "\\" + subkey, env=self.env)
        done = subprocess.run(["wine", dr.helper("VolatileKey"), root, subkey],
                              env=self.prefix.environment(), timeout=60)
        self.assertEqual(done.returncode, 0)

    def start(self):
        recorder = dr.ReloadRecorder(env=self.env)
        self.addCleanup(recorder.stop)
        session = dr.DialogSession(env=self.env)
        self.addCleanup(session.close)
        return session, recorder

    def test_a_refused_save_shows_the_error_then_the_dialog_ends_and_the_reload_is_posted(self):
        self.make_volatile("HKLM", r"Software\Vantorelle")
        # No run sends usage hits, in this prefix either.
        dr.write_value(dr.MAKER_KEY, "DisableAnalytics", "", env=self.env)
        session, recorder = self.start()
        session.do("click", dr.HIGH_QUALITY)
        self.assertEqual(session.finish("ok"), 0)
        self.assertEqual(session.prompts(), ERROR_PROMPT + "\n")
        self.assertIsNone(dr.read_key(dr.SETTINGS_KEY, env=self.env))
        self.assertTrue(dr.wait_for(lambda: recorder.messages(), 20))
        self.assertEqual(recorder.messages(), ["reload 0 0"])

    def test_a_refused_run_value_shows_the_error_and_puts_the_check_back(self):
        # A lasting maker key, whatever the other test left.
        dr.delete_key(dr.MAKER_KEY, env=self.env)
        dr.write_value(dr.MAKER_KEY, "DisableAnalytics", "", env=self.env)
        dr.write_value(dr.SETTINGS_KEY, "AppPath", r"C:\Copper Glen", env=self.env)
        self.make_volatile("HKCU", r"Software\Microsoft\Windows\CurrentVersion")
        session, _ = self.start()
        self.assertFalse(session.dump("click", dr.RUN_AT_STARTUP).checked(dr.RUN_AT_STARTUP))
        self.assertEqual(session.prompts(), ERROR_PROMPT + "\n")
        self.assertIsNone(dr.read_value(dr.RUN_KEY, dr.RUN_VALUE, env=self.env))
        self.assertEqual(session.finish("cancel"), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
