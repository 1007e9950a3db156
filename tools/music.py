"""A small composer for the game's twelve background songs.

Every song is written from its own choices: tempo, metre, key and mode, a form
of its own (verse and chorus, AABA, twelve-bar blues, rondo, arch...), each
section with its chords, its register, its texture (who plays, on which
instrument, with which groove) and its loudness. The player hears a song loop
for an evening, so each is kept apart from the others in what the ear follows:

- the tune moves by the song's own intervals (one rocks on repeated notes and
  octaves, one walks by semitones, one leaps by sixths), on the song's own
  rhythms; a leap is answered by a step back, a phrase is four bars: a motif,
  the motif sequenced on the next chord, a continuation and a cadence, the
  second phrase varying the first;
- a counter-line answers the tune in the bars where it holds or rests;
- chords carry sevenths, ninths, suspensions that resolve, inversions, pedal
  points, passing and secondary chords;
- drums play in phrases: the groove, a bar with ghost notes, a bar with the
  kick moved, small fills every four bars and a fill of the section's own at
  its end; they drop out for a breakdown and build back.

Sections that come back are played note for note as before (the final one may
be lifted a tone), so the form is heard. Each section starts with a marker
naming it ("intro", the section's name, "end" for the final chord), for the
tools that measure the songs. The last chord rings up to the loop point, so
the join into the intro does not fall silent.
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
    "flamenco": [0, 1, 3, 4, 5, 7, 8, 10], "chromatic": list(range(12)),
}
DEGREES = {"I": 0, "II": 2, "III": 4, "IV": 5, "V": 7, "VI": 9, "VII": 11}
CHORD_RE = re.compile(r"^(b|#)?(VII|VI|IV|V|III|II|I|vii|vi|iv|v|iii|ii|i)"
                      r"(maj7|m7b5|7sus4|dim7|dim|sus4|sus2|add9|7|6|9)?(/[357])?$")
KINDS = {"maj7": [0, 4, 7, 11], "m7b5": [0, 3, 6, 10], "7sus4": [0, 5, 7, 10], "dim7": [0, 3, 6, 9],
         "dim": [0, 3, 6], "sus4": [0, 5, 7], "sus2": [0, 2, 7], "add9": [0, 4, 7, 14], "9": [0, 4, 7, 10, 14]}

# General MIDI percussion keys
KICK, RIM, SNARE, CLAP, CHH, PHH, OHH, CRASH, RIDE, TAMB = 36, 37, 38, 39, 42, 44, 46, 49, 51, 54
LTOM, MTOM, HTOM, FTOM, SHAKER, CLAVES, WBHI, WBLO, CAST, ESNARE, TRI, BONGO = 45, 47, 50, 41, 82, 75, 76, 77, 85, 40, 81, 60
HIT = {"X": 112, "x": 88, "o": 44}
HUMAN_MS = 6  # the most a pitched note comes late
DRUM_MS = 3  # the most a drum stroke comes early or late

# The channels: the tune always on the first, so that tools can find it.
CH = {"mel": 0, "comp": 1, "bass": 2, "cnt": 3, "pad": 4, "comp2": 5, "drums": 9}


def chord_tones(symbol, tonic):
    """(root, pitch classes from the root up, bass pitch class) of a chord
    written as a Roman numeral relative to the tonic: 'V7/3' is the dominant
    seventh over its third."""
    m = CHORD_RE.match(symbol)
    if not m:
        raise ValueError(symbol)
    acc, numeral, kind, slash = m.groups()
    root = (tonic + DEGREES[numeral.upper()] + {"b": -1, "#": 1, None: 0}[acc]) % 12
    minor = numeral.islower()
    if kind in KINDS:
        ivs = KINDS[kind]
    else:
        ivs = [0, 3, 7] if minor else [0, 4, 7]
        if kind == "7":
            ivs = ivs + [10]
        elif kind == "6":
            ivs = ivs + [9]
    tones = [(root + i) % 12 for i in ivs]
    bass = root
    if slash:
        bass = tones[{"3": 1, "5": 2, "7": 3}[slash[1]]]
    return root, tones, bass


def rubs(pc, tones):
    return any((pc - t) % 12 in (1, 11) for t in tones)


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
            else:
                pcs.append(t)
    return sorted(set(pcs))


def scale_notes(pcs, lo, hi):
    return [n for n in range(lo, hi + 1) if n % 12 in pcs]


def nearest(notes, target):
    return min(notes, key=lambda n: (abs(n - target), n))


def step(notes, p, n):
    """Move n steps along a sorted scale list from the member nearest p."""
    i = notes.index(nearest(notes, p))
    return notes[max(0, min(len(notes) - 1, i + n))]


class Song:
    def __init__(self, **kw):
        self.__dict__.update(kw)
        self.unit = PPQ // 4 if self.grid == 16 else PPQ // 2  # a sixteenth, or an eighth in 6/8
        self.tonic_pc = NOTE_NAMES[self.key]
        self.mode_pcs = [(self.tonic_pc + i) % 12 for i in MODES[self.mode]]
        self.swing = kw.get("swing", 0.0)  # how late the off-beat eighth comes, in sixteenths
        self.push = kw.get("push", {})  # drum key -> ticks early (negative) or late
        self.level = kw.get("level", 0.0)
        self.rub = kw.get("rub", 0.3)  # how readily a passing note rubs against the chord

    def tick(self, units):
        t = units * self.unit
        if self.swing and self.grid == 16 and units % 4 == 2:
            t += round(self.unit * self.swing)
        return t

    def bar_chords(self, line):
        """[(start unit, length, root, tones, bass)] for one bar written 'ii7 V7'."""
        syms = line.split()
        span = self.bar // len(syms)
        return [(i * span, span) + chord_tones(s, self.tonic_pc) for i, s in enumerate(syms)]

    def chord_at(self, bars, unit):
        bar, pos = divmod(unit, self.bar)
        for start, span, root, tones, bass in self.bar_chords(bars[min(bar, len(bars) - 1)]):
            if start <= pos < start + span:
                return root, tones
        raise AssertionError(unit)


# ------------------------------------------------------------------ rhythm

def make_cell(song, rng, kind):
    """One bar of the tune's rhythm, lengths in units, negative for rests,
    from the song's own note lengths. A cadence ends on a long note."""
    bar = song.bar
    lengths, weights = zip(*song.durs.items())
    for _ in range(200):
        cell, pos = [], 0
        if kind == "cad":
            tail = rng.choice([bar // 2, bar // 2 + song.beat, bar - song.beat]) if bar >= 3 * song.beat else bar // 2
            tail = max(song.beat, tail)
            if rng.random() < song.rest:
                tail_cell = [tail - song.beat, -song.beat]
            else:
                tail_cell = [tail]
            room = bar - tail
        else:
            tail_cell, room = [], bar
        while pos < room:
            d = rng.choices(lengths, weights)[0]
            if pos + d > room:
                d = room - pos
            if cell and rng.random() < song.rest * 0.5 and cell[-1] > 0:
                cell.append(-d)
            else:
                cell.append(d)
            pos += d
        cell += tail_cell
        if cell[0] < 0 or sum(1 for d in cell if d > 0) < 2:
            continue
        return cell
    raise AssertionError(song.name)


def vary_cell(song, cell, rng):
    """The motif's rhythm varied: a long note split in two, or two short ones joined."""
    out = list(cell)
    longs = [i for i, d in enumerate(out) if d >= 2 and d % 2 == 0]
    if longs and rng.random() < 0.6:
        i = rng.choice(longs)
        out[i:i + 1] = [out[i] // 2, out[i] // 2]
    else:
        pairs = [i for i in range(len(out) - 1) if out[i] > 0 and out[i + 1] > 0]
        if pairs:
            i = rng.choice(pairs)
            out[i:i + 2] = [out[i] + out[i + 1]]
    return out


def events_of(cell, base):
    """(start unit, length, rest?) from a cell of lengths, negative for rests."""
    out, pos = [], base
    for d in cell:
        out.append((pos, abs(d), d < 0))
        pos += abs(d)
    return out


def strong(song, pos, dur):
    if pos % song.beat:
        return False
    half = song.bar // 2 if song.bar % (2 * song.beat) == 0 else song.bar
    return pos % half == 0 or dur >= song.beat


# ------------------------------------------------------------------ melody

def melody_tones(song, chords, pos):
    """What a strong note may rest on: the chord's tones, save one that rubs
    a semitone against another (a major seventh against the root)."""
    root, tones = song.chord_at(chords, pos)
    return [t for t in tones if not rubs(t, [u for u in tones if u != t])] or tones


def walk(song, chords, events, prev, last_iv, targets, rng):
    """The tune's notes over one bar's events, by the song's intervals,
    leaning towards the contour's targets; chord tones on the strong beats,
    a step back after a leap."""
    lo, hi = song.range
    out = []
    ivs = dict(song.palette)
    for iv in (-2, -1, 1, 2):
        ivs.setdefault(iv, 0.15)
    for k, (pos, dur, rest) in enumerate(events):
        if rest:
            out.append(None)
            continue
        target = targets[k]
        root, tones = song.chord_at(chords, pos)
        leapt = abs(last_iv) >= 5
        # a step back after a leap may fall on a strong beat off the chord,
        # an appoggiatura that the next note resolves
        firm = strong(song, pos, dur) and not leapt
        allowed = set(melody_tones(song, chords, pos)) if firm else set(chord_scale(song.mode_pcs, tones))
        cands = []
        for iv, w in ivs.items():
            q = prev + iv
            if not lo <= q <= hi or q % 12 not in allowed:
                continue
            if leapt and not (1 <= abs(iv) <= 2 and iv * last_iv < 0):
                w *= 0.02  # a leap is answered by a step back
            if not firm and rubs(q % 12, tones):
                w *= song.rub
            w *= math.exp(-abs(q - target) / song.pull)
            cands.append((q, w))
        if cands:
            q = rng.choices([c[0] for c in cands], [c[1] for c in cands])[0]
        else:
            pool = [n for n in range(lo, hi + 1) if n % 12 in allowed and (n != prev or song.palette.get(0, 0) >= 2)]
            q = min(pool, key=lambda n: abs(n - prev) + abs(n - target) * 0.5)
        last_iv = q - prev if q != prev or 0 in ivs else last_iv
        prev = q
        out.append(q)
    return out, prev, last_iv


def sequence(song, chords, events, motif, shift_to):
    """The motif restated on the current chord: moved along the scale so that
    its first note lands on the chord tone nearest shift_to, its strong
    notes fitted to the chord."""
    lo, hi = song.range
    first = next(p for p in motif if p is not None)
    root, tones = song.chord_at(chords, events[0][0])
    sc = scale_notes(chord_scale(song.mode_pcs, tones), lo - 12, hi + 12)
    dests = [n for n in sc if n % 12 in melody_tones(song, chords, events[0][0]) and lo <= n <= hi]
    dest = nearest(dests, shift_to)
    shift = sc.index(nearest(sc, dest)) - sc.index(nearest(sc, first))
    out = []
    for (pos, dur, rest), p in zip(events, motif):
        if p is None or rest:
            out.append(None)
            continue
        root, tones = song.chord_at(chords, pos)
        sc = scale_notes(chord_scale(song.mode_pcs, tones), lo - 12, hi + 12)
        q = step(sc, p, shift)
        if strong(song, pos, dur):
            ok = melody_tones(song, chords, pos)
            if q % 12 not in ok:
                up, down = step(sc, q, 1), step(sc, q, -1)
                q = up if up % 12 in ok else down if down % 12 in ok else q
        while q > hi:
            q -= 12
        while q < lo:
            q += 12
        out.append(q)
    return out


def section_melody(song, name, sec, chords, seed):
    """Notes [(unit, length, pitch, velocity)] for one section, units from its
    start. Four-bar phrases: motif, motif sequenced, continuation, cadence;
    the next phrase the motif varied, its sequence, a new continuation and
    the closing cadence."""
    rng = random.Random(seed)
    nbars = len(chords)
    lo, hi = song.range
    low, peak = sec.get("reg", (4, 14))
    cells = {k: make_cell(song, rng, "cad" if k.startswith("cad") else "free") for k in ("m", "c", "c2", "cad", "cad2")}
    cells["m2"] = vary_cell(song, cells["m"], rng)
    prev, last_iv = lo + low, 0
    motif = None
    out = []
    for b in range(nbars):
        j, phrase = b % 4, b // 4
        last = b == nbars - 1
        kind = ["m2" if phrase % 2 else "m", "seq", "c2" if phrase % 2 else "c",
                "cad2" if phrase % 2 or last else "cad"][j]
        if last:
            kind = "cad2"
        cell = cells["m2" if phrase % 2 else "m"] if kind == "seq" else cells[kind]
        base = b * song.bar
        events = events_of(cell, base)
        # the contour: from the phrase's low up to its high point and back
        arc = [0.0, 0.5, 1.0, 0.4][j] if nbars >= 4 else [0.3, 0.8][j % 2]
        goal = lo + low + (peak - low) * arc + (2 if phrase % 2 else 0)
        targets = [goal + (peak - low) * 0.25 * (e[0] - base) / song.bar for e in events]
        if kind == "seq" and motif is not None:
            pitches = sequence(song, chords, events, motif, goal)
            sounded = [p for p in pitches if p is not None]
            last_iv = sounded[-1] - sounded[-2] if len(sounded) > 1 else last_iv
            prev = sounded[-1] if sounded else prev
        else:
            if kind.startswith("cad"):
                targets = [goal - (peak - low) * 0.3 * (i / max(1, len(events) - 1)) for i in range(len(events))]
            pitches, prev, last_iv = walk(song, chords, events, prev, last_iv, targets, rng)
            if kind in ("m", "m2"):
                motif = pitches
        if last and sec.get("home"):
            # the closing note on the tonic
            k = max(i for i, p in enumerate(pitches) if p is not None)
            home = [n for n in range(lo, hi + 1) if n % 12 == song.tonic_pc]
            pitches[k] = nearest(home, pitches[k])
            prev = pitches[k]
        for (pos, dur, rest), p in zip(events, pitches):
            if rest or p is None:
                continue
            accent = 10 if pos % song.bar == 0 else 5 if pos % song.beat == 0 else 0
            vel = 84 + accent + 6 * math.sin(math.pi * j / 4) + rng.randint(-4, 4)
            out.append((pos, dur, p, int(vel)))
    return answer_leaps(song, chords, out)


def answer_leaps(song, chords, notes):
    """Where a leap of a fifth or more goes on away from where it came,
    the next note steps back instead, if the step falls on the chord or
    on a weak beat; the last note of the section stays."""
    out = list(notes)
    for i in range(1, len(out) - 2):
        a, b, c = out[i - 1][2], out[i][2], out[i + 1][2]
        leap, then = b - a, c - b
        if abs(leap) < 7 or (1 <= abs(then) <= 2 and then * leap < 0):
            continue
        u, d, _, v = out[i + 1]
        root, tones = song.chord_at(chords, u)
        sc = scale_notes(chord_scale(song.mode_pcs, tones), b - 3, b + 3)
        back = [q for q in sc if 1 <= abs(q - b) <= 2 and (q - b) * leap < 0]
        ok = melody_tones(song, chords, u) if strong(song, u, d) else chord_scale(song.mode_pcs, tones)
        back = [q for q in back if q % 12 in ok]
        if back:
            out[i + 1] = (u, d, min(back, key=lambda q: abs(q - b)), v)
    return out


def counter_line(song, chords, melody, rng):
    """The answer to the tune: in a bar whose last beat or more the tune holds
    or rests through, from just after its last note, a short figure of chord tones under it, turning up one time
    and down the next, never a semitone from the note the tune holds."""
    lo, hi = song.cnt_range
    out = []
    up = True
    nbars = len(chords)
    half = song.bar // 2 if song.bar % (2 * song.beat) == 0 else song.bar - song.beat
    lengths = sorted(song.durs)[:2]
    for b in range(nbars):
        base = b * song.bar
        onsets = [u for (u, d, p, v) in melody if base <= u < base + song.bar]
        pos = base + half if not onsets else max(onsets) + max(1, song.beat // 2)
        if base + song.bar - pos < max(2, song.beat - 1):
            continue
        held = [p for (u, d, p, v) in melody if u < pos < u + d]
        figure = []
        while pos < base + song.bar:
            d = lengths[len(figure) % len(lengths)] if len(lengths) > 1 else lengths[0]
            d = max(1, min(d, base + song.bar - pos))
            figure.append((pos, d))
            pos += d
        figure = figure[:4]
        root, tones = song.chord_at(chords, base + half)
        pool = [n for n in range(lo, hi + 1) if n % 12 in tones and not (held and (rubs(n % 12, [held[0] % 12]) or n >= held[0] - 2))]
        if not pool:
            continue
        pool = pool if up else pool[::-1]
        startk = rng.randrange(max(1, len(pool) - len(figure)))
        for i, (u, d) in enumerate(figure):
            p = pool[min(len(pool) - 1, startk + i)]
            out.append((u, d + (song.bar - (u - base) - d if i == len(figure) - 1 else 0), p, 74 - 4 * i))
        up = not up
    return out


# ---------------------------------------------------------- accompaniment

def voicing(tones, prev, lo, hi, spread=False):
    """A voicing of the chord near the previous one: close, in any inversion,
    or spread (the second voice from the top dropped an octave)."""
    tones = [t % 12 for t in tones]
    if len(tones) > 4:
        del tones[2]  # a ninth chord leaves out its fifth
    cands = []
    for inv in range(len(tones)):
        order = tones[inv:] + tones[:inv]
        for octave in range(3, 7):
            v = [order[0] + 12 * octave]
            for pc in order[1:]:
                v.append(v[-1] + ((pc - v[-1]) % 12 or 12))
            if spread and len(v) >= 3:
                v = sorted(v[:-2] + [v[-2] - 12] + v[-1:])
            if lo <= v[0] and v[-1] <= hi + 4:
                cands.append(v)
    if not cands:
        cands = [[t + 60 for t in tones]]
    if prev is None:
        return min(cands, key=lambda v: abs(sum(v) / len(v) - (lo + hi) / 2))
    return min(cands, key=lambda v: sum(abs(a - b) for a, b in zip(v, prev)) + abs(len(v) - len(prev)) * 3)


COMP = {
    # (unit, length, velocity) in sixteenths of a 4/4 bar unless noted
    "pad": None, "arp8": None, "arp16": None, "arp6": None,
    "pop8": [(0, 3, 74), (3, 3, 64), (6, 2, 66), (8, 3, 72), (11, 3, 62), (14, 2, 64)],
    "stabs8": [(2, 1, 66), (6, 1, 70), (10, 1, 66), (14, 1, 70)],
    "push": [(0, 2, 70), (6, 2, 64), (10, 6, 68)],
    "charleston": [(0, 3, 62), (6, 4, 58)],
    "offbeat": [(4, 2, 66), (12, 2, 66)],
    "gallop": [(b + o, d, v) for b in (0, 4, 8, 12) for (o, d, v) in ((0, 2, 72), (2, 1, 56), (3, 1, 60))],
    "power": [(u, 2, 96 if u % 8 == 0 else 78) for u in range(0, 16, 2)],
    "halfpower": [(0, 6, 96), (6, 2, 80), (8, 8, 90)],
    "rasgueado": [(0, 3, 96), (3, 1, 56), (4, 2, 80), (6, 2, 58), (8, 4, 84)],  # 3/4
    "waltzcomp": [(4, 3, 66), (8, 3, 62)],  # 3/4
    "tarantella": [(1, 1, 70), (2, 1, 60), (4, 1, 70), (5, 1, 60)],  # 6/8 in eighths
    "tarhold": [(0, 6, 60)],  # 6/8
}


def comp_notes(song, style, bar, prev, lo, hi, spread=False):
    out = []
    for start, length, root, tones, bass in bar:
        v = voicing(tones, prev, lo, hi, spread)
        prev = v
        if style == "pad":
            out += [(start, length, n, 60) for n in v]
        elif style.startswith("arp"):
            stepu = {"arp8": 2, "arp16": 1, "arp6": 1}[style]
            seq = v + [v[1] + 12] if len(v) >= 3 else v + [v[0] + 12]
            order = list(range(len(seq))) + list(range(len(seq) - 2, 0, -1))
            for k, u in enumerate(range(start, start + length, stepu)):
                out.append((u, stepu + 1, seq[order[k % len(order)]], 66 if u % song.beat == 0 else 52))
        elif style in ("power", "halfpower"):
            r = lo + (root - lo) % 12
            for u, d, vel in COMP[style]:
                if start <= u < start + length:
                    d = min(d, start + length - u)
                    out += [(u, d, r, vel), (u, d, r + 7, vel - 6), (u, d, r + 12, vel - 10)]
        else:
            for u, d, vel in COMP[style]:
                if start <= u < start + length:
                    out += [(u, min(d, start + length - u), n, vel) for n in v]
    return out, prev


def clear_of(notes, line, bar):
    """The chord notes without those that a note of the line, sounding at the
    same time, rubs a semitone against; the root stays, so a chord keeps its
    name."""
    def root(u):
        return next(r for (s, n, r, _, _) in bar if s <= u < s + n)
    return [(u, d, p, v) for (u, d, p, v) in notes
            if p % 12 == root(u) or not rubs(p, [q for (w, e, q, _) in line if w < u + d and u < w + e])]


def under(notes, line):
    """The chord notes moved down by octaves until they lie under the tune
    sounding with them, so that the tune stays on top."""
    out = []
    for (u, d, p, v) in notes:
        over = [q for (w, e, q, _) in line if w < u + d and u < w + e]
        while over and p >= min(over):
            p -= 12
        out.append((u, d, p, v))
    return out


def bass_root(pc, low=36):
    """The bass's note for a pitch class, from C2 up to A2."""
    r = low + ((pc - low) % 12)
    return r - 12 if r > low + 9 else r


def bass_notes(song, style, bar, next_bass, rng, pedal=None):
    out = []
    for ci, (start, length, root, tones, bass) in enumerate(bar):
        r = bass_root(pedal if pedal is not None else bass)
        fifth = bass_root((root + 7) % 12)
        third = bass_root(tones[1])
        nb = bar[ci + 1][4] if ci + 1 < len(bar) else next_bass
        nr = bass_root(nb)
        end = start + length
        if pedal is not None or style == "hold":
            out.append((start, length, r, 84))
        elif style == "root8":
            for u in range(start, end, 2):
                out.append((u, 2, r + (12 if (u - start) % 8 == 6 and rng.random() < 0.4 else 0), 92 if u % 4 == 0 else 80))
        elif style == "octave8":
            for u in range(start, end, 2):
                out.append((u, 2, r + (12 if (u // 2) % 2 else 0), 96 if u % 4 == 0 else 78))
        elif style == "synco":
            for u, n, d in ((0, r, 3), (3, r + 12, 1), (6, r, 2), (10, fifth, 2), (14, r + 12, 2)):
                if start <= u < end:
                    out.append((u, d, n, 92 if u % 8 == 0 else 76))
        elif style == "rootfifth":
            for u in range(start, end, song.beat * 2):
                out.append((u, song.beat * 2 - 1, r if (u - start) % (song.beat * 4) == 0 else fifth, 90))
        elif style == "pop":
            for u, n, d in ((0, r, 3), (3, r, 3), (6, fifth, 2), (8, r, 3), (11, r, 3), (14, nr - 1 if nr > r else nr + 2, 2)):
                if start <= u < end:
                    out.append((u, d, n, 92 if u % 8 == 0 else 78))
        elif style == "twostep":
            for k, u in enumerate(range(start, end, song.beat)):
                out.append((u, song.beat - 1, [r, fifth, r, fifth][k % 4], 94 if k % 2 == 0 else 80))
        elif style == "boogie":
            seq = [r, r + 4, r + 7, r + 9, r + 10, r + 9, r + 7, r + 4]
            for k, u in enumerate(range(start, end, 2)):
                out.append((u, 2, seq[k % 8], 92 if k % 2 == 0 else 76))
        elif style == "walking":
            beats = list(range(start, end, song.beat))
            line = [r]
            for k in range(1, len(beats)):
                if k == len(beats) - 1:
                    # a chromatic approach to the next root, or its fifth
                    # when the approach would rub against this chord
                    s = 1 if nr >= line[-1] else -1
                    line.append(next((n for n in (nr - s, nr + s, nr - 5) if not rubs(n, tones)), nr - 5))
                else:
                    opts = [third, fifth, r + 12, fifth - 12 if fifth - 12 >= 28 else fifth]
                    line.append(min(opts, key=lambda n: abs(n - (line[-1] + (nr - line[-1]) / 2)) + rng.random() * 3))
            out += [(u, song.beat, n, 88 if i == 0 else 78) for i, (u, n) in enumerate(zip(beats, line))]
        elif style == "waltz":  # 3/4
            out += [(start, 4, r, 94), (start + 8, 4, fifth, 76)]
        elif style == "tarantella":  # 6/8 in eighths
            out += [(start, 2, r, 96), (start + 3, 2, fifth, 82)]
        elif style == "halfs":
            out.append((start, length - 1, r, 84))
            if length >= 8 and nr != r:
                out.append((start + length - 2, 2, fifth, 70))
    return out


# ------------------------------------------------------------------- drums

def drum_bar(pattern):
    return [(u, key, HIT[ch]) for key, line in pattern.items() for u, ch in enumerate(line) if ch in HIT]


def overlay(base, extra):
    """A groove with some of its lines' steps added or replaced ('-' clears)."""
    out = dict(base)
    for key, line in extra.items():
        old = out.get(key, "." * len(line))
        out[key] = "".join(("." if n == "-" else n) if n != "." else o for o, n in zip(old, line))
    return out


def drum_part(song, sec, j, nbars, fill_no):
    """The drum bar j of a section: the groove in eight-bar phrases, with ghost
    notes in the second bar, the kick moved in the seventh, a short fill
    closing each four bars, and the section's own fill at its end."""
    groove = song.grooves[sec["drums"]]
    last = j == nbars - 1
    if last and sec.get("fill", True):
        return overlay(groove, song.fills[fill_no % len(song.fills)])
    if sec["drums"] == "build":
        return groove
    k = j % 8
    if k in (1, 5):
        return overlay(groove, song.ghosts[(k // 4) % len(song.ghosts)])
    if k == 6:
        return overlay(groove, song.kickvar)
    if k in (3, 7):
        return overlay(groove, song.minifills[(j // 4) % len(song.minifills)])
    return groove


# ---------------------------------------------------------------- writing

def expression(db):
    """The expression controller for db decibels under full (the synth
    attenuates by 40 log10(value / 127))."""
    return max(1, min(127, round(127 * 10 ** (db / 40))))


def hash_seed(seed, name):
    h = seed
    for c in name:
        h = (h * 131 + ord(c)) % 1000003
    return h


def render(song, path):
    rng = random.Random(song.seed * 7919 + 1)
    names = ("tempo",) + tuple(CH)
    tracks = {k: smf.Track(k) for k in names}
    t0 = tracks["tempo"]
    t0.meta(0, 0x51, (60000000 // song.bpm).to_bytes(3, "big"))
    num, den = song.timesig
    t0.meta(0, 0x58, bytes([num, {2: 1, 4: 2, 8: 3}[den], 24 if den == 4 else 36, 8]))
    sf = {"major": 0, "lydian": 1, "mixolydian": -1, "dorian": -2, "minor": -3, "phrygian": -4, "flamenco": -4, "chromatic": 0}[song.mode]
    sharps = max(-7, min(7, [0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5][song.tonic_pc] + sf))
    t0.meta(0, 0x59, bytes([sharps & 0xFF, 0]))

    # name: (volume, pan, reverb, chorus)
    setup = {"mel": (100, 64, 50, 0), "comp": (78, 44, 40, 30), "bass": (100, 64, 20, 0), "cnt": (66, 88, 55, 0),
             "pad": (60, 84, 60, 30), "comp2": (74, 30, 45, 20), "drums": (92, 64, 40, 0)}
    boost = {}
    for name, (vol, pan, rev, cho) in setup.items():
        vol, pan, rev = song.mix.get(name, (vol, pan, rev))
        ch = CH[name]
        # The song's level goes on the channel's volume; what the volume
        # cannot take goes on the velocities, which the synth scales alike.
        wanted = vol * 10 ** (song.level / 40)
        boost[name] = max(1.0, wanted / 127)
        wanted = min(127, round(wanted))
        tr = tracks[name]
        if name != "drums":
            tr.program(0, ch, song.inst[name])
        tr.control(0, ch, 7, wanted)
        tr.control(0, ch, 10, pan)
        tr.control(0, ch, 91, rev)
        tr.control(0, ch, 93, cho)

    form = song.form
    total = sum(len(song.sections[e]["chords"]) for e in form) * song.bar
    end = song.tick(total)
    # Everything is let go a thirty-second before the end: the last chord's
    # release rings on over the loop point into the first bar.
    last_off = end - PPQ // 8
    late = random.Random(song.seed * 31 + 7)
    ticks_per_ms = PPQ * song.bpm / 60000

    def put(name, a, dur, key, vel, lift=0):
        assert a < last_off, (song.name, name, a)
        vel = round(vel * boost[name])
        # a velocity over the top would flatten the accents
        assert vel <= 127, (song.name, name, vel)
        dur = min(dur, last_off - a)
        if name != "drums":
            shift = min(dur // 4, round(late.random() * HUMAN_MS * ticks_per_ms))
            a, dur = a + shift, dur - shift
            key += lift
        else:
            a = min(last_off - 1, max(0, a + round((2 * late.random() - 1) * DRUM_MS * ticks_per_ms)))
        tracks[name].note(a, dur, CH[name], key, max(1, vel))

    melodies = {}
    unit_pos = 0
    prev = {}
    fill_no = 0
    for si, name in enumerate(form):
        sec = song.sections[name]
        chords = sec["chords"]
        nbars = len(chords)
        final = si == len(form) - 1
        gain = sec.get("gain", 1.0)
        lift = sec.get("lift", 0)
        tex = sec["tex"].split()
        start = song.tick(unit_pos)
        t0.meta(start, 0x06, name.encode("ascii"))
        for tr, ch in CH.items():
            tracks[tr].control(start, ch, 11, expression(sec.get("db", 0.0)))
        tune = sec.get("tune", name)
        if tune not in melodies:
            melodies[tune] = section_melody(song, tune, song.sections[tune], chords, hash_seed(song.seed, tune))
        mel = melodies[tune] if "mel" in tex else []
        closing = final and song.ending
        if closing:
            # the tune gives way to the final chord
            cut = (nbars - song.end_bars) * song.bar
            mel = [(u, min(d, cut - u), p, v) for (u, d, p, v) in mel if u < cut]
        for (u, d, p, v) in mel:
            a, b = song.tick(unit_pos + u), song.tick(unit_pos + u + d)
            put("mel", a, max(30, int((b - a) * song.legato)), p, int(v * gain), lift)
        cnt = counter_line(song, chords, mel or melodies[tune], random.Random(hash_seed(song.seed, name + "c"))) if "cnt" in tex else []
        for (u, d, q, v) in cnt:
            a, b = song.tick(unit_pos + u), song.tick(unit_pos + u + d)
            if not closing or u < (nbars - song.end_bars) * song.bar:
                put("cnt", a, max(30, int((b - a) * 0.9)), q, int(v * gain), lift)
        for bi in range(nbars):
            bar_units = unit_pos + bi * song.bar
            bc = song.bar_chords(chords[bi])
            if closing and bi == nbars - song.end_bars:
                t0.meta(song.tick(bar_units), 0x06, b"end")
                ring(song, bar_units, (nbars - bi) * song.bar, bc[0], prev, put, lift, gain)
                break
            nxt = chords[bi + 1] if bi + 1 < nbars else song.sections[form[(si + 1) % len(form)]]["chords"][0]
            next_bass = song.bar_chords(nxt)[0][4]
            tunes = [(u - bi * song.bar, d, p, v) for (u, d, p, v) in mel + cnt
                     if u < (bi + 1) * song.bar and bi * song.bar < u + d]
            tunes_mel = [(u - bi * song.bar, d, p, v) for (u, d, p, v) in mel
                         if u < (bi + 1) * song.bar and bi * song.bar < u + d]
            bass = []
            for tok in tex:
                part, _, style = tok.partition("=")
                if part == "bass":
                    pedal = song.tonic_pc if sec.get("pedal") else None
                    bass = [(u, d, p, v + rng.randint(-3, 3)) for (u, d, p, v) in bass_notes(song, style, bc, next_bass, rng, pedal)]
            for tok in tex:
                part, _, style = tok.partition("=")
                if part in ("comp", "comp2", "pad"):
                    lo, hi = song.ranges[part]
                    notes, prev[part] = comp_notes(song, style, bc, prev.get(part), lo, hi, spread=part == "pad")
                    notes = [(u, d, p, v + rng.randint(-3, 3)) for (u, d, p, v) in notes]
                    # chords step aside from the tunes' passing notes; the pad holds
                    notes = clear_of(under(notes, tunes_mel), bass + (tunes if part != "pad" else []), bc)
                    legato = 0.98 if style == "pad" else song.comp_legato
                    for (u, d, p, v) in notes:
                        a, b = song.tick(bar_units + u), song.tick(bar_units + u + d)
                        put(part, a, max(20, int((b - a) * legato)), p, int(v * gain), lift)
            for (u, d, p, v) in bass:
                a, b = song.tick(bar_units + u), song.tick(bar_units + u + d)
                put("bass", a, max(20, int((b - a) * 0.88)), p, int(v * gain), lift)
            if sec.get("drums"):
                hits = drum_bar(drum_part(song, sec, bi, nbars, fill_no))
                if bi == 0 and sec.get("crash", True):
                    hits.append((0, CRASH, 100))
                for (u, key, v) in hits:
                    a = max(0, song.tick(bar_units + u) + song.push.get(key, 0))
                    put("drums", a, PPQ // 8, key, int((v + rng.randint(-6, 6)) * gain))
        if sec.get("drums") and sec.get("fill", True):
            fill_no += 1
        unit_pos += nbars * song.bar

    assert song.tick(unit_pos) == end
    used = [t for n, t in tracks.items() if n == "tempo" or any(e[2][0] & 0xF0 == 0x90 for e in t.events)]
    smf.write(path, used, PPQ, end)
    seconds = end / PPQ * 60 / song.bpm
    assert 80 <= seconds <= 120, (song.name, seconds)
    return seconds


def ring(song, units, length, chord, prev, put, lift, gain):
    """The final chord, struck by the song's ending instruments (the last of
    them a step behind the others when it is 'roll') and held until just
    before the loop point, with the tune on the tonic over it."""
    _, _, root, tones, bass = chord
    assert root == song.tonic_pc, song.name
    a, b = song.tick(units), song.tick(units + length)
    for k, part in enumerate(song.ending.split()):
        if part == "bass":
            put("bass", a, b - a, bass_root(root), int(86 * gain), lift)
        elif part == "mel":
            lo, hi = song.range
            put("mel", a, b - a, nearest([n for n in range(lo, hi + 1) if n % 12 == root], (lo + hi) / 2), int(90 * gain), lift)
        elif part == "drums":
            for key, vel in ((CRASH, 100), (KICK, 96)):
                put("drums", a, PPQ // 8, key, int(vel * gain))
        else:
            lo, hi = song.ranges[part]
            v = voicing(tones, prev.get(part), lo, hi, spread=part == "pad")
            for i, p in enumerate(v):
                delay = i * song.unit // 2 if song.roll else 0
                put(part, a + delay, b - a - delay, p, int(86 * gain), lift)


def main(outdir):
    from songs import SONGS  # the twelve, written with the tools above
    os.makedirs(outdir, exist_ok=True)
    for song in SONGS:
        secs = render(song, os.path.join(outdir, song.name + ".mid"))
        print(f"{song.name:10s} {secs:6.1f} s")


if __name__ == "__main__":
    main(sys.argv[1])
