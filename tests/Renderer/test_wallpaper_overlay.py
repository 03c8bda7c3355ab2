"""The wallpaper without desktop composition under plain Wine, whose DirectDraw offers no
overlay: the set-up names the missing capabilities, tells the user it failed and ends with exit
code 0, leaving the user's desktop settings as they were."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
import renderer_run as rr  # noqa: E402

RENDERER = os.environ["COPPERGLEN_RENDERER"]
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
COLOURS_KEY = r"HKCU\Control Panel\Colors"


def read_value(key, name):
    """The value's type and data as reg prints them, or None when it is absent."""
    out = rr.wine("reg", "query", key, "/v", name, check=False).stdout
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) >= 2 and parts[0] == name:
            return tuple(parts[1:])
    return None


def desktop_settings():
    return {"WallpaperStyle": read_value(DESKTOP_KEY, "WallpaperStyle"),
            "WallPaper": read_value(DESKTOP_KEY, "WallPaper"),
            "Background": read_value(COLOURS_KEY, "Background")}


class WallpaperOverlayTest(unittest.TestCase):
    def setUp(self):
        self.run_ = rr.RendererRun(RENDERER)

    def tearDown(self):
        self.run_.cleanup()

    def test_without_an_overlay_the_wallpaper_says_so_and_ends(self):
        before = desktop_settings()
        self.run_.run("/w", timeout=180)
        log = self.run_.log()

        self.assertEqual(0, self.run_.exit_code, log)
        caps = log.find("Bad overlay caps.\n")
        self.assertNotEqual(-1, caps, log)
        following = [line.split(" - ", 1)[-1] for line in log[caps:].splitlines()[1:4]]
        self.assertEqual(["Overlay.Enabled (false).", "Overlay.Stretch(false).",
                          "Overlay.DestCKey(false)."], following, log)
        self.assertIn("Failed to initialize RenderToDesktop object: E_FAIL\n", log)
        self.assertIn("Prompt: Error: Failed to setup wallpaper\n", log)
        self.assertEqual(before, desktop_settings())


if __name__ == "__main__":
    unittest.main()
