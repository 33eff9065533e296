"""Draws the colour keys of the eleven Laue groups side by side into one PNG.

    PYTHONPATH=build/python /usr/bin/python3 scripts/keys_picture.py OUT.png [SIZE]

Each key comes from orvex.ipf_key (the library's key pictures, drawn with the
colouring's own function); the labels are written with PIL.
The documentation's picture of the keys (docs/ipf-keys.png) is made this way.
"""
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

import orvex

SYMBOLS = ["-1", "2/m", "mmm", "4/m", "4/mmm", "-3", "-3m", "6/m", "6/mmm", "m-3", "m-3m"]

def main():
    out = sys.argv[1]
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 160
    try:
        font = ImageFont.truetype("DejaVuSans.ttf", 14)
    except OSError:
        font = ImageFont.load_default()
    columns, rows = 6, 2
    label = 22
    sheet = Image.new("RGB", (columns * size, rows * (size + label)), "white")
    draw = ImageDraw.Draw(sheet)
    for group in range(1, 12):
        key = np.asarray(orvex.ipf_key(group, size))
        col, row = (group - 1) % columns, (group - 1) // columns
        x, y = col * size, row * (size + label)
        sheet.paste(Image.fromarray(key, "RGB"), (x, y + label))
        draw.text((x + 6, y + 3), "%d  %s" % (group, SYMBOLS[group - 1]), fill="black", font=font)
    sheet.save(out)


if __name__ == "__main__":
    main()
