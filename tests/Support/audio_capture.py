"""What a Windows program played under Wine, captured through an ALSA file device: a home of the
capture's own whose .asoundrc sends the default device to a WAV file, the file read back as mono
samples (its header's length may stay 0: the data runs to the end of the file), and the tones of
short stretches of it measured with the Goertzel filter. The capture keeps what played in its
order, not its timing."""
import array
import math
import os
import struct
import sys

ASOUNDRC = ('pcm.!default {{ type file; slave.pcm "null"; file "{file}"; format "wav" }}\n'
            'ctl.!default {{ type hw card 0 }}\n')

# Wine's audio drivers, disabled together: the program then finds no sound device at all.
NO_AUDIO_DRIVERS = "winealsa.drv,winepulse.drv,wineoss.drv="


class CaptureHome:
    """A home directory for the captured program: HOME points at it, and what the program plays
    on the default device lands in the capture file beside it."""

    def __init__(self, directory):
        self.home = os.path.join(directory, "capture-home")
        self.file = os.path.join(directory, "capture.wav")
        os.makedirs(self.home, exist_ok=True)
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write(ASOUNDRC.format(file=self.file))

    def samples(self):
        """The capture as (rate, mono samples in -1..1); no file is an empty capture."""
        if not os.path.exists(self.file):
            return 48000, array.array("f")
        with open(self.file, "rb") as f:
            return read_wav(f.read())


def _chunks(data):
    at = 12
    while at + 8 <= len(data):
        tag, size = struct.unpack_from("<4sI", data, at)
        yield tag, at + 8, size
        # The data chunk of a capture that was never closed says 0: it runs to the end.
        if tag == b"data":
            return
        at += 8 + size + (size & 1)


def read_wav(data):
    """A RIFF/WAVE file's samples as (rate, mono floats in -1..1), channels averaged. PCM of 16,
    24 or 32 bits and 32-bit floats, plain or in the extensible format."""
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not RIFF/WAVE")
    fmt = None
    body = b""
    for tag, start, size in _chunks(data):
        if tag == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", data, start)
            if fmt[0] == 0xFFFE and size >= 40:
                # The extensible format names its real tag in the sub-format's first word.
                fmt = (struct.unpack_from("<H", data, start + 24)[0],) + fmt[1:]
        elif tag == b"data":
            end = len(data) if size == 0 or start + size > len(data) else start + size
            body = data[start:end]
    if fmt is None:
        raise ValueError("no fmt chunk")
    tag, channels, rate, _, _, bits = fmt
    values = _decode(body, tag, bits)
    if channels > 1:
        n = len(values) // channels
        mono = array.array("f", bytes(4 * n))
        for c in range(channels):
            lane = values[c::channels][:n]
            for i in range(n):
                mono[i] += lane[i] / channels
        return rate, mono
    return rate, values


def _decode(body, tag, bits):
    width = bits // 8
    body = body[:len(body) - len(body) % width]
    if tag == 3 and bits == 32:
        values = array.array("f")
        values.frombytes(body)
        return values
    if tag != 1:
        raise ValueError("unsupported format tag %d" % tag)
    if bits == 16:
        raw, scale = array.array("h"), 32768.0
        raw.frombytes(body)
    elif bits == 32:
        raw, scale = array.array("i"), 2147483648.0
        raw.frombytes(body)
    elif bits == 24:
        raw = array.array("i", (int.from_bytes(body[i:i + 3], "little", signed=True)
                                for i in range(0, len(body), 3)))
        scale = 8388608.0
    else:
        raise ValueError("unsupported sample size %d" % bits)
    if sys.byteorder != "little":
        raw.byteswap()
    return array.array("f", (v / scale for v in raw))


def goertzel(samples, rate, frequency):
    """The amplitude of the frequency in the samples: a full-scale sine of that frequency gives
    about 1, other frequencies far less."""
    n = len(samples)
    if n == 0:
        return 0.0
    coefficient = 2 * math.cos(2 * math.pi * frequency / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + coefficient * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - coefficient * s1 * s2
    return 2 * math.sqrt(max(power, 0.0)) / n


def rms(samples):
    if not samples:
        return 0.0
    return math.sqrt(sum(x * x for x in samples) / len(samples))


def windows(samples, rate, seconds=0.1):
    """The samples cut into stretches of the given length (the last, shorter one left out)."""
    n = max(1, int(rate * seconds))
    return [samples[i:i + n] for i in range(0, len(samples) - n + 1, n)]


def loudness_runs(samples, rate, threshold=0.01, seconds=0.1):
    """The capture as runs of loud and quiet stretches: a list of (loud, number of stretches)."""
    runs = []
    for stretch in windows(samples, rate, seconds):
        loud = rms(stretch) > threshold
        if runs and runs[-1][0] == loud:
            runs[-1][1] += 1
        else:
            runs.append([loud, 1])
    return [tuple(r) for r in runs]


def strongest_tone(stretch, rate, frequencies):
    """The one of the frequencies that the stretch holds most, with its amplitude."""
    return max(((f, goertzel(stretch, rate, f)) for f in frequencies), key=lambda p: p[1])


def tone_sequence(samples, rate, frequencies, threshold=0.01, seconds=0.1, share=0.5):
    """The frequencies heard in order, one entry per change: each loud stretch counts for the
    frequency it holds most when that holds at least the share of the stretch's RMS level."""
    heard = []
    for stretch in windows(samples, rate, seconds):
        level = rms(stretch)
        if level <= threshold:
            continue
        tone, amplitude = strongest_tone(stretch, rate, frequencies)
        # A sine's amplitude is its RMS level times the square root of 2.
        if amplitude / math.sqrt(2) < share * level:
            continue
        if not heard or heard[-1] != tone:
            heard.append(tone)
    return heard


def decimate(samples, rate, factor):
    """The samples at a rate the factor lower, each the mean of factor neighbours: a coarse
    low-pass that keeps the tones well below the new rate's half."""
    n = len(samples) // factor
    out = array.array("f", bytes(4 * n))
    for k in range(factor):
        lane = samples[k::factor]
        for i in range(n):
            out[i] += lane[i] / factor
    return rate // factor, out
