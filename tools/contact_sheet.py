"""Review sheet: every generated picture at 2x on one PNG (not shipped)."""

import os
import sys

from PIL import Image, ImageDraw, ImageFont

SCALE = 2
GAP = 10
LABEL = 14
BG = (64, 64, 64)


def frames(path):
    img = Image.open(path)
    if path.endswith(".ico"):
        return [img.ico.getimage(size).convert("RGBA") for size in sorted(img.ico.sizes(), reverse=True)]
    out = []
    try:
        i = 0
        while True:
            img.seek(i)
            out.append(img.convert("RGBA"))
            i += 1
    except EOFError:
        pass
    return out


def rows_of(pictures_dir):
    names = sorted(os.listdir(pictures_dir))
    groups = [
        [n for n in names if n.startswith("carta") and 1 <= int(n[5:7]) <= 10],
        [n for n in names if n.startswith("carta") and 11 <= int(n[5:7]) <= 20],
        [n for n in names if n.startswith("carta") and 21 <= int(n[5:7]) <= 30],
        [n for n in names if n.startswith("carta") and 31 <= int(n[5:7]) <= 40],
        ["banner.jpg"],
        ["dorso.bmp", "scopa.jpg", "verde.ico", "rosso.ico", "icon.ico"],
        [n for n in names if n.startswith("gorilla")],
        [n for n in names if n.startswith("mask")],
    ]
    return [[n for n in g if n in names] for g in groups if g]


def main(pictures_dir, out_path, only=None):
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 11)
    rows = rows_of(pictures_dir)
    if only:
        rows = [[n for n in r if n.startswith(only)] for r in rows]
        rows = [r for r in rows if r]
    tiles = []
    for row in rows:
        line = []
        for n in row:
            for k, im in enumerate(frames(os.path.join(pictures_dir, n))):
                big = im.resize((im.width * SCALE, im.height * SCALE), Image.NEAREST)
                line.append((n if k == 0 else f"{n}[{k}]", big))
        tiles.append(line)
    width = max(sum(t.width + GAP for _, t in line) for line in tiles) + GAP
    height = sum(max(t.height for _, t in line) + LABEL + GAP for line in tiles) + GAP
    sheet = Image.new("RGB", (width, height), BG)
    draw = ImageDraw.Draw(sheet)
    y = GAP
    for line in tiles:
        x = GAP
        for name, t in line:
            draw.text((x, y), name, fill=(230, 230, 230), font=font)
            checker = Image.new("RGBA", t.size, (200, 0, 200, 255))
            checker.alpha_composite(t)
            sheet.paste(checker.convert("RGB"), (x, y + LABEL))
            x += max(t.width, 84) + GAP
        y += max(t.height for _, t in line) + LABEL + GAP
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    sheet.save(out_path)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
