"""What the renderer plays, captured through an ALSA file device in place of the null one: the
built-in music's notes and the mute key, the music switched off, the user's playlist played in
its order past a corrupt entry, and a run without any sound device. The capture keeps the order
of what played, not its timing, so the checks look at what follows what."""
import array
import json
import math
import os
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
import audio_capture as ac  # noqa: E402
import renderer_run as rr  # noqa: E402

RENDERER = os.environ.get("COPPERGLEN_RENDERER")
TEST_SCENE = os.path.join(rr.REPO, "resources", "scenes", "TestScene.json")
NOTES = os.path.join(rr.REPO, "resources", "sounds", "Copper_Glen.notes.json")
VK_ESCAPE = 0x1B
# Below this peak a capture holds nothing audible: the mixer writes exact zeros when idle.
SILENT_PEAK = 1e-3


def wav_bytes(channels_samples, rate, tag=1, bits=16, length_known=True):
    """A WAV file of the channels' samples (floats in -1..1), interleaved; without a known length
    the header says 0, as a capture that was never closed does."""
    frames = list(zip(*channels_samples))
    if tag == 3:
        body = array.array("f", (v for frame in frames for v in frame)).tobytes()
    elif bits == 32:
        body = array.array("i", (int(v * 2147483647) for frame in frames for v in frame)).tobytes()
    else:
        body = array.array("h", (int(v * 32767) for frame in frames for v in frame)).tobytes()
    channels = len(channels_samples)
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)
    size = len(body) if length_known else 0
    return (b"RIFF" + struct.pack("<I", 36 + size if length_known else 0) + b"WAVE" +
            b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", size) + body)


def tone(frequency, seconds, rate, level=0.5):
    return [level * math.sin(2 * math.pi * frequency * i / rate) for i in range(int(rate * seconds))]


def silence(seconds, rate):
    return [0.0] * int(rate * seconds)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def peak(samples):
    return max((abs(x) for x in samples), default=0.0)


def post_key(key):
    return rr.wine(rr.helper("PostKey"), hex(key), "30", check=False).returncode


class AnalysisTest(unittest.TestCase):
    """The reading and the tone analysis on files made here, in the formats a capture may take."""

    def test_each_format_reads_as_the_tones_and_the_pause_between_them(self):
        rate = 48000
        mono = tone(440, 0.5, rate) + silence(0.5, rate) + tone(660, 0.5, rate)
        cases = [
            ("16-bit mono", [mono], 1, 16, True),
            ("32-bit float stereo, length 0", [mono, mono], 3, 32, False),
            ("32-bit stereo, one side silent", [mono, [0.0] * len(mono)], 1, 32, True),
        ]
        for name, channels, tag, bits, known in cases:
            with self.subTest(name):
                got_rate, samples = ac.read_wav(wav_bytes(channels, rate, tag, bits, known))
                self.assertEqual(rate, got_rate)
                self.assertEqual(len(mono), len(samples))
                self.assertEqual([440, 660], ac.tone_sequence(samples, rate, [440, 550, 660]))
                self.assertEqual([(True, 5), (False, 5), (True, 5)],
                                 ac.loudness_runs(samples, rate))

    def test_noise_and_silence_name_no_tone(self):
        rate = 8000
        # A fixed pseudo-random hiss, loud but without a tone.
        state, hiss = 12345, []
        for _ in range(rate):
            state = (1103515245 * state + 12345) % 2 ** 31
            hiss.append(state / 2 ** 30 - 1)
        self.assertEqual([], ac.tone_sequence(hiss + silence(1, rate), rate, [440, 660]))


@unittest.skipUnless(RENDERER, "needs the renderer's test environment")
class CaptureTest(unittest.TestCase):
    """The capture device itself: a WAV file made here, played by a Windows program under Wine,
    comes back with its tones in order."""

    def test_a_played_file_is_captured_with_its_tones_in_order(self):
        run = rr.RendererRun(RENDERER, with_pack=False)
        try:
            capture = ac.CaptureHome(run.dir)
            rate = 44100
            path = write(run.path("tones.wav"),
                         wav_bytes([tone(440, 1, rate) + tone(660, 1, rate)], rate))
            played = subprocess.run([rr.WITH_WINE, "env", "HOME=" + capture.home, "wine",
                                     rr.helper("PlayWave"), rr.windows_path(path)],
                                    timeout=120, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            self.assertEqual(0, played.returncode, played.stdout)
            got_rate, samples = capture.samples()
            self.assertEqual([440, 660], ac.tone_sequence(samples, got_rate, [440, 660]))
        finally:
            run.cleanup()


class CapturedRun(rr.RendererRun):
    """A renderer run whose sound goes to a capture file; without a device Wine's audio drivers
    are switched off."""

    def __init__(self, renderer, no_device=False, **kw):
        super().__init__(renderer, with_pack=False, **kw)
        self.capture = ac.CaptureHome(self.dir)
        self.no_device = no_device
        subprocess.run([rr.PACK_WRITER, TEST_SCENE, self.path("copperglen.sss")], check=True,
                       stdout=subprocess.DEVNULL)

    def _command(self, args):
        self._prepare()
        env = ["HOME=" + self.capture.home]
        if self.no_device:
            env.append("WINEDLLOVERRIDES=mscoree,mshtml=;" + ac.NO_AUDIO_DRIVERS)
        return [rr.WITH_WINE, "env", *env, "wine", self.renderer, *args]

    def play(self, steps):
        """Runs the screensaver in real time: once the picture has faded in, each step is a
        pause in seconds or a key to post; then Esc ends the run."""
        self.start()
        if not self.wait_for_log("Deleting splash screen", 90):
            raise AssertionError("the picture never faded in:\n" + self.log()[-3000:])
        for step in steps:
            if isinstance(step, str):
                if post_key(ord(step)) != 0:
                    raise AssertionError("the key %s was not posted" % step)
            else:
                time.sleep(step)
        if post_key(VK_ESCAPE) != 0 or self.wait(60) != 0:
            raise AssertionError("the run did not end well: %s\n%s" % (self.output,
                                                                      self.log()[-3000:]))
        return self.capture.samples()


class SoundRunTest(unittest.TestCase):
    """One captured run for the class with the settings texts SETTINGS; the log and the
    capture's samples are kept as cls.log, cls.rate and cls.samples."""

    SETTINGS = {}
    STEPS = (3,)
    NO_DEVICE = False

    @classmethod
    def setUpClass(cls):
        rr.clear_settings()
        cls.run_ = CapturedRun(RENDERER, no_device=cls.NO_DEVICE)
        cls.make_files(cls.run_)
        for name, text in cls.SETTINGS.items():
            rr.set_setting(name, text)
        try:
            cls.rate, cls.samples = cls.run_.play(cls.STEPS)
        except BaseException:
            cls.run_.cleanup()
            raise
        finally:
            rr.clear_settings()
        cls.log = cls.run_.log()

    @classmethod
    def tearDownClass(cls):
        cls.run_.cleanup()

    @classmethod
    def make_files(cls, run):
        pass


def note_frequencies():
    """The distinct pitches of the built-in music's notes, as its maker recorded them."""
    with open(NOTES) as f:
        return sorted({round(note["frequency"], 3) for note in json.load(f)["notes"]})


# A quarter tone: between two notes of the scale, so no note of the tune sounds there.
QUARTER_TONE = 2 ** (1 / 24)


@unittest.skipUnless(RENDERER, "needs the renderer's test environment")
class BuiltInMusicTest(SoundRunTest):
    """The built-in music on the test scene, muted by M and brought back by M again."""

    STEPS = (6, "M", 4, "M", 6)

    def test_the_log_names_the_device_the_distance_factor_and_the_missing_library(self):
        for line in (" Sound device: ", " SetDistanceFactor: 2.000000",
                     "Loading bass library FAILED!"):
            self.assertIn(line, self.log)
        self.assertNotIn("Warning: DirectSound init failed!", self.log)

    def test_the_music_s_notes_are_heard(self):
        # Above the bass, where a quarter tone is wider than the filters of a 0.2 s stretch.
        notes = [f for f in note_frequencies() if f > 300]
        off = [f * k for f in notes for k in (QUARTER_TONE, 1 / QUARTER_TONE)]
        rate, samples = ac.decimate(self.samples, self.rate, 2)
        loud = [s for s in ac.windows(samples, rate, 0.2) if ac.rms(s) > 0.002][:40]
        self.assertGreaterEqual(len(loud), 20)
        # A stretch is on the tune's pitches when its strongest note stands well above the
        # strongest pitch between the notes; played at a wrong rate or garbled it would not.
        on_pitch = [s for s in loud if ac.strongest_tone(s, rate, notes)[1] >
                    2 * ac.strongest_tone(s, rate, off)[1]]
        self.assertGreater(len(on_pitch), 0.8 * len(loud), (len(on_pitch), len(loud)))

    def test_m_silences_the_music_and_m_again_brings_it_back(self):
        runs = ac.loudness_runs(self.samples, self.rate, threshold=0.002)
        # Between the start and the end of the music: the longest quiet stretch is the mute,
        # with music before and after it.
        while runs and not runs[0][0]:
            runs.pop(0)
        while runs and not runs[-1][0]:
            runs.pop()
        quiet = [n for loud, n in runs if not loud]
        self.assertTrue(quiet, runs)
        longest = max(quiet)
        self.assertGreaterEqual(longest, 10, runs)
        at = [i for i, (loud, n) in enumerate(runs) if not loud and n == longest][0]
        self.assertGreaterEqual(sum(n for loud, n in runs[:at] if loud), 10, runs)
        self.assertGreaterEqual(sum(n for loud, n in runs[at:] if loud), 10, runs)


@unittest.skipUnless(RENDERER, "needs the renderer's test environment")
class MusicOffTest(SoundRunTest):
    # The scene sounds turned down to nothing: the rain and the clock's gears play in any scene.
    SETTINGS = {"DisableMusic": "2: 1", "SoundsVolumePercentage": "2: 0"}

    def test_the_run_is_silent(self):
        self.assertNotIn("Warning: DirectSound init failed!", self.log)
        # The device was open for the scene sounds, which played, silent.
        self.assertIn("Loading sound Rain_Copper_Glen.ogg", self.log)
        self.assertGreater(len(self.samples), self.rate)
        self.assertLess(peak(self.samples), SILENT_PEAK)


@unittest.skipUnless(RENDERER, "needs the renderer's test environment")
class PlaylistTest(SoundRunTest):
    """An OGG of 440 Hz, a corrupt OGG and a WAV of 660 Hz, in that order."""

    STEPS = (12,)

    @classmethod
    def make_files(cls, run):
        rate = 44100
        first = write(run.path("first.wav"), wav_bytes([tone(440, 6, rate)], rate))
        subprocess.run(["oggenc", "-Q", "--serial", "1", "-o", run.path("first.ogg"), first],
                       check=True)
        write(run.path("broken.ogg"), b"OggS" + bytes(range(256)) * 8)
        write(run.path("second.wav"), wav_bytes([tone(660, 3, rate)], rate))
        cls.broken = rr.windows_path(run.path("broken.ogg"))
        entries = [rr.windows_path(run.path(name)) for name in ("first.ogg", "broken.ogg",
                                                                "second.wav")]
        cls.SETTINGS = {"UsePlaylist": "2: 1", "MusicVolumePercentage": "2: 100",
                        "PlayList": "".join(e + "\n" for e in entries)}

    def test_both_tones_play_in_the_list_s_order(self):
        heard = ac.tone_sequence(self.samples, self.rate, [440, 660])
        self.assertEqual([440, 660], heard[:2], heard)

    def test_the_corrupt_entry_is_logged_and_passed_over(self):
        lines = [line for line in self.log.splitlines() if self.broken in line]
        self.assertTrue(any("FAILED" in line for line in lines), lines)


@unittest.skipUnless(RENDERER, "needs the renderer's test environment")
class NoDeviceTest(SoundRunTest):
    NO_DEVICE = True

    def test_the_failure_is_logged_and_nothing_plays(self):
        self.assertIn("Warning: DirectSound init failed!", self.log)
        self.assertLess(peak(self.samples), SILENT_PEAK)


if __name__ == "__main__":
    unittest.main(verbosity=2)
