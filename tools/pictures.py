"""Draws every picture but the card faces: the card back, the title banner,
the "Scopa" sign, the two mascots' frames, the turn lamps and the window icon."""

import math
import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

from render import hexrgb, quantise, rasterise, write_bmp4, write_ico4

URW = "/usr/share/fonts/opentype/urw-base35"
DEJAVU = "/usr/share/fonts/truetype/dejavu"


def f(v):
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def svg_doc(w, h, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'<defs>{defs}</defs>{body}</svg>')


# ------------------------------------------------------------------ card back

BACK_PALETTE = [hexrgb(c) for c in (
    "#000000", "#ffffff", "#fffdf6", "#123066", "#1f4f9c", "#5a86cc", "#c4262e", "#7e1419",
    "#f2c12e", "#b98a12", "#808080", "#c0c0c0", "#6a3a64", "#dc7a2e", "#f8e296", "#183f81")]


def card_back(path):
    w, h = 96, 153
    lattice = []
    step = 12
    # Diagonal lattice, drawn crisp so the 16 colours stay clean.
    for k in range(-h, w + h, step):
        lattice.append(f'<line x1="{k}" y1="0" x2="{k + h}" y2="{h}"/>')
        lattice.append(f'<line x1="{k}" y1="{h}" x2="{k + h}" y2="0"/>')
    dots = "".join(f'<rect x="{x - 1}" y="{y - 1}" width="2" height="2"/>'
                   for x in range(0, w + step, step) for y in range(0, h + step, step)
                   if (x // step + y // step) % 2 == 0)
    petals = "".join(
        f'<ellipse cx="0" cy="-9.5" rx="3.6" ry="7.4" transform="rotate({a})" fill="#c4262e" stroke="#7e1419" stroke-width="0.8"/>'
        for a in (0, 90, 180, 270))
    small = "".join(
        f'<ellipse cx="0" cy="-8" rx="1.6" ry="4" transform="rotate({a})" fill="#1f4f9c"/>'
        for a in (45, 135, 225, 315))
    corners = "".join(
        f'<g transform="translate({x},{y})"><circle r="5" fill="#f2c12e" stroke="#7e1419" stroke-width="1"/>'
        f'<circle r="2" fill="#c4262e"/></g>' for x, y in ((14, 14), (w - 14, 14), (14, h - 14), (w - 14, h - 14)))
    body = (f'<rect width="{w}" height="{h}" fill="#ffffff"/>'
            f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" fill="none" stroke="#808080"/>'
            f'<rect x="4" y="4" width="{w - 8}" height="{h - 8}" fill="#1f4f9c"/>'
            f'<g clip-path="url(#field)" shape-rendering="crispEdges">'
            f'<g stroke="#c4262e" stroke-width="1">{"".join(lattice)}</g>'
            f'<g fill="#f2c12e">{dots}</g></g>'
            f'<rect x="4.5" y="4.5" width="{w - 9}" height="{h - 9}" fill="none" stroke="#123066"/>'
            f'<rect x="7.5" y="7.5" width="{w - 15}" height="{h - 15}" fill="none" stroke="#f2c12e"/>'
            f'{corners}'
            f'<g transform="translate({w / 2},{h / 2})">'
            f'<ellipse rx="31" ry="39" fill="#ffffff" stroke="#123066" stroke-width="1"/>'
            f'<ellipse rx="27" ry="35" fill="#f2c12e" stroke="#c4262e" stroke-width="2.2"/>'
            f'{petals}{small}'
            f'<circle r="5" fill="#f2c12e" stroke="#7e1419" stroke-width="1"/>'
            f'<circle r="2" fill="#c4262e"/></g>')
    defs = f'<clipPath id="field"><rect x="4" y="4" width="{w - 8}" height="{h - 8}"/></clipPath>'
    img = rasterise(svg_doc(w, h, body, defs), w, h)
    write_bmp4(path, quantise(img, BACK_PALETTE), BACK_PALETTE)


# --------------------------------------------------------------- title banner

def vertical_gradient(size, stops):
    """stops: list of (position 0..1, (r, g, b))."""
    w, h = size
    img = Image.new("RGB", size)
    px = img.load()
    for y in range(h):
        t = y / (h - 1)
        for i in range(len(stops) - 1):
            if stops[i][0] <= t <= stops[i + 1][0]:
                a, ca = stops[i]
                b, cb = stops[i + 1]
                u = (t - a) / (b - a) if b > a else 0
                c = tuple(round(ca[k] + (cb[k] - ca[k]) * u) for k in range(3))
                break
        for x in range(w):
            px[x, y] = c
    return img


def text_mask(text, font_path, size, canvas, origin, scale=4):
    """Anti-aliased text mask, drawn large and reduced for smooth edges."""
    w, h = canvas
    big = Image.new("L", (w * scale, h * scale), 0)
    font = ImageFont.truetype(font_path, size * scale)
    ImageDraw.Draw(big).text((origin[0] * scale, origin[1] * scale), text, font=font, fill=255)
    return big.resize((w, h), Image.LANCZOS)


def fit_text(text, font_path, max_w, max_h, limit=400):
    """Largest whole size whose ink box fits max_w x max_h; returns size, box."""
    best = None
    for size in range(6, limit):
        box = ImageFont.truetype(font_path, size * 4).getbbox(text)
        bw, bh = (box[2] - box[0]) / 4, (box[3] - box[1]) / 4
        if bw > max_w or bh > max_h:
            break
        best = (size, [v / 4 for v in box])
    return best


def banner(path):
    w, h = 733, 129
    font = f"{URW}/C059-BdIta.otf"
    size, box = fit_text("Spazzatavolo", font, w - 40, h - 16)
    ink_w, ink_h = box[2] - box[0], box[3] - box[1]
    origin = ((w - ink_w) / 2 - box[0] - 3, (h - ink_h) / 2 - box[1] - 3)
    mask = text_mask("Spazzatavolo", font, size, (w, h), origin)

    ground = vertical_gradient((w, h), [(0, (14, 30, 110)), (0.55, (24, 56, 160)), (1, (34, 74, 196))])
    # a faint sheen across the ground
    sheen = Image.new("L", (w, h), 0)
    ImageDraw.Draw(sheen).ellipse((-120, -160, w + 120, 70), fill=40)
    sheen = sheen.filter(ImageFilter.GaussianBlur(24))
    ground = Image.composite(Image.new("RGB", (w, h), (90, 130, 230)), ground, sheen)

    shadow = ImageChops.offset(mask, 5, 5).filter(ImageFilter.GaussianBlur(4))
    ground = Image.composite(Image.new("RGB", (w, h), (4, 8, 30)), ground, shadow.point(lambda v: v * 0.75))
    outline = mask.filter(ImageFilter.MaxFilter(5))
    ground = Image.composite(Image.new("RGB", (w, h), (28, 30, 40)), ground, outline)

    top, bottom = box[1] + origin[1], box[3] + origin[1]
    silver = Image.new("RGB", (w, h))
    grad = vertical_gradient((w, max(2, round(bottom - top))), [
        (0, (250, 250, 252)), (0.38, (214, 218, 226)), (0.5, (150, 156, 168)),
        (0.62, (196, 200, 210)), (1, (120, 126, 140))])
    silver.paste((250, 250, 252), (0, 0, w, h))
    silver.paste(grad, (0, round(top)))
    silver.paste((120, 126, 140), (0, round(top) + grad.height, w, h))
    ground = Image.composite(silver, ground, mask)
    ground.save(path, format="JPEG", quality=95, subsampling=0, optimize=False)


def sign(path):
    w, h = 67, 28
    font = f"{DEJAVU}/DejaVuSerif-BoldItalic.ttf"
    size, box = fit_text("Scopa", font, w - 3, h - 4)
    ink_w, ink_h = box[2] - box[0], box[3] - box[1]
    origin = ((w - ink_w) / 2 - box[0], (h - ink_h) / 2 - box[1])
    mask = text_mask("Scopa", font, size, (w, h), origin)
    img = Image.composite(Image.new("RGB", (w, h), (0, 0, 0)), Image.new("RGB", (w, h), (255, 236, 0)), mask)
    img.save(path, format="JPEG", quality=95, subsampling=0, optimize=False)


# -------------------------------------------------------------------- mascots

def eye(cx, cy, rx, ry, openness, lid, iris="#5a3a1a", wink_line="#2a1a10", look=0.0):
    """A human eye whose upper lid comes down as openness goes from 1 to 0."""
    uid = f"e{int(cx * 10)}_{int(cy * 10)}"
    clip = f'<clipPath id="{uid}"><ellipse cx="{f(cx)}" cy="{f(cy)}" rx="{f(rx)}" ry="{f(ry)}"/></clipPath>'
    lid_y = cy - ry + 2 * ry * (1 - openness)
    out = [clip,
           f'<ellipse cx="{f(cx)}" cy="{f(cy)}" rx="{f(rx)}" ry="{f(ry)}" fill="#ffffff"/>',
           f'<g clip-path="url(#{uid})">'
           f'<circle cx="{f(cx + look)}" cy="{f(cy + ry * 0.1)}" r="{f(ry * 0.78)}" fill="{iris}"/>'
           f'<circle cx="{f(cx + look)}" cy="{f(cy + ry * 0.1)}" r="{f(ry * 0.38)}" fill="#0a0a0a"/>'
           f'<circle cx="{f(cx + look - ry * 0.25)}" cy="{f(cy - ry * 0.2)}" r="{f(ry * 0.18)}" fill="#ffffff"/>'
           f'<rect x="{f(cx - rx - 1)}" y="{f(cy - ry - 1)}" width="{f(2 * rx + 2)}" height="{f(lid_y - cy + ry + 1)}" fill="{lid}"/>'
           '</g>']
    if openness < 0.98:
        # The lid's edge: from corner to corner through the lid's lowest point.
        mid = min(lid_y, cy + ry * 0.4)
        ctrl = 2 * mid - cy
        out.append(f'<path d="M{f(cx - rx)},{f(cy)} Q{f(cx)},{f(ctrl)} {f(cx + rx)},{f(cy)}" '
                   f'fill="none" stroke="{wink_line}" stroke-width="{f(max(1.2, ry * 0.3))}" stroke-linecap="round"/>')
        if openness < 0.2:
            for t in (0.3, 0.5, 0.7):
                x = (1 - t) ** 2 * (cx - rx) + 2 * t * (1 - t) * cx + t * t * (cx + rx)
                y = (1 - t) ** 2 * cy + 2 * t * (1 - t) * ctrl + t * t * cy
                out.append(f'<line x1="{f(x)}" y1="{f(y)}" x2="{f(x + (t - 0.5) * 3)}" y2="{f(y + ry * 0.45)}" '
                           f'stroke="{wink_line}" stroke-width="0.7" stroke-linecap="round"/>')
    out.append(f'<ellipse cx="{f(cx)}" cy="{f(cy)}" rx="{f(rx)}" ry="{f(ry)}" fill="none" stroke="{wink_line}" stroke-width="0.7"/>')
    return "".join(out)


APE_OPEN = [1.0, 1.0, 0.8, 0.45, 0.12, 0.0, 0.12, 0.45, 0.8, 1.0]


def gorilla_svg(openness):
    w, h = 105, 143
    fur, fur_dark, fur_light = "#3b3633", "#1e1b19", "#5b524c"
    face, face_dark = "#8a7768", "#5a4a3e"
    skin = "#f0c49c"
    tufts = "".join(
        f'<path d="M{f(52.5 + 40 * math.cos(a))},{f(62 + 44 * math.sin(a))} l{f(6 * math.cos(a + 0.4))},{f(6 * math.sin(a + 0.4))}" '
        f'stroke="{fur_light}" stroke-width="2" stroke-linecap="round"/>'
        for a in [math.radians(d) for d in range(190, 351, 16)])
    body = (
        f'<rect width="{w}" height="{h}" fill="url(#bg)"/>'
        # the wearer's shirt and neck under the mask
        f'<path d="M8,143 C10,118 28,108 52.5,108 C77,108 95,118 97,143 Z" fill="#c4262e" stroke="#5a1014" stroke-width="1"/>'
        f'<path d="M40,109 L52.5,128 L65,109 Z" fill="#ffffff" stroke="#999999" stroke-width="0.8"/>'
        f'<rect x="41" y="96" width="23" height="18" fill="{skin}" stroke="#9a5a3a" stroke-width="0.8"/>'
        # the rubber mask's hem and its fold
        f'<path d="M26,96 C30,108 75,108 79,96 L79,88 L26,88 Z" fill="{fur_dark}"/>'
        f'<path d="M30,101 C42,107 63,107 75,101" fill="none" stroke="#4a4440" stroke-width="1.4"/>'
        # head of fur with a crest
        f'<path d="M12,66 C10,34 28,14 52.5,13 C77,14 95,34 93,66 C92,86 78,100 52.5,100 C27,100 13,86 12,66 Z" fill="{fur}" stroke="{fur_dark}" stroke-width="1.5"/>'
        f'<path d="M40,16 C44,6 50,4 52.5,10 C56,3 63,6 65,16 Z" fill="{fur}" stroke="{fur_dark}" stroke-width="1.2"/>'
        f'{tufts}'
        # ears
        f'<ellipse cx="12" cy="60" rx="7" ry="9" fill="{face}" stroke="{fur_dark}" stroke-width="1.2"/>'
        f'<ellipse cx="93" cy="60" rx="7" ry="9" fill="{face}" stroke="{fur_dark}" stroke-width="1.2"/>'
        f'<ellipse cx="12.5" cy="60" rx="3.4" ry="5" fill="{face_dark}"/>'
        f'<ellipse cx="92.5" cy="60" rx="3.4" ry="5" fill="{face_dark}"/>'
        # the bare face of the mask: brow ridge, eye field and a broad muzzle
        f'<path d="M24,52 C22,36 38,30 52.5,38 C67,30 83,36 81,52 C83,64 78,70 74,72 L31,72 C27,70 22,64 24,52 Z" fill="{face}" stroke="{fur_dark}" stroke-width="1"/>'
        f'<path d="M22,47 C28,34 44,34 52.5,42 C61,34 77,34 83,47 C76,41 62,41 52.5,47 C43,41 29,41 22,47 Z" fill="{face_dark}" stroke="{fur_dark}" stroke-width="0.8"/>'
        # eye holes, through which the wearer's own eyes blink
        f'<ellipse cx="39" cy="53" rx="9.5" ry="7" fill="#1a1412"/>'
        f'<ellipse cx="66" cy="53" rx="9.5" ry="7" fill="#1a1412"/>'
        + eye(39, 53.5, 6.6, 4.6, openness, skin, look=1.0)
        + eye(66, 53.5, 6.6, 4.6, openness, skin, look=1.0) +
        f'<path d="M26,80 C24,64 38,60 52.5,62 C67,60 81,64 79,80 C79,94 68,98 52.5,98 C37,98 26,94 26,80 Z" fill="#a08c7c" stroke="{fur_dark}" stroke-width="1"/>'
        # nose and nostrils
        f'<path d="M40,66 C43,58 62,58 65,66 C66,72 60,75 52.5,75 C45,75 39,72 40,66 Z" fill="{face_dark}" stroke="{fur_dark}" stroke-width="0.8"/>'
        f'<ellipse cx="46.5" cy="69" rx="3.6" ry="2.6" fill="#150f0c" transform="rotate(-20 46.5 69)"/>'
        f'<ellipse cx="58.5" cy="69" rx="3.6" ry="2.6" fill="#150f0c" transform="rotate(20 58.5 69)"/>'
        # mouth line with a hint of teeth
        f'<path d="M34,84 C42,90 63,90 71,84 C64,93 41,93 34,84 Z" fill="#2a1a16" stroke="{fur_dark}" stroke-width="0.8"/>'
        f'<path d="M40,86.5 L65,86.5 L63,88.3 L42,88.3 Z" fill="#f4efe0"/>'
        f'<path d="M30,79 C33,83 35,84 37,84 M75,79 C72,83 70,84 68,84" fill="none" stroke="{face_dark}" stroke-width="1"/>'
        f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" fill="none" stroke="#0c1838" stroke-width="1"/>')
    defs = ('<radialGradient id="bg" cx="50%" cy="40%" r="70%">'
            '<stop offset="0" stop-color="#ffe9a8"/><stop offset="0.6" stop-color="#f2c12e"/>'
            '<stop offset="1" stop-color="#c98a12"/></radialGradient>')
    return svg_doc(w, h, body, defs)


def save_gif(img, path):
    # One adaptive palette per frame; Pillow writes it without timestamps.
    img.convert("RGB").quantize(colors=256, method=Image.MEDIANCUT, dither=Image.NONE).save(path, format="GIF")


def gorilla(outdir):
    for i, op in enumerate(APE_OPEN, start=1):
        img = rasterise(gorilla_svg(op), 105, 143)
        if i <= 4:
            img = img.crop((0, 0, 105, 142))
        save_gif(img, os.path.join(outdir, f"gorilla{i:02d}.gif"))


# frame: (left eye openness, right eye openness, head tilt in degrees, grin 0..1)
MASK_FRAMES = [(1.0, 1.0, 0, 0.0), (1.0, 0.45, 0, 0.15), (1.0, 0.0, 0, 0.3), (1.0, 1.0, -7, 0.7), (1.0, 1.0, -14, 1.0)]


def mask_svg(left_open, right_open, tilt, grin):
    w, h = 150, 113
    skin, skin_line = "#eec39a", "#9a5a3a"
    leather, leather_dark, leather_light = "#7a2a18", "#3e120a", "#a9482c"
    # harlequin diamonds on the shoulders
    diamonds = []
    colours = ["#c4262e", "#2f7d3a", "#f2c12e", "#1f4f9c"]
    for row in range(3):
        for col in range(-1, 12):
            x = col * 14 + (7 if row % 2 else 0)
            y = 92 + row * 9
            diamonds.append(f'<path d="M{x},{y} L{x + 7},{y + 9} L{x},{y + 18} L{x - 7},{y + 9} Z" '
                            f'fill="{colours[(col + row * 2) % 4]}" stroke="#1a1a1a" stroke-width="0.6"/>')
    mouth_w = 10 + 8 * grin
    mouth_open = 1.5 + 7 * grin
    mouth = (f'<path d="M{f(75 - mouth_w)},{f(86 - 2 * grin)} Q75,{f(90 + mouth_open)} {f(75 + mouth_w)},{f(86 - 2 * grin)} '
             f'Q75,{f(89 + grin)} {f(75 - mouth_w)},{f(86 - 2 * grin)} Z" fill="#6e1a1a" stroke="#4a1010" stroke-width="0.9"/>')
    if grin > 0.2:
        mouth += (f'<path d="M{f(75 - mouth_w + 3)},{f(87 - grin)} Q75,{f(89.5 + grin)} {f(75 + mouth_w - 3)},{f(87 - grin)} '
                  f'L{f(75 + mouth_w - 4)},{f(88.5)} Q75,{f(90.5 + grin)} {f(75 - mouth_w + 4)},{f(88.5)} Z" fill="#ffffff"/>')
    dimples = (f'<path d="M{f(75 - mouth_w - 2)},{f(83 - 2 * grin)} q-1.5,2.5 0,5 M{f(75 + mouth_w + 2)},{f(83 - 2 * grin)} q1.5,2.5 0,5" '
               f'fill="none" stroke="{skin_line}" stroke-width="0.8"/>')
    warts = "".join(f'<circle cx="{x}" cy="{y}" r="{r}" fill="{leather_light}" stroke="{leather_dark}" stroke-width="0.5"/>'
                    for x, y, r in ((53, 40, 1.6), (99, 38, 1.4), (80, 62, 1.8), (86, 67, 1.2), (58, 57, 1.1)))
    head = (
        # hair and ears
        f'<path d="M46,70 C40,36 54,14 75,14 C96,14 110,36 104,70 Z" fill="#2a1c14"/>'
        f'<ellipse cx="46" cy="66" rx="5" ry="8" fill="{skin}" stroke="{skin_line}" stroke-width="0.8"/>'
        f'<ellipse cx="104" cy="66" rx="5" ry="8" fill="{skin}" stroke="{skin_line}" stroke-width="0.8"/>'
        # face
        f'<path d="M49,58 C48,84 60,100 75,100 C90,100 102,84 101,58 C100,34 50,34 49,58 Z" fill="{skin}" stroke="{skin_line}" stroke-width="1"/>'
        + mouth + dimples +
        f'<path d="M70,96 Q75,98 80,96" fill="none" stroke="{skin_line}" stroke-width="0.7"/>'
        # the half mask: brow to upper lip, with a long hooked nose
        f'<path d="M44,48 C44,30 60,22 75,22 C90,22 106,30 106,48 C106,58 102,66 96,70 C90,73 84,72 80,74 '
        f'L70,74 C66,72 60,73 54,70 C48,66 44,58 44,48 Z" fill="{leather}" stroke="{leather_dark}" stroke-width="1.4"/>'
        f'<path d="M50,40 C56,30 66,30 72,38 M78,38 C84,30 94,30 100,40" fill="none" stroke="{leather_dark}" stroke-width="3.2" stroke-linecap="round"/>'
        f'<path d="M50,40 C56,30 66,30 72,38 M78,38 C84,30 94,30 100,40" fill="none" stroke="{leather_light}" stroke-width="1.2" stroke-linecap="round"/>'
        f'<path d="M60,26 C68,30 82,30 90,26" fill="none" stroke="{leather_dark}" stroke-width="0.8"/>'
        f'<ellipse cx="62" cy="49" rx="9" ry="6.8" fill="#1a0c08"/>'
        f'<ellipse cx="88" cy="49" rx="9" ry="6.8" fill="#1a0c08"/>'
        + eye(62, 49.5, 6.2, 4.4, left_open, skin, iris="#2f6a8a")
        + eye(88, 49.5, 6.2, 4.4, right_open, skin, iris="#2f6a8a") +
        f'<path d="M71,44 C72,54 70,62 68,70 C66,78 70,84 76,82 C80,81 82,77 80,74 C83,68 82,56 79,44 Z" '
        f'fill="{leather}" stroke="{leather_dark}" stroke-width="1.2"/>'
        f'<path d="M73,50 C74,58 72,66 70,74" fill="none" stroke="{leather_light}" stroke-width="1.3" stroke-linecap="round"/>'
        f'<ellipse cx="75.5" cy="79.5" rx="2.2" ry="1.2" fill="{leather_dark}"/>'
        + warts +
        # cheek shading under the mask's edge
        f'<path d="M56,72 C62,75 66,75 70,76 M80,76 C84,75 88,75 94,72" fill="none" stroke="#d49a72" stroke-width="1.2"/>')
    body = (f'<rect width="{w}" height="{h}" fill="url(#bg)"/>'
            f'<g clip-path="url(#shoulders)">{"".join(diamonds)}</g>'
            f'<path d="M40,96 C52,88 98,88 110,96 C100,104 50,104 40,96 Z" fill="#ffffff" stroke="#888888" stroke-width="0.8"/>'
            f'<path d="M49,95 C58,91 92,91 101,95" fill="none" stroke="#aaaaaa" stroke-width="0.8"/>'
            f'<g transform="rotate({f(tilt)} 75 98)">{head}</g>'
            f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" fill="none" stroke="#3a0c10" stroke-width="1"/>')
    defs = ('<radialGradient id="bg" cx="50%" cy="45%" r="75%">'
            '<stop offset="0" stop-color="#9fd0c8"/><stop offset="0.7" stop-color="#3f8f86"/>'
            '<stop offset="1" stop-color="#1f5a54"/></radialGradient>'
            '<clipPath id="shoulders"><path d="M0,113 C6,98 30,92 75,92 C120,92 144,98 150,113 Z"/></clipPath>')
    return svg_doc(w, h, body, defs)


def mask(outdir):
    for i, frame in enumerate(MASK_FRAMES, start=1):
        save_gif(rasterise(mask_svg(*frame), 150, 113), os.path.join(outdir, f"mask{i:02d}.gif"))


# ---------------------------------------------------------- lamps and icon

ICON_PALETTE = [hexrgb(c) for c in (
    "#000000", "#404040", "#808080", "#c0c0c0", "#ffffff", "#5a0000", "#e8201c", "#ffa89a",
    "#003c00", "#22d040", "#b4ffb4", "#5a4200", "#ffbe00", "#fffdf6", "#1f4f9c", "#8a4f24")]
K, DGREY, GREY, LGREY, WHITE, DRED, RED, PINK, DGREEN, GREEN, LGREEN, DAMBER, AMBER, CREAM, BLUE, BROWN = range(16)


def lamp32(lit):
    """Traffic light, 32 x 32, drawn per pixel: lit is 0 (red, top) or 2 (green, bottom)."""
    rows, opaque = [], []
    lights = [(15.5, 6.5, RED, DRED, PINK), (15.5, 15.5, AMBER, DAMBER, WHITE), (15.5, 24.5, GREEN, DGREEN, LGREEN)]
    for y in range(32):
        row, orow = [], []
        for x in range(32):
            px, py = x + 0.5, y + 0.5
            c, o = 0, False
            # rounded housing 10..22 x 1..31, radius 4
            hx0, hx1, hy0, hy1, r = 9.0, 22.0, 1.0, 31.0, 4.0
            qx = min(max(px, hx0 + r), hx1 - r)
            qy = min(max(py, hy0 + r), hy1 - r)
            d = math.hypot(px - qx, py - qy)
            if hx0 <= px <= hx1 and hy0 <= py <= hy1 and d <= r:
                o = True
                c = K if d > r - 1.0 else DGREY
                if c == DGREY and px > hx1 - 2.5:
                    c = K  # shade down the right side
                if c == DGREY and px < hx0 + 2.2:
                    c = GREY  # light catching the left edge
            # visors beside each light
            for i, (lx, ly, on, off, hi) in enumerate(lights):
                dd = math.hypot(px - lx, py - ly)
                if dd <= 4.6:
                    o = True
                    if dd > 3.7:
                        c = K
                    elif i == lit:
                        c = hi if math.hypot(px - (lx - 1.4), py - (ly - 1.4)) < 1.2 else on
                    else:
                        c = off
            row.append(c)
            orow.append(o)
        rows.append(row)
        opaque.append(orow)
    return rows, opaque


LAMP16 = [
    "....KKKKKKKK....",
    "....KDDDDDDK....",
    "....KD1111DK....",
    "....K111111K....",
    "....KD1111DK....",
    "....KDDDDDDK....",
    "....KD2222DK....",
    "....K222222K....",
    "....KD2222DK....",
    "....KDDDDDDK....",
    "....KD3333DK....",
    "....K333333K....",
    "....KD3333DK....",
    "....KDDDDDDK....",
    "....KDDDDDDK....",
    "....KKKKKKKK....",
]


def lamp16(lit):
    cols = {1: (RED, DRED, PINK), 2: (AMBER, DAMBER, WHITE), 3: (GREEN, DGREEN, LGREEN)}
    rows, opaque = [], []
    for y, line in enumerate(LAMP16):
        row, orow = [], []
        for x, ch in enumerate(line):
            if ch == ".":
                row.append(0)
                orow.append(False)
                continue
            orow.append(True)
            if ch == "K":
                row.append(K)
            elif ch == "D":
                row.append(DGREY)
            else:
                n = int(ch)
                on, off, hi = cols[n]
                first = line.index(ch)
                if n - 1 == lit:
                    # one bright pixel as a glint on the lit lens
                    row.append(hi if (x == first + 1 and LAMP16[y - 1][x] != ch) else on)
                else:
                    row.append(off)
        rows.append(row)
        opaque.append(orow)
    return rows, opaque


def window_icon(path):
    body = (
        '<g transform="rotate(-14 16 16)">'
        '<rect x="6" y="2.5" width="15" height="25" rx="1.5" fill="#fffdf6" stroke="#000000" stroke-width="1"/>'
        '<rect x="8" y="4.5" width="11" height="21" fill="none" stroke="#e8201c" stroke-width="1"/>'
        '<circle cx="13.5" cy="15" r="4.6" fill="#ffbe00" stroke="#000000" stroke-width="0.8"/>'
        '<circle cx="13.5" cy="15" r="2.4" fill="#1f4f9c"/>'
        '<circle cx="13.5" cy="15" r="0.9" fill="#e8201c"/></g>'
        # the broom that sweeps the table
        '<line x1="30" y1="3" x2="17" y2="22" stroke="#000000" stroke-width="3.2" stroke-linecap="round"/>'
        '<line x1="30" y1="3" x2="17" y2="22" stroke="#8a4f24" stroke-width="1.8" stroke-linecap="round"/>'
        '<path d="M15,19 L21,23 L19,31 L8,27 Z" fill="#ffbe00" stroke="#000000" stroke-width="1" stroke-linejoin="round"/>'
        '<path d="M12,26.5 L15,21 M15,28.5 L17.5,22.5" stroke="#5a4200" stroke-width="0.8"/>'
        '<line x1="14.5" y1="19.5" x2="21.5" y2="23.5" stroke="#e8201c" stroke-width="1.6"/>')
    img = rasterise(svg_doc(32, 32, body), 32, 32)
    rows = quantise(img, ICON_PALETTE)
    alpha = img.getchannel("A").load()
    opaque = [[alpha[x, y] >= 110 for x in range(32)] for y in range(32)]
    write_ico4(path, [(rows, opaque)], ICON_PALETTE)


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    card_back(os.path.join(outdir, "dorso.bmp"))
    banner(os.path.join(outdir, "banner.jpg"))
    sign(os.path.join(outdir, "scopa.jpg"))
    gorilla(outdir)
    mask(outdir)
    write_ico4(os.path.join(outdir, "verde.ico"), [lamp32(2), lamp16(2)], ICON_PALETTE)
    write_ico4(os.path.join(outdir, "rosso.ico"), [lamp32(0), lamp16(0)], ICON_PALETTE)
    window_icon(os.path.join(outdir, "icon.ico"))


if __name__ == "__main__":
    main(sys.argv[1])
