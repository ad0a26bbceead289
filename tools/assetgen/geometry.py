"""Outline primitives on a 100 x 100 design grid (y down).

A shape is a list of contours, each (points, is_hole). Filled contours overlap freely
(non-zero winding joins them); a hole only cuts where exactly one filled contour lies.
"""

import math


def _arc_points(cx, cy, r, a0, a1, step=6.0):
    n = max(2, int(math.ceil(abs(a1 - a0) / step)) + 1)
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / (n - 1))),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / (n - 1)))) for i in range(n)]


def poly(points):
    return [(list(points), False)]


def hole(points):
    return [(list(points), True)]


def circle(cx, cy, r):
    return poly(_arc_points(cx, cy, r, 0, 360)[:-1])


def disc_hole(cx, cy, r):
    return hole(_arc_points(cx, cy, r, 0, 360)[:-1])


def ring(cx, cy, r, width):
    return circle(cx, cy, r + width / 2) + disc_hole(cx, cy, r - width / 2)


def line(x0, y0, x1, y1, w):
    """A stroke with round caps."""
    angle = math.degrees(math.atan2(y1 - y0, x1 - x0))
    r = w / 2
    pts = _arc_points(x1, y1, r, angle - 90, angle + 90, 15) + \
        _arc_points(x0, y0, r, angle + 90, angle + 270, 15)
    return poly(pts)


def polyline(points, w, closed=False):
    out = []
    pts = list(points) + ([points[0]] if closed else [])
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        out += line(x0, y0, x1, y1, w)
    return out


def arc(cx, cy, r, a0, a1, w, caps=True):
    """A stroked arc from angle a0 to a1 (degrees, clockwise on screen)."""
    outer = _arc_points(cx, cy, r + w / 2, a0, a1)
    inner = _arc_points(cx, cy, r - w / 2, a1, a0)
    out = poly(outer + inner)
    if caps:
        for a in (a0, a1):
            out += circle(cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a)), w / 2)
    return out


def rect(x, y, w, h):
    return poly([(x, y), (x + w, y), (x + w, y + h), (x, y + h)])


def _round_rect_points(x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    if r <= 0:
        return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
    return (_arc_points(x + w - r, y + r, r, -90, 0, 15) + _arc_points(x + w - r, y + h - r, r, 0, 90, 15) +
            _arc_points(x + r, y + h - r, r, 90, 180, 15) + _arc_points(x + r, y + r, r, 180, 270, 15))


def round_rect(x, y, w, h, r):
    return poly(_round_rect_points(x, y, w, h, r))


def round_rect_outline(x, y, w, h, r, width):
    hw = width / 2
    return poly(_round_rect_points(x - hw, y - hw, w + width, h + width, r + hw)) + \
        hole(_round_rect_points(x + hw, y + hw, w - width, h - width, max(0.0, r - hw)))


def arrow_head(tip_x, tip_y, angle, length, width):
    """A filled triangle pointing along angle (degrees) with its tip at (tip_x, tip_y)."""
    a = math.radians(angle)
    bx, by = tip_x - length * math.cos(a), tip_y - length * math.sin(a)
    px, py = -math.sin(a) * width / 2, math.cos(a) * width / 2
    return poly([(tip_x, tip_y), (bx + px, by + py), (bx - px, by - py)])


def transform(shape, scale=1.0, dx=0.0, dy=0.0, cx=50.0, cy=50.0, mirror=False, rotate=0.0):
    """Scales (and mirrors/rotates) around (cx, cy), then moves by (dx, dy)."""
    c, s = math.cos(math.radians(rotate)), math.sin(math.radians(rotate))
    out = []
    for points, is_hole in shape:
        pts = []
        for x, y in points:
            x, y = x - cx, y - cy
            if mirror:
                x = -x
            x, y = x * c - y * s, x * s + y * c
            pts.append((cx + x * scale + dx, cy + y * scale + dy))
        out.append((pts, is_hole))
    return out


def to_svg_path(shape, scale=1.0):
    """The shape as SVG path data (non-zero winding; holes reversed)."""
    parts = []
    for points, is_hole in shape:
        pts = list(points)
        area = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]))
        if (area < 0) != is_hole:
            pts.reverse()
        parts.append("M" + " L".join(f"{x * scale:.2f} {y * scale:.2f}" for x, y in pts) + " Z")
    return " ".join(parts)
