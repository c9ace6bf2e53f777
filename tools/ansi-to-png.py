#!/usr/bin/python3
"""Renders a terminal capture with colours (tmux capture-pane -p -e) as a PNG
in the PC's text-mode palette, for the screenshots in docs/.

usage: tmux capture-pane -p -e -t PANE | tools/ansi-to-png.py OUT.png
       tools/ansi-to-png.py OUT.png --text-memory SCREENS.BIN FRAME
The second form renders one frame (4000 bytes: glyph, attribute) of the
adapter's text memory as the DOS test build records it.
Needs Debian's python3-pil and fonts-dejavu-core.
"""
import re
import sys

from PIL import Image, ImageDraw, ImageFont

# ANSI colour index -> the PC text-mode palette of the same colour name.
PALETTE = [
    (0, 0, 0), (170, 0, 0), (0, 170, 0), (170, 85, 0), (0, 0, 170), (170, 0, 170), (0, 170, 170), (170, 170, 170),
    (85, 85, 85), (255, 85, 85), (85, 255, 85), (255, 255, 85), (85, 85, 255), (255, 85, 255), (85, 255, 255),
    (255, 255, 255),
]
CELL_W, CELL_H, COLS, ROWS = 10, 20, 80, 25
SGR = re.compile(r"\x1b\[([0-9;]*)m")


def parse(text):
    cells = [[(" ", 7, 0)] * COLS for _ in range(ROWS)]
    fg, bg, bold = 7, 0, False  # tmux carries attributes over from line to line
    for row, line in enumerate(text.split("\n")[:ROWS]):
        col, pos = 0, 0
        while pos < len(line) and col < COLS:
            m = SGR.match(line, pos)
            if m:
                params = [int(p) if p else 0 for p in m.group(1).split(";")]
                i = 0
                while i < len(params):
                    p = params[i]
                    if p == 0:
                        fg, bg, bold = 7, 0, False
                    elif p == 1:
                        bold = True
                    elif p == 22:
                        bold = False
                    elif 30 <= p <= 37:
                        fg = p - 30
                    elif 90 <= p <= 97:
                        fg = p - 90 + 8
                    elif 40 <= p <= 47:
                        bg = p - 40
                    elif 100 <= p <= 107:
                        bg = p - 100
                    elif p == 39:
                        fg = 7
                    elif p == 49:
                        bg = 0
                    elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                        if p == 38:
                            fg = params[i + 2] & 15
                        else:
                            bg = params[i + 2] & 7
                        i += 2
                    i += 1
                pos = m.end()
                continue
            ch = line[pos]
            shown = fg + 8 if bold and fg < 8 else fg
            cells[row][col] = (ch, shown, bg)
            col += 1
            pos += 1
    return cells


# The palette is indexed by ANSI colour; the PC's indices swap red and blue.
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


# Codes 1 to 31 and 127 are glyphs of the character ROM, not control codes.
LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyph(code):
    if code < 32:
        return LOW_GLYPHS[code]
    return "⌂" if code == 127 else bytes([code]).decode("cp437")


def parse_text_memory(data, frame):
    cells = []
    base = frame * ROWS * COLS * 2
    for r in range(ROWS):
        row = []
        for c in range(COLS):
            code, attr = data[base + (r * COLS + c) * 2], data[base + (r * COLS + c) * 2 + 1]
            fg = PC_TO_ANSI[attr & 7] + (attr & 8)
            bg = PC_TO_ANSI[(attr >> 4) & 7]
            row.append((glyph(code), fg, bg))
        cells.append(row)
    return cells


def render(cells, out):
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 16)
    img = Image.new("RGB", (COLS * CELL_W, ROWS * CELL_H))
    draw = ImageDraw.Draw(img)
    for r, row in enumerate(cells):
        for c, (ch, fg, bg) in enumerate(row):
            x, y = c * CELL_W, r * CELL_H
            draw.rectangle([x, y, x + CELL_W - 1, y + CELL_H - 1], fill=PALETTE[bg])
            blocks = {"█": (0, 0, 1, 1), "▄": (0, 0.5, 1, 1), "▀": (0, 0, 1, 0.5), "▌": (0, 0, 0.5, 1), "▐": (0.5, 0, 1, 1)}
            if ch in blocks:
                x0, y0, x1, y1 = blocks[ch]
                draw.rectangle([x + x0 * CELL_W, y + y0 * CELL_H, x + x1 * CELL_W - 1, y + y1 * CELL_H - 1], fill=PALETTE[fg])
            elif ch != " ":
                draw.text((x, y + 1), ch, font=font, fill=PALETTE[fg])
    img.save(out)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[2] == "--text-memory":
        with open(sys.argv[3], "rb") as f:
            render(parse_text_memory(f.read(), int(sys.argv[4])), sys.argv[1])
    else:
        render(parse(sys.stdin.read()), sys.argv[1])
