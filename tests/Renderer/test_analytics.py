"""The renderer's usage hits under Wine against a local HTTPS collector whose authority the prefix
trusts: a run sends "timing", "page_view" and "ScreenView" in that order (by hit number) as empty
POSTs of the query with the client's headers and counts its session; with the opt-out switch
nothing is sent and the count stays; a collector with another authority's certificate, or none at
all, gets nothing, and the run draws, logs nothing of it and ends as usual."""
import os
import shutil
import socket
import sys
import tempfile
import time
import unittest
from urllib.parse import parse_qsl, urlsplit

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
import renderer_run as rr  # noqa: E402
import test_tls  # noqa: E402
from https_collector import HttpsCollector  # noqa: E402

RENDERER = os.environ["COPPERGLEN_RENDERER"]
VK_ESCAPE = 0x1B
# The values of the maker's key that these runs change; each is put back as it was.
ANALYTICS_VALUES = ("DisableAnalytics", "AnalyticsHost", "ClientGuid", "SessionCount")
DEFAULT_ORIGIN = "https://www.vantorelle.com"
DEFAULT_MEASUREMENT_ID = "G-C0PPERGLN3"


def read_maker_value(name):
    """(type, text) of a value of the maker's key, None when it is missing."""
    out = rr.wine("reg", "query", rr.MAKER_KEY, "/v", name, "/reg:64", check=False).stdout
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) >= 2 and parts[0] == name and parts[1].startswith("REG_"):
            return parts[1], (parts[2].strip() if len(parts) == 3 else "")
    return None


def restore_maker_value(name, saved):
    if saved is None:
        rr.delete_maker_value(name)
        return
    rr.wine("reg", "add", rr.MAKER_KEY, "/v", name, "/t", saved[0], "/d", saved[1], "/f",
            "/reg:64")


def free_port():
    """A port on 127.0.0.1 that nothing listens on."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def trust(verb, authority):
    result = rr.wine(rr.helper("TrustCertificate"), verb, test_tls.wine_path(authority.ca_der),
                     check=False)
    return result.returncode, result.stdout


def query(request):
    return dict(parse_qsl(urlsplit(request.path).query))


def events(requests):
    return [query(r).get("en") for r in requests]


def in_sent_order(requests):
    """The requests by their hit number: each hit goes out on a connection of its own, so they
    may arrive in any order, but "_s" counts them as the client sent them."""
    return sorted(requests, key=lambda r: int(query(r).get("_s", "0")))


class AnalyticsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="copperglen-analytics-tls-")
        cls.trusted, cls.other = test_tls.make_test_authorities(cls.folder)
        code, output = trust("add", cls.trusted)
        if code != 0:
            shutil.rmtree(cls.folder, ignore_errors=True)
            raise RuntimeError("cannot trust the test authority: " + output)

    @classmethod
    def tearDownClass(cls):
        code, output = trust("remove", cls.trusted)
        shutil.rmtree(cls.folder, ignore_errors=True)
        if code != 0:
            raise RuntimeError("the test authority is still trusted: " + output)

    def setUp(self):
        rr.clear_settings()
        self.saved = {name: read_maker_value(name) for name in ANALYTICS_VALUES}
        self.addCleanup(self.restore)
        rr.delete_maker_value("DisableAnalytics")
        rr.set_maker_value("SessionCount", "41")
        self.run_ = rr.RendererRun(RENDERER)
        self.addCleanup(self.run_.cleanup)

    def restore(self):
        for name, saved in self.saved.items():
            restore_maker_value(name, saved)
        rr.clear_settings()

    def run_screensaver(self, until=None):
        """Starts a screensaver, waits until it drew its first frames and then until until()
        holds (at most 60 s; without it 5 s, time enough for the start-up hits to arrive), ends
        it with Esc and returns its exit code."""
        run = self.run_.start()
        self.assertTrue(run.wait_for_log("Deleting splash screen", 90), run.log())
        if until:
            rr.wait_for(until, 60)
        else:
            time.sleep(5)
        self.assertEqual(0, rr.wine(rr.helper("PostKey"), hex(VK_ESCAPE), "30",
                                    check=False).returncode)
        return run.wait(60)

    def assert_silent_run(self, exit_code):
        log = self.run_.log()
        self.assertEqual(0, exit_code, self.run_.output + log)
        self.assertEqual([], rr.failures(log))
        for word in ("collect", "localhost", "Analytics", "Internet", "certificate"):
            self.assertNotIn(word, log)

    def test_a_run_sends_timing_and_the_page_view_pair(self):
        with HttpsCollector(self.trusted) as collector:
            rr.set_maker_value("AnalyticsHost", "localhost:%d" % collector.port)
            exit_code = self.run_screensaver(lambda: len(collector.requests) >= 3)
            requests = in_sent_order(collector.requests)
        self.assertEqual(0, exit_code, self.run_.log())
        self.assertGreaterEqual(len(requests), 3, requests)
        self.assertEqual(["timing", "page_view", "ScreenView"], events(requests[:3]))
        self.assertEqual(["1", "2", "3"], [query(r)["_s"] for r in requests[:3]])
        # "end" goes out as the process ends; it may not make it.
        self.assertIn(events(requests[3:]), ([], ["end"]))
        for request in requests[:3]:
            self.assertEqual("POST", request.method)
            self.assertTrue(request.path.startswith(
                "/g/collect?v=2&tid=%s&cid=" % DEFAULT_MEASUREMENT_ID), request.path)
            self.assertEqual(b"", request.body)
            self.assertTrue(request.header("User-Agent").startswith("Mozilla/"),
                            request.headers)
            expected = {"Content-Length": "0", "Content-Type": "text/plain; charset=utf-8",
                        "Origin": DEFAULT_ORIGIN, "sec-fetch-site": "cross-site",
                        "sec-fetch-mode": "no-cors", "sec-fetch-dest": "empty"}
            for name, value in expected.items():
                self.assertEqual(value, request.header(name), (name, request.headers))
        timing = query(requests[0])
        self.assertEqual("42", timing["sct"])
        self.assertEqual("Copper_Glen", timing["up.app_name"])
        self.assertEqual("False", timing["up.is_wallpaper"])
        self.assertEqual("Copper_Glen/Screensaver", query(requests[1])["dl"])
        self.assertEqual(("REG_SZ", "42"), read_maker_value("SessionCount"))
        self.assert_silent_run(exit_code)

    def test_the_opt_out_sends_nothing_and_keeps_the_count(self):
        rr.set_maker_value("DisableAnalytics", "")
        with HttpsCollector(self.trusted) as collector:
            rr.set_maker_value("AnalyticsHost", "localhost:%d" % collector.port)
            exit_code = self.run_screensaver()
            time.sleep(1)
            self.assertEqual([], collector.requests)
            self.assertEqual(0, collector.connections)
        self.assertEqual(("REG_SZ", "41"), read_maker_value("SessionCount"))
        self.assert_silent_run(exit_code)

    def test_another_authoritys_collector_gets_nothing(self):
        with HttpsCollector(self.other) as collector:
            rr.set_maker_value("AnalyticsHost", "localhost:%d" % collector.port)
            # The refused handshakes show as connections without a request.
            exit_code = self.run_screensaver(lambda: collector.connections >= 1)
            time.sleep(1)
            self.assertEqual([], collector.requests)
        self.assert_silent_run(exit_code)

    def test_no_collector_costs_the_run_nothing(self):
        rr.set_maker_value("AnalyticsHost", "localhost:%d" % free_port())
        exit_code = self.run_screensaver()
        self.assert_silent_run(exit_code)


if __name__ == "__main__":
    unittest.main()
