"""Draws the 40 faces of the Triestine deck as SVG and writes them as
24-bit BMPs, carta01.bmp .. carta40.bmp (code = (suit-1)*10 + value)."""

import math
import os
import sys

from render import rasterise

W, H = 100, 186
CX, CY = 50, 93

RED = "#c4262e"
DARKRED = "#7e1419"
YELLOW = "#f2c12e"
DARKYELLOW = "#b98a12"
BLUE = "#1f4f9c"
DARKBLUE = "#123066"
INK = "#1a1a1a"
STEEL = "#b9c9e3"
STEELDARK = "#5d6f91"
SKIN = "#f4cba3"
SKINLINE = "#9a5a3a"
CREAM = "#fffdf6"
WHITE = "#ffffff"
BROWN = "#8a4f24"
DARKBROWN = "#4a2810"
GREEN = "#2f7d3a"

SUITS = ["denari", "coppe", "bastoni", "spade"]
SUIT_NAMES = {"denari": "DENARI", "coppe": "COPPE", "bastoni": "BASTONI", "spade": "SPADE"}
FIGURES = {8: "FANTE", 9: "CAVALLO", 10: "RE"}


def f(v):
    """Short, stable number formatting for SVG coordinates."""
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


# ---------------------------------------------------------------- suit signs
# Each sign is drawn in its own unit space and placed with a transform, so the
# same drawing serves pips, aces and the signs the figures hold.

def coin(x, y, r, rot=0):
    petals = "".join(
        f'<ellipse cx="0" cy="-0.33" rx="0.12" ry="0.26" transform="rotate({a})" '
        f'fill="{YELLOW}" stroke="{DARKRED}" stroke-width="0.03"/>' for a in (45, 135, 225, 315))
    return (f'<g transform="translate({f(x)},{f(y)}) rotate({f(rot)}) scale({f(r)})">'
            f'<circle r="1" fill="{YELLOW}" stroke="{INK}" stroke-width="0.06"/>'
            f'<circle r="0.84" fill="none" stroke="{DARKYELLOW}" stroke-width="0.04"/>'
            f'<circle r="0.76" fill="{RED}"/>'
            f'<circle r="0.64" fill="{BLUE}"/>'
            f'{petals}'
            f'<circle r="0.13" fill="{RED}" stroke="{YELLOW}" stroke-width="0.04"/>'
            f'</g>')


def cup(x, y, s, rot=0):
    """A goblet s pixels tall, centred on (x, y)."""
    return (f'<g transform="translate({f(x)},{f(y)}) rotate({f(rot)}) scale({f(s)})">'
            f'<path d="M-0.36,-0.44 C-0.36,-0.12 -0.2,0.02 0,0.02 C0.2,0.02 0.36,-0.12 0.36,-0.44 Z" '
            f'fill="{YELLOW}" stroke="{INK}" stroke-width="0.035"/>'
            f'<path d="M-0.355,-0.33 L0.355,-0.33 L0.34,-0.22 L-0.34,-0.22 Z" fill="{RED}"/>'
            f'<path d="M-0.3,-0.12 L0.3,-0.12 C0.24,-0.06 0.16,-0.03 0.1,-0.02 L-0.1,-0.02 C-0.16,-0.03 -0.24,-0.06 -0.3,-0.12 Z" fill="{RED}"/>'
            f'<path d="M-0.36,-0.44 C-0.36,-0.12 -0.2,0.02 0,0.02 C0.2,0.02 0.36,-0.12 0.36,-0.44" '
            f'fill="none" stroke="{INK}" stroke-width="0.035"/>'
            f'<ellipse cx="0" cy="-0.44" rx="0.36" ry="0.06" fill="{DARKRED}" stroke="{INK}" stroke-width="0.03"/>'
            f'<rect x="-0.045" y="0.01" width="0.09" height="0.26" fill="{YELLOW}" stroke="{INK}" stroke-width="0.03"/>'
            f'<ellipse cx="0" cy="0.12" rx="0.11" ry="0.06" fill="{RED}" stroke="{INK}" stroke-width="0.03"/>'
            f'<path d="M-0.05,0.26 L0.05,0.26 C0.09,0.38 0.18,0.42 0.27,0.44 L0.27,0.5 L-0.27,0.5 L-0.27,0.44 '
            f'C-0.18,0.42 -0.09,0.38 -0.05,0.26 Z" fill="{YELLOW}" stroke="{INK}" stroke-width="0.035"/>'
            f'<rect x="-0.27" y="0.455" width="0.54" height="0.045" fill="{RED}"/>'
            '</g>')


def baton(x, y, length, width, rot=0, bands=(-0.3, 0.0, 0.3)):
    """A rod with pointed ends and yellow bands, centred on (x, y), turned by rot degrees."""
    L, w = length / 2, width / 2
    tip = width * 1.3
    pts = [(0, -L), (w, -L + tip), (w, L - tip), (0, L), (-w, L - tip), (-w, -L + tip)]
    poly = " ".join(f"{f(a)},{f(b)}" for a, b in pts)
    band = "".join(
        f'<rect x="{f(-w)}" y="{f(t * length - width * 0.45)}" width="{f(width)}" height="{f(width * 0.9)}" '
        f'fill="{YELLOW}" stroke="{DARKYELLOW}" stroke-width="0.4"/>' for t in bands)
    return (f'<g transform="translate({f(x)},{f(y)}) rotate({f(rot)})">'
            f'<polygon points="{poly}" fill="{RED}" stroke="{DARKRED}" stroke-width="0.8" stroke-linejoin="round"/>'
            f'<line x1="{f(-w * 0.35)}" y1="{f(-L + tip)}" x2="{f(-w * 0.35)}" y2="{f(L - tip)}" '
            f'stroke="#e46a6f" stroke-width="{f(max(0.6, width * 0.2))}"/>'
            f'{band}</g>')


def hilt(px, py, dx, dy, scale=1.0):
    """Guard, grip and pommel of a sword whose blade leaves (px, py) towards
    -(dx, dy); (dx, dy) is the unit direction from blade to pommel."""
    nx, ny = -dy, dx
    g = 5.0 * scale
    grip = 6.5 * scale
    out = (f'<line x1="{f(px + nx * g)}" y1="{f(py + ny * g)}" x2="{f(px - nx * g)}" y2="{f(py - ny * g)}" '
           f'stroke="{INK}" stroke-width="{f(2.8 * scale)}" stroke-linecap="round"/>'
           f'<line x1="{f(px + nx * g)}" y1="{f(py + ny * g)}" x2="{f(px - nx * g)}" y2="{f(py - ny * g)}" '
           f'stroke="{YELLOW}" stroke-width="{f(1.8 * scale)}" stroke-linecap="round"/>')
    ex, ey = px + dx * grip, py + dy * grip
    out += (f'<line x1="{f(px)}" y1="{f(py)}" x2="{f(ex)}" y2="{f(ey)}" stroke="{INK}" stroke-width="{f(2.6 * scale)}"/>'
            f'<line x1="{f(px)}" y1="{f(py)}" x2="{f(ex)}" y2="{f(ey)}" stroke="{RED}" stroke-width="{f(1.6 * scale)}"/>'
            f'<circle cx="{f(ex + dx * 1.4 * scale)}" cy="{f(ey + dy * 1.4 * scale)}" r="{f(1.7 * scale)}" '
            f'fill="{YELLOW}" stroke="{INK}" stroke-width="0.5"/>')
    return out


def blade_polygon(points, width):
    """Outline of a blade along a sampled centreline, full width down to the
    last fifth and tapering to a point at the end."""
    n = len(points)
    left, right = [], []
    for i, (x, y) in enumerate(points):
        a = points[max(i - 1, 0)]
        b = points[min(i + 1, n - 1)]
        tx, ty = b[0] - a[0], b[1] - a[1]
        d = math.hypot(tx, ty) or 1.0
        nx, ny = -ty / d, tx / d
        t = i / (n - 1)
        hw = width / 2 * (1.0 if t < 0.82 else max(0.0, (1.0 - t) / 0.18) ** 0.8)
        left.append((x + nx * hw, y + ny * hw))
        right.append((x - nx * hw, y - ny * hw))
    pts = left + right[::-1]
    return "M" + " L".join(f"{f(x)},{f(y)}" for x, y in pts) + " Z"


def blade(points, width):
    d = blade_polygon(points, width)
    line = "M" + " L".join(f"{f(x)},{f(y)}" for x, y in points[:int(len(points) * 0.8)])
    return (f'<path d="{d}" fill="{STEEL}" stroke="{STEELDARK}" stroke-width="0.7" stroke-linejoin="round"/>'
            f'<path d="{line}" fill="none" stroke="{STEELDARK}" stroke-width="0.5" opacity="0.8"/>')


def straight_sword(x0, y0, x1, y1, width=3.6, scale=1.0):
    """A straight sword with its hilt at (x0, y0) and its point at (x1, y1)."""
    L = math.hypot(x1 - x0, y1 - y0)
    dx, dy = (x1 - x0) / L, (y1 - y0) / L
    pts = [(x0 + dx * L * i / 40, y0 + dy * L * i / 40) for i in range(41)]
    return blade(pts, width) + hilt(x0, y0, -dx, -dy, scale)


def bezier(p0, p1, p2, p3, steps):
    out = []
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        out.append((u ** 3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t ** 3 * p3[0],
                    u ** 3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t ** 3 * p3[1]))
    return out


def curved_sword(bow, top=52.0, bottom=134.0, ext=15.0, tipext=13.0, width=3.4):
    """One curved blade of the swords' pattern: it runs through the two
    crossing points on the centre line, bowing to the left by `bow`; hilt
    above the upper crossing, point below the lower one."""
    c = 30.0
    p0, p1, p2, p3 = (CX, top), (CX - bow, top + c), (CX - bow, bottom - c), (CX, bottom)
    d0 = math.hypot(bow, c)
    ux, uy = bow / d0, -c / d0  # from the upper crossing towards the hilt
    hx, hy = CX + ux * ext, top + uy * ext
    start = [(hx + (CX - hx) * i / 6, hy + (top - hy) * i / 6) for i in range(6)]
    mid = bezier(p0, p1, p2, p3, 48)
    tx, ty = bow / d0, c / d0  # leaving the lower crossing
    end = [(CX + tx * tipext * i / 6, bottom + ty * tipext * i / 6) for i in range(1, 7)]
    return blade(start + mid + end, width) + hilt(hx, hy, ux, uy)


def knot(x, y):
    return (f'<circle cx="{f(x)}" cy="{f(y)}" r="3.6" fill="{YELLOW}" stroke="{INK}" stroke-width="0.6"/>'
            f'<circle cx="{f(x)}" cy="{f(y)}" r="1.8" fill="{RED}"/>')


# ------------------------------------------------------------------ layouts

PIP_LAYOUTS = {
    2: [(50, 52), (50, 134)],
    3: [(50, 42), (50, 93), (50, 144)],
    4: [(29, 52), (71, 52), (29, 134), (71, 134)],
    5: [(29, 46), (71, 46), (50, 93), (29, 140), (71, 140)],
    6: [(29, 46), (71, 46), (29, 93), (71, 93), (29, 140), (71, 140)],
    7: [(50, 38), (27, 66), (73, 66), (50, 93), (27, 120), (73, 120), (50, 148)],
}
PIP_SIZE = {"denari": {2: 20, 3: 18.5, 4: 18, 5: 16.5, 6: 16.5, 7: 14},
            "coppe": {2: 38, 3: 36, 4: 36, 5: 32, 6: 32, 7: 28}}


def pips(suit, value):
    out = []
    for (x, y) in PIP_LAYOUTS[value]:
        if suit == "denari":
            out.append(coin(x, y, PIP_SIZE[suit][value]))
        else:
            out.append(cup(x, y, PIP_SIZE[suit][value]))
    return "".join(out)


def batons(value):
    k = value // 2
    ang = 15.0 if k < 3 else 14.0
    gap = {1: 0.0, 2: 10.0, 3: 10.5}[k]
    out = []
    spacing = [(-(k - 1) / 2 + i) * gap for i in range(k)]
    for sgn in (-1, 1):
        a = math.radians(ang * sgn)
        for off in spacing:
            # Offset across the rod's own direction so parallel rods stay parallel.
            ox, oy = math.cos(a) * off, math.sin(a) * off
            out.append(baton(CX + ox, CY + oy, 150, 6.4, ang * sgn))
    if value % 2:
        out.append(baton(CX, CY, 150, 6.8, 0))
    return "".join(out)


def swords(value):
    k = value // 2
    bows = {1: [34], 2: [26, 38], 3: [22, 31, 40]}[k]
    group = "".join(curved_sword(b) for b in bows)
    out = group + f'<g transform="rotate(180 {CX} {CY})">{group}</g>'
    if value % 2:
        out += straight_sword(CX, 33, CX, 158, width=3.8)
    out += knot(CX, 52) + knot(CX, 134)
    return out


# --------------------------------------------------------------------- aces

def ribbon(x0, x1, y, wave, width=10.0, colour=RED):
    """A waving ribbon with notched ends between x0 and x1 around height y."""
    n = 30
    top, bot = [], []
    for i in range(n + 1):
        t = i / n
        x = x0 + (x1 - x0) * t
        yy = y + wave * math.sin(t * 2 * math.pi)
        top.append((x, yy - width / 2))
        bot.append((x, yy + width / 2))
    notch_l = (x0 + width * 0.5, y)
    notch_r = (x1 - width * 0.5, y)
    pts = top + [notch_r] + bot[::-1] + [notch_l]
    d = "M" + " L".join(f"{f(a)},{f(b)}" for a, b in pts) + " Z"
    shade = "M" + " L".join(f"{f(a)},{f(b + width * 0.3)}" for a, b in top[2:-2])
    return (f'<path d="{d}" fill="{colour}" stroke="{DARKRED}" stroke-width="0.8" stroke-linejoin="round"/>'
            f'<path d="{shade}" fill="none" stroke="#e0646a" stroke-width="1"/>')


def ace(suit):
    if suit == "denari":
        rays = "".join(
            f'<path d="M0,-1.22 L0.09,-1.02 L-0.09,-1.02 Z" transform="rotate({a})" fill="{RED}" '
            f'stroke="{INK}" stroke-width="0.02"/>' for a in range(0, 360, 15))
        return (ribbon(8, 92, 150, 4, 11) +
                f'<g transform="translate({CX},{CY - 6}) scale(36)">{rays}'
                f'<circle r="1.02" fill="{BLUE}" stroke="{INK}" stroke-width="0.03"/></g>'
                + coin(CX, CY - 6, 34) +
                f'<g transform="translate({CX},{CY - 6}) scale(34)">'
                + "".join(f'<circle cx="{f(0.9 * math.cos(math.radians(a)))}" cy="{f(0.9 * math.sin(math.radians(a)))}" '
                          f'r="0.035" fill="{RED}"/>' for a in range(0, 360, 20)) + '</g>')
    if suit == "coppe":
        return (cup(CX, CY - 4, 118) + ribbon(8, 92, 110, 3.5, 10))
    if suit == "bastoni":
        club = (f'<g transform="rotate(-8 {CX} {CY})">'
                f'<path d="M44,176 L41,20 C41,12 59,12 59,20 L56,176 Z" fill="{RED}" stroke="{DARKRED}" stroke-width="1"/>'
                f'<path d="M45,170 L44,22" stroke="#e46a6f" stroke-width="2.2"/>'
                + "".join(f'<ellipse cx="{f(50 + 4 * math.sin(i))}" cy="{y}" rx="3.4" ry="2" fill="{DARKRED}" opacity="0.55"/>'
                          for i, y in enumerate(range(38, 170, 26)))
                + "".join(f'<rect x="{f(41.5 + 0.02 * (y - 20))}" y="{y}" width="{f(17 - 0.04 * (y - 20))}" height="5" '
                          f'fill="{YELLOW}" stroke="{DARKYELLOW}" stroke-width="0.5"/>' for y in (28, 90, 160))
                + '</g>')
        return club + ribbon(8, 92, 118, 4, 10, BLUE).replace(DARKRED, DARKBLUE).replace("#e0646a", "#5a86cc")
    # spade
    return (straight_sword(CX, 28, CX, 170, width=9, scale=2.0) + ribbon(8, 92, 104, 5, 11))


# ------------------------------------------------------------------ figures

def held_sign(suit, x, y, size, rot=0):
    if suit == "denari":
        return coin(x, y, size * 0.5, rot)
    if suit == "coppe":
        return cup(x, y, size, rot)
    if suit == "bastoni":
        return baton(x, y, size * 2.4, 5.2, rot + 18, bands=(-0.3, 0.0, 0.3))
    a = math.radians(rot + 12)
    dx, dy = math.sin(a), -math.cos(a)
    L = size * 1.25
    return straight_sword(x - dx * L * 0.3, y - dy * L * 0.3, x + dx * L, y + dy * L, width=3.6)


def face(cx, cy, beard=False, young=False, hair=BROWN):
    """A head seen from the front: cx, cy the centre of the face."""
    out = []
    # hair behind the face
    if young:
        out.append(f'<path d="M{cx - 10},{cy + 8} C{cx - 12},{cy - 6} {cx - 9},{cy - 13} {cx},{cy - 13} '
                   f'C{cx + 9},{cy - 13} {cx + 12},{cy - 6} {cx + 10},{cy + 8} Z" fill="{hair}" stroke="{INK}" stroke-width="0.6"/>')
    else:
        out.append(f'<path d="M{cx - 10},{cy + 4} C{cx - 11},{cy - 8} {cx - 8},{cy - 12} {cx},{cy - 12} '
                   f'C{cx + 8},{cy - 12} {cx + 11},{cy - 8} {cx + 10},{cy + 4} Z" fill="{hair}" stroke="{INK}" stroke-width="0.6"/>')
    out.append(f'<ellipse cx="{cx}" cy="{cy}" rx="7.2" ry="9" fill="{SKIN}" stroke="{SKINLINE}" stroke-width="0.6"/>')
    if beard:
        out.append(f'<path d="M{cx - 7},{cy + 1} C{cx - 7},{cy + 12} {cx - 3},{cy + 15} {cx},{cy + 15} '
                   f'C{cx + 3},{cy + 15} {cx + 7},{cy + 12} {cx + 7},{cy + 1} C{cx + 5},{cy + 5} {cx + 2},{cy + 5} {cx},{cy + 4.5} '
                   f'C{cx - 2},{cy + 5} {cx - 5},{cy + 5} {cx - 7},{cy + 1} Z" fill="{hair}" stroke="{INK}" stroke-width="0.5"/>')
        out.append(f'<path d="M{cx - 3.2},{cy + 4.6} Q{cx},{cy + 3.2} {cx + 3.2},{cy + 4.6}" fill="none" stroke="{DARKBROWN}" stroke-width="1.1"/>')
    # eyes, brows, nose, mouth
    for s in (-1, 1):
        ex = cx + s * 2.9
        out.append(f'<ellipse cx="{f(ex)}" cy="{cy - 1.2}" rx="1.3" ry="0.9" fill="{WHITE}"/>')
        out.append(f'<circle cx="{f(ex)}" cy="{cy - 1.2}" r="0.7" fill="{INK}"/>')
        out.append(f'<path d="M{f(ex - 1.6)},{cy - 3.2} Q{f(ex)},{cy - 4.2} {f(ex + 1.6)},{cy - 3.2}" fill="none" stroke="{DARKBROWN}" stroke-width="0.6"/>')
    out.append(f'<path d="M{cx},{cy - 1} L{cx - 1},{cy + 2.6} L{cx + 0.6},{cy + 2.8}" fill="none" stroke="{SKINLINE}" stroke-width="0.6"/>')
    if not beard:
        out.append(f'<path d="M{cx - 2.2},{cy + 5} Q{cx},{cy + 6.4} {cx + 2.2},{cy + 5}" fill="none" stroke="{RED}" stroke-width="0.9"/>')
        out.append(f'<circle cx="{cx - 4.2}" cy="{cy + 2.8}" r="1.3" fill="#f2a08a" opacity="0.7"/>')
        out.append(f'<circle cx="{cx + 4.2}" cy="{cy + 2.8}" r="1.3" fill="#f2a08a" opacity="0.7"/>')
    return "".join(out)


def hand(x, y, r=2.6):
    return f'<circle cx="{f(x)}" cy="{f(y)}" r="{r}" fill="{SKIN}" stroke="{SKINLINE}" stroke-width="0.6"/>'


def king(suit):
    out = []
    # cloak, robe, ermine
    out.append(f'<path d="M20,94 C18,70 22,54 34,46 L66,46 C78,54 82,70 80,94 Z" fill="{BLUE}" stroke="{INK}" stroke-width="0.8"/>')
    out.append(f'<path d="M36,94 L34,52 C40,47 60,47 66,52 L64,94 Z" fill="{RED}" stroke="{INK}" stroke-width="0.7"/>')
    out.append(f'<rect x="47.5" y="50" width="5" height="44" fill="{YELLOW}" stroke="{DARKYELLOW}" stroke-width="0.4"/>')
    out += [f'<circle cx="50" cy="{y}" r="1.2" fill="{RED}"/>' for y in (58, 66, 74, 82)]
    out.append(f'<path d="M32,48 C40,54 60,54 68,48 C64,43 36,43 32,48 Z" fill="{WHITE}" stroke="{INK}" stroke-width="0.6"/>')
    out += [f'<circle cx="{x}" cy="49" r="0.7" fill="{INK}"/>' for x in (38, 44, 56, 62)]
    out.append(face(50, 32, beard=True))
    # crown
    out.append(f'<path d="M40,23 L40,12 L44,17 L47,9 L50,15 L53,9 L56,17 L60,12 L60,23 Z" fill="{YELLOW}" stroke="{INK}" stroke-width="0.7" stroke-linejoin="round"/>')
    out.append(f'<rect x="40" y="20" width="20" height="3.4" fill="{YELLOW}" stroke="{INK}" stroke-width="0.6"/>')
    out += [f'<circle cx="{x}" cy="21.7" r="1" fill="{c}"/>' for x, c in ((44, RED), (50, BLUE), (56, RED))]
    out += [f'<circle cx="{x}" cy="{y}" r="1" fill="{YELLOW}" stroke="{INK}" stroke-width="0.4"/>'
            for x, y in ((40, 12), (47, 9), (53, 9), (60, 12))]
    # sceptre in his left hand (the viewer's right)
    out.append(f'<line x1="77" y1="92" x2="80" y2="18" stroke="{INK}" stroke-width="2.6"/>')
    out.append(f'<line x1="77" y1="92" x2="80" y2="18" stroke="{YELLOW}" stroke-width="1.5"/>')
    out.append(f'<circle cx="80" cy="16" r="2.6" fill="{YELLOW}" stroke="{INK}" stroke-width="0.6"/>')
    out.append(f'<path d="M66,60 C72,64 75,66 78,66" fill="none" stroke="{INK}" stroke-width="5.4" stroke-linecap="round"/>')
    out.append(f'<path d="M66,60 C72,64 75,66 78,66" fill="none" stroke="{BLUE}" stroke-width="4" stroke-linecap="round"/>')
    out.append(hand(78.4, 66))
    # his suit sign held up in his right hand
    out.append(f'<path d="M34,60 C28,62 26,64 25,67" fill="none" stroke="{INK}" stroke-width="5.4" stroke-linecap="round"/>')
    out.append(f'<path d="M34,60 C28,62 26,64 25,67" fill="none" stroke="{BLUE}" stroke-width="4" stroke-linecap="round"/>')
    out.append(king_sign(suit))
    out.append(hand(24.5, 67.5))
    return "".join(out)


def king_sign(suit):
    if suit == "denari":
        return coin(24, 53, 11)
    if suit == "coppe":
        return cup(24, 52, 26)
    if suit == "bastoni":
        return baton(24, 55, 52, 5.2, -6, bands=(-0.3, 0.05, 0.35))
    return straight_sword(25, 70, 19, 24, width=3.6)


def fante(suit):
    out = []
    # tunic and sleeves
    out.append(f'<path d="M26,94 C25,72 28,56 38,50 L62,50 C72,56 75,72 74,94 Z" fill="{GREEN}" stroke="{INK}" stroke-width="0.8"/>')
    out.append(f'<path d="M38,94 L38,54 C44,52 56,52 62,54 L62,94 Z" fill="{RED}" stroke="{INK}" stroke-width="0.7"/>')
    out += [f'<path d="M38,{y} L62,{y}" stroke="{YELLOW}" stroke-width="1.6"/>' for y in (66, 80)]
    out.append(f'<rect x="38" y="86" width="24" height="4" fill="{DARKBROWN}"/>')
    out.append(f'<rect x="48" y="86.3" width="4" height="3.4" fill="{YELLOW}"/>')
    out.append(f'<path d="M40,50 L50,58 L60,50" fill="{WHITE}" stroke="{INK}" stroke-width="0.7"/>')
    out.append(face(50, 35, young=True, hair="#c98a2b"))
    # cap with a feather
    out.append(f'<path d="M39,27 C39,17 61,17 61,27 C56,24.5 44,24.5 39,27 Z" fill="{BLUE}" stroke="{INK}" stroke-width="0.7"/>')
    out.append(f'<path d="M37.5,27.4 C44,23.8 56,23.8 62.5,27.4 L62,29.2 C56,26.2 44,26.2 38,29.2 Z" fill="{YELLOW}" stroke="{INK}" stroke-width="0.5"/>')
    out.append(f'<path d="M58,21 C63,12 68,9 73,9 C70,13 66,17 60,23 Z" fill="{RED}" stroke="{INK}" stroke-width="0.6"/>')
    # left arm on the hip (viewer's left)
    out.append(f'<path d="M31,62 C26,70 27,78 34,82" fill="none" stroke="{INK}" stroke-width="5.6" stroke-linecap="round"/>')
    out.append(f'<path d="M31,62 C26,70 27,78 34,82" fill="none" stroke="{GREEN}" stroke-width="4.2" stroke-linecap="round"/>')
    out.append(hand(35, 82.5))
    # right arm holding the sign up and out
    out.append(f'<path d="M68,60 C73,58 75,55 76,52" fill="none" stroke="{INK}" stroke-width="5.6" stroke-linecap="round"/>')
    out.append(f'<path d="M68,60 C73,58 75,55 76,52" fill="none" stroke="{GREEN}" stroke-width="4.2" stroke-linecap="round"/>')
    if suit == "denari":
        out.append(coin(77, 38, 11.5))
    elif suit == "coppe":
        out.append(cup(77, 38, 27))
    elif suit == "bastoni":
        out.append(baton(77, 40, 64, 5.4, 10, bands=(-0.35, -0.05, 0.3)))
    else:
        out.append(straight_sword(76.4, 56, 84, 10, width=3.8))
    out.append(hand(76, 51.5))
    return "".join(out)


def cavallo(suit):
    out = []
    # the horse's forehand, facing left
    horse = ("M94,70 C82,68 64,68 56,63 C48,58 43,46 37,38 L36,29 L31.5,35.5 L29,30 L27.5,37 "
             "C21,42 14,52 9,61 C7.5,65 10,69.5 14.5,69 C19,68.5 23,65 28,61 "
             "C30,70 30,82 27,94 L94,94 Z")
    out.append(f'<path d="{horse}" fill="#f1ede2" stroke="{INK}" stroke-width="0.9" stroke-linejoin="round"/>')
    out.append(f'<path d="M37,38 C43,46 48,57 57,62 C50,64 44,56 40,50 C37,46 35,42 33,37 Z" fill="#9a9a9a" stroke="{INK}" stroke-width="0.5"/>')
    out.append(f'<path d="M35,31 C38,40 44,50 52,58" fill="none" stroke="#6f6f6f" stroke-width="1"/>')
    out.append(f'<ellipse cx="24" cy="45" rx="1.6" ry="1.1" fill="{INK}"/>')
    out.append(f'<ellipse cx="12.5" cy="64" rx="1.1" ry="0.8" fill="{INK}"/>')
    out.append(f'<path d="M10,66.5 Q13,67.8 17,66.5" fill="none" stroke="{INK}" stroke-width="0.6"/>')
    # bridle and reins
    out.append(f'<path d="M28.5,38.5 L18.5,59.5 M12.5,57 L21.5,63.5 M27,38 L34,41" fill="none" stroke="{RED}" stroke-width="1.5" stroke-linecap="round"/>')
    out.append(f'<path d="M18,61 C30,66 44,68 57,63" fill="none" stroke="{DARKBROWN}" stroke-width="0.9"/>')
    # caparison over the back
    out.append(f'<path d="M52,66 C64,70 82,70 94,71 L94,94 L58,94 C56,84 54,76 52,66 Z" fill="{RED}" stroke="{INK}" stroke-width="0.7"/>')
    out.append(f'<path d="M56,80 L94,82" stroke="{YELLOW}" stroke-width="1.6"/>')
    out += [f'<circle cx="{x}" cy="{f(80 + (x - 56) * 2 / 38)}" r="0.9" fill="{BLUE}"/>' for x in range(60, 94, 6)]
    # the rider
    out.append(f'<path d="M58,70 C57,58 58,48 64,43 L76,43 C81,48 82,58 80,70 Z" fill="{BLUE}" stroke="{INK}" stroke-width="0.8"/>')
    out.append(f'<rect x="57.6" y="64" width="23" height="3.6" fill="{YELLOW}" stroke="{INK}" stroke-width="0.4"/>')
    out.append(f'<path d="M63.5,70 L62.5,80 L70,80 L71,70 Z" fill="{BLUE}" stroke="{INK}" stroke-width="0.6"/>')
    out.append(f'<path d="M62.5,80 L62,92 L70.5,92 L70,80 Z" fill="{DARKBROWN}" stroke="{INK}" stroke-width="0.6"/>')
    out.append(face(70, 31, young=False, hair=DARKBROWN))
    # plumed hat
    out.append(f'<path d="M60,24 C60,14 80,14 80,24 Z" fill="{RED}" stroke="{INK}" stroke-width="0.7"/>')
    out.append(f'<rect x="59" y="22.5" width="22" height="3" rx="1.2" fill="{YELLOW}" stroke="{INK}" stroke-width="0.5"/>')
    out.append(f'<path d="M76,17 C80,9 86,6 91,7 C88,10 84,14 78,19 Z" fill="{WHITE}" stroke="{INK}" stroke-width="0.6"/>')
    # arm to the reins, arm holding the sign
    out.append(f'<path d="M62,50 C58,56 57,60 57,63" fill="none" stroke="{INK}" stroke-width="5" stroke-linecap="round"/>')
    out.append(f'<path d="M62,50 C58,56 57,60 57,63" fill="none" stroke="{BLUE}" stroke-width="3.6" stroke-linecap="round"/>')
    out.append(hand(57, 63.5, 2.3))
    out.append(f'<path d="M78,48 C84,46 86,42 86,37" fill="none" stroke="{INK}" stroke-width="5" stroke-linecap="round"/>')
    out.append(f'<path d="M78,48 C84,46 86,42 86,37" fill="none" stroke="{BLUE}" stroke-width="3.6" stroke-linecap="round"/>')
    if suit == "denari":
        out.append(coin(86, 26, 8.5))
    elif suit == "coppe":
        out.append(cup(86, 25, 20))
    elif suit == "bastoni":
        out.append(baton(84, 30, 50, 4.8, -18, bands=(-0.3, 0.0, 0.3)))
    else:
        out.append(straight_sword(86.5, 42, 80, 8, width=3.4, scale=0.9))
    out.append(hand(86, 37.5, 2.3))
    return "".join(out)


def figure(suit, value):
    body = {8: fante, 9: cavallo, 10: king}[value](suit)
    half = f'<g clip-path="url(#upper)">{body}</g>'
    label = f"{FIGURES[value]} DI {SUIT_NAMES[suit]}"
    band = (f'<rect x="5.5" y="85.5" width="89" height="15" fill="{WHITE}" stroke="{INK}" stroke-width="1"/>'
            f'<text x="50" y="96.4" text-anchor="middle" font-family="DejaVu Sans Condensed" font-weight="bold" '
            f'font-size="7.4" fill="{INK}" letter-spacing="0.2">{label}</text>')
    return half + f'<g transform="rotate(180 {CX} {CY})">{half}</g>' + band


# -------------------------------------------------------------------- cards

def card_svg(suit, value):
    if value == 1:
        body = ace(suit)
    elif value >= 8:
        body = figure(suit, value)
    elif suit in ("denari", "coppe"):
        body = pips(suit, value)
    elif suit == "bastoni":
        body = batons(value)
    else:
        body = swords(value)
    index = (f'<text x="7.5" y="18" font-family="DejaVu Serif" font-weight="bold" font-size="13" '
             f'fill="{INK}">{value}</text>')
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">'
            f'<defs><clipPath id="upper"><rect x="5" y="5" width="90" height="88"/></clipPath>'
            f'<clipPath id="inner"><rect x="4.5" y="4.5" width="91" height="177"/></clipPath></defs>'
            f'<rect width="{W}" height="{H}" fill="{CREAM}"/>'
            f'<rect x="0.5" y="0.5" width="99" height="185" fill="none" stroke="#555555" stroke-width="1"/>'
            f'<g clip-path="url(#inner)">{body}</g>'
            f'<rect x="4.5" y="4.5" width="91" height="177" fill="none" stroke="#9a9a9a" stroke-width="1"/>'
            f'{index}<g transform="rotate(180 {CX} {CY})">{index}</g>'
            '</svg>')


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    for s, suit in enumerate(SUITS):
        for value in range(1, 11):
            code = s * 10 + value
            img = rasterise(card_svg(suit, value), W, H).convert("RGB")
            img.save(os.path.join(outdir, f"carta{code:02d}.bmp"), format="BMP")


if __name__ == "__main__":
    main(sys.argv[1])
