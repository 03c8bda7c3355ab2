"""tools/make-sounds: the committed sounds are its output; every sound the renderer plays is there
in the form its buffer needs (positioned sounds mono, 16-bit); the loops come round without a
click; and the music holds the notes its record lists, at their times."""
import array
import json
import math
import os
import re
import subprocess
import tempfile
import unittest
import wave

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.path.join(REPO, "tools", "make-sounds")
RESOURCES = os.path.join(REPO, "resources")
SOUNDS = os.path.join(RESOURCES, "sounds")
NOTES = os.path.join(SOUNDS, "Copper_Glen.notes.json")

# name: (channels, shortest and longest in seconds, loops)
EXPECTED = {
    "first_quarter.ogg": (1, 4.0, 12.0, False),
    "second_quarter_f.ogg": (1, 8.0, 16.0, False),
    "third_quarter_f.ogg": (1, 12.0, 20.0, False),
    "hour_f.ogg": (1, 15.0, 25.0, False),
    "timebell_v2_f.ogg": (1, 3.0, 10.0, False),
    "clocktowergears_mono.ogg": (1, 5.0, 10.0, True),
    "Waterfall_short_01.ogg": (1, 5.0, 10.0, True),
    "Waterfall01.ogg": (1, 5.0, 10.0, True),
    "river_flow_mono.ogg": (1, 5.0, 10.0, True),
    "seashore_mono.ogg": (1, 5.0, 10.0, True),
    "Rain_Copper_Glen.ogg": (2, 5.0, 10.0, True),
    "Copper_Glen.ogg": (2, 55.0, 65.0, True),
}
EXPECTED.update({"carbeep%02d_mono.ogg" % i: (1, 0.2, 1.0, False) for i in range(1, 5)})
EXPECTED.update({"carengine%02d_mono.ogg" % i: (1, 1.0, 10.0, True) for i in range(1, 8)})


def decode(path):
    """(channels as lists of samples, rate, bytes a sample) of an OGG file, through oggdec."""
    with tempfile.TemporaryDirectory() as scratch:
        wav = os.path.join(scratch, "decoded.wav")
        subprocess.run(["oggdec", "-Q", "-o", wav, path], check=True, timeout=60)
        with wave.open(wav) as reader:
            count = reader.getnchannels()
            width = reader.getsampwidth()
            frames = array.array("h", reader.readframes(reader.getnframes()))
            rate = reader.getframerate()
    return [frames[c::count].tolist() for c in range(count)], rate, width


def goertzel(samples, rate, freq):
    """Power at freq over the samples, Hann-windowed."""
    n = len(samples)
    k = 2.0 * math.cos(2.0 * math.pi * freq / rate)
    s1 = s2 = 0.0
    for i, v in enumerate(samples):
        w = 0.5 - 0.5 * math.cos(2.0 * math.pi * i / (n - 1))
        s1, s2 = v * w + k * s1 - s2, s1
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / (n * n)


class MakeSoundsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.decoded = {name: decode(os.path.join(SOUNDS, name)) for name in EXPECTED}

    def test_the_committed_sounds_are_the_tools_output(self):
        with tempfile.TemporaryDirectory() as out:
            result = subprocess.run([TOOL, "--out", out], capture_output=True, text=True,
                                    timeout=600)
            self.assertEqual(0, result.returncode, result.stderr)
            self.assertEqual(sorted(os.listdir(SOUNDS)), sorted(os.listdir(out)))
            stale = []
            for name in sorted(os.listdir(out)):
                with open(os.path.join(out, name), "rb") as fresh, \
                        open(os.path.join(SOUNDS, name), "rb") as committed:
                    if fresh.read() != committed.read():
                        stale.append(name)
            self.assertEqual([], stale, "run tools/make-sounds and commit its output")

    def test_every_sound_is_there_with_its_channels_size_and_length(self):
        self.assertEqual(sorted(EXPECTED), sorted(n for n in os.listdir(SOUNDS)
                                                  if n.endswith(".ogg")))
        for name, (count, shortest, longest, _) in EXPECTED.items():
            with self.subTest(name):
                channels, rate, width = self.decoded[name]
                self.assertEqual(count, len(channels))
                self.assertEqual(2, width)
                self.assertEqual(44100, rate)
                self.assertTrue(shortest <= len(channels[0]) / rate <= longest,
                                "%.2f s" % (len(channels[0]) / rate))
                self.assertGreater(max(abs(v) for v in channels[0]), 8000, "nearly silent")

    def test_the_one_shot_sounds_and_the_music_end_in_silence(self):
        # The music too: nothing of its last bar sounds on into the first.
        for name, (_, _, _, loops) in EXPECTED.items():
            if loops and name != "Copper_Glen.ogg":
                continue
            with self.subTest(name):
                tail = self.decoded[name][0][0][-441:]
                self.assertLess(max(abs(v) for v in tail), 300)

    def test_loops_step_from_their_end_into_their_start_as_between_any_two_samples(self):
        for name, (_, _, _, loops) in EXPECTED.items():
            if not loops:
                continue
            for index, x in enumerate(self.decoded[name][0]):
                with self.subTest(name, channel=index):
                    steps = sorted(abs(b - a) for a, b in zip(x, x[1:]))
                    usual = steps[int(len(steps) * 0.99)]
                    self.assertLessEqual(abs(x[0] - x[-1]), usual)

    def test_the_music_plays_its_clear_notes_at_their_times(self):
        with open(NOTES) as text:
            record = json.load(text)
        channels, rate, _ = self.decoded["Copper_Glen.ogg"]
        self.assertAlmostEqual(record["duration"], len(channels[0]) / rate, places=3)
        mono = [(a + b) / 2.0 for a, b in zip(*channels)]
        clear = [n for n in record["notes"] if n["clear"]]
        self.assertGreaterEqual(len({round(n["frequency"]) for n in clear}), 4)

        def window(note):
            middle = int((note["start"] + note["length"] / 2.0) * rate)
            return mono[middle - 2205:middle + 2205]

        for note in clear:
            with self.subTest(at=note["start"], frequency=note["frequency"]):
                here = goertzel(window(note), rate, note["frequency"])
                for other in clear:
                    if abs(other["frequency"] / note["frequency"] - 1.0) > 0.03:
                        elsewhere = goertzel(window(other), rate, note["frequency"])
                        self.assertGreater(here, 20.0 * elsewhere, "at %g s" % other["start"])

    def test_the_resource_script_embeds_every_sound_under_its_file_name(self):
        with open(os.path.join(RESOURCES, "Sounds.rc")) as text:
            entries = re.findall(r'^(\S+) RCDATA "sounds/(\S+)"$', text.read(), re.M)
        self.assertEqual(sorted(EXPECTED), sorted(name for name, _ in entries))
        self.assertEqual([], [(n, f) for n, f in entries if n != f])
        with open(os.path.join(RESOURCES, "Renderer.rc")) as text:
            self.assertIn('#include "Sounds.rc"', text.read())


if __name__ == "__main__":
    unittest.main()
