# The cars: seven engine hums and four horns. An engine's loop holds a whole number of its firing
# periods (a period is a whole number of samples), its roughness repeats per loop, and its rumble
# is filtered circularly, so it loops without a seam at any playback frequency.
import math
import random

from . import dsp

ENGINE_LOOP = 2.0  # seconds: 88200 samples, which the periods below divide
# (period in samples, harmonic amplitudes, rumble level, lope cycles a loop, roughness); the
# base tone runs from a big diesel's 42 Hz to a small engine's 90 Hz.
ENGINES = [
    (882, [1.0, 0.6, 0.5, 0.3, 0.2, 0.12, 0.08, 0.05], 0.15, 4, 0.05),  # smooth four
    (1050, [1.0, 0.2, 0.7, 0.15, 0.5, 0.1, 0.35, 0.1, 0.25], 0.35, 3, 0.2),  # diesel
    (735, [1.0 / k for k in range(1, 17)], 0.1, 6, 0.04),  # buzzy
    (980, [0.6, 1.0, 0.4, 0.5, 0.2, 0.25, 0.1], 0.2, 5, 0.35),  # burbling eight
    (630, [1.0, 0.45, 0.12, 0.05], 0.1, 2, 0.03),  # small car
    (588, [1.0, 0.0, 0.33, 0.0, 0.2, 0.0, 0.14, 0.0, 0.11], 0.2, 4, 0.08),  # pickup
    (490, [1.0, 0.3, 0.1, 0.0, 0.0, 0.0, 0.0, 0.15], 0.08, 3, 0.02),  # whine
]
ENGINE_PEAK = 0.6
# (frequencies of the horn's tones, lengths of its toots in seconds, gap between them)
HORNS = [
    ((392.0, 494.0), (0.45,), 0.0),
    ((440.0, 554.0), (0.16, 0.22), 0.09),
    ((523.0, 659.0), (0.28,), 0.0),
    ((311.0, 370.0), (0.6,), 0.0),
]
HORN_PEAK = 0.75


def one_period(period, amplitudes):
    step = dsp.TWO_PI / period
    return [sum(a * math.sin((k + 1) * j * step) for k, a in enumerate(amplitudes) if a)
            for j in range(period)]


def engine(index, period, amplitudes, rumble_level, lope, roughness):
    n = dsp.samples(ENGINE_LOOP)
    if n % period:
        raise ValueError("an engine's loop must hold a whole number of its periods")
    cycle = one_period(period, amplitudes)
    count = n // period
    # Each firing period gets its own strength; neighbours are smoothed round the loop.
    rng = random.Random(400 + index)
    raw = [1.0 + roughness * (2.0 * rng.random() - 1.0) for _ in range(count)]
    strength = [(raw[k - 1] + 2.0 * raw[k] + raw[(k + 1) % count]) / 4.0 for k in range(count)]
    w = dsp.TWO_PI * lope / n
    out = [0.0] * n
    for i in range(n):
        k, j = divmod(i, period)
        out[i] = cycle[j] * strength[k] * (0.85 + 0.15 * math.cos(w * i))
    peak = max(abs(v) for v in cycle)
    rumble = dsp.biquad(dsp.white(n, 410 + index), dsp.lowpass(4.0 * dsp.RATE / period),
                        circular=True)
    return [dsp.rotate_to_quiet_point(dsp.mix((1.0 / peak, out), (rumble_level * 3.0, rumble)))]


def horn(freqs, toots, gap):
    table = dsp.harmonic_table([1.0 / k for k in range(1, 11)])
    parts = []
    for length in toots:
        n = dsp.samples(length)
        tone = dsp.mix(*[(0.5, dsp.oscillate(table, f, n)) for f in freqs])
        tone = dsp.biquad(tone, dsp.lowpass(2500.0, 0.9))
        parts += dsp.multiply(tone, dsp.envelope(n, 0.012, 0.04)) + [0.0] * dsp.samples(gap)
    return [parts + [0.0] * dsp.samples(0.02)]


def sounds():
    made = {}
    for index, voicing in enumerate(ENGINES):
        channels = engine(index, *voicing)
        made["carengine%02d_mono.ogg" % (index + 1)] = dsp.normalise(channels, ENGINE_PEAK)
    for index, pattern in enumerate(HORNS):
        made["carbeep%02d_mono.ogg" % (index + 1)] = dsp.normalise(horn(*pattern), HORN_PEAK)
    return made
