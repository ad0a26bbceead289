"""The icon pictures of the icon font, keyed by code point (100 x 100 grid, y down)."""

import math

from .geometry import (arc, arrow_head, circle, disc_hole, hole, line, poly, polyline, rect,
                       ring, round_rect, round_rect_outline, transform)

W = 8.0  # stroke width of the icon family


def menu():
    return line(16, 28, 84, 28, W) + line(16, 50, 84, 50, W) + line(16, 72, 84, 72, W)


def cross(size=26):
    return line(50 - size, 50 - size, 50 + size, 50 + size, W) + line(50 + size, 50 - size, 50 - size, 50 + size, W)


def floppy():
    body = round_rect_outline(16, 16, 68, 68, 6, W)
    shutter = rect(30, 16, 34, 20) + hole([(38, 20), (56, 20), (56, 32), (38, 32)])
    label = round_rect(28, 52, 44, 28, 3)
    return body + shutter + label


def save_as():
    small = transform(floppy(), 0.78, -9, 6)
    pencil = line(62, 54, 86, 30, 9) + arrow_head(57, 59, 135, 9, 9)
    return small + pencil


def info():
    return ring(50, 50, 36, W) + circle(50, 31, 5.5) + line(50, 45, 50, 70, W + 1)


def warning():
    tri = [(50, 12), (90, 84), (10, 84)]
    outer = polyline(tri, W, closed=True)
    return outer + line(50, 36, 50, 60, W) + circle(50, 72, 5)


def question():
    return ring(50, 50, 36, W) + arc(50, 40, 11, 180, 400, W - 1) + line(50 + 11 * math.cos(math.radians(40)), 40 + 11 * math.sin(math.radians(40)), 50, 58, W - 1) + circle(50, 70, 5)


def undo():
    return arc(52, 56, 24, -90, 100, W) + line(52, 32, 28, 32, W) + arrow_head(14, 32, 180, 20, 26)


def redo():
    return transform(undo(), mirror=True)


def reset():
    return arc(50, 52, 30, -60, 250, W) + arrow_head(50 + 30 * math.cos(math.radians(-60)) + 6,
                                                     52 + 30 * math.sin(math.radians(-60)) + 8, 60, 20, 22)


def chevron_left():
    return polyline([(62, 18), (32, 50), (62, 82)], W + 2)


def chevron_right():
    return transform(chevron_left(), mirror=True)


def minus():
    return line(20, 50, 80, 50, W + 2)


def plus():
    return minus() + line(50, 20, 50, 80, W + 2)


def search():
    return ring(42, 42, 24, W) + line(60, 60, 84, 84, W + 4)


def speaker():
    box = poly([(14, 38), (30, 38), (50, 18), (50, 82), (30, 62), (14, 62)])
    return box + arc(52, 50, 16, -45, 45, W - 2) + arc(52, 50, 30, -50, 50, W - 2)


def power():
    return arc(50, 54, 30, -60, 240, W) + line(50, 14, 50, 48, W)


def trash():
    can = poly([(24, 30), (76, 30), (70, 86), (30, 86)]) + hole([(33, 38), (67, 38), (62.5, 79), (37.5, 79)])
    stripes = line(43, 46, 43, 71, 5) + line(57, 46, 57, 71, 5)
    lid = line(16, 24, 84, 24, W) + round_rect_outline(40, 12, 20, 12, 3, 5)
    return can + stripes + lid


def link():
    left = transform(round_rect_outline(14, 38, 42, 24, 12, W), 1.0, 0, 0, 50, 50, rotate=-45)
    right = transform(round_rect_outline(44, 38, 42, 24, 12, W), 1.0, 0, 0, 50, 50, rotate=-45)
    return left + right


def cpu():
    chip = round_rect_outline(26, 26, 48, 48, 5, W) + round_rect(38, 38, 24, 24, 2)
    pins = []
    for p in (36, 50, 64):
        pins += line(p, 10, p, 22, 5) + line(p, 78, p, 90, 5) + line(10, p, 22, p, 5) + line(78, p, 90, p, 5)
    return chip + pins


def letter_a():
    return polyline([(32, 74), (50, 26), (68, 74)], W) + line(38, 58, 62, 58, W)


def letter_b():
    return (line(36, 26, 36, 74, W) + line(36, 26, 52, 26, W) + line(36, 49, 55, 49, W) + line(36, 74, 55, 74, W) +
            arc(52, 37.5, 11.5, -90, 90, W, caps=False) + arc(55, 61.5, 12.5, -90, 90, W, caps=False))


def boxed(shape):
    return round_rect_outline(10, 10, 80, 80, 14, W - 2) + transform(shape, 0.75)


def sync_right():
    """Two arrows chasing each other clockwise: copy the settings one way."""
    return loop()


def sync_left():
    return transform(loop(), mirror=True)


def shuffle():
    return (line(14, 30, 34, 30, W) + line(34, 30, 62, 70, W) + line(62, 70, 74, 70, W) + arrow_head(90, 70, 0, 18, 24) +
            line(14, 70, 34, 70, W) + line(34, 70, 62, 30, W) + line(62, 30, 74, 30, W) + arrow_head(90, 30, 0, 18, 24))


def scale():
    out = []
    for sx, sy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
        cx, cy = 50 + 32 * sx, 50 + 32 * sy
        out += polyline([(cx - 18 * sx, cy), (cx, cy), (cx, cy - 18 * sy)], W)
    return out + line(38, 38, 62, 62, W - 2) + line(62, 38, 38, 62, W - 2)


def oversampling():
    pts = [(10 + i * 2, 50 - 26 * math.sin(i * 2 * math.pi / 40)) for i in range(41)]
    out = polyline(pts, W - 3)
    for i in range(0, 41, 5):
        x, y = pts[i]
        out += line(x, 84, x, 88, 4) + circle(x, y, 5)
    return out


def dry_wet():
    half = [(50, 18)] + [(50 + 32 * math.cos(math.radians(a)), 50 + 32 * math.sin(math.radians(a)))
                         for a in range(-90, 91, 6)] + [(50, 82)]
    return ring(50, 50, 34, W) + poly(half)


def folder():
    body = poly([(12, 26), (40, 26), (48, 34), (88, 34), (88, 80), (12, 80)])
    inside = hole([(19, 44), (81, 44), (81, 73), (19, 73)])
    return body + inside


# Further pictures for the code points no part of the program names.

def gear():
    out = ring(50, 50, 22, 12)
    for i in range(8):
        a = i * 45
        out += transform(rect(44, 10, 12, 18), 1.0, 0, 0, rotate=a)
    return out


def heart():
    pts = []
    for i in range(0, 361, 6):
        t = math.radians(i)
        x = 16 * math.sin(t) ** 3
        y = -(13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t))
        pts.append((50 + x * 2.3, 48 + y * 2.3))
    return poly(pts[:-1])


def star():
    pts = []
    for i in range(10):
        r = 38 if i % 2 == 0 else 16
        a = math.radians(-90 + i * 36)
        pts.append((50 + r * math.cos(a), 54 + r * math.sin(a)))
    return poly(pts)


def check():
    return polyline([(18, 52), (40, 74), (82, 28)], W + 2)


def play():
    return poly([(28, 16), (80, 50), (28, 84)])


def pause():
    return round_rect(24, 18, 16, 64, 3) + round_rect(60, 18, 16, 64, 3)


def stop():
    return round_rect(20, 20, 60, 60, 6)


def record():
    return circle(50, 50, 30)


def loop():
    return (arc(50, 50, 30, 200, 340, W) + arrow_head(50 + 30 * math.cos(math.radians(340)) + 3, 50 + 30 * math.sin(math.radians(340)) + 8, 70, 14, 18)
            + arc(50, 50, 30, 20, 160, W) + arrow_head(50 + 30 * math.cos(math.radians(160)) - 3, 50 + 30 * math.sin(math.radians(160)) - 8, 250, 14, 18))


def lock(open_=False):
    body = round_rect(22, 44, 56, 42, 6) + disc_hole(50, 62, 6)
    shackle = arc(50, 38 if not open_ else 34, 16, 180, 360, W, caps=False) + line(34, 38, 34, 46, W)
    shackle += line(66, 38, 66, 46, W) if not open_ else line(66, 34, 66, 30, W)
    return body + shackle


def eye():
    upper = [(10 + i * 4, 50 - 26 * math.sin(math.pi * i / 20)) for i in range(21)]
    lower = [(90 - i * 4, 50 + 26 * math.sin(math.pi * i / 20)) for i in range(1, 20)]
    return polyline(upper + lower, W - 2, closed=True) + circle(50, 50, 12)


def bell():
    body = poly([(50, 14), (66, 22), (70, 40), (72, 62), (84, 72), (16, 72), (28, 62), (30, 40), (34, 22)])
    return body + circle(50, 80, 7)


def home():
    roof = polyline([(12, 50), (50, 16), (88, 50)], W)
    house = poly([(24, 48), (50, 26), (76, 48), (76, 86), (24, 86)]) + hole([(43, 62), (57, 62), (57, 86), (43, 86)])
    return roof + house


def grid():
    out = []
    for x in (14, 54):
        for y in (14, 54):
            out += round_rect(x, y, 32, 32, 5)
    return out


def list_icon():
    out = []
    for y in (26, 50, 74):
        out += circle(18, y, 6) + line(34, y, 86, y, W)
    return out


def arrow(angle):
    shaft = line(50, 84, 50, 30, W)
    head = arrow_head(50, 12, -90, 30, 40)
    return transform(shaft + head, rotate=angle)


def chevron_up():
    return polyline([(18, 64), (50, 34), (82, 64)], W + 2)


def double_chevron_right():
    return polyline([(26, 20), (52, 50), (26, 80)], W) + polyline([(52, 20), (78, 50), (52, 80)], W)


def mic():
    return (round_rect(36, 10, 28, 48, 14) + arc(50, 44, 24, 0, 180, W - 2) + line(50, 68, 50, 84, W - 2) +
            line(34, 86, 66, 86, W - 2))


def mic_muted():
    return mic() + line(16, 14, 84, 86, W)


def headphones():
    return arc(50, 54, 34, 180, 360, W, caps=False) + round_rect(12, 52, 16, 34, 5) + round_rect(72, 52, 16, 34, 5)


def note():
    return circle(34, 72, 14) + line(46, 72, 46, 16, W - 2) + poly([(46, 14), (76, 24), (76, 38), (46, 28)])


def waveform():
    out = []
    for i, h in enumerate((16, 34, 52, 28, 60, 40, 22, 46, 14)):
        x = 14 + i * 9
        out += line(x, 50 - h / 2, x, 50 + h / 2, 5.5)
    return out


def envelope():
    return round_rect_outline(12, 24, 76, 52, 5, W - 2) + polyline([(14, 28), (50, 56), (86, 28)], W - 2)


def clock():
    return ring(50, 50, 36, W) + line(50, 50, 50, 26, W - 2) + line(50, 50, 66, 58, W - 2)


def cloud():
    return circle(34, 58, 18) + circle(54, 44, 22) + circle(72, 60, 16) + round_rect(22, 56, 54, 20, 8)


def download():
    return line(50, 12, 50, 58, W) + arrow_head(50, 70, 90, 24, 36) + line(16, 86, 84, 86, W)


def upload():
    return line(50, 34, 50, 74, W) + arrow_head(50, 14, -90, 24, 36) + line(16, 86, 84, 86, W)


def user():
    return circle(50, 32, 18) + arc(50, 88, 32, 180, 360, W + 2, caps=False)


def sliders():
    out = []
    for x, k in ((25, 60), (50, 32), (75, 50)):
        out += line(x, 14, x, 86, 5) + round_rect(x - 9, k - 6, 18, 12, 3)
    return out


def bookmark():
    return poly([(26, 12), (74, 12), (74, 88), (50, 68), (26, 88)])


def tag():
    return poly([(12, 18), (46, 18), (86, 58), (58, 86), (18, 46)]) + disc_hole(30, 36, 7)


def pin():
    pts = [(50 + 26 * math.cos(math.radians(a)), 38 + 26 * math.sin(math.radians(a))) for a in range(150, 391, 8)]
    return poly(pts + [(50, 90)]) + disc_hole(50, 38, 10)


def flag():
    return line(22, 12, 22, 90, W) + poly([(26, 14), (80, 14), (68, 32), (80, 50), (26, 50)])


def bolt():
    return poly([(58, 8), (22, 56), (46, 56), (38, 92), (78, 40), (54, 40), (64, 8)])


def copy_icon():
    return round_rect_outline(14, 14, 48, 56, 6, W - 2) + round_rect(38, 34, 48, 54, 6) + hole([(45, 41), (79, 41), (79, 81), (45, 81)])


def pencil():
    return line(24, 76, 74, 26, 14) + arrow_head(14, 86, 135, 14, 14) + line(16, 92, 84, 92, 4)


def sun():
    out = circle(50, 50, 16)
    for i in range(8):
        a = math.radians(i * 45)
        out += line(50 + 26 * math.cos(a), 50 + 26 * math.sin(a), 50 + 38 * math.cos(a), 50 + 38 * math.sin(a), 6)
    return out


def moon():
    pts = [(50 + 36 * math.cos(math.radians(a)), 50 + 36 * math.sin(math.radians(a))) for a in range(60, 301, 6)]
    inner = [(66 + 28 * math.cos(math.radians(a)), 42 + 28 * math.sin(math.radians(a))) for a in range(200, 79, -6)]
    return poly(pts + inner)


def globe():
    meridian = [(16 * math.sin(math.radians(a)), -36 * math.cos(math.radians(a))) for a in range(0, 181, 10)]
    return (ring(50, 50, 36, W - 2) + line(14, 50, 86, 50, 5) + line(50, 14, 50, 86, 5) +
            polyline([(50 + x, 50 + y) for x, y in meridian], 5) + polyline([(50 - x, 50 + y) for x, y in meridian], 5))


def hexagon():
    return poly([(50 + 38 * math.cos(math.radians(30 + 60 * i)), 50 + 38 * math.sin(math.radians(30 + 60 * i))) for i in range(6)])


def fullscreen():
    return round_rect_outline(14, 22, 72, 56, 6, W - 2) + arrow_head(80, 28, -35, 18, 18) + arrow_head(20, 72, 145, 18, 18)


def knob():
    return ring(50, 50, 30, W) + line(50, 50, 50, 14, W) + circle(50, 50, 8)


def midi():
    out = ring(50, 50, 36, W - 2)
    for a in (180, 225, 270, 315, 360):
        r = math.radians(a)
        out += circle(50 + 20 * math.cos(r), 50 + 20 * math.sin(r) + 4, 5)
    return out + round_rect(44, 78, 12, 8, 2)


def keyboard():
    out = round_rect_outline(10, 20, 80, 60, 5, 5)
    for x in (23, 36, 49, 62, 75):
        out += line(x, 24, x, 76, 3)
    for x in (29.5, 42.5, 68.5):
        out += rect(x - 4, 22, 8, 32)
    return out


def filter_curve():
    pts = [(10 + i * 4, 36 if i < 10 else 36 + (i - 10) ** 2 * 0.45) for i in range(21)]
    return polyline(pts, W - 2) + line(10, 86, 90, 86, 4)


def circled(shape):
    return ring(50, 50, 38, W - 2) + transform(shape, 0.55)


def dots():
    return circle(22, 50, 8) + circle(50, 50, 8) + circle(78, 50, 8)


def battery():
    return round_rect_outline(12, 30, 66, 40, 6, W - 2) + round_rect(80, 42, 8, 16, 2) + round_rect(20, 38, 30, 24, 2)


def camera():
    return round_rect(10, 30, 80, 52, 8) + rect(34, 20, 32, 14) + disc_hole(50, 56, 18) + circle(50, 56, 11)


def chart():
    return line(14, 86, 86, 86, 5) + round_rect(20, 54, 14, 30, 2) + round_rect(43, 30, 14, 54, 2) + round_rect(66, 42, 14, 42, 2)


def share():
    return (circle(72, 24, 11) + circle(28, 50, 11) + circle(72, 76, 11) + line(28, 50, 72, 24, 5) +
            line(28, 50, 72, 76, 5))


def icon_shapes():
    named = {
        0x21: menu(), 0x24: cross(), 0x28: floppy(), 0x29: save_as(), 0x2E: info(),
        0x36: undo(), 0x37: redo(), 0x39: reset(), 0x3B: chevron_left(), 0x3C: chevron_right(),
        0x3D: circled(minus()), 0x3E: circled(plus()), 0x41: search(), 0x43: speaker(),
        0x47: warning(), 0x48: question(), 0x4B: power(), 0x4C: trash(), 0x4F: link(),
        0x51: cpu(), 0x52: boxed(letter_a()), 0x53: sync_right(), 0x54: boxed(letter_b()),
        0x55: sync_left(), 0x65: scale(), 0x66: oversampling(), 0x69: dry_wet(), 0x6B: folder(),
    }
    extras = [
        gear(), heart(), star(), check(), plus(), minus(), circled(cross(22)), play(), pause(), stop(),
        record(), shuffle(), lock(), lock(True), eye(), bell(), home(), grid(), list_icon(), arrow(0),
        arrow(90), arrow(180), arrow(270), chevron_up(), transform(chevron_up(), rotate=180),
        double_chevron_right(), transform(double_chevron_right(), mirror=True), mic(), mic_muted(),
        headphones(), note(), waveform(), envelope(), clock(), cloud(), download(), upload(), user(),
        sliders(), bookmark(), tag(), pin(), flag(), bolt(), copy_icon(), pencil(), sun(), moon(), globe(),
        hexagon(), fullscreen(), knob(), midi(), keyboard(), filter_curve(), circled(check()),
        circled(play()), dots(), battery(), camera(), chart(), share(), circled(arrow(0)),
        circled(arrow(180)),
    ]
    codes = list(range(0x21, 0x6F)) + list(range(0xA1, 0xAE))
    shapes = {}
    extra_iter = iter(extras)
    for code in codes:
        if code in named:
            shapes[code] = named[code]
        else:
            shapes[code] = next(extra_iter)
    return shapes


# Pictures shared with the vector resources.
def svg_pictures():
    return {
        "close": cross(30), "mic_muted": mic_muted(), "chevron_up": chevron_up(),
        "chevron_down": transform(chevron_up(), rotate=180), "gear": gear(), "star": star(),
        "heart": heart(), "check": check(), "home": home(), "globe": globe(), "bell": bell(),
        "user": user(), "folder": folder(), "search": search(), "trash": trash(), "info": info(),
        "warning": warning(), "question": question(), "download": download(), "upload": upload(),
        "bolt": bolt(), "note": note(), "headphones": headphones(), "link": link(), "power": power(),
        "plus": plus(), "minus": minus(), "knob": knob(), "waveform": waveform(), "sun": sun(),
    }
