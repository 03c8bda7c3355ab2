# The clock tower: four chime bells that play the quarters (changes of four notes: one change at
# the first quarter, two at the half, three at the third quarter, four before the hour), the
# big bell's single stroke of the hours, and the gears' ticking loop.
# A bell is a sum of inharmonic partials, each decaying exponentially, the low ones longest,
# struck by a short burst of noise.
import math

from . import dsp

# (frequency over the strike note, amplitude, decay in seconds at 440 Hz): hum, prime, tierce,
# quint, nominal and the upper partials of a tuned bell, each a little off the harmonic series.
PARTIALS = [
    (0.25, 0.45, 3.0), (0.5, 0.35, 2.2), (0.597, 0.55, 1.9), (0.748, 0.18, 1.2),
    (1.0, 1.0, 1.5), (1.252, 0.35, 0.85), (1.34, 0.15, 0.7), (1.505, 0.3, 0.55),
    (2.08, 0.15, 0.38), (2.66, 0.08, 0.28),
]
# The four chime bells, highest first, and the hour bell an octave and a third below the lowest.
CHIME_BELLS = {1: 415.30, 2: 369.99, 3: 329.63, 4: 246.94}
HOUR_BELL = 164.81
# The five changes; the quarters ring the first, the second and third, the fourth, fifth and
# first, and the hour the second to fifth.
CHANGES = [(1, 2, 3, 4), (3, 1, 2, 4), (3, 2, 1, 3), (1, 3, 2, 4), (4, 2, 1, 3)]
QUARTERS = {
    "first_quarter.ogg": [0],
    "second_quarter_f.ogg": [1, 2],
    "third_quarter_f.ogg": [3, 4, 0],
    "hour_f.ogg": [1, 2, 3, 4],
}
BEAT = 0.75  # seconds between the notes of a change
CHANGE_BEATS = 5  # a change's four notes and a rest
RING = 6.0  # seconds a struck bell is kept
TAIL = 5.5  # seconds after the last note, the last FADE of them fading to silence
FADE = 1.5
STROKE_FADE = 1.0
PEAK = 0.9
GEARS_LOOP = 6.0
TICK = 0.5


def strike(freq, seed, ring=RING, decay_scale=1.0):
    """One stroke of a bell whose strike note is freq."""
    n = dsp.samples(ring)
    out = [0.0] * n
    size = (440.0 / freq) ** 0.5 * decay_scale
    for ratio, amplitude, decay in PARTIALS:
        dsp.add_into(out, dsp.damped_sine(freq * ratio, amplitude, decay * size, n), 0)
    clapper = dsp.biquad(dsp.white(dsp.samples(0.03), seed), dsp.bandpass(freq * 2.0, 1.5))
    dsp.add_into(out, dsp.multiply(clapper, dsp.decay(len(clapper), 0.006)), 0, 0.6)
    # The clapper meets the bell over a millisecond and a half, not in one sample.
    rise = dsp.samples(0.0015)
    for i in range(rise):
        out[i] *= i / rise
    # The low partials still hum when the stroke's time is up: they fade rather than stop.
    return dsp.fade_out(out, STROKE_FADE)


def chime(changes, strokes):
    notes = [bell for change in changes for bell in CHANGES[change]]
    length = dsp.samples(BEAT * (CHANGE_BEATS * (len(changes) - 1) + 3) + TAIL)
    out = [0.0] * length
    for index, bell in enumerate(notes):
        beat = CHANGE_BEATS * (index // 4) + index % 4
        dsp.add_into(out, strokes[bell], dsp.samples(beat * BEAT))
    return dsp.fade_out(out, FADE)


def click(band, ring, ring_decay, seed):
    """A tick of the escapement: a burst of noise in a band and a short metallic ring."""
    n = dsp.samples(ring_decay * 8)
    out = dsp.damped_sine(ring, 0.35, ring_decay, n)
    out += [0.0] * (n - len(out))
    burst = dsp.biquad(dsp.white(dsp.samples(0.02), seed), dsp.bandpass(band, 3.0))
    dsp.add_into(out, dsp.multiply(burst, dsp.decay(len(burst), 0.004)), 0)
    return out


def gears():
    """The clockwork's loop: tick and tock half a second apart, a heavier wheel's clunk every
    three seconds and the whir of the train, all of it periodic in the loop."""
    n = dsp.samples(GEARS_LOOP)
    whir = dsp.biquad(dsp.white(n, 300), dsp.bandpass(420.0, 1.2), circular=True)
    teeth = [0.6 + 0.4 * math.cos(dsp.TWO_PI * GEARS_LOOP * i / n) ** 2 for i in range(n)]
    out = [0.12 * v for v in dsp.multiply(whir, teeth)]
    tick = click(2600.0, 3150.0, 0.025, 301)
    tock = click(1700.0, 2240.0, 0.03, 302)
    clunk = dsp.damped_sine(140.0, 0.8, 0.06, dsp.samples(0.4))
    start = dsp.samples(0.1)
    for index in range(int(GEARS_LOOP / TICK)):
        at = start + dsp.samples(index * TICK)
        dsp.add_into(out, tick if index % 2 == 0 else tock, at, wrap=True)
        if index % 6 == 0:
            dsp.add_into(out, clunk, at + dsp.samples(0.01), wrap=True)
    return out


def sounds():
    strokes = {bell: strike(freq, 100 + bell) for bell, freq in CHIME_BELLS.items()}
    made = {name: [chime(changes, strokes)] for name, changes in QUARTERS.items()}
    hour = dsp.fade_out(strike(HOUR_BELL, 200, ring=7.0, decay_scale=1.4), FADE)
    made["timebell_v2_f.ogg"] = [hour]
    made["clocktowergears_mono.ogg"] = [gears()]
    return {name: dsp.normalise(channels, PEAK) for name, channels in made.items()}
