#!/usr/bin/env python3
"""Draws the sample welcome screens WELCOME.ANS and WELCOME.MSG.

The picture is a tarn (a mountain lake) with a holm (an islet) in it. The mountains
are computed as a silhouette at half-cell resolution, so a slope steps down by half
a row where a full block turns into a lower half block. The .ANS file is code page 437 with ANSI colour
sequences and a few of the door's colour codes (03h and a digit); the .MSG file is
plain ASCII for callers without ANSI. Both use CR LF line ends.

Run from anywhere: python3 examples/make_welcome.py
"""

import pathlib
import random

INNER = 76  # columns between the two side borders; the frame is 78 wide
ESC = "\x1b"

# Colour letters used in the masks. Digits are the door's own colour codes.
SGR = {
    "W": "0;1;37", "w": "0;37", "K": "0;1;30", "B": "0;1;34", "b": "0;34",
    "C": "0;1;36", "G": "0;1;32", "g": "0;32", "Y": "0;1;33",
}

# Peaks as (centre column, height in half rows, fall per column).
PEAKS = [(7, 6, 0.7), (22, 10, 0.9), (40, 7, 1.1), (57, 9, 0.75), (71, 5, 0.9)]
MOUNTAIN_ROWS = 5


def altitude(x):
    return max(max(0.0, h - s * abs(x - c)) for c, h, s in PEAKS)


def mountain_row(row):
    """Row 0 is the top. Returns (text, mask)."""
    top = (MOUNTAIN_ROWS - row) * 2  # half rows from the valley to this row's top
    text, mask = [], []
    for x in range(INNER):
        h = round(altitude(x + 0.5))
        upper = h >= top
        lower = h >= top - 1
        if upper:
            ch = "█" if row < 3 else "▓"
        elif lower:
            ch = "▄"
        else:
            ch = " "
        text.append(ch)
        mask.append("W" if row < 2 else "w" if row < 3 else "b")
    return "".join(text), "".join(mask)


def forest_row(rng):
    """Firs of a few sizes on the shore, with darker undergrowth between them."""
    text = ""
    while len(text) < INNER:
        text += rng.choice(["▄█▄", "▄██▄", "▄", "▓▓", "▄█▄▄"])
    text = text[:INNER]
    mask = "".join("G" if ch == "▓" else "g" for ch in text)
    return text, mask


def water(rng, width):
    """Runs of shade characters, so that the colour changes stay few per line."""
    shades = [("░", "C"), ("▒", "B"), ("▓", "b")]
    text, mask = "", ""
    while len(text) < width:
        ch, col = rng.choice(shades)
        n = rng.randint(3, 9)
        text += ch * n
        mask += col * n
    return text[:width], mask[:width]


def lake_row(rng, islet, islet_mask):
    left = (INNER - len(islet)) // 2
    right = INNER - left - len(islet)
    lt, lm = water(rng, left)
    rt, rm = water(rng, right)
    return lt + islet + rt, lm + islet_mask + rm


# A small block font of our own, three rows high.
FONT = {
    "T": ["▀█▀", " █ ", " ▀ "],
    "A": ["▄▀▄", "█▀█", "▀ ▀"],
    "R": ["█▀▄", "█▀▄", "▀ ▀"],
    "N": ["█▄ █", "█ ▀█", "▀  ▀"],
    "H": ["█ █", "█▀█", "▀ ▀"],
    "O": ["▄▀▄", "█ █", " ▀ "],
    "L": ["█  ", "█  ", "▀▀▀"],
    "M": ["█▄ ▄█", "█ ▀ █", "▀   ▀"],
}


def title_rows():
    """TARN in bright cyan, HOLM in green, through the door's colour codes 1 and 5."""
    rows = []
    for r in range(3):
        text, mask = "", ""
        for i, letter in enumerate("TARNHOLM"):
            glyph = FONT[letter][r] + "  "
            text += glyph
            mask += ("1" if i < 4 else "5") * len(glyph)
        text = text.rstrip()
        pad = (INNER - len(text)) // 2
        rows.append((" " * pad + text, " " * pad + mask[: len(text)]))
    return rows


def centred(pieces):
    """pieces: (text, colour) pairs; returns one row centred in the frame."""
    text = "".join(t for t, _ in pieces)
    mask = "".join(c * len(t) for t, c in pieces)
    pad = (INNER - len(text)) // 2
    return " " * pad + text, " " * pad + mask


def scene():
    rng = random.Random(1437)
    rows = []
    stars = list(" " * INNER)
    for x in (4, 13, 31, 47, 52, 66, 73):
        stars[x] = "·"
    for x in (9, 38, 61):
        stars[x] = "*"
    rows.append(("".join(stars), "".join("W" if ch == "*" else "K" for ch in stars)))
    rows += [mountain_row(r) for r in range(MOUNTAIN_ROWS)]
    rows.append(forest_row(rng))
    rows.append(lake_row(rng, " ▄█▄ ", " ggg "))
    rows.append(lake_row(rng, " ▄▄█▄█▀█▄█▄▄ ", " GGGgYYYgGGG "))
    rows.append(lake_row(rng, "  ▀▀▀▀▀▀▀  ", "  ggggggg  "))
    rows.append(("", ""))
    rows += title_rows()
    rows.append(("", ""))
    rows.append(centred([("A ", "w"), ("tarn", "1"), (" is a lake high in the hills; a ", "0"),
                         ("holm", "5"), (" is the islet in it.", "0")]))
    rows.append(centred([("Rest a while on the holm, then choose where to row next.", "8")]))
    return rows


def encode_row(text, mask, state):
    """Emits colour changes only where the mask changes; `state` carries the colour."""
    out = ""
    for ch, col in zip(text, mask):
        if ch != " " and col != " " and col != state[0]:
            out += "\x03" + col if col.isdigit() else f"{ESC}[{SGR[col]}m"
            state[0] = col
        out += ch
    return out


def framed(text, mask, state):
    assert len(text) <= INNER and len(mask) == len(text), text
    body = encode_row(text.ljust(INNER), mask.ljust(INNER), state)
    return encode_row("║", "B", state) + body + encode_row("║", "B", state)


def ans_screen():
    state = [None]
    hint = "═[ SPACE skips the picture ]"
    top = "╔" + hint + "═" * (INNER - len(hint)) + "╗"
    lines = [encode_row(top, "B" * len(top), state)]
    lines += [framed(t, m, state) for t, m in scene()]
    lines.append(encode_row("╚" + "═" * INNER + "╝", "B" * (INNER + 2), state) + f"{ESC}[0m")
    data = b"".join(line.encode("cp437") + b"\r\n" for line in lines)
    for line in data.split(b"\r\n"):
        assert len(line) < 255, "a display line longer than 255 bytes is shown in pieces"
    return data


# The plain picture, without its frame; msg_screen pads and frames each row.
MSG_ROWS = r"""
   .    *   .                 .       *        .    .       *      .
                    /\
                   /  \                 /\          /\
     /\           / /\ \               /  \        /  \    /\
    /  \   /\    /      \      /\     /    \  /\  /    \  /  \   /\
   /    \_/  \__/        \____/  \___/      \/  \/      \/    \_/  \
 ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^
 ~~~  ~~~~   ~~   ~~~~~  ~~~~     ,#,     ~~~~  ~~   ~~~~~   ~~~  ~~~~
   ~~~~   ~~~  ~~~~   ~~~   ~  _,##|##,_  ~   ~~~   ~~~~  ~~~   ~~~~   ~~
 ~~   ~~~~  ~~~   ~~~~   ~~~~   '''''''   ~~~~  ~~~   ~~~~  ~~~~  ~~~   ~

                       T   A   R   N   H   O   L   M

       A tarn is a lake high in the hills; a holm is the islet in it.
          Rest a while on the holm, then choose where to row next.
"""


def msg_screen():
    rows = MSG_ROWS.strip("\n").split("\n")
    lines = ["+" + "-" * INNER + "+"]
    for row in rows:
        assert len(row) <= INNER, row
        lines.append("|" + row.ljust(INNER) + "|")
    lines.append(lines[0])
    return "".join(line + "\r\n" for line in lines).encode("ascii")


def main():
    here = pathlib.Path(__file__).resolve().parent
    (here / "WELCOME.ANS").write_bytes(ans_screen())
    (here / "WELCOME.MSG").write_bytes(msg_screen())


if __name__ == "__main__":
    main()
