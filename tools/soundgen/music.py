# The built-in music: a calm tune in C major, 24 bars of 4/4 at 100 beats a minute (57.6 s),
# with a melody, a plucked arpeggio and a bass. Every note's envelope ends at zero before the
# tune's end, so the loop comes round from silence into the first bar. The notes are also
# written out (start, length, frequency, voice), so a test can listen for them.
import math

from . import dsp

TEMPO = 100.0
BEAT = 60.0 / TEMPO  # 0.6 s: 26460 samples
BARS = 24
PEAK = 0.8
# The voices: harmonic amplitudes of the tone, stereo position (0 left, 1 right), gain, and the
# envelope (attack, release, held level, decay towards it or None).
VOICES = {
    "melody": ([1.0, 0.22, 0.06], 0.5, 0.42, (0.03, 0.25, 0.7, 0.35)),
    "arpeggio": ([1.0], 0.7, 0.16, (0.004, 0.05, 0.0, 0.22)),
    "bass": ([1.0, 0.45, 0.18], 0.32, 0.34, (0.01, 0.15, 0.55, 0.3)),
}
NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
# The chord of each bar (three phrases of eight bars) as its notes from the root.
PROGRESSION = ("C G Am F C G F C "
               "Am Em F C Dm G F G "
               "C G Am F C G F C").split()
CHORDS = {"C": "C E G", "G": "G B D", "Am": "A C E", "F": "F A C", "Em": "E G B",
          "Dm": "D F A"}
# The melody, bar by bar: note and beats; "-" rests.
MELODY = [
    "E5 1 G5 1 C6 2", "D6 1 B5 1 G5 2", "C6 1 A5 1 E5 2", "F5 1 A5 1 C6 1 A5 1",
    "G5 4", "B5 1 D6 1 B5 1 G5 1", "A5 2 F5 2", "E5 4",
    "A5 2 C6 2", "B5 2 G5 2", "A5 1 G5 1 F5 1 A5 1", "E5 2 G5 2",
    "F5 1 A5 1 D6 2", "D6 1 C6 1 B5 2", "C6 2 A5 2", "B5 4",
    "E5 1 G5 1 C6 2", "D6 1 B5 1 G5 2", "C6 1 A5 1 E5 2", "F5 1 A5 1 C6 1 A5 1",
    "G5 2 E5 2", "D5 2 B5 2", "A5 4", "C6 3 - 1",
]
# A note sounds this share of its beats; the rest of the beat lets the next one speak.
LEGATO = 0.95


def frequency(name):
    """"A4" is 440 Hz; equal temperament."""
    semitone = NAMES[name[0]] + 12 * (int(name[1:]) + 1)
    return 440.0 * 2.0 ** ((semitone - 69) / 12.0)


def note_in_octave(name, low):
    """The pitch class name placed in the octave starting at frequency low."""
    f = frequency(name + "4")
    while f < low:
        f *= 2.0
    while f >= 2.0 * low:
        f /= 2.0
    return f


def score():
    """Every note as (start beat, beats, frequency, voice)."""
    notes = []
    for bar, line in enumerate(MELODY):
        beat = bar * 4.0
        words = line.split()
        for name, beats in zip(words[::2], words[1::2]):
            if name != "-":
                notes.append((beat, float(beats) * LEGATO, frequency(name), "melody"))
            beat += float(beats)
        if beat != bar * 4.0 + 4.0:
            raise ValueError("bar %d of the melody holds %g beats" % (bar + 1, beat - bar * 4.0))
    for bar, chord in enumerate(PROGRESSION):
        tones = CHORDS[chord].split()
        root = note_in_octave(tones[0], 98.0)
        fifth = note_in_octave(tones[2], root)
        notes.append((bar * 4.0, 2.0 * LEGATO, root, "bass"))
        notes.append((bar * 4.0 + 2.0, 2.0 * LEGATO, fifth, "bass"))
        arpeggio = [note_in_octave(t, 196.0) for t in tones]
        arpeggio = sorted(arpeggio) + [2.0 * min(arpeggio)]
        pattern = [0, 1, 2, 3, 2, 1, 2, 1]
        for step, pick in enumerate(pattern):
            notes.append((bar * 4.0 + 0.5 * step, 0.5 * LEGATO, arpeggio[pick], "arpeggio"))
    return sorted(notes)


def clear(note, notes):
    """A note a listener can pick out: three beats or longer, and no other voice sounding with it
    has a harmonic within 3 % of its pitch."""
    start, beats, freq, voice = note
    if beats < 3.0 * LEGATO - 1e-9:
        return False
    for other_start, other_beats, other_freq, other_voice in notes:
        apart = other_start >= start + beats or other_start + other_beats <= start
        if other_voice == voice or apart:
            continue
        for harmonic in range(1, len(VOICES[other_voice][0]) + 1):
            if abs(other_freq * harmonic / freq - 1.0) < 0.03:
                return False
    return True


def render(notes):
    n = dsp.samples(BARS * 4 * BEAT)
    left, right = [0.0] * n, [0.0] * n
    tables = {voice: dsp.harmonic_table(timbre[0]) for voice, timbre in VOICES.items()}
    for start, beats, freq, voice in notes:
        _, pan, gain, (attack, release, level, decay) = VOICES[voice]
        length = dsp.samples(beats * BEAT)
        offset = dsp.samples(start * BEAT)
        if offset + length > n:
            raise ValueError("a note sounds across the loop's end")
        tone = dsp.multiply(dsp.oscillate(tables[voice], freq, length),
                            dsp.envelope(length, attack, release, level, decay))
        dsp.add_into(left, tone, offset, gain * math.cos(0.5 * math.pi * pan))
        dsp.add_into(right, tone, offset, gain * math.sin(0.5 * math.pi * pan))
    return dsp.normalise([left, right], PEAK)


def notes_record(notes):
    return {
        "about": "The notes of Copper_Glen.ogg: start and length in seconds, frequency in Hz, "
                 "voice; clear notes are long and no other voice sounds near their pitch.",
        "sampleRate": dsp.RATE,
        "duration": round(BARS * 4 * BEAT, 4),
        "notes": [{"start": round(start * BEAT, 4), "length": round(beats * BEAT, 4),
                   "frequency": round(freq, 3), "voice": voice,
                   "clear": clear((start, beats, freq, voice), notes)}
                  for start, beats, freq, voice in notes],
    }


def sounds():
    notes = score()
    return {"Copper_Glen.ogg": render(notes)}, notes_record(notes)
