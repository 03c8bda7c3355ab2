"""The renderer's start-up as a user meets it: the missing-pack restart, the log header and the
pack's storage, settings from the registry, one instance per mode, the keys that end a run, and
the settings program opened after the loop."""
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
import renderer_run as rr  # noqa: E402

RENDERER = os.environ["COPPERGLEN_RENDERER"]
VK_S, VK_F, VK_ESCAPE = 0x53, 0x46, 0x1B


def post_key(key):
    return rr.wine(rr.helper("PostKey"), hex(key), "30", check=False).returncode


class StartUpTest(unittest.TestCase):
    def setUp(self):
        rr.clear_settings()
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.cleanup()
        rr.clear_settings()
        for name in ("EnableShowFPS",):
            rr.delete_maker_value(name)

    def new_run(self, **kw):
        run = rr.RendererRun(RENDERER, **kw)
        self.runs.append(run)
        return run

    def start_screensaver(self):
        run = self.new_run().start()
        # Keys before the first frame are swallowed: wait until the picture has faded in.
        self.assertTrue(run.wait_for_log("Deleting splash screen", 60), run.log())
        return run

    def test_missing_pack_restarts_to_show_the_message(self):
        run = self.new_run(with_pack=False)
        prompts = os.path.join(run.dir, "prompts.txt")
        run.env["COPPERGLEN_PROMPT_FILE"] = rr.windows_path(prompts)
        run.run("/TESTINGMODE=1,1,1")
        self.assertEqual(1, run.exit_code, run.log())
        self.assertIn("ERROR: Can't find external SSS file", run.log())
        expected = "Prompt: Error!: Can't find the resource file! Please reinstall screensaver."
        def prompted():
            if not os.path.exists(prompts):
                return False
            with open(prompts) as f:
                return expected in f.read()
        self.assertTrue(rr.wait_for(prompted, 60))

    def test_log_opens_with_header_installation_and_pack_storage(self):
        run = self.new_run().run("/TESTINGMODE=1,1,1")
        self.assertEqual(0, run.exit_code, run.output)
        log = run.log()
        rr.assert_log_header(self, log)
        self.assertIn("Installation directory: \n", log)
        self.assertIn("Adding disk storage: %s\\\n" % rr.windows_path(run.dir), log)

    def test_settings_texts_choose_the_mode_and_quality(self):
        for name, text in (("UseDesktopRes", "2: 0"), ("ModeWidth", "2: 800"),
                           ("ModeHeight", "2: 600"), ("ModeFormat", "2: 22"),
                           ("GraphicsQuality", "2: 0")):
            rr.set_setting(name, text)
        log = self.new_run().run("/TESTINGMODE=1,1,1").log()
        self.assertIn("Setting graphics quality: 0", log)
        self.assertIn("Setting video mode: 800x600xD3DFMT_X8R8G8B8", log)
        self.assertIn("Setting antialiasing level :0", log)

    def test_malformed_settings_fall_back_to_defaults(self):
        for name, text in (("UseDesktopRes", "2:0"), ("GraphicsQuality", "7: 1"),
                           ("ModeWidth", "800")):
            rr.set_setting(name, text)
        log = self.new_run().run("/TESTINGMODE=1,1,1").log()
        self.assertIn("Setting desktop resolution: ", log)
        self.assertRegex(log, r"Setting graphics quality: [04]\n")

    def test_second_instance_asks_the_first_to_quit(self):
        first = self.start_screensaver()
        second = self.new_run().run("/TESTINGMODE=1,1,1")
        self.assertEqual(0, second.exit_code, second.log())
        # The first closes on the event; a close slower than a second is ended by the second.
        self.assertIn(first.wait(30), (0, 9), first.log())
        log = first.log()
        for line in ("Average FPS: ", "Deleting resources...", "Delete m_pMainScene",
                     "Releasing managers", "Deleting resources completed"):
            self.assertIn(line, log)
        self.assertLess(log.index("Average FPS: "), log.index("Deleting resources completed"))

    def test_a_hung_holder_of_the_mutex_is_not_terminated(self):
        work = self.new_run()
        decoy = os.path.join(work.dir, "Decoy Screensaver.exe")
        shutil.copy(rr.helper("MutexHolder"), decoy)
        release = os.path.join(work.dir, "release")
        holder = subprocess.Popen([rr.WITH_WINE, decoy, "Vantorelle Screensaver mutex",
                                   rr.windows_path(release)])
        try:
            rr.wait_for(lambda: False, 2)
            blocked = self.new_run().run("/TESTINGMODE=1,1,1")
            self.assertEqual(0, blocked.exit_code)
            self.assertNotIn("Using device", blocked.log())
            self.assertIsNone(holder.poll(), "the holder was ended")
        finally:
            open(release, "w").close()
            self.assertEqual(0, holder.wait(60))

    def test_escape_ends_the_screensaver_and_f_is_written_back(self):
        rr.set_maker_value("EnableShowFPS", "1")
        run = self.start_screensaver()
        self.assertEqual(0, post_key(VK_F))
        self.assertEqual(0, post_key(VK_ESCAPE))
        self.assertEqual(0, run.wait(30), run.log())
        self.assertEqual("2: 1", rr.read_setting("ShowFPS"))

    def test_settings_key_opens_the_settings_program_after_the_loop(self):
        stand_in = rr.wine_prefix_path("windows", "syswow64", "Copper_Glen_3D_Screensaver.scr")
        shutil.copy(rr.helper("RecordCommandLine"), stand_in)
        run = None
        try:
            run = self.new_run()
            record = os.path.join(run.dir, "record.txt")
            run.env["COPPERGLEN_RECORD_FILE"] = rr.windows_path(record)
            run.start()
            self.assertTrue(run.wait_for_log("Deleting splash screen", 60), run.log())
            self.assertEqual(0, post_key(VK_S))
            self.assertEqual(0, run.wait(60), run.log())
            self.assertIn("Opening settings window: C:\\windows\\syswow64\\"
                          "Copper_Glen_3D_Screensaver.scr ... succeeded", run.log())
            with open(record) as f:
                self.assertEqual('"C:\\windows\\syswow64\\Copper_Glen_3D_Screensaver.scr"',
                                 f.read().strip())
        finally:
            os.remove(stand_in)


if __name__ == "__main__":
    unittest.main(verbosity=2)
