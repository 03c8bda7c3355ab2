"""The crash chain under Wine: a running renderer crashed from outside (CrashProbe starts a thread
at an invalid address) ends with exit code 1, leaves "minidump.dmp" in the temporary folder and
restarts with "/SHOWEXCEPTION"; that instance's dialog 199, read from outside (DialogProbe), holds
the report's texts, and "Send Error Report" mails the log and the dump over STARTTLS to a local
sink and marks the day, after which a crash shows nothing. "Don't send", Esc and the close box
send nothing, mark nothing and end with exit code 1.

The crashed run's log is the one in the 32-bit system folder, which the report instance reads:
these runs have no log directory of their own."""
import datetime
import email
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
import renderer_run as rr  # noqa: E402
import smtp_sink  # noqa: E402
import test_tls  # noqa: E402

TITLE = "Copper Glen 3D Screensaver"
BOUNDARY = "==cd42448edf10bca4640bc7d6365e1961=="
RECIPIENT = "crash-reports@example.test"
DOMAIN = "example.test"
SENDER = "Copper_Glen_3D_Screensaver@" + DOMAIN
MAIL_VALUES = ("CrashMailServer", "CrashMailPort", "CrashMailDomain", "CrashMailRecipient",
               "CrashMailCAFile")
SEND, DONT_SEND = 202, 200
# The dialog's controls in resource order, as DialogProbe prints them.
CONTROLS = [
    "control=202|Button|Send Error Report",
    "control=200|Button|Don't send",
    "control=201|Static|This 3D screensaver has encountered a problem\\nand needs to close. "
    "We are sorry for the inconvenience.",
    "control=203|Static|We have created an error report that you can send to us.\\nWe will "
    "treat this report as confidencial and anonymous.\\nPlease tell Vantorelle about this "
    "problem.",
]


def unix_path(windows):
    out = subprocess.run([rr.WITH_WINE, "winepath", "-u", windows], check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return out.stdout.strip()


def temp_folder():
    """The folder GetTempPathA gives the renderer, as a path here."""
    out = rr.wine("cmd", "/c", "echo", "%TMP%").stdout.strip().splitlines()[-1].strip()
    return unix_path(out)


def probe(name, *args, timeout=120):
    done = subprocess.run([rr.WITH_WINE, rr.helper(name), *args], timeout=timeout,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.returncode, done.stdout


class CrashRun(rr.RendererRun):
    """A run that logs where the report instance looks for the log: the system folder. Its
    output goes to a file: the report instance it starts inherits the output and outlives it."""

    def _prepare(self):
        super()._prepare()
        rr.delete_maker_value("LogsRootDir")
        # The report instance inherits this: with prompts logged it would decline at once.
        self.env.pop("COPPERGLEN_PROMPT_LOG", None)

    def start(self, *args):
        self.output_file = open(self.path("output.txt"), "w")
        self.process = subprocess.Popen(self._command(args), cwd=self.dir, env=self.env,
                                        stdout=self.output_file, stderr=subprocess.STDOUT)
        return self

    def wait(self, timeout=60):
        try:
            self.exit_code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            self.exit_code = None
        self.output_file.close()
        with open(self.path("output.txt")) as f:
            self.output = f.read()
        return self.exit_code

    def cleanup(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process = None
        super().cleanup()


class CrashReportTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.trusted, cls.other = test_tls.make_test_authorities()
        cls.renderer = os.environ["COPPERGLEN_RENDERER"]
        cls.log_path = rr.wine_prefix_path("windows", "syswow64", "Copper Glen.log")
        cls.dump_path = os.path.join(temp_folder(), "minidump.dmp")

    def setUp(self):
        self.addCleanup(self.restore)
        self.restore()

    def restore(self):
        # A dialog that a failed test left open would answer the next test's probe.
        probe("DialogProbe", "--wait", "0", "--press", str(DONT_SEND))
        rr.delete_setting("LastErrorReportTime")
        for name in MAIL_VALUES:
            rr.delete_maker_value(name)
        for path in (self.log_path, self.dump_path):
            if os.path.exists(path):
                os.remove(path)

    def point_mail_at(self, sink):
        for name, value in (("CrashMailServer", "localhost"), ("CrashMailPort", str(sink.port)),
                            ("CrashMailDomain", DOMAIN), ("CrashMailRecipient", RECIPIENT),
                            ("CrashMailCAFile", test_tls.wine_path(self.trusted.ca_pem))):
            rr.set_maker_value(name, value)

    def new_run(self):
        run = CrashRun(self.renderer)
        self.addCleanup(run.cleanup)
        return run

    def crash_a_running_renderer(self):
        run = self.new_run().start()
        code, out = probe("CrashProbe", TITLE)
        self.assertEqual(0, code, out)
        self.assertEqual(1, run.wait(90), run.output)
        return run

    def test_a_crash_offers_the_report_and_a_sent_report_quiets_the_day(self):
        with smtp_sink.SmtpSink(self.trusted, starttls=True) as sink:
            self.point_mail_at(sink)
            self.crash_a_running_renderer()
            with open(self.dump_path, "rb") as f:
                dump = f.read()
            self.assertEqual(b"MDMP", dump[:4])

            code, out = probe("DialogProbe", "--wait", "90", "--press", str(SEND))
            self.assertEqual(0, code, "no crash dialog")
            self.assertEqual(["caption=Error"] + CONTROLS, out.splitlines())
            self.assertTrue(sink.wait_for_mails(1, 90), "no mail arrived")
            today = datetime.date.today().strftime("%d%m%y")
            self.assertTrue(rr.wait_for(lambda: rr.read_setting("LastErrorReportTime") == today,
                                        30), rr.read_setting("LastErrorReportTime"))

            mail = email.message_from_bytes(sink.mails[0])
            self.assertEqual("<%s>" % RECIPIENT, mail["To"])
            self.assertEqual("%s <%s>" % (TITLE, SENDER), mail["From"])
            self.assertEqual("Crash report data", mail["Subject"])
            self.assertEqual(BOUNDARY, mail.get_boundary())
            self.assertEqual((SENDER, [RECIPIENT]), sink.envelopes[0])
            parts = mail.get_payload()
            self.assertEqual(["Copper Glen.txt", "minidump.dmp"],
                             [part.get_filename() for part in parts])
            with open(self.log_path, "rb") as f:
                log = f.read()
            self.assertIn(TITLE.encode(), log)
            self.assertEqual(log, parts[0].get_payload(decode=True))
            self.assertEqual(dump, parts[1].get_payload(decode=True))

            # Another crash the same day: the renderer ends and nothing is offered.
            self.crash_a_running_renderer()
            code, _ = probe("DialogProbe", "--wait", "10")
            self.assertEqual(1, code, "a second report was offered the same day")
            self.assertEqual(1, len(sink.mails))

    def test_declining_sends_nothing_and_leaves_the_day_unmarked(self):
        with smtp_sink.SmtpSink(self.trusted, starttls=True) as sink:
            self.point_mail_at(sink)
            for name, action in (("Don't send", ["--press", str(DONT_SEND)]),
                                 ("Esc", ["--escape"]), ("the close box", ["--close"])):
                with self.subTest(name):
                    run = self.new_run().start("/SHOWEXCEPTION")
                    code, out = probe("DialogProbe", "--wait", "90", *action)
                    self.assertEqual(0, code, "no crash dialog")
                    self.assertEqual(1, run.wait(60), out)
                    self.assertEqual(0, sink.connections)
                    self.assertIsNone(rr.read_setting("LastErrorReportTime"))


if __name__ == "__main__":
    unittest.main()
