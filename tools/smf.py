"""A minimal Standard MIDI File (format 1) writer."""

import struct


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


class Track:
    def __init__(self, name):
        self.events = []  # (tick, order, bytes)
        self.meta(0, 0x03, name.encode("ascii"))

    def meta(self, tick, kind, data):
        self.events.append((tick, 0, bytes([0xFF, kind]) + vlq(len(data)) + data))

    def control(self, tick, ch, cc, value):
        self.events.append((tick, 1, bytes([0xB0 | ch, cc, value])))

    def program(self, tick, ch, prog):
        self.events.append((tick, 1, bytes([0xC0 | ch, prog])))

    def note(self, tick, dur, ch, key, vel):
        key = max(0, min(127, key))
        vel = max(1, min(127, vel))
        # Offs sort before ons at the same tick, so repeated notes retrigger cleanly.
        self.events.append((tick, 3, bytes([0x90 | ch, key, vel])))
        self.events.append((tick + max(1, dur), 2, bytes([0x80 | ch, key, 0])))

    def encode(self, end_tick):
        evs = sorted(self.events, key=lambda e: (e[0], e[1], e[2]))
        data = bytearray()
        now = 0
        for tick, _, payload in evs:
            tick = min(tick, end_tick)
            data += vlq(tick - now) + payload
            now = tick
        data += vlq(end_tick - now) + b"\xFF\x2F\x00"
        return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


def write(path, tracks, ppq, end_tick):
    head = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), ppq)
    with open(path, "wb") as f:
        f.write(head + b"".join(t.encode(end_tick) for t in tracks))
