"""Synthesises the card sound: the snap of a card laid on the table.
A short band-passed noise burst (the card's face slapping the cloth) over a
low thump (the table), with a raised-cosine fade at both ends so it starts
and stops without a click. 16-bit PCM, mono, 44100 Hz."""

import math
import struct
import sys
import wave

RATE = 44100
LENGTH = 0.16  # seconds
# The snap's peaks are rounded off above this share of its peak, and the
# sound then peaks at LEVEL: its level in its band stays some 9 dB over the
# songs', and a song's loud moment with a card on it stays under the output's
# ceiling (-1 dBFS), so that the limiter need not cut the song.
KNEE = 0.15
LEVEL = 0.3


class Noise:
    """A fixed linear congruential generator: the same sound on every run."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state / 0x3FFFFFFF - 1.0


class Biquad:
    """Band-pass filter (constant peak gain), from the usual cookbook formulas."""

    def __init__(self, freq, q):
        w = 2 * math.pi * freq / RATE
        alpha = math.sin(w) / (2 * q)
        a0 = 1 + alpha
        self.b = (alpha / a0, 0.0, -alpha / a0)
        self.a = (-2 * math.cos(w) / a0, (1 - alpha) / a0)
        self.x1 = self.x2 = self.y1 = self.y2 = 0.0

    def __call__(self, x):
        y = self.b[0] * x + self.b[1] * self.x1 + self.b[2] * self.x2 - self.a[0] * self.y1 - self.a[1] * self.y2
        self.x2, self.x1, self.y2, self.y1 = self.x1, x, self.y1, y
        return y


def synthesise():
    n = int(RATE * LENGTH)
    noise = Noise(20240611)
    high = Biquad(3400, 0.9)
    mid = Biquad(1200, 1.2)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        r = noise.next()
        # the slap: a sharp attack, a fast decay, and a softer second touch
        # as the far edge of the card lands 7 ms later
        env = math.exp(-t / 0.012) * min(1.0, t / 0.0008)
        t2 = t - 0.007
        env2 = 0.45 * math.exp(-t2 / 0.010) * min(1.0, t2 / 0.0008) if t2 > 0 else 0.0
        snap = high(r) * (env + env2) * 1.6 + mid(r) * (env * 0.8 + env2)
        # the thump: a low tone falling in pitch as the table damps it
        freq = 95 + 80 * math.exp(-t / 0.01)
        phase += 2 * math.pi * freq / RATE
        thump = math.sin(phase) * math.exp(-t / 0.022) * min(1.0, t / 0.002) * 0.55
        out.append(snap + thump)
    peak = max(abs(v) for v in out) or 1.0
    knee = KNEE * peak
    out = [math.copysign(knee * math.tanh(abs(v) / knee), v) for v in out]
    peak = max(abs(v) for v in out) or 1.0
    fade_in, fade_out = int(0.0015 * RATE), int(0.03 * RATE)
    samples = []
    for i, v in enumerate(out):
        g = LEVEL / peak
        if i < fade_in:
            g *= 0.5 - 0.5 * math.cos(math.pi * i / fade_in)
        if i >= n - fade_out:
            g *= 0.5 + 0.5 * math.cos(math.pi * (i - (n - fade_out)) / (fade_out - 1))
        samples.append(int(round(max(-1.0, min(1.0, v * g)) * 32767)))
    samples[0] = samples[-1] = 0
    return samples


def main(path):
    samples = synthesise()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack(f"<{len(samples)}h", *samples))


if __name__ == "__main__":
    main(sys.argv[1])
