#!/usr/bin/env python3
"""Synthesises the game's five sound effects into system/m013/001.wav .. 005.wav.

    python3 tools/make_sounds.py [output folder]

Plain Python 3, no packages. Each effect is 44,100 Hz mono 16-bit, the rate
the game mixes at, so nothing is resampled on the way to the speakers. Tones
are built from their harmonics below 9 kHz and noise is filtered, and every
effect goes through a low-pass at the end: nothing sits above 11 kHz to fizz.
Each starts and ends at silence, and is set to the loudness given in LEVELS
(RMS over its whole length, in dB of full scale). A mono effect is heard
4.5 dB under its file level on each side of a stereo mix, beside a title tune
of about -14 dBFS; so the jump, the most frequent effect, is heard a few dB
under the tune, the player hit is the loudest thing in a run, and all five
lie within 6 dB of each other. The committed files are the shipped data; run
this again only to change them.
"""
import math
import random
import struct
import sys
import wave
from pathlib import Path

RATE = 44100
# Harmonics of a tone stop here, well under the filter at the end
TOP_HARMONIC = 9000.0
# The loudest sample may reach this, in dB of full scale
CEILING_DB = -1.0

# File RMS in dBFS: heard at about these minus 4.5 dB
LEVELS = {
    "click": -15.0,        # a shot, and the tally's tick
    "player_hit": -11.0,   # the end of a run: on top of everything
    "bird_hit": -13.5,
    "duck": -15.0,
    "jump": -13.5,         # heard about 3.5 dB under the tune
}


def seconds(t):
    return int(round(t * RATE))


# ---------------------------------------------------------------- sources

def tone(freqs, harmonics):
    """A tone following a frequency per sample, made of harmonics given as
    (number, amplitude) pairs; a harmonic above TOP_HARMONIC is left out
    while it is up there, so the tone never aliases."""
    out, phase = [], 0.0
    for f in freqs:
        phase += f / RATE
        p = 2 * math.pi * (phase % 1.0)
        value = 0.0
        for k, amp in harmonics:
            if k * f < TOP_HARMONIC:
                value += amp * math.sin(k * p)
        out.append(value)
    return out


def saw_harmonics(n):
    return [(k, 1.0 / k) for k in range(1, n + 1)]


def square_harmonics(n):
    return [(k, 1.0 / k) for k in range(1, n + 1, 2)]


def glide(f0, f1, n, curve=1.0):
    """A frequency per sample, from f0 to f1, along a power curve."""
    return [f0 + (f1 - f0) * (i / n) ** curve for i in range(n)]


def noise(n, rng):
    return [rng.uniform(-1, 1) for _ in range(n)]


# ---------------------------------------------------------------- filters

class Biquad:
    """A second-order filter of the usual cookbook forms, its coefficients
    made again for each sample when the frequency moves."""

    def __init__(self, kind, q):
        self.kind, self.q = kind, q
        self.x1 = self.x2 = self.y1 = self.y2 = 0.0

    def step(self, x, freq):
        w = 2 * math.pi * min(freq, RATE * 0.45) / RATE
        alpha, cw = math.sin(w) / (2 * self.q), math.cos(w)
        if self.kind == "low":
            b0, b1, b2 = (1 - cw) / 2, 1 - cw, (1 - cw) / 2
        elif self.kind == "high":
            b0, b1, b2 = (1 + cw) / 2, -(1 + cw), (1 + cw) / 2
        else:   # band-pass, 0 dB at the centre
            b0, b1, b2 = alpha, 0.0, -alpha
        a0, a1, a2 = 1 + alpha, -2 * cw, 1 - alpha
        y = (b0 * x + b1 * self.x1 + b2 * self.x2 - a1 * self.y1 - a2 * self.y2) / a0
        self.x2, self.x1, self.y2, self.y1 = self.x1, x, self.y1, y
        return y


def filtered(samples, kind, freq_start, freq_end=None, q=0.707):
    """The samples through one filter whose frequency glides (exponentially)
    from freq_start to freq_end."""
    freq_end = freq_start if freq_end is None else freq_end
    f, n, out = Biquad(kind, q), len(samples), []
    for i, s in enumerate(samples):
        freq = freq_start * (freq_end / freq_start) ** (i / max(1, n - 1))
        out.append(f.step(s, freq))
    return out


def steep_lowpass(samples, freq):
    """Eight poles: each stage halves what passes above freq once more."""
    for _ in range(4):
        samples = filtered(samples, "low", freq)
    return samples


# ---------------------------------------------------------------- shaping

def envelope(samples, attack, decay, hold=0.0):
    """A linear attack, a hold, then an exponential fall with time constant
    decay (seconds), ending in a short fade to exactly zero."""
    n, a, h = len(samples), max(1, seconds(attack)), seconds(hold)
    tail = min(n, seconds(0.004))
    out = []
    for i, s in enumerate(samples):
        g = min(1.0, i / a)
        if i > a + h:
            g *= math.exp(-(i - a - h) / RATE / decay)
        if i >= n - tail:
            g *= (n - 1 - i) / max(1, tail - 1)
        out.append(s * g)
    return out


def mix(*layers):
    """(gain, samples) pairs summed, each from the start."""
    n = max(len(layer) for _, layer in layers)
    out = [0.0] * n
    for gain, layer in layers:
        for i, s in enumerate(layer):
            out[i] += gain * s
    return out


def delayed(samples, t):
    return [0.0] * seconds(t) + samples


def saturate(samples, drive):
    """Soft clipping: denser, louder for its peak, like a real crash."""
    top = max(abs(s) for s in samples) or 1.0
    return [math.tanh(drive * s / top) for s in samples]


def set_level(samples, rms_db):
    """Scales to the RMS asked for; the peak must stay under the ceiling."""
    rms = math.sqrt(sum(s * s for s in samples) / len(samples)) or 1.0
    k = 10 ** (rms_db / 20) / rms
    out = [s * k for s in samples]
    peak_db = 20 * math.log10(max(abs(s) for s in out))
    if peak_db > CEILING_DB:
        raise SystemExit("peak %.1f dBFS over the ceiling at %.1f dBFS RMS" % (peak_db, rms_db))
    return out


# ---------------------------------------------------------------- the effects

def click(rng):
    # A shot that doubles as the tally's tick: a crack of bright noise over a
    # short low knock, over within a tenth of a second
    n = seconds(0.09)
    crack = envelope(filtered(noise(n, rng), "band", 4000, 2400, q=0.9), 0.0006, 0.018)
    snap = envelope(tone(glide(2100, 1300, n, 0.5), [(1, 1.0), (2, 0.3)]), 0.0004, 0.01)
    knock = envelope(tone(glide(190, 90, n, 0.6), [(1, 1.0), (2, 0.25)]), 0.001, 0.03)
    return saturate(mix((1.0, crack), (0.45, snap), (0.25, knock)), 2.5)


def player_hit(rng):
    # The end of a run: a heavy thump and crunch, then a buzzing fall
    n = seconds(0.52)
    thump = envelope(tone(glide(140, 38, n, 0.4), [(1, 1.0), (2, 0.35)]), 0.002, 0.09)
    crunch = envelope(filtered(noise(n, rng), "low", 3200, 260), 0.001, 0.07)
    fall = envelope(tone(glide(330, 70, n, 0.7), saw_harmonics(40)), 0.012, 0.16, hold=0.05)
    fall = filtered(fall, "low", 2400, 500)
    return saturate(mix((1.0, thump), (0.9, crunch), (0.7, fall)), 2.2)


def bird_hit(rng):
    # A puff of feathers and a squawk that leaps up and falls back
    n = seconds(0.3)
    puff = envelope(filtered(noise(seconds(0.05), rng), "band", 4200, 2600, q=0.8), 0.0008, 0.012)
    freqs = []
    for i in range(n):
        k = i / n
        freqs.append(1250 + 950 * math.sin(math.pi * min(1.0, 1.6 * k)) + 90 * math.sin(2 * math.pi * 31 * i / RATE))
    squawk = envelope(tone(freqs, [(1, 1.0), (2, 0.55), (3, 0.3), (4, 0.12)]), 0.004, 0.08, hold=0.05)
    return mix((0.5, puff), (1.0, squawk))


def duck(rng):
    # A low swoosh, falling in pitch: air, not a voice
    n = seconds(0.21)
    swoosh = envelope(filtered(noise(n, rng), "band", 1100, 260, q=1.4), 0.035, 0.07)
    hum = envelope(tone(glide(230, 110, n), [(1, 1.0)]), 0.02, 0.08)
    return mix((1.0, swoosh), (0.22, hum))


def jump(rng):
    # A springy rise: a soft pulse sweeping up an octave and a half
    n = seconds(0.22)
    body = tone(glide(230, 700, n, 0.7), square_harmonics(15))
    body = filtered(body, "low", 1800, 3600)
    return envelope(body, 0.003, 0.055, hold=0.04)


EFFECTS = [click, player_hit, bird_hit, duck, jump]


def finish(samples, rms_db):
    samples = steep_lowpass(samples, 8000)
    samples = envelope(samples, 0.0005, 1000.0)   # rises from and ends at silence
    samples = set_level(samples, rms_db)
    samples[0] = samples[-1] = 0.0
    return samples


def write_wav(path, samples):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        frames = b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples)
        out.writeframes(frames)


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "system/m013"
    rng = random.Random(9)
    for number, make in enumerate(EFFECTS, start=1):
        samples = finish(make(rng), LEVELS[make.__name__])
        write_wav(folder / f"{number:03d}.wav", samples)
        print(f"{number:03d}.wav  {make.__name__:10s} {len(samples) / RATE:.3f} s")


if __name__ == "__main__":
    main()
