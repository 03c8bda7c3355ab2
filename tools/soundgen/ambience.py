# The water and the weather: the two waterfalls, the river, the waves on the shore and the rain,
# each a loop of filtered noise. Every filter runs circularly, every modulation has a whole number
# of cycles in the loop and every event that runs past the end continues at the start, so the
# last sample leads into the first as any sample into the next.
import math
import random

from . import dsp

PEAK = 0.7


def periodic(n, cycles, phase=0.0):
    """cos over n samples with a whole number of cycles, 0..1."""
    w = dsp.TWO_PI * cycles / n
    return [0.5 + 0.5 * math.cos(w * i + phase) for i in range(n)]


def bursts(out, count, seed, make):
    """count events spread over the loop by a seeded generator; make(rng) gives one."""
    rng = random.Random(seed)
    for _ in range(count):
        at = rng.randrange(len(out))
        dsp.add_into(out, make(rng), at, wrap=True)


def splash(rng):
    n = dsp.samples(rng.uniform(0.04, 0.12))
    noise = dsp.biquad(dsp.white(n, rng.randrange(1 << 30)),
                       dsp.bandpass(rng.uniform(900.0, 3200.0), 1.5))
    shape = dsp.envelope(n, 0.005, n / dsp.RATE * 0.8)
    return [rng.uniform(0.3, 0.8) * v for v in dsp.multiply(noise, shape)]


def bubble(rng):
    """A bubble's note: a short decaying tone whose pitch rises as it goes."""
    n = dsp.samples(rng.uniform(0.03, 0.07))
    f0 = rng.uniform(320.0, 950.0)
    rise = rng.uniform(0.1, 0.4)
    amplitude = rng.uniform(0.1, 0.3)
    phase = 0.0
    out = [0.0] * n
    shape = dsp.envelope(n, 0.002, 0.01, decay=n / dsp.RATE / 3, hold_level=0.0)
    for i in range(n):
        phase += dsp.TWO_PI * f0 * (1.0 + rise * i / n) / dsp.RATE
        out[i] = amplitude * shape[i] * math.sin(phase)
    return out


def droplet(rng):
    n = dsp.samples(0.012)
    tick = dsp.biquad(dsp.white(n, rng.randrange(1 << 30)),
                      dsp.bandpass(rng.uniform(2000.0, 6500.0), 2.0))
    return [rng.uniform(0.1, 0.5) * v for v in dsp.multiply(tick, dsp.decay(n, 0.002))]


def waterfall_big():
    """The big fall's roar: a deep rumble under broad noise, breathing twice a loop."""
    n = dsp.samples(6.0)
    noise = dsp.white(n, 10)
    roar = dsp.biquad(noise, dsp.lowpass(2400.0), circular=True)
    body = dsp.biquad(noise, dsp.bandpass(550.0, 0.6), circular=True)
    rumble = dsp.one_pole_lowpass(dsp.white(n, 11), 90.0, circular=True)
    breath = [0.9 + 0.1 * v for v in periodic(n, 2)]
    out = dsp.multiply(dsp.mix((0.6, roar), (0.7, body), (6.0, rumble)), breath)
    bursts(out, 40, 12, splash)
    return [out]


def waterfall_small():
    """The small fall: brighter, lighter water with its splashes."""
    n = dsp.samples(8.0)
    noise = dsp.biquad(dsp.white(n, 20), dsp.highpass(350.0), circular=True)
    hiss = dsp.biquad(noise, dsp.lowpass(5200.0), circular=True)
    breath = [0.85 + 0.15 * v for v in periodic(n, 3, 1.0)]
    out = [0.5 * v for v in dsp.multiply(hiss, breath)]
    bursts(out, 90, 21, splash)
    return [out]


def river():
    """The river's flow: soft low noise that swells slowly, and its gurgling bubbles."""
    n = dsp.samples(8.0)
    flow = dsp.biquad(dsp.white(n, 30), dsp.lowpass(850.0), circular=True)
    swell = dsp.mix((0.5, periodic(n, 1)), (0.3, periodic(n, 3, 2.0)), (0.2, periodic(n, 5, 4.0)))
    out = [v * (0.6 + 0.4 * s) for v, s in zip(flow, swell)]
    bursts(out, 70, 31, bubble)
    return [out]


def seashore():
    """Two waves a loop: each swells, breaks brightly and washes back over the sand."""
    n = dsp.samples(9.0)
    swell = [0.0] * n
    for start, height in ((0.0, 1.0), (0.52, 0.75)):
        for i in range(n):
            t = ((i / n - start) % 1.0) * 2.0  # 0..2, the wave's life spans 0..1
            if t < 0.45:
                level = math.sin(0.5 * math.pi * t / 0.45) ** 2
            elif t < 1.0:
                level = math.exp(-(t - 0.45) * 5.0)
            else:
                level = math.exp(-2.75) * (2.0 - t)
            swell[i] += height * level
    cutoffs = [300.0 + 2600.0 * min(1.0, s) ** 2 for s in swell]
    surf = dsp.swept_lowpass(dsp.white(n, 40), cutoffs)
    rumble = dsp.one_pole_lowpass(dsp.white(n, 41), 120.0, circular=True)
    out = [(0.15 + 0.85 * s) * v for s, v in zip(swell, surf)]
    return [dsp.mix((2.5, out), (3.0, rumble))]


def rain_channel(seed):
    n = dsp.samples(7.0)
    hiss = dsp.biquad(dsp.white(n, seed), dsp.highpass(1400.0), circular=True)
    hiss = dsp.biquad(hiss, dsp.lowpass(8000.0), circular=True)
    patter = dsp.one_pole_lowpass(dsp.white(n, seed + 1), 500.0, circular=True)
    out = dsp.mix((0.35, hiss), (1.2, patter))
    bursts(out, 500, seed + 2, droplet)
    return out


def rain():
    """Stereo: the two sides' hiss and drops are drawn apart; a shared band keeps the middle."""
    left, right = rain_channel(50), rain_channel(60)
    middle = dsp.biquad(dsp.white(len(left), 70), dsp.bandpass(3000.0, 0.8), circular=True)
    return [dsp.mix((1.0, left), (0.2, middle)), dsp.mix((1.0, right), (0.2, middle))]


def sounds():
    made = {
        "Waterfall_short_01.ogg": waterfall_big(),
        "Waterfall01.ogg": waterfall_small(),
        "river_flow_mono.ogg": river(),
        "seashore_mono.ogg": seashore(),
        "Rain_Copper_Glen.ogg": rain(),
    }
    return {name: dsp.normalise(channels, PEAK) for name, channels in made.items()}
