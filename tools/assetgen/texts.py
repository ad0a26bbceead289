"""Licence texts and vector images."""

import math

from . import icons
from .geometry import to_svg_path

INTER_COPYRIGHT = "/usr/share/doc/fonts-inter/copyright"


def ofl_text():
    """The SIL Open Font License text of the Inter fonts, taken from the Debian package."""
    lines, taking = [], False
    with open(INTER_COPYRIGHT, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if line == "License: OFL-1.1":
                taking = True
                continue
            if taking:
                if not line.startswith(" "):
                    break
                body = line[1:]
                lines.append("" if body == "." else body)
    if not lines:
        raise SystemExit("no OFL text in " + INTER_COPYRIGHT)
    return ("The Inter typeface is Copyright 2016-2022 The Inter Project Authors and is used under the\n"
            "SIL Open Font License, Version 1.1:\n\n" + "\n".join(lines).strip() + "\n")


AGREEMENT = """END USER LICENSE AGREEMENT

Please read this agreement carefully before you use %(PRODUCT)%. By installing or using
%(PRODUCT)% you agree to these terms.

1. Licence. Korvane grants you a non-exclusive, non-transferable licence to install and use the
software on computers that you own or control, for making music and sound in private and
commercial productions.

2. Restrictions. You may not sell, rent, lend or sub-license the software, nor decompile or
modify it except where the law expressly allows it.

3. Your sounds. Audio you make with the software belongs to you. Presets you create are yours
to keep and share.

4. No warranty. The software is provided "as is", without any warranty of any kind. Korvane is
not liable for any damage or loss of data arising from its use, to the extent the law allows.

5. Termination. This licence ends automatically when you break its terms; you must then
remove every copy of the software.

THIRD-PARTY COMPONENTS

The software is built with the JUCE framework and uses zlib, libpng and libjpeg.

"""

SECOND_LICENCE = """%(PRODUCT)% is licensed, not sold.

This licence allows one user to install %(PRODUCT)% on every computer that the user works on.
Copies may be kept for backup. The software may not be resold, rented or distributed.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED.

"""


def licence_agreement():
    # One line per paragraph: the About page wraps the text to its own width.
    paragraphs = AGREEMENT.strip("\n").split("\n\n")
    agreement = "\n\n".join(p.replace("\n", " ") for p in paragraphs) + "\n\n"
    return (agreement + ofl_text()).encode("utf-8")


def second_licence():
    return (SECOND_LICENCE + ofl_text()).encode("utf-8")


def svg(size, body, view_box=None):
    vb = view_box or f"0 0 {size} {size}"
    w, h = (vb.split()[2], vb.split()[3])
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="{vb}">\n'
            f'{body}</svg>\n').encode("utf-8")


def icon_svg(shape, size, fill="#000000", view=100.0):
    return svg(size, f'  <path fill="{fill}" d="{to_svg_path(shape, size / 100.0)}"/>\n',
               None if view == 100.0 else None)


def maker_logo_svg():
    bolt = "M290 78 L150 276 L238 276 L204 434 L366 222 L274 222 L322 78 Z"
    body = ('  <circle cx="256" cy="256" r="240" fill="#f0e3c4"/>\n'
            '  <circle cx="256" cy="256" r="214" fill="#8c1218"/>\n'
            f'  <path fill="#f0e3c4" d="{bolt}"/>\n')
    return svg(512, body)


def snowflake_svg():
    w, h = 204.22, 205.01
    cx, cy = w / 2, h / 2
    parts = []
    for i in range(6):
        a = math.radians(i * 60)
        ex, ey = cx + 92 * math.cos(a), cy + 92 * math.sin(a)
        parts.append(f'<line x1="{cx:.2f}" y1="{cy:.2f}" x2="{ex:.2f}" y2="{ey:.2f}"/>')
        for t, l in ((0.45, 26), (0.72, 18)):
            bx, by = cx + 92 * t * math.cos(a), cy + 92 * t * math.sin(a)
            for side in (-1, 1):
                b = a + side * math.radians(45)
                parts.append(f'<line x1="{bx:.2f}" y1="{by:.2f}" x2="{bx + l * math.cos(b):.2f}" '
                             f'y2="{by + l * math.sin(b):.2f}"/>')
    body = ('  <g stroke="#dfeefa" stroke-width="9" stroke-linecap="round" fill="none">\n    ' +
            "\n    ".join(parts) + '\n  </g>\n')
    return svg(0, body, f"0 0 {w} {h}")


def pumpkin_svg():
    body = ('  <ellipse cx="256" cy="300" rx="200" ry="170" fill="#e2711d"/>\n'
            '  <ellipse cx="256" cy="300" rx="110" ry="170" fill="#f08a2c"/>\n'
            '  <ellipse cx="256" cy="300" rx="40" ry="170" fill="#e2711d"/>\n'
            '  <path fill="#3f6b2a" d="M240 140 C236 100 248 70 280 52 L292 72 C270 86 266 110 270 140 Z"/>\n'
            '  <path fill="#2b1a0c" d="M170 260 L220 260 L195 220 Z M292 260 L342 260 L317 220 Z '
            'M160 340 L200 380 L230 350 L256 384 L282 350 L312 380 L352 340 L330 410 L182 410 Z"/>\n')
    return svg(512, body)


def maker_svgs():
    pics = icons.svg_pictures()
    out = {
        64008: maker_logo_svg(),
        64009: icon_svg(pics["chevron_up"], 1024),
        64010: icon_svg(pics["chevron_down"], 1024),
        64011: icon_svg(pics["gear"], 580, fill="#ffffff"),
        64012: icon_svg(pics["close"], 512),
        64019: icon_svg(pics["mic_muted"], 100),
        64031: snowflake_svg(),
        64032: pumpkin_svg(),
    }
    spare = ["star", "heart", "check", "home", "globe", "bell", "user", "folder", "search", "trash",
             "info", "warning", "question", "download", "upload", "bolt", "note", "headphones", "link",
             "power", "plus", "minus", "knob", "waveform", "sun"]
    ids = list(range(64014, 64019)) + list(range(64020, 64031)) + list(range(64042, 64046))
    for n, rid in enumerate(ids):
        if rid == 64025:
            continue
        out[rid] = icon_svg(pics[spare[n]], 1024 if n % 2 == 0 else 512)
    out[64025] = out[64024]
    return out
