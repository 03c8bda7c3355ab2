"""What a program plays under Wine, captured through an ALSA file device in place of the null one,
and the tone analysis of the capture. The capture keeps the order of what played, not its
timing, so the checks look at what follows what."""
import array
import math
import os
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
import audio_capture as ac  # noqa: E402
import renderer_run as rr  # noqa: E402

RENDERER = os.environ.get("COPPERGLEN_RENDERER")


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


if __name__ == "__main__":
    unittest.main(verbosity=2)
