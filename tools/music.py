"""A small composer for the game's twelve background songs.

Each song is hand-specified: tempo, metre, key and mode, a chord progression
per section, the form, the instruments, rhythm patterns for the melody and
grooves for accompaniment, bass and drums. The composer writes the melody
from those choices: chord tones on the strong beats, stepwise passing and
neighbour tones between them, a motif that is stated, then restated on the
next chord, a contrasting phrase and a cadence. Sections that come back are
played note for note as before, so the form is heard, and rise and fall in
level from one to the next. Every song ends on a held tonic chord, let go just
before the end of the track, so the game's loop joins it to the first bar.
Each section starts with a marker naming it ("intro", the form's letters,
"end" for the final chord), for the tools that measure the songs.
"""

import math
import os
import random
import re
import sys

import smf

PPQ = 480
NOTE_NAMES = {"C": 0, "C#": 1, "Db": 1, "D": 2, "Eb": 3, "E": 4, "F": 5, "F#": 6, "Gb": 6,
              "G": 7, "Ab": 8, "A": 9, "Bb": 10, "B": 11}
MODES = {
    "major": [0, 2, 4, 5, 7, 9, 11], "lydian": [0, 2, 4, 6, 7, 9, 11],
    "mixolydian": [0, 2, 4, 5, 7, 9, 10], "dorian": [0, 2, 3, 5, 7, 9, 10],
    "minor": [0, 2, 3, 5, 7, 8, 10], "phrygian": [0, 1, 3, 5, 7, 8, 10],
}
DEGREES = {"I": 0, "II": 2, "III": 4, "IV": 5, "V": 7, "VI": 9, "VII": 11}
CHORD_RE = re.compile(r"^(b|#)?(VII|VI|IV|V|III|II|I|vii|vi|iv|v|iii|ii|i)(dim|maj7|m7|7|6|sus4)?$")

# General MIDI percussion keys
KICK, RIM, SNARE, CLAP, CHH, PHH, OHH, CRASH, RIDE, BELL, TAMB, COWBELL = 36, 37, 38, 39, 42, 44, 46, 49, 51, 53, 54, 56
LTOM, MTOM, HTOM, FTOM, SHAKER, CLAVES, WBHI, WBLO, CAST, ESNARE, TRI = 45, 47, 50, 41, 82, 75, 76, 77, 85, 40, 81
HIT = {"X": 112, "x": 90, "o": 58}
HUMAN_MS = 6  # the most a pitched note comes late


def chord_tones(symbol, tonic):
    """Pitch classes of a chord written as a Roman numeral relative to the tonic."""
    m = CHORD_RE.match(symbol)
    if not m:
        raise ValueError(symbol)
    acc, numeral, kind = m.groups()
    root = (tonic + DEGREES[numeral.upper()] + {"b": -1, "#": 1, None: 0}[acc]) % 12
    minor = numeral.islower()
    ivs = [0, 3, 7] if minor else [0, 4, 7]
    if kind == "dim":
        ivs = [0, 3, 6]
    elif kind == "7":
        ivs = ivs + [10]
    elif kind == "m7":
        ivs = [0, 3, 7, 10]
    elif kind == "maj7":
        ivs = [0, 4, 7, 11]
    elif kind == "6":
        ivs = ivs + [9]
    elif kind == "sus4":
        ivs = [0, 5, 7]
    return root, [(root + i) % 12 for i in ivs]


def chord_scale(mode_pcs, tones):
    """The mode, with any chord tone that is foreign to it replacing its
    neighbour a semitone away (so a major V in minor brings its leading note)."""
    pcs = list(mode_pcs)
    for t in tones:
        if t not in pcs:
            for i, p in enumerate(pcs):
                if (p - t) % 12 in (1, 11) and p not in tones:
                    pcs[i] = t
                    break
    return sorted(set(pcs))


def scale_notes(pcs, lo, hi):
    return [n for n in range(lo, hi + 1) if n % 12 in pcs]


def nearest(notes, target):
    return min(notes, key=lambda n: (abs(n - target), n))


class Song:
    def __init__(self, **kw):
        self.__dict__.update(kw)
        self.unit = PPQ * 4 // 16 if self.grid == 16 else PPQ // 2  # a sixteenth, or an eighth in 6/8
        self.tonic_pc = NOTE_NAMES[self.key]
        self.mode_pcs = [(self.tonic_pc + i) % 12 for i in MODES[self.mode]]
        self.rng = random.Random(self.seed)
        self.comp_legato = kw.get("comp_legato", 0.9)
        self.level = kw.get("level", 0.0)  # dB on every channel's volume
        self.end_bars = kw.get("end_bars", 1)
        self.shape = default_shape(self)

    # ----------------------------------------------------------- time
    def tick(self, units):
        t = units * self.unit
        if self.swing and self.grid == 16 and units % 4 == 2:
            t += self.unit * 2 // 3  # swung eighths: the off-beat comes late
        return t

    def bar_chords(self, symbol_line):
        """[(start unit, length, root, tones)] for one bar written 'ii7 V7'."""
        syms = symbol_line.split()
        n = len(syms)
        span = self.bar // n
        out = []
        for i, s in enumerate(syms):
            root, tones = chord_tones(s, self.tonic_pc)
            out.append((i * span, span, root, tones))
        return out

    def chord_at(self, bars, unit):
        _, _, root, tones = self.chord_spans(bars, unit, 1)[0]
        return root, tones

    def chord_spans(self, bars, unit, length):
        """[(start unit, length, root, tones)] of the chords a note from unit on sounds over."""
        out = []
        end = unit + length
        while unit < end:
            bar, pos = divmod(unit, self.bar)
            for start, span, root, tones in self.bar_chords(bars[min(bar, len(bars) - 1)]):
                if start <= pos < start + span:
                    piece = min(end, unit - pos + start + span) - unit
                    out.append((unit, piece, root, tones))
                    unit += piece
                    break
        return out


def default_shape(song):
    """(dB on the expression controller, lighter drums?) for each section of
    the form, so that the song rises and falls: the intro and the first
    statement lighter, the return in full, and the middle section as the
    climax where it is marked louder, else as the quiet one."""
    out, seen = [], set()
    climax = song.sections["B"].get("gain", 1.0) > 1.0
    for entry in song.form:
        name = entry.rstrip("+")
        if name == "I":
            out.append((0.0, True))
        elif name == "B":
            out.append((0.0, False) if climax else (-4.0, True))
        elif name not in seen:
            out.append((-3.0 if climax else -2.0, True))
        else:
            out.append((0.0 if entry.endswith("+") else -1.0, False))
        seen.add(name)
    return out


# ---------------------------------------------------------------- melody

def rhythm_events(pattern, base):
    """(start unit, length, rest?) from a list of lengths, negative for rests."""
    out, pos = [], base
    for d in pattern:
        out.append((pos, abs(d), d < 0))
        pos += abs(d)
    return out


def structural(song, pos, dur):
    beat = song.beat
    if pos % beat:
        return False
    half = song.bar // 2 if song.bar % (2 * beat) == 0 else song.bar
    return pos % half == 0 or dur >= beat


def step(notes, p, n):
    """Move n steps along a sorted scale list from the member nearest p."""
    i = notes.index(nearest(notes, p))
    return notes[max(0, min(len(notes) - 1, i + n))]


def make_phrase(song, chords, kind, base, rng, centre, prev, motif=None):
    lo, hi = song.range
    pattern = song.rhythms[kind.rstrip("'")]
    events = rhythm_events(pattern, base)
    assert sum(abs(d) for d in pattern) == 2 * song.bar, (song.name, kind)
    notes = []
    if motif is not None:
        # Restate the motif on the current chord, moved along the scale so its
        # first note lands on a chord tone, then fit its strong notes.
        first = next(p for p in motif if p is not None)
        root, tones = song.chord_at(chords, events[0][0])
        pcs = chord_scale(song.mode_pcs, tones)
        sc = scale_notes(pcs, lo - 12, hi + 12)
        targets = [n for n in sc if n % 12 in tones and lo <= n <= hi]
        if kind == "m":
            return list(motif), next(p for p in reversed(motif) if p is not None)
        dest = nearest(targets, first)
        shift = sc.index(nearest(sc, dest)) - sc.index(nearest(sc, first))
        for (pos, dur, rest), p in zip(events, motif):
            if p is None or rest:
                notes.append(None)
                continue
            root, tones = song.chord_at(chords, pos)
            sc = scale_notes(chord_scale(song.mode_pcs, tones), lo - 12, hi + 12)
            q = step(sc, p, shift)
            if structural(song, pos, dur) and q % 12 not in tones:
                up, down = step(sc, q, 1), step(sc, q, -1)
                q = up if up % 12 in tones else down if down % 12 in tones else q
            while q > hi:
                q -= 12
            while q < lo:
                q += 12
            notes.append(q)
        return notes, notes[-1] if notes[-1] is not None else prev

    n = len(events)
    pitches = [None] * n
    strong = [i for i, (pos, dur, rest) in enumerate(events)
              if not rest and (structural(song, pos, dur) or i == 0)]
    # Strong notes: chord tones that follow the phrase's shape and move little.
    last = prev
    for k, i in enumerate(strong):
        pos, dur, _ = events[i]
        root, tones = song.chord_at(chords, pos)
        sc = scale_notes(chord_scale(song.mode_pcs, tones), lo, hi)
        cands = [p for p in sc if p % 12 in tones]
        t = k / max(1, len(strong) - 1)
        if kind == "c":
            want = centre + 5 * math.sin(math.pi * t) + 3
        elif kind in ("k", "K"):
            want = centre + 4 * (1 - t) - 2
        else:
            want = centre + 4 * math.sin(math.pi * t)
        final = (k == len(strong) - 1)
        if final and kind == "K":
            cands = [p for p in sc if p % 12 == song.tonic_pc] or cands
        elif final and kind == "k":
            cands = [p for p in cands if p % 12 != song.tonic_pc] or cands
        best = min(cands, key=lambda p: abs(p - want) * 0.7 + abs(p - last) * 0.9 + rng.random() * 2.5
                   + (4 if p == last and rng.random() < 0.6 else 0))
        pitches[i] = best
        last = best
    # Between strong notes: stepwise passing tones, or neighbour notes.
    bounds = strong + [n]
    for a, b in zip(bounds, bounds[1:]):
        gap = [i for i in range(a + 1, b) if not events[i][2]]
        if not gap:
            continue
        pa = pitches[a]
        pb = pitches[b] if b < n else None
        for m, i in enumerate(gap, start=1):
            pos = events[i][0]
            root, tones = song.chord_at(chords, pos)
            sc = scale_notes(chord_scale(song.mode_pcs, tones), lo - 2, hi + 2)
            ia = sc.index(nearest(sc, pa))
            if pb is None:
                # Phrase tail: drift downwards by step, with an occasional turn.
                d = -m if rng.random() < 0.7 else (1 if m == 1 else -m + 2)
                pitches[i] = sc[max(0, min(len(sc) - 1, ia + d))]
                continue
            ib = sc.index(nearest(sc, pb))
            dist = ib - ia
            if abs(dist) >= len(gap):
                off = round(dist * m / (len(gap) + 1))
            elif dist == 0:
                off = (1 if (m % 2) else 0) * (1 if rng.random() < 0.5 else -1) if len(gap) > 1 else (1 if rng.random() < 0.6 else -1)
            else:
                # Approach the next strong note by step from the far side.
                s = 1 if dist > 0 else -1
                off = dist - s * (len(gap) + 1 - m)
                if abs(off) > 2:
                    off = s * m
            pitches[i] = sc[max(0, min(len(sc) - 1, ia + off))]
    return pitches, last


def section_melody(song, name, chords, plan, rng):
    """Notes [(unit, length, pitch, velocity)] for one section, units from 0."""
    lo, hi = song.range
    centre = (lo + hi) / 2 - 1
    prev = round(centre)
    motif = None
    out = []
    for ph, kind in enumerate(plan.split()):
        base = ph * 2 * song.bar
        pattern_kind = kind.rstrip("'")
        # A plain "m" after the first one restates the motif as it was.
        use_motif = motif if (kind.startswith("m'") or (kind == "m" and motif is not None)) else None
        pitches, prev = make_phrase(song, chords, kind, base, rng, centre + (2 if ph >= 4 else 0), prev, use_motif)
        if kind == "m" and motif is None:
            motif = pitches
        events = rhythm_events(song.rhythms[pattern_kind], base)
        for j, ((pos, dur, rest), p) in enumerate(zip(events, pitches)):
            if rest or p is None:
                continue
            shape = math.sin(math.pi * (pos - base + dur / 2) / (2 * song.bar))
            vel = 78 + 16 * shape + (8 if pos % song.beat == 0 else 0) + rng.randint(-4, 4)
            out.append((pos, dur, p, int(vel)))
    return out


def harmony_line(song, chords, melody):
    """A second voice under the melody of a returning section. On strong beats,
    on long notes and on the last note it takes the nearest chord tone at least
    a minor third below the melody; elsewhere it may move a scale third below
    as a passing note, unless that rubs a semitone against the chord. A note
    held over a change of chord is sounded again on the new one."""
    out = []
    for i, (u, d, p, v) in enumerate(melody):
        firm = i == len(melody) - 1 or structural(song, u, d) or d >= song.beat
        for k, (pu, pd, root, tones) in enumerate(song.chord_spans(chords, u, d)):
            tones = backing_tones(root, tones)
            sc = scale_notes(chord_scale(song.mode_pcs, tones), p - 12, p)
            q = step(sc, p, -2)
            if firm or k > 0 or p - q < 3 or rubs(q, tones):
                q = max(n for n in range(p - 12, p - 2) if n % 12 in tones)
            out.append((pu, pd, q, v))
    return out


# ---------------------------------------------------------- accompaniment

def voicing(tones, prev, lo=52, hi=72):
    """Close position voicing of the chord nearest the previous one."""
    cands = []
    for inv in range(len(tones)):
        order = tones[inv:] + tones[:inv]
        base = order[0]
        for octave in range(3, 7):
            v = [order[0] + 12 * octave]
            for pc in order[1:]:
                n = v[-1] + ((pc - v[-1]) % 12 or 12)
                v.append(n)
            if lo <= v[0] and v[-1] <= hi + 4:
                cands.append(v)
    if not cands:
        cands = [[t + 60 for t in tones]]
    if prev is None:
        return min(cands, key=lambda v: abs(sum(v) / len(v) - 62))
    return min(cands, key=lambda v: sum(abs(a - b) for a, b in zip(sorted(v), sorted(prev))) + abs(len(v) - len(prev)) * 3)


COMP_PATTERNS = {
    # (unit, length, velocity) in sixteenths of a 4/4 bar unless noted
    "pad": None,
    "pop8": [(0, 3, 74), (3, 3, 64), (6, 2, 66), (8, 3, 72), (11, 3, 62), (14, 2, 64)],
    "stabs8": [(2, 1, 66), (6, 1, 70), (10, 1, 66), (14, 1, 70)],
    "charleston": [(0, 3, 62), (6, 4, 58)],
    "gallop": [(b + o, d, v) for b in (0, 4, 8, 12) for (o, d, v) in ((0, 2, 72), (2, 1, 56), (3, 1, 60))],
    "power": [(u, 2, 96 if u % 8 == 0 else 78) for u in range(0, 16, 2)],
    "rasgueado": [(0, 3, 96), (3, 1, 56), (4, 2, 80), (6, 2, 58), (8, 4, 84)],  # 3/4
    "tarantella": [(1, 1, 70), (2, 1, 60), (4, 1, 70), (5, 1, 60)],  # 6/8 in eighths
    "arp8": "arp8",
    "arp16": "arp16",
}


def backing_tones(root, tones):
    """The chord as the accompaniment plays it: a major seventh rubs a
    semitone against the root in the bass and the melody, so the sixth
    takes its place."""
    return [(t - 2) % 12 if (t - root) % 12 == 11 else t for t in tones[:4]]


def rubs(pc, tones):
    return any((pc - t) % 12 in (1, 11) for t in tones)


def clear_of(chord_notes, line, chords):
    """The chord notes without those that a note of the line, sounding at
    the same time, rubs a semitone against: a boogie or walking bass passes
    through the sixth and seventh that the chord holds, a tune through
    neighbours of its tones. The root stays, so a chord keeps its name."""
    def root(u):
        return next(r for (start, length, r, _) in chords if start <= u < start + length)
    return [(u, d, p, v) for (u, d, p, v) in chord_notes
            if p % 12 == root(u) or not rubs(p, [q for (w, e, q, _) in line if w < u + d and u < w + e])]


def power_chord(root, lo):
    """Root, fifth and octave on the lowest root in the range from lo."""
    r = lo + (root - lo) % 12
    return [r, r + 7, r + 12]


def bass_root(pc):
    """The bass's note for a pitch class, from C2 up to A2."""
    r = 36 + ((pc - 36) % 12)
    return r - 12 if r > 45 else r


def comp_notes(song, style, chords, prev_voicing, lo=52, hi=72):
    out = []
    for start, length, root, tones in chords:
        v = voicing(backing_tones(root, tones), prev_voicing, lo, hi)
        prev_voicing = v
        pat = COMP_PATTERNS[style]
        if style == "pad":
            out += [(start, length, n, 58) for n in v]
        elif style in ("arp8", "arp16"):
            stepu = 2 if style == "arp8" else 1
            seq = v + [v[1] + 12, v[2] + 12] if len(v) >= 3 else v + [v[0] + 12]
            order = list(range(len(seq))) + list(range(len(seq) - 2, 0, -1))
            for k, u in enumerate(range(start, start + length, stepu)):
                n = seq[order[k % len(order)]]
                out.append((u, stepu + (1 if style == "arp8" else 0), n, 66 if u % song.beat == 0 else 54))
        elif style == "power":
            r, fifth, octave = power_chord(root, lo)
            for u, d, vel in pat:
                if start <= u < start + length:
                    out += [(u, d, r, vel), (u, d, fifth, vel - 6), (u, d, octave, vel - 10)]
        else:
            for u, d, vel in pat:
                if start <= u < start + length:
                    out += [(u, min(d, start + length - u), n, vel) for n in v]
    return out, prev_voicing


def bass_notes(song, style, chords, next_root, rng):
    out = []
    for ci, (start, length, root, tones) in enumerate(chords):
        r = bass_root(root)
        fifth = r + 7
        third = r + (tones[1] - tones[0]) % 12
        nxt = chords[ci + 1][2] if ci + 1 < len(chords) else next_root
        nr = bass_root(nxt)
        end = start + length
        if style == "root8":
            for u in range(start, end, 2):
                out.append((u, 2, r + (12 if (u - start) % 8 == 6 and rng.random() < 0.4 else 0), 92 if u % 4 == 0 else 80))
        elif style == "octave8":
            for u in range(start, end, 2):
                out.append((u, 2, r + (12 if (u // 2) % 2 else 0), 96 if u % 4 == 0 else 78))
        elif style == "rootfifth":
            for u in range(start, end, song.beat * 2):
                out.append((u, song.beat * 2 - 1, r if (u - start) % (song.beat * 4) == 0 else fifth - 12 if fifth > 47 else fifth, 90))
        elif style == "pop":
            for u, n, d in ((0, r, 3), (3, r, 3), (6, fifth, 2), (8, r, 3), (11, r, 3), (14, nr - 1 if nr > r else nr + 2, 2)):
                if start <= u < end:
                    out.append((u, d, n, 92 if u % 8 == 0 else 78))
        elif style == "twostep":
            for u in range(start, end, song.beat):
                k = (u - start) // song.beat
                out.append((u, song.beat - 1, [r, fifth - 12, r, fifth - 12][k % 4], 94 if k % 2 == 0 else 80))
        elif style == "boogie":
            seq = [r, third, fifth, r + 9, r + 10, r + 9, fifth, third]
            for k, u in enumerate(range(start, end, 2)):
                out.append((u, 2, seq[k % 8], 92 if k % 2 == 0 else 76))
        elif style == "walking":
            beats = list(range(start, end, song.beat))
            line = [r]
            played = backing_tones(root, tones)
            top = r + ((played[3] - root) % 12 if len(played) > 3 else 12)
            for k in range(1, len(beats)):
                if k == len(beats) - 1:
                    # a chromatic approach to the next root, or its fifth
                    # when the approach would rub against this chord
                    s = 1 if nr >= line[-1] else -1
                    line.append(next((n for n in (nr - s, nr + s, nr - 5) if not rubs(n, played)), nr - 5))
                else:
                    opts = [third, fifth, top, top - 12]
                    line.append(min(opts, key=lambda n: abs(n - (line[-1] + (nr - line[-1]) / 2)) + rng.random() * 3))
            out += [(u, song.beat, n, 88 if i == 0 else 78) for i, (u, n) in enumerate(zip(beats, line))]
        elif style == "waltz":  # 3/4
            out += [(start, 4, r, 94), (start + 8, 4, fifth - 12 if fifth > 47 else fifth, 76)]
        elif style == "tarantella":  # 6/8 in eighths
            out += [(start, 2, r, 96), (start + 3, 2, fifth - 12 if fifth > 47 else fifth, 82)]
        elif style == "halfs":
            out.append((start, length - 1, r, 84))
            if length >= 8 and nr != r:
                out.append((start + length - 2, 2, fifth - 12 if fifth > 47 else fifth, 70))
    return out


def drum_bar(pattern):
    out = []
    for key, line in pattern.items():
        for u, ch in enumerate(line):
            if ch in HIT:
                out.append((u, key, HIT[ch]))
    return out


# ---------------------------------------------------------------- writing

CH_MELODY, CH_COMP, CH_BASS, CH_HARMONY, CH_COMP2, CH_DRUMS = 0, 1, 2, 3, 4, 9


def render(song, path):
    rng = random.Random(song.seed * 7919 + 1)
    tracks = {k: smf.Track(k) for k in ("tempo", "melody", "chords", "bass", "harmony", "pad", "drums")}
    t0 = tracks["tempo"]
    t0.meta(0, 0x51, (60000000 // song.bpm).to_bytes(3, "big"))
    num, den = song.timesig
    t0.meta(0, 0x58, bytes([num, {2: 1, 4: 2, 8: 3}[den], 24 if den == 4 else 36, 8]))
    sf = {"major": 0, "lydian": 1, "mixolydian": -1, "dorian": -2, "minor": -3, "phrygian": -4}[song.mode]
    sharps = [0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5][song.tonic_pc] + sf
    sharps = max(-7, min(7, sharps))
    t0.meta(0, 0x59, bytes([sharps & 0xFF, 0]))

    setup = [("melody", CH_MELODY, song.melody, 100, 64, 50),
             ("chords", CH_COMP, song.comp[1], 78, 44, 40),
             ("bass", CH_BASS, song.bass[1], 100, 64, 20),
             ("harmony", CH_HARMONY, song.harmony or song.melody, 72, 84, 50),
             ("pad", CH_COMP2, song.pad[1] if song.pad else 0, 62, 84, 60),
             ("drums", CH_DRUMS, 0, 96, 64, 40)]
    channels, boost = {}, {}
    for name, ch, prog, vol, pan, rev in setup:
        vol = getattr(song, "mix", {}).get(name, vol)
        tr = tracks[name]
        channels[name] = ch
        # The song's level goes on the channel's volume; what the volume
        # cannot take goes on the velocities, which the synth scales alike.
        wanted = vol * 10 ** (song.level / 40)
        boost[name] = max(1.0, wanted / 127)
        tr.program(0, ch, prog)
        tr.control(0, ch, 7, max(1, min(127, round(wanted))))
        tr.control(0, ch, 10, pan)
        tr.control(0, ch, 91, rev)
        tr.control(0, ch, 93, 30 if name in ("chords", "pad") else 0)

    form = song.form
    total = sum(len(song.sections[e.rstrip("+")]["chords"]) for e in form) * song.bar
    end = song.tick(total)
    # Everything is let go a sixteenth before the end, so that the loop joins
    # the last chord's release to the first bar and nothing is cut there.
    last_off = end - PPQ // 4

    # Players come in a few milliseconds late, each note by its own amount:
    # the end of a note stays, so repeated notes never overlap.
    late = random.Random(song.seed * 31 + 7)
    ticks_per_ms = PPQ * song.bpm / 60000

    def put(name, a, dur, key, vel):
        assert a < last_off, (song.name, name, a)
        dur = min(dur, last_off - a)
        if name != "drums":
            shift = min(dur // 4, round(late.random() * HUMAN_MS * ticks_per_ms))
            a, dur = a + shift, dur - shift
        tracks[name].note(a, dur, channels[name], key, round(vel * boost[name]))

    melodies = {}
    unit_pos = 0
    prev_v = prev_v2 = None
    for si, entry in enumerate(form):
        name = entry.rstrip("+")
        sec = song.sections[name]
        chords = sec["chords"]
        nbars = len(chords)
        final = si == len(form) - 1
        gain = sec.get("gain", 1.0) * (1.06 if final else 1.0)
        level, light = song.shape[si]
        start = song.tick(unit_pos)
        t0.meta(start, 0x06, (b"intro" if name == "I" else entry.encode("ascii")))
        for tr, ch in channels.items():
            tracks[tr].control(start, ch, 11, expression(level))
        if name not in melodies and sec.get("plan"):
            melodies[name] = section_melody(song, name, chords, sec["plan"], random.Random(hash_seed(song.seed, name)))
        mel = melodies.get(name, [])
        for (u, d, p, v) in mel:
            a, b = song.tick(unit_pos + u), song.tick(unit_pos + u + d)
            # an intro's voice a little under the tune proper
            put("melody", a, max(30, int((b - a) * song.legato)), p, int(v * gain * (0.9 if name == "I" else 1)))
        harmony = harmony_line(song, chords, mel) if entry.endswith("+") else []
        for (u, d, q, v) in harmony:
            a, b = song.tick(unit_pos + u), song.tick(unit_pos + u + d)
            put("harmony", a, max(30, int((b - a) * song.legato)), q, int(v * gain * 0.8))
        ending = nbars - song.end_bars if final else nbars
        for bi in range(nbars):
            bar_units = unit_pos + bi * song.bar
            bc = song.bar_chords(chords[bi])
            if bi == ending:
                closing(song, bar_units, (nbars - bi) * song.bar, bc[0], prev_v, prev_v2, gain, put, t0)
                break
            nxt_line = chords[bi + 1] if bi + 1 < nbars else song.sections[form[(si + 1) % len(form)].rstrip("+")]["chords"][0]
            next_root = song.bar_chords(nxt_line)[0][2]
            notes, prev_v = comp_notes(song, song.comp[0], bc, prev_v, *song.comp_range)
            comp = [(u, d, p, v + rng.randint(-3, 3)) for (u, d, p, v) in notes]
            pad = []
            if song.pad:
                pad, prev_v2 = comp_notes(song, song.pad[0], bc, prev_v2, 55, 76)
            bass = [(u, d, p, v + rng.randint(-3, 3)) for (u, d, p, v) in bass_notes(song, song.bass[0], bc, next_root, rng)]
            # the short chords also step aside from the tunes' passing notes
            tunes = [(u - bi * song.bar, d, p, v) for (u, d, p, v) in mel + harmony
                     if u < (bi + 1) * song.bar and bi * song.bar < u + d]
            for (u, d, p, v) in clear_of(comp, bass + tunes, bc):
                a, b = song.tick(bar_units + u), song.tick(bar_units + u + d)
                put("chords", a, max(20, int((b - a) * song.comp_legato)), p, int(v * gain))
            for (u, d, p, v) in clear_of(pad, bass, bc):
                a, b = song.tick(bar_units + u), song.tick(bar_units + u + d)
                put("pad", a, max(20, int((b - a) * 0.98)), p, int(v * gain))
            for (u, d, p, v) in bass:
                a, b = song.tick(bar_units + u), song.tick(bar_units + u + d)
                put("bass", a, max(20, int((b - a) * 0.88)), p, int(v * gain))
            # drums: the groove, lighter in a quiet section; a fill closing
            # each section, or leading into the final chord; a crash opening it
            intro = name == "I"
            if bi == ending - 1:
                pat = song.fill
            else:
                pat = song.intro_drums if (intro or light) and song.intro_drums else song.drums
            hits = drum_bar(pat)
            if bi == 0 and not intro:
                hits.append((0, CRASH, 104))
            for (u, key, v) in hits:
                a = song.tick(bar_units + u)
                put("drums", a, PPQ // 8, key, int((v + rng.randint(-5, 5)) * gain))
        unit_pos += nbars * song.bar

    assert song.tick(unit_pos) == end
    used = [t for n, t in tracks.items() if n == "tempo" or any(e[2][0] & 0xF0 == 0x90 for e in t.events)]
    smf.write(path, used, PPQ, end)
    seconds = end / PPQ * 60 / song.bpm
    assert 60 <= seconds <= 150, (song.name, seconds)
    return seconds


def closing(song, units, length, chord, prev_v, prev_v2, gain, put, t0):
    """The final held tonic: the accompaniment, pad and bass strike it
    together with a crash and hold it to just before the end."""
    _, _, root, tones = chord
    assert root == song.tonic_pc, song.name
    a, b = song.tick(units), song.tick(units + length)
    t0.meta(a, 0x06, b"end")
    style = song.comp[0]
    lo, hi = song.comp_range
    if style == "power":
        held = power_chord(root, lo)
    else:
        held = voicing(backing_tones(root, tones), prev_v, lo, hi)
    for p in held:
        put("chords", a, b - a, p, int(72 * gain))
    if song.pad:
        for p in voicing(backing_tones(root, tones), prev_v2, 55, 76):
            put("pad", a, b - a, p, int(58 * gain))
    put("bass", a, b - a, bass_root(root), int(88 * gain))
    for key, vel in ((CRASH, 100), (KICK, 96)):
        put("drums", a, PPQ // 8, key, int(vel * gain))


def expression(db):
    """The expression controller for db decibels under full (the synth
    attenuates by 40 log10(value / 127))."""
    return max(1, min(127, round(127 * 10 ** (db / 40))))


def hash_seed(seed, name):
    h = seed
    for c in name:
        h = (h * 131 + ord(c)) % 1000003
    return h


# ------------------------------------------------------------------ songs

def four(kick, snare, hat, extra=None):
    d = {KICK: kick, SNARE: snare, CHH: hat}
    if extra:
        d.update(extra)
    return d


ROCK_FILL = {KICK: "x.......x.......", SNARE: "x.x.x.x.xxx.x.xX", HTOM: "........x.x.....", MTOM: "............x.x.", FTOM: "..............xx"}

SONGS = [
    Song(name="Humanoid", level=7.1, seed=11, mix={"melody": 68, "chords": 32, "pad": 34, "bass": 72, "harmony": 44, "drums": 84}, bpm=118, timesig=(4, 4), grid=16, bar=16, beat=4, swing=False,
         key="D", mode="dorian", range=(62, 81), legato=0.8,
         melody=80, harmony=81, comp=("arp16", 81), pad=("pad", 89), bass=("octave8", 38), comp_range=(52, 70),
         rhythms={"m": [2, 2, 4, 2, 2, 4, 4, 4, 6, -2], "c": [4, 2, 2, 4, 4, 2, 2, 2, 2, 8],
                  "k": [2, 2, 2, 2, 4, 4, 12, -4], "K": [4, 2, 2, 4, 4, 12, -4]},
         sections={"I": {"chords": ["i", "bVII", "IV", "i"], "gain": 0.9, "plan": "k k"},
                   "A": {"chords": ["i", "bVII", "IV", "IV", "i", "bVII", "IV", "i"], "plan": "m m' c K"},
                   "B": {"chords": ["bIII", "bVII", "IV", "i", "bIII", "bVII", "IV", "IV"], "plan": "m m' c k", "gain": 0.95}},
         form=["I", "A", "A", "B", "A+", "B", "A+"],
         drums={KICK: "x...x...x...x...", CLAP: "....x.......x...", CHH: "xoxoxoxoxoxoxoxo", OHH: "..x...x...x...x."},
         intro_drums={KICK: "x...x...x...x...", CHH: "xoxoxoxoxoxoxoxo"},
         fill={KICK: "x...x...x...x...", CLAP: "....x.......xxxx", CHH: "xoxoxoxoxoxo....", ESNARE: "........o.o.x.xX"}),

    Song(name="Impact", level=-2.8, seed=23, bpm=132, timesig=(4, 4), grid=16, bar=16, beat=4, swing=False,
         key="E", mode="minor", range=(64, 83), legato=0.9,
         melody=61, harmony=60, comp=("pop8", 48), pad=("pad", 49), bass=("root8", 33), comp_range=(52, 72),
         rhythms={"m": [6, 2, 4, 4, 4, 4, 8], "c": [4, 4, 2, 2, 4, 6, 2, 8],
                  "k": [4, 4, 4, 4, 8, 4, 4], "K": [4, 2, 2, 4, 4, 12, -4]},
         sections={"I": {"chords": ["i", "bVI", "bIII", "bVII"], "gain": 0.9},
                   "A": {"chords": ["i", "bVI", "bIII", "bVII", "i", "bVI", "bVII", "i"], "plan": "m m' c K"},
                   "B": {"chords": ["iv", "iv", "i", "i", "bVI", "bVI", "V", "V"], "plan": "m m' c k", "gain": 1.0}},
         form=["I", "A", "A", "B", "A+", "B", "A+"],
         drums=four("x.....x.x.......", "....x.......x...", "x.x.x.x.x.x.x.x."),
         intro_drums={KICK: "x.......x.......", CHH: "x.x.x.x.x.x.x.x."},
         fill=ROCK_FILL),

    Song(name="Go4yrgun", level=1.7, seed=37, bpm=144, timesig=(4, 4), grid=16, bar=16, beat=4, swing=False,
         key="D", mode="minor", range=(62, 81), legato=0.85,
         melody=56, harmony=56, comp=("gallop", 25), pad=None, bass=("twostep", 32), comp_range=(50, 69),
         rhythms={"m": [4, 2, 2, 4, 4, 8, 4, 4], "c": [2, 2, 2, 2, 4, 4, 4, 4, 8],
                  "k": [4, 4, 4, 4, 12, -4], "K": [2, 2, 4, 4, 4, 12, -4]},
         sections={"I": {"chords": ["i", "i", "bVII", "V"], "gain": 0.9, "plan": "k k"},
                   "A": {"chords": ["i", "bVII", "bVI", "V", "i", "bVII", "V", "i"], "plan": "m m' c K"},
                   "B": {"chords": ["iv", "iv", "i", "i", "bVI", "bVII", "V", "V"], "plan": "m m' c k"}},
         form=["I", "A", "A", "B", "A+", "B", "A"],
         drums={KICK: "x.......x.......", RIM: "....x.......x...", WBHI: "x.xxx.xxx.xxx.xx", TAMB: "....x.......x..."},
         intro_drums={WBHI: "x.xxx.xxx.xxx.xx", KICK: "x.......x......."},
         fill={KICK: "x.......x.......", SNARE: "....x.x.x.xxxxxX", WBHI: "x.xxx.xx........", FTOM: "..........x.x..."}),

    Song(name="Sevilana", level=-0.5, seed=41, bpm=140, timesig=(3, 4), grid=16, bar=12, beat=4, swing=False,
         key="E", mode="phrygian", range=(64, 83), legato=0.9,
         melody=40, harmony=73, comp=("rasgueado", 24), pad=None, bass=("waltz", 32), comp_range=(52, 69),
         rhythms={"m": [4, 2, 2, 4, 8, 4], "c": [2, 2, 2, 2, 4, 4, 4, 4], "k": [4, 4, 4, 12], "K": [4, 2, 2, 4, 12]},
         sections={"I": {"chords": ["iv", "bIII", "bII", "I"], "gain": 0.9, "plan": "k k"},
                   "A": {"chords": ["iv", "bIII", "bII", "I", "iv", "bIII", "bII", "I",
                                    "iv", "bIII", "bII", "I", "iv", "bIII", "bII", "I"], "plan": "m m' c k m m' c K"},
                   "B": {"chords": ["bVII", "bIII", "bVII", "bIII", "iv", "bIII", "bII", "I",
                                    "bVII", "bIII", "bVII", "bIII", "iv", "bIII", "bII", "I"], "plan": "m m' c k m m' c K", "gain": 1.04}},
         form=["I", "A", "A+", "B", "A+"],
         drums={CAST: "x.xxx.o.x.o.", CLAP: "x.......x...", KICK: "x..........."},
         intro_drums={CAST: "x.xxx.o.x.o."},
         fill={CAST: "x.xxx.xxxxxX", CLAP: "x...x...x...", KICK: "x..........."}),

    Song(name="Bugs", level=8.2, seed=53, mix={"drums": 74}, bpm=124, timesig=(4, 4), grid=16, bar=16, beat=4, swing=False,
         key="F", mode="major", range=(65, 86), legato=0.45,
         melody=13, harmony=71, comp=("stabs8", 45), pad=None, bass=("rootfifth", 70), comp_range=(55, 74),
         rhythms={"m": [2, 2, 2, 2, 2, -2, 4, 2, 2, 2, 2, 4, -4], "c": [1, 1, 2, 2, 2, 4, 4, 2, 2, 2, 2, 8],
                  "k": [2, 2, 2, 2, 4, 4, 8, -8], "K": [2, 2, 2, 2, 4, 4, 8, -8]},
         sections={"I": {"chords": ["I", "vi", "ii", "V7"], "gain": 0.9},
                   "A": {"chords": ["I", "vi", "ii", "V7", "I", "IV", "V7", "I"], "plan": "m m' c K"},
                   "B": {"chords": ["IV", "iv", "I", "VI7", "ii", "V7", "I", "V7"], "plan": "m m' c k", "gain": 0.95}},
         form=["I", "A", "A", "B", "A+", "B", "A+"],
         drums={KICK: "x.......x.......", RIM: "....x.......x...", WBHI: "..x...x...x...x.", WBLO: "x.......x.....x.", SHAKER: "oooooooooooooooo"},
         intro_drums={WBHI: "..x...x...x...x.", WBLO: "x.......x......."},
         fill={KICK: "x.......x.......", WBHI: "x.x.x.x.xxxx....", WBLO: "....x.x.....xxxX"}),

    Song(name="Astro", level=8.0, seed=67, mix={"melody": 66, "chords": 36, "pad": 36, "bass": 72, "harmony": 50, "drums": 84}, bpm=96, timesig=(4, 4), grid=16, bar=16, beat=4, swing=False,
         key="C", mode="lydian", range=(64, 86), legato=1.0,
         melody=80, harmony=88, comp=("arp16", 87), pad=("pad", 94), bass=("halfs", 38), comp_range=(55, 72),
         rhythms={"m": [8, 4, 4, 12, -4], "c": [4, 4, 4, 4, 8, 8], "k": [8, 8, 16], "K": [4, 4, 8, 16]},
         sections={"I": {"chords": ["Imaj7", "II", "Imaj7", "II"], "gain": 0.85, "plan": "k k"},
                   "A": {"chords": ["Imaj7", "II", "Imaj7", "II", "vi", "V", "II", "Imaj7"], "plan": "m m' c K"},
                   "B": {"chords": ["vi", "iii", "vi", "iii", "V", "II", "V", "II"], "plan": "m m' c k", "gain": 0.95}},
         form=["I", "A", "A+", "B", "A+"],
         drums={KICK: "x......x..x.....", ESNARE: "........x.......", CHH: "o.o.o.o.o.o.o.o.", BELL: "x...............", SHAKER: "..o...o...o...o."},
         intro_drums={CHH: "o.o.o.o.o.o.o.o.", BELL: "x.......x......."},
         fill={KICK: "x......x..x.....", ESNARE: "........x...o.ox", CHH: "o.o.o.o.........", TRI: "x..............."}),

    Song(name="Champion", level=-0.8, seed=79, bpm=108, timesig=(4, 4), grid=16, bar=16, beat=4, swing=False,
         key="Bb", mode="major", range=(62, 82), legato=0.95,
         melody=56, harmony=60, comp=("pop8", 0), pad=("pad", 48), bass=("pop", 33), comp_range=(53, 72),
         rhythms={"m": [6, 2, 4, 4, 12, 4], "c": [4, 4, 4, 2, 2, 6, 2, 8], "k": [4, 4, 6, 2, 16], "K": [6, 2, 4, 4, 16]},
         sections={"I": {"chords": ["I", "IV", "I", "V"], "gain": 0.85, "plan": "k k"},
                   "A": {"chords": ["I", "V", "vi", "IV", "I", "V", "IV", "I"], "plan": "m m' c K"},
                   "B": {"chords": ["IV", "V", "iii", "vi", "ii", "V", "IV", "V"], "plan": "m m' c k", "gain": 1.03}},
         form=["I", "A", "A", "B", "A+", "B", "A+"],
         drums=four("x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", {SNARE: "....x.......x..o"}),
         intro_drums={SNARE: "x.o.o.o.x.o.x.o.", KICK: "x.......x......."},
         fill={KICK: "x.......x.......", SNARE: "x.o.x.o.xoxoxxxX", FTOM: "..........x.x..."}),

    Song(name="Champs", level=1.3, seed=83, bpm=152, timesig=(4, 4), grid=16, bar=16, beat=4, swing=True,
         key="F", mode="mixolydian", range=(58, 77), legato=0.85,
         melody=66, harmony=65, comp=("stabs8", 0), pad=None, bass=("boogie", 33), comp_range=(55, 72),
         rhythms={"m": [2, 2, 4, 4, -4, 2, 2, 4, 8], "c": [4, 2, 2, 4, 4, 2, 2, 4, 8], "k": [4, 4, 4, 4, 12, -4], "K": [2, 2, 4, 4, 4, 12, -4]},
         sections={"I": {"chords": ["I7", "I7", "V7", "V7"], "gain": 0.9, "plan": "k k"},
                   "A": {"chords": ["I7", "IV7", "I7", "I7", "IV7", "IV7", "I7", "I7", "V7", "IV7", "I7", "I7"], "plan": "m m' c k m' K"},
                   "B": {"chords": ["IV7", "IV7", "I7", "I7", "IV7", "IV7", "V7", "V7"], "plan": "c m m' k", "gain": 1.04}},
         form=["I", "A", "A", "B", "A+", "A+"],
         drums={KICK: "x.......x.......", SNARE: "....x.......x...", RIDE: "x.x.x.x.x.x.x.x.", PHH: "....x.......x..."},
         intro_drums={RIDE: "x.x.x.x.x.x.x.x.", SNARE: "....x.......x..."},
         fill={KICK: "x.......x.......", SNARE: "....x.x.x.x.xxxX", RIDE: "x.x.x.x........."}),

    Song(name="Easycity", level=3.5, seed=97, bpm=100, timesig=(4, 4), grid=16, bar=16, beat=4, swing=True,
         key="F", mode="major", range=(62, 81), legato=0.9,
         melody=11, harmony=59, comp=("charleston", 4), pad=None, bass=("walking", 32), comp_range=(53, 70),
         rhythms={"m": [4, 2, 2, 4, 4, 2, 6, 8], "c": [2, 2, 2, 2, 4, 4, 6, 2, 8], "k": [4, 4, 2, 2, 4, 12, -4], "K": [4, 2, 2, 4, 4, 12, -4]},
         sections={"I": {"chords": ["ii7", "V7", "Imaj7", "V7"], "gain": 0.85, "plan": "k k"},
                   "A": {"chords": ["Imaj7", "vi7", "ii7", "V7", "Imaj7", "VI7", "ii7 V7", "Imaj7"], "plan": "m m' c K"},
                   "B": {"chords": ["IVmaj7", "IVmaj7", "iii7", "VI7", "II7", "II7", "ii7", "V7"], "plan": "m m' c k"}},
         form=["I", "A", "A", "B", "A+"],
         drums={RIDE: "x...x.x.x...x.x.", PHH: "....x.......x...", SNARE: "..o.....o.....o.", KICK: "o.......o......."},
         intro_drums={RIDE: "x...x.x.x...x.x.", PHH: "....x.......x..."},
         fill={RIDE: "x...x.x.........", SNARE: "o.o.x.o.o.x.o.xX", PHH: "....x.......x..."}),

    Song(name="Fastlane", level=0.2, seed=101, bpm=150, timesig=(4, 4), grid=16, bar=16, beat=4, swing=False,
         key="E", mode="minor", range=(59, 79), legato=0.9,
         melody=29, harmony=81, comp=("power", 30), pad=None, bass=("root8", 34), comp_range=(40, 64),
         rhythms={"m": [2, 2, 2, 2, 4, 4, 6, 2, 8], "c": [4, 4, 4, 4, 2, 2, 4, 8], "k": [2, 2, 4, 4, 4, 12, -4], "K": [2, 2, 4, 4, 4, 16]},
         sections={"I": {"chords": ["i", "i", "bVI", "bVII"], "gain": 0.9, "plan": "k k"},
                   "A": {"chords": ["i", "i", "bVI", "bVII", "i", "i", "bVI bVII", "i"], "plan": "m m' c K"},
                   "B": {"chords": ["iv", "iv", "bVI", "bVI", "iv", "iv", "V", "V"], "plan": "m m' c k", "gain": 1.04}},
         form=["I", "A", "A", "B", "A+", "B", "A+"],
         drums=four("x.....x.x.x.....", "....X.......X...", "xxxxxxxxxxxxxxxx", {OHH: "..............x."}),
         intro_drums={KICK: "x.x.x.x.x.x.x.x.", CHH: "x.x.x.x.x.x.x.x."},
         fill=ROCK_FILL),

    Song(name="Lastday", level=2.7, seed=113, bpm=76, timesig=(4, 4), grid=16, bar=16, beat=4, swing=False,
         key="D", mode="minor", range=(62, 81), legato=0.98,
         melody=73, harmony=71, comp=("arp8", 0), pad=("pad", 49), bass=("halfs", 35), comp_range=(50, 69),
         rhythms={"m": [4, 2, 2, 8, 6, 2, 8], "c": [4, 4, 4, 4, 6, 2, 8], "k": [4, 4, 8, 16], "K": [4, 2, 2, 8, 16]},
         sections={"I": {"chords": ["i", "bVI", "bIII", "bVII"], "gain": 0.85, "plan": "k k"},
                   "A": {"chords": ["i", "bVI", "bIII", "bVII", "i", "iv", "V", "i"], "plan": "m m' c K"},
                   "B": {"chords": ["bVI", "bVII", "bIII", "bIII", "iv", "i", "V", "V"], "plan": "m m' c k", "gain": 1.05}},
         form=["I", "A", "A", "B", "A+"],
         drums={KICK: "x.........x.....", RIM: "........x.......", CHH: "o.o.o.o.o.o.o.o.", SHAKER: "..o...o...o...o."},
         intro_drums={CHH: "o...o...o...o..."},
         fill={KICK: "x.........x.....", RIM: "........x...o.o.", CHH: "o.o.o.o.o.o.....", TRI: "x..............."}),

    Song(name="Scopa", level=1.8, seed=127, bpm=189, timesig=(6, 8), grid=8, bar=6, beat=3, swing=False,
         key="A", mode="minor", range=(64, 84), legato=0.8,
         melody=21, harmony=21, comp=("tarantella", 24), comp_legato=0.45, end_bars=2, pad=None, bass=("tarantella", 58), comp_range=(55, 72),
         rhythms={"m": [1, 1, 1, 1, 1, 1, 2, 1, 3], "c": [2, 1, 2, 1, 1, 1, 1, 3], "k": [1, 1, 1, 2, 1, 6], "K": [2, 1, 2, 1, 3, -3]},
         sections={"I": {"chords": ["i", "i", "V7", "V7"], "gain": 0.9, "plan": "k k"},
                   "A": {"chords": ["i", "i", "V7", "V7", "V7", "V7", "i", "i", "i", "i", "iv", "iv", "i", "V7", "i", "i"],
                         "plan": "m m' c k m m' c K"},
                   "B": {"chords": ["bIII", "bIII", "bVII7", "bVII7", "bVII7", "bVII7", "bIII", "bIII",
                                    "iv", "iv", "i", "i", "V7", "V7", "i", "i"], "plan": "m m' c k m m' c K", "gain": 1.04}},
         form=["I", "A", "A", "B", "A+", "B", "A+"],
         drums={TAMB: "Xoxxox", KICK: "x..x..", CLAP: "...o.."},
         intro_drums={TAMB: "Xoxxox"},
         fill={TAMB: "XxxXxx", KICK: "x..x..", SNARE: "...xxX"}),
]


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    for song in SONGS:
        secs = render(song, os.path.join(outdir, song.name + ".mid"))
        print(f"{song.name:10s} {secs:6.1f} s")


if __name__ == "__main__":
    main(sys.argv[1])
