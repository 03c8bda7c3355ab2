"""The real settings dialog of the screen-saver file under Wine, driven as a user would: what it
shows, what OK writes into the renderer's registry view, what Cancel and the close box leave
alone, the reload message, the link, the Russian texts and screenshots of the dialog."""
import os
import unittest
import xml.etree.ElementTree as ElementTree

import dialog_run as dr

TITLE = "Copper Glen 3D Screensaver"
VERSION = "1.3"
SITE = "https://www.vantorelle.com/"
SITE_QUERY = "?source=copperglen&url=settings_more"
# What the first OK writes with nothing stored: every default, on the prefix's adapter (pixel
# shaders 3.0, 1024 MB), as typed text.
DEFAULTS = {
    "EnableMultiMonitorMode": "2: 1", "ShowBlackScreens": "2: 1", "ShowFPS": "2: 0",
    "GammaControl": "2: 50", "DisableOnMouseActivate": "2: 1",
    "SoundsVolumePercentage": "2: 50", "MusicVolumePercentage": "2: 50", "DisableSound": "2: 0",
    "DisableMusic": "2: 0", "MonitorAspectRatio": "2: 4", "WidescreenMode": "2: 0",
    "GraphicsQuality": "2: 4", "UseDesktopRes": "2: 1", "ModeFormat": "2: 22",
    "CameraSpeed": "2: 2", "AntialisingLevel": "2: 2", "LookAround": "2: 1",
    "FollowCursor": "2: 1",
}


def dialog_translations(language):
    """The dialog's block of the shipped language file: {English text: text in the language}."""
    path = os.path.join(dr.REPO, "resources", "Languages.xml")
    root = ElementTree.parse(path).getroot()
    block = next(b for b in root.iter("TextBlock") if b.get("Tag") == "Screensaver Settings Dialog")
    found = {}
    for var in block.iter("Var"):
        for string in var.iter("String"):
            if string.get("Lang") == language:
                found[var.get("Tag")] = string.get("Text")
    return found


def texts_but_the_language_list(dump):
    return [c["text"] for c in dump.controls if int(c["id"]) != dr.LANGUAGE_LIST]


class SettingsDialogTest(dr.DialogTestCase):
    """The dialog, its edits and what OK, Cancel and the close box do with them."""

    def test_first_ok_writes_every_default_in_the_renderer_view_and_posts_the_reload(self):
        recorder = dr.ReloadRecorder()
        self.addCleanup(recorder.stop)
        session = self.start()
        shown = session.dump()
        self.assertEqual(shown.caption, "%s %s Settings" % (TITLE, VERSION))
        for control, checked in ((dr.HIGH_QUALITY, True), (dr.MUSIC_ENABLED, True),
                                 (dr.SOUNDS_ENABLED, True), (dr.PLAY_MY_MUSIC, False),
                                 (dr.EXIT_ON_MOUSE_MOVE, False), (dr.LOOK_AROUND, True),
                                 (dr.FOLLOW_CURSOR, True), (dr.RUN_AT_STARTUP, False)):
            self.assertEqual(shown.checked(control), checked, control)
        for control, pos, label, text in ((dr.ANTIALIASING, 2, dr.ANTIALIASING_LABEL, "4x"),
                                          (dr.CAMERA_SPEED, 2, dr.CAMERA_SPEED_LABEL, "1x"),
                                          (dr.MUSIC_VOLUME, 50, dr.MUSIC_VOLUME_LABEL, "50%"),
                                          (dr.SOUNDS_VOLUME, 50, dr.SOUNDS_VOLUME_LABEL, "50%")):
            self.assertEqual((shown.pos(control), shown.text(label)), (pos, text), control)
        self.assertFalse(shown.enabled(dr.EDIT_PLAYLIST))
        self.assertTrue(shown.enabled(dr.EXIT_ON_MOUSE_MOVE))
        self.assertEqual(shown.entries(dr.LANGUAGE_LIST),
                         ["English", "Deutsch", "Francais", "Русский"])
        self.assertEqual(shown.selection(dr.LANGUAGE_LIST), 0)
        # Wine shows one adapter with one monitor, named by its device for want of its own
        # name: listed, chosen, and nothing to choose from.
        self.assertEqual(shown.entries(dr.MONITOR_LIST), ["Generic Non-PnP Monitor"])
        self.assertEqual(shown.selection(dr.MONITOR_LIST), 0)
        self.assertFalse(shown.enabled(dr.MONITOR_LIST))

        self.assertEqual(session.finish("ok"), 0)
        self.assertEqual(self.stored(), DEFAULTS)
        self.assertIsNone(dr.read_key(dr.SETTINGS_KEY, view="32"))
        self.assertTrue(dr.wait_for(lambda: recorder.messages(), 20))
        self.assertEqual(recorder.messages(), ["reload 0 0"])
        self.assertEqual(session.prompts(), "")

    def test_quality_off_keeps_the_antialiasing_level_for_when_it_comes_back_on(self):
        session = self.start()
        session.do("track", dr.ANTIALIASING, 3)
        off = session.dump("click", dr.HIGH_QUALITY)
        self.assertFalse(off.checked(dr.HIGH_QUALITY))
        self.assertEqual(off.pos(dr.ANTIALIASING), 0)
        self.assertEqual(off.text(dr.ANTIALIASING_LABEL), "Off")
        self.assertFalse(off.enabled(dr.ANTIALIASING))
        self.assertFalse(off.enabled(dr.ANTIALIASING_LABEL))
        on = session.dump("click", dr.HIGH_QUALITY)
        self.assertEqual(on.pos(dr.ANTIALIASING), 3)
        self.assertEqual(on.text(dr.ANTIALIASING_LABEL), "8x")
        self.assertTrue(on.enabled(dr.ANTIALIASING))
        self.assertTrue(on.enabled(dr.ANTIALIASING_LABEL))
        session.do("click", dr.HIGH_QUALITY)
        self.assertEqual(session.finish("ok"), 0)
        stored = self.stored()
        self.assertEqual((stored["GraphicsQuality"], stored["AntialisingLevel"]),
                         ("2: 0", "2: 0"))

    def test_look_around_clears_exit_on_mouse_move_and_disables_it_when_checked(self):
        session = self.start()
        session.do("click", dr.EXIT_ON_MOUSE_MOVE)
        off = session.dump("click", dr.LOOK_AROUND)
        self.assertFalse(off.checked(dr.LOOK_AROUND))
        self.assertFalse(off.checked(dr.EXIT_ON_MOUSE_MOVE))
        self.assertTrue(off.enabled(dr.EXIT_ON_MOUSE_MOVE))
        session.do("click", dr.EXIT_ON_MOUSE_MOVE)
        on = session.dump("click", dr.LOOK_AROUND)
        self.assertTrue(on.checked(dr.LOOK_AROUND))
        self.assertFalse(on.checked(dr.EXIT_ON_MOUSE_MOVE))
        self.assertFalse(on.enabled(dr.EXIT_ON_MOUSE_MOVE))
        self.assertEqual(session.finish("ok"), 0)
        stored = self.stored()
        self.assertEqual((stored["LookAround"], stored["DisableOnMouseActivate"]),
                         ("2: 1", "2: 1"))

    def test_trackbars_set_their_values_and_labels(self):
        # (trackbar, position, label, label text, setting)
        cases = (
            (dr.SOUNDS_VOLUME, 5, dr.SOUNDS_VOLUME_LABEL, "5%", None),
            (dr.SOUNDS_VOLUME, 0, dr.SOUNDS_VOLUME_LABEL, "Off", "SoundsVolumePercentage"),
            (dr.MUSIC_VOLUME, 0, dr.MUSIC_VOLUME_LABEL, "Off", None),
            (dr.MUSIC_VOLUME, 100, dr.MUSIC_VOLUME_LABEL, "100%", "MusicVolumePercentage"),
            (dr.CAMERA_SPEED, 0, dr.CAMERA_SPEED_LABEL, "0.5x", None),
            (dr.CAMERA_SPEED, 1, dr.CAMERA_SPEED_LABEL, "0.75x", None),
            (dr.CAMERA_SPEED, 4, dr.CAMERA_SPEED_LABEL, "2x", None),
            (dr.CAMERA_SPEED, 3, dr.CAMERA_SPEED_LABEL, "1.5x", "CameraSpeed"),
            (dr.ANTIALIASING, 0, dr.ANTIALIASING_LABEL, "Off", None),
            (dr.ANTIALIASING, 1, dr.ANTIALIASING_LABEL, "2x", "AntialisingLevel"),
        )
        session = self.start()
        for trackbar, pos, label, text, _ in cases:
            with self.subTest(trackbar=trackbar, pos=pos):
                self.assertEqual(session.dump("track", trackbar, pos).text(label), text)
        self.assertEqual(session.finish("ok"), 0)
        stored = self.stored()
        for _, pos, _, _, setting in cases:
            if setting:
                self.assertEqual(stored[setting], "2: %d" % pos, setting)

    def test_stored_values_show_and_those_the_dialog_does_not_know_survive_ok(self):
        kept = {"SoundsInWallpaper": "2: 1", "Language": "3: es", "CameraSpeed": "2: 7",
                "GammaControl": "2: 80"}
        # A monitor that is not listed gives way to the first.
        session = self.start(dict(kept, SoundsVolumePercentage="2: 0", DisableMusic="2: 1",
                                  CurMonitor="2: 5"))
        shown = session.dump()
        self.assertEqual(shown.selection(dr.MONITOR_LIST), 0)
        self.assertEqual(shown.text(dr.CAMERA_SPEED_LABEL), "1x")
        self.assertEqual(shown.text(dr.SOUNDS_VOLUME_LABEL), "Off")
        self.assertEqual(shown.selection(dr.LANGUAGE_LIST), 0)
        self.assertFalse(shown.checked(dr.MUSIC_ENABLED))
        for control in (dr.MUSIC_VOLUME, dr.MUSIC_VOLUME_LABEL, dr.PLAY_MY_MUSIC,
                        dr.EDIT_PLAYLIST):
            self.assertFalse(shown.enabled(control), control)
        self.assertEqual(session.finish("ok"), 0)
        stored = self.stored()
        for name, text in kept.items():
            self.assertEqual(stored.get(name), text, name)
        self.assertEqual(stored["CurMonitor"], "2: 0")

    def test_cancel_and_the_close_box_write_nothing(self):
        for command in ("cancel", "close"):
            with self.subTest(command=command):
                recorder = dr.ReloadRecorder()
                self.addCleanup(recorder.stop)
                with self.start() as session:
                    session.do("click", dr.HIGH_QUALITY, "track", dr.SOUNDS_VOLUME, 10,
                               "select", dr.LANGUAGE_LIST, 1)
                    self.assertEqual(session.finish(command), 0)
                self.assertIsNone(self.stored())
                self.assertEqual(recorder.messages(), [])
                recorder.stop()

    def test_russian_is_stored_on_ok_and_shows_from_the_next_start(self):
        first = self.start()
        english = first.dump()
        picked = first.dump("select", dr.LANGUAGE_LIST, 3)
        self.assertEqual(picked.selection(dr.LANGUAGE_LIST), 3)
        # The texts stay in the language the dialog opened with; only the list shows the pick.
        self.assertEqual(picked.text(dr.LANGUAGE_LIST), "Русский")
        self.assertEqual(texts_but_the_language_list(picked), texts_but_the_language_list(english))
        self.assertEqual(first.finish("ok"), 0)
        self.assertEqual(self.stored()["Language"], "3: ru")

        session = dr.DialogSession()
        self.addCleanup(session.close)
        russian = session.dump()
        self.assertEqual(russian.selection(dr.LANGUAGE_LIST), 3)
        translations = dialog_translations("ru")
        self.assertEqual(russian.caption, translations["%s %s Settings"] % (TITLE, VERSION))
        translated = 0
        for shown, was in zip(russian.controls, english.controls):
            if was["text"] in translations:
                self.assertEqual(shown["text"], translations[was["text"]], was["text"])
                translated += 1
        self.assertGreaterEqual(translated, 15)
        self.assertEqual(session.finish("cancel"), 0)

    def test_screenshots_of_the_dialog_in_english_and_russian(self):
        for language, setting in (("english", None), ("russian", "3: ru")):
            with self.subTest(language=language):
                with self.start({"Language": setting} if setting else {}) as session:
                    region = dr.screenshot("settings-dialog-" + language, session.dump())
                    self.assertEqual(session.finish("cancel"), 0)
                self.assertGreater(region.width * region.height, 10000)
                # Coarse: the dialog's face, its texts and controls are not one colour.
                low, high = region.convert("L").getextrema()
                self.assertGreater(high - low, 100)
                self.assertGreater(len(region.getcolors(1 << 20)), 8)

    def test_the_link_opens_the_site_of_the_stored_language(self):
        # Not Russian: its translation's link carries an address attribute, and Wine's link
        # control shows such markup as plain text, with no link to click.
        for language, page in ((None, ""), ("3: de", "de/"), ("3: fr", "fr/")):
            with self.subTest(language=language), \
                    self.start({"Language": language} if language else {}) as session:
                session.do("link", dr.WEBSITE_LINK)
                line = "Open: " + SITE + page + SITE_QUERY
                self.assertTrue(session.wait_for_prompt(line), session.prompts())
                self.assertEqual(session.finish("cancel"), 0)
                self.assertEqual(session.prompts(), line + "\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
