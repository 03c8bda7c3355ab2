"""The crash report's mail under Wine against local SMTP sinks: SendReportMail.exe composes and
sends it as "Send Error Report" does. Delivered only over STARTTLS with the server's certificate
checked against the CA file the maker's key names; refused, within the time-outs, by another CA's
certificate, a server without STARTTLS, a port where nothing listens and a server that never
greets; a 64 MiB log arrives whole; without the log the mail has the dump as its only part."""
import base64
import email
import os
import random
import shutil
import socket
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
import renderer_run as rr  # noqa: E402
from smtp_sink import SmtpSink  # noqa: E402
from test_tls import make_test_authorities, wine_path  # noqa: E402

SENDER = "Copper Glen 3D Screensaver"
DOMAIN = "example.test"
FROM_ADDRESS = "Copper_Glen_3D_Screensaver@" + DOMAIN
RECIPIENT = "reports@" + DOMAIN
BOUNDARY = "==cd42448edf10bca4640bc7d6365e1961=="
# The send gives up after 120 s at the latest; Wine's start and end come on top.
GIVE_UP_SECONDS = 150


def free_port():
    """A port on 127.0.0.1 where nothing listens."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def parts_by_name(message):
    return {part.get_filename(): part for part in message.walk() if part.get_filename()}


class CrashMailTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tls_dir = tempfile.mkdtemp(prefix="copperglen-mail-tls-")
        cls.trusted, cls.other = make_test_authorities(cls.tls_dir)
        cls.set_values = []
        try:
            cls.set_value("CrashMailServer", "localhost")
            cls.set_value("CrashMailDomain", DOMAIN)
            cls.set_value("CrashMailRecipient", RECIPIENT)
            cls.set_value("CrashMailCAFile", wine_path(cls.trusted.ca_pem))
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for name in cls.set_values:
            rr.delete_maker_value(name)
        shutil.rmtree(cls.tls_dir, ignore_errors=True)

    @classmethod
    def set_value(cls, name, value):
        if name not in cls.set_values:
            cls.set_values.append(name)
        rr.set_maker_value(name, value)

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="copperglen-mail-")
        rng = random.Random(23)
        self.log = self.write("Simple.log", b"- Copper Glen 3D Screensaver 1.3\r\n" * 40)
        self.dump = self.write("minidump.dmp", b"MDMP" + rng.randbytes(20000))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def send(self, port, *paths):
        """Runs the helper against the port; its exit code, output and seconds taken."""
        self.set_value("CrashMailPort", str(port))
        start = time.monotonic()
        proc = rr.wine(rr.helper("SendReportMail"), SENDER, *[wine_path(p) for p in paths],
                       check=False, timeout=GIVE_UP_SECONDS + 60)
        return proc.returncode, proc.stdout, time.monotonic() - start

    def assert_part(self, part, name, data):
        self.assertEqual(f'application/x-msdownload; name="{name}"', part["Content-Type"])
        self.assertEqual("base64", part["Content-Transfer-Encoding"])
        self.assertEqual(f'attachment; filename="{name}"', part["Content-Disposition"])
        self.assertEqual(data, base64.b64decode(part.get_payload(), validate=False))

    def test_delivers_the_log_and_the_dump_over_starttls(self):
        with SmtpSink(self.trusted, starttls=True, greet=True) as sink:
            code, output, _ = self.send(sink.port, self.log, self.dump)
            self.assertEqual(0, code, output)
            self.assertTrue(sink.wait_for_mails(1, 10), output)
            self.assertEqual([(FROM_ADDRESS, [RECIPIENT])], sink.envelopes)
            raw = sink.mails[0]

        message = email.message_from_bytes(raw)
        self.assertEqual(f"<{RECIPIENT}>", message["To"])
        self.assertEqual(f"{SENDER} <{FROM_ADDRESS}>", message["From"])
        self.assertEqual("Crash report data", message["Subject"])
        self.assertEqual(f'multipart/mixed; boundary="{BOUNDARY}"', message["Content-Type"])
        self.assertTrue(raw.endswith(f"--{BOUNDARY}--\r\n".encode()), raw[-200:])
        parts = parts_by_name(message)
        self.assertEqual(["Simple.txt", "minidump.dmp"], list(parts))
        with open(self.log, "rb") as f:
            self.assert_part(parts["Simple.txt"], "Simple.txt", f.read())
        with open(self.dump, "rb") as f:
            self.assert_part(parts["minidump.dmp"], "minidump.dmp", f.read())
        for line in raw.split(b"\r\n"):
            self.assertLessEqual(len(line), 998)

    def test_sends_nothing_without_a_checked_tls_link_or_a_talking_server(self):
        # libcurl's own words for each cause, so that no case passes by failing for another.
        cases = [
            ("a certificate of another CA", dict(authority=self.other),
             "SSL peer certificate or SSH remote key was not OK"),
            ("no STARTTLS", dict(authority=self.trusted, starttls=False),
             "Requested SSL level failed"),
            ("a server that never greets", dict(authority=self.trusted, greet=False),
             "Timeout was reached"),
            ("nothing listening", None, "Couldn't connect to server"),
        ]
        for what, sink_options, reason in cases:
            with self.subTest(what):
                if sink_options is None:
                    code, output, seconds = self.send(free_port(), self.log, self.dump)
                else:
                    with SmtpSink(**sink_options) as sink:
                        code, output, seconds = self.send(sink.port, self.log, self.dump)
                        self.assertEqual([], sink.mails)
                        self.assertGreaterEqual(sink.connections, 1)
                self.assertEqual(1, code, output)
                self.assertIn(reason, output)
                self.assertLess(seconds, GIVE_UP_SECONDS, output)

    def test_a_log_of_64_mib_arrives_whole(self):
        big = random.Random(64).randbytes(64 << 20)
        log = self.write("Big.log", big)
        with SmtpSink(self.trusted) as sink:
            code, output, seconds = self.send(sink.port, log, self.dump)
            self.assertEqual(0, code, output)
            self.assertTrue(sink.wait_for_mails(1, 10), output)
            raw = sink.mails[0]
        print(f"64 MiB log mailed in {seconds:.1f} s")
        parts = parts_by_name(email.message_from_bytes(raw))
        self.assertEqual(["Big.txt", "minidump.dmp"], list(parts))
        self.assertEqual(big, base64.b64decode(parts["Big.txt"].get_payload()))

    def test_without_the_log_the_dump_is_the_only_part(self):
        missing = os.path.join(self.dir, "Gone.log")
        with SmtpSink(self.trusted) as sink:
            code, output, _ = self.send(sink.port, missing, self.dump)
            self.assertEqual(0, code, output)
            self.assertTrue(sink.wait_for_mails(1, 10), output)
            raw = sink.mails[0]
        message = email.message_from_bytes(raw)
        self.assertEqual(["To", "From", "Subject", "Content-Type", "Content-Transfer-Encoding",
                          "Content-Disposition"], message.keys())
        self.assertFalse(message.is_multipart())
        with open(self.dump, "rb") as f:
            self.assert_part(message, "minidump.dmp", f.read())


if __name__ == "__main__":
    unittest.main()
