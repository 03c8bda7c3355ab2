# Building blocks of the synthesised sounds: seeded noise, filters that can run over a loop as if it
# had no ends, wavetable oscillators, envelopes, mixing, and the WAV and OGG writers.
# Sounds are lists of floats at RATE samples a second, one list per channel.
import array
import math
import random
import subprocess
import sys
import wave

RATE = 44100
TWO_PI = 2.0 * math.pi
# A circular filter first runs over this much of the loop's tail, so its state at the first
# sample is the one it has coming round from the end; every filter here forgets far faster.
WARM_UP = RATE // 2
TABLE_SIZE = 8192


def samples(seconds):
    return int(round(seconds * RATE))


def white(n, seed):
    """n samples of uniform white noise in -1..1 from their own seeded generator."""
    draw = random.Random(seed).random
    return [2.0 * draw() - 1.0 for _ in range(n)]


def _lead_in(x, circular):
    return x[-WARM_UP:] if circular else []


def one_pole_lowpass(x, cutoff, circular=False):
    a = 1.0 - math.exp(-TWO_PI * cutoff / RATE)
    y = 0.0
    for v in _lead_in(x, circular):
        y += a * (v - y)
    out = [0.0] * len(x)
    for i, v in enumerate(x):
        y += a * (v - y)
        out[i] = y
    return out


def swept_lowpass(x, cutoffs):
    """A one-pole low-pass whose cutoff follows cutoffs (one per sample of the loop x);
    circular, so a periodic sweep gives a periodic result."""
    coeffs = [1.0 - math.exp(-TWO_PI * c / RATE) for c in cutoffs]
    n = len(x)
    y = 0.0
    for i in range(n - min(n, WARM_UP), n):
        y += coeffs[i] * (x[i] - y)
    out = [0.0] * n
    for i in range(n):
        y += coeffs[i] * (x[i] - y)
        out[i] = y
    return out


def _normalised(b0, b1, b2, a0, a1, a2):
    return (b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0)


def lowpass(freq, q=0.7071):
    w = TWO_PI * freq / RATE
    c, alpha = math.cos(w), math.sin(w) / (2.0 * q)
    return _normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha)


def highpass(freq, q=0.7071):
    w = TWO_PI * freq / RATE
    c, alpha = math.cos(w), math.sin(w) / (2.0 * q)
    return _normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha)


def bandpass(freq, q):
    """Peak gain 1 at freq."""
    w = TWO_PI * freq / RATE
    c, alpha = math.cos(w), math.sin(w) / (2.0 * q)
    return _normalised(alpha, 0.0, -alpha, 1 + alpha, -2 * c, 1 - alpha)


def biquad(x, coeffs, circular=False):
    b0, b1, b2, a1, a2 = coeffs
    x1 = x2 = y1 = y2 = 0.0
    for v in _lead_in(x, circular):
        y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, v, y1, y
    out = [0.0] * len(x)
    for i, v in enumerate(x):
        y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, v, y1, y
        out[i] = y
    return out


def harmonic_table(amplitudes):
    """One period of the sum of harmonics 1, 2, 3... with these amplitudes, TABLE_SIZE long."""
    step = TWO_PI / TABLE_SIZE
    return [sum(a * math.sin((k + 1) * j * step) for k, a in enumerate(amplitudes) if a)
            for j in range(TABLE_SIZE)]


def oscillate(table, freq, n):
    inc = freq * TABLE_SIZE / RATE
    mask = TABLE_SIZE - 1
    return [table[int(i * inc) & mask] for i in range(n)]


def damped_sine(freq, amplitude, decay, n, phase=0.0):
    """amplitude x e^(-t / decay) x sin(2 pi freq t + phase), cut where it falls below 1e-5."""
    w = TWO_PI * freq / RATE
    r = math.exp(-1.0 / (decay * RATE))
    n = min(n, int(math.log(1e-5 / amplitude) / math.log(r)) + 1) if amplitude > 1e-5 else 0
    # The two-term recursion of a decaying sinusoid: two products a sample.
    k1, k2 = 2.0 * r * math.cos(w), -r * r
    out = [0.0] * n
    if n == 0:
        return out
    y2 = amplitude * math.sin(phase - w) / r
    y1 = amplitude * math.sin(phase)
    out[0] = y1
    for i in range(1, n):
        y = k1 * y1 + k2 * y2
        out[i] = y
        y2, y1 = y1, y
    return out


def decay(n, time_constant):
    """e^(-t / time_constant) over n samples."""
    k = math.exp(-1.0 / (time_constant * RATE))
    return [k ** i for i in range(n)]


def envelope(n, attack, release, hold_level=1.0, decay=None):
    """Rises over attack seconds, then holds at hold_level (or falls towards it with time constant
    decay), and falls to exactly 0 at the last sample over release seconds."""
    a = max(1, samples(attack))
    r = max(1, samples(release))
    a = min(a, n // 2)
    r = min(r, n - a)
    out = [0.0] * n
    for i in range(a):
        out[i] = 0.5 - 0.5 * math.cos(math.pi * i / a)
    if decay is None:
        for i in range(a, n):
            out[i] = hold_level
    else:
        k = math.exp(-1.0 / (decay * RATE))
        level = 1.0
        for i in range(a, n):
            out[i] = hold_level + (1.0 - hold_level) * level
            level *= k
    for j in range(r):
        out[n - 1 - j] *= 0.5 - 0.5 * math.cos(math.pi * j / r)
    return out


def multiply(x, y):
    return [a * b for a, b in zip(x, y)]


def add_into(target, source, offset, gain=1.0, wrap=False):
    """Adds source at offset; with wrap the target is a loop and what runs past its end
    continues at its start."""
    n = len(target)
    for i, v in enumerate(source):
        j = offset + i
        if j >= n:
            if not wrap:
                break
            j %= n
        target[j] += gain * v


def mix(*parts):
    """Sum of (gain, signal) pairs of equal length."""
    out = [0.0] * len(parts[0][1])
    for gain, signal in parts:
        for i, v in enumerate(signal):
            out[i] += gain * v
    return out


def normalise(channels, peak):
    top = max(max(abs(v) for v in channel) for channel in channels)
    scale = peak / top
    return [[v * scale for v in channel] for channel in channels]


def fade_out(x, seconds):
    n = min(len(x), samples(seconds))
    for j in range(n):
        x[len(x) - 1 - j] *= j / n
    return x


def rotate_to_quiet_point(loop):
    """The same loop started where the signal is near zero and moves least: the encoder's error
    is largest at a stream's two ends, and there it then stays small."""
    start = min(range(1, len(loop)), key=lambda i: abs(loop[i]) + abs(loop[i] - loop[i - 1]))
    return loop[start:] + loop[:start]


def write_wav(path, channels):
    frames = array.array("h", [0]) * (len(channels[0]) * len(channels))
    count = len(channels)
    for c, channel in enumerate(channels):
        for i, v in enumerate(channel):
            frames[i * count + c] = max(-32767, min(32767, int(round(v * 32767.0))))
    if frames.itemsize != 2:
        raise RuntimeError("16-bit samples need a two-byte array type")
    if sys.byteorder == "big":
        frames.byteswap()
    with wave.open(path, "wb") as out:
        out.setnchannels(count)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames.tobytes())


def encode(wav_path, ogg_path, serial, quality):
    """oggenc with a fixed serial number and quality: the same WAV gives the same bytes."""
    subprocess.run(["oggenc", "-Q", "-q", str(quality), "-s", str(serial), "-o", ogg_path,
                    wav_path], check=True)
