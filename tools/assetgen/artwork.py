"""The bitmap artwork: film strips, pedal face, rack background, logo and banners."""

import math

import numpy as np
from PIL import Image

from .paint import (Canvas, blur, circle_sdf, cover, round_rect_sdf, segment_sdf, shifted,
                    text_mask)

CREAM = (0.94, 0.89, 0.77)
LIGHT = np.array([-0.45, -0.89])  # light from the top, a little from the left


def _polar(c, cx, cy):
    dx, dy = c.x - cx, c.y - cy
    return np.hypot(dx, dy), np.arctan2(dx, -dy)  # angle 0 = up, clockwise


def _drop_shadow(c, sdf, offset, radius, opacity):
    shape = cover(sdf)
    c.over((0, 0, 0), blur(shifted(shape, *offset), radius) * opacity)


# ----------------------------------------------------------------------------- knob

def knob_frame(size, angle_deg, cap_colour=(0.74, 0.75, 0.77)):
    s = size / 140.0
    c = Canvas(size, size)
    cx = cy = size / 2
    r_skirt, r_cap = 60 * s, 41 * s
    r, theta = _polar(c, cx, cy)
    angle = math.radians(angle_deg)

    _drop_shadow(c, circle_sdf(c, cx, cy, r_skirt), (0, int(round(4 * s))), 4.5 * s, 0.75)

    # Knurled black skirt; the ridges turn with the knob, the light does not.
    light = 0.5 + 0.5 * np.cos(theta - math.radians(-25))
    ridges = 0.5 + 0.5 * np.cos(36 * (theta - angle))
    edge = np.clip((r - r_cap) / (r_skirt - r_cap), 0, 1)
    shade = 0.055 + 0.05 * light + (0.03 + 0.07 * light) * ridges * (0.35 + 0.65 * edge)
    skirt = np.dstack([shade, shade, shade * 1.04])
    c.over(skirt, cover(circle_sdf(c, cx, cy, r_skirt)))
    rim = np.clip(1 - np.abs(r - (r_skirt - 1.2 * s)) / (1.4 * s), 0, 1) * (0.15 + 0.45 * light)
    c.over((0.9, 0.9, 0.92), rim * cover(circle_sdf(c, cx, cy, r_skirt)))

    # White indicator line across the skirt.
    sx, sy = math.sin(angle), -math.cos(angle)
    line = segment_sdf(c, cx + sx * (r_cap + 3 * s), cy + sy * (r_cap + 3 * s),
                       cx + sx * (r_skirt - 4 * s), cy + sy * (r_skirt - 4 * s), 2.6 * s)
    c.over((0.97, 0.96, 0.92), cover(line))

    # Spun-aluminium cap: concentric grain, a bright band across the light, bevelled rim.
    cap_shadow = cover(circle_sdf(c, cx, cy + 1.5 * s, r_cap + 1.5 * s)) * 0.6
    c.over((0, 0, 0), blur(cap_shadow, 1.5 * s))
    grain = 0.016 * np.sin(r * 2.9 / s)
    band = 0.16 * np.cos(2 * (theta - math.radians(-35))) ** 2
    falloff = -0.10 * (r / r_cap) ** 2
    base = np.array(cap_colour).reshape(1, 1, 3)
    cap = base * (0.82 + band + falloff + grain)[..., None]
    c.over(np.clip(cap, 0, 1), cover(circle_sdf(c, cx, cy, r_cap)))
    bevel = np.clip(1 - (r_cap - r) / (3.2 * s), 0, 1) * cover(circle_sdf(c, cx, cy, r_cap))
    tilt = np.cos(theta - math.radians(-20))
    c.over((1, 1, 1), bevel * np.clip(tilt, 0, 1) * 0.55)
    c.over((0, 0, 0), bevel * np.clip(-tilt, 0, 1) * 0.45)

    # Engraved pointer groove on the cap.
    groove = segment_sdf(c, cx + sx * 12 * s, cy + sy * 12 * s, cx + sx * (r_cap - 6 * s),
                         cy + sy * (r_cap - 6 * s), 2.2 * s)
    c.over((0.12, 0.12, 0.13), cover(groove) * 0.85)
    lit_edge = segment_sdf(c, cx + sx * 12 * s + 1.2 * s, cy + sy * 12 * s + 1.4 * s,
                           cx + sx * (r_cap - 6 * s) + 1.2 * s, cy + sy * (r_cap - 6 * s) + 1.4 * s, 0.9 * s)
    c.over((1, 1, 1), cover(lit_edge) * (1 - cover(groove)) * 0.5)
    return c.image()


def film_strip(frames):
    w, h = frames[0].size
    strip = Image.new("RGBA", (w, h * len(frames)))
    for i, f in enumerate(frames):
        strip.paste(f, (0, i * h))
    return strip


def knob_strip():
    return film_strip([knob_frame(140, -135 + 270 * i / 104) for i in range(105)])


def small_knob_strip():
    """127-frame 64 x 64 dial: a flat dark knob inside an amber value arc."""
    frames = []
    for i in range(127):
        v = i / 126
        a = math.radians(-135 + 270 * v)
        c = Canvas(64, 64)
        r, theta = _polar(c, 32, 32)
        track = cover(np.abs(r - 27) - 2.5)
        c.over((0.22, 0.22, 0.24), track * (np.abs(theta) <= math.radians(135)))
        c.over((0.95, 0.55, 0.18), track * (theta >= math.radians(-135)) * (theta <= a))
        c.over((0.13, 0.13, 0.14), cover(circle_sdf(c, 32, 32, 20)))
        c.over((0.3, 0.3, 0.32), cover(np.abs(circle_sdf(c, 32, 32, 19)) - 0.7))
        c.over((0.96, 0.95, 0.92), cover(segment_sdf(c, 32 + 7 * math.sin(a), 32 - 7 * math.cos(a),
                                                     32 + 16 * math.sin(a), 32 - 16 * math.cos(a), 1.8)))
        frames.append(c.image())
    return film_strip(frames)


# ------------------------------------------------------------------- footswitch, LED

def _chrome(c, sdf, r, theta, strength=1.0):
    """A polished-metal fill: bright towards the light, dark band below."""
    t = np.cos(theta - math.radians(-30))
    val = 0.55 + 0.35 * t * strength + 0.08 * np.cos(3 * theta)
    return np.dstack([val * 0.98, val, val * 1.03])


def footswitch_frame(pressed):
    c = Canvas(82, 117)
    cx, cy = 41, 56
    r, theta = _polar(c, cx, cy)
    # Hex nut on a washer, with a soft shadow downwards.
    hexagon = np.maximum.reduce([np.abs((c.x - cx) * math.cos(a) + (c.y - cy) * math.sin(a))
                                 for a in (0, math.pi / 3, 2 * math.pi / 3)]) - 31
    washer = circle_sdf(c, cx, cy, 38)
    _drop_shadow(c, washer, (0, 5), 4, 0.8)
    c.over(_chrome(c, washer, r, theta, 0.5) * 0.75, cover(washer))
    c.over((0, 0, 0), cover(np.abs(washer + 1) - 0.6) * 0.5)
    c.over((0.1, 0.1, 0.1), blur(cover(hexagon), 1.5) * 0.5)
    facet = np.round(theta / (math.pi / 3)) * (math.pi / 3)
    nut = 0.5 + 0.32 * np.cos(facet - math.radians(-30))
    c.over(np.dstack([nut, nut, nut * 1.02]), cover(hexagon))
    # Threaded bushing and the button cap.
    c.over((0.2, 0.2, 0.21), cover(circle_sdf(c, cx, cy, 22)))
    ring_tex = 0.45 + 0.1 * np.sin(r * 4.0)
    c.over(np.dstack([ring_tex] * 3), cover(circle_sdf(c, cx, cy, 21)) * (1 - cover(circle_sdf(c, cx, cy, 17))))
    drop = 1.5 if pressed else 0.0
    cap_r = 15.5 if pressed else 17.0
    cap_sdf = circle_sdf(c, cx, cy + drop, cap_r)
    c.over((0, 0, 0), blur(cover(circle_sdf(c, cx, cy + drop + 2, cap_r)), 1.5) * 0.6)
    rc, tc = _polar(c, cx, cy + drop)
    dome = np.clip(1 - (rc / cap_r) ** 2, 0, 1)
    spec = np.exp(-((c.x - (cx - 5)) ** 2 + (c.y - (cy + drop - 6)) ** 2) / 30.0)
    level = 0.8 if pressed else 1.0
    val = (0.35 + 0.35 * dome + 0.55 * spec * level + 0.1 * np.cos(tc - math.radians(-30))) * level
    c.over(np.clip(np.dstack([val, val, val * 1.03]), 0, 1), cover(cap_sdf))
    return c.image()


def footswitch_strip():
    return film_strip([footswitch_frame(False), footswitch_frame(True)])


def led_frame(lit):
    c = Canvas(51, 51)
    cx = cy = 25.5
    r, theta = _polar(c, cx, cy)
    if lit:
        glow = np.exp(-(r / 11.0) ** 2) * 0.9
        c.over((1.0, 0.16, 0.08), glow)
    bezel = circle_sdf(c, cx, cy, 13)
    _drop_shadow(c, bezel, (0, 2), 1.5, 0.7)
    c.over(_chrome(c, bezel, r, theta), cover(bezel))
    c.over((0.05, 0.05, 0.05), cover(circle_sdf(c, cx, cy, 9.5)))
    lens = circle_sdf(c, cx, cy, 8.5)
    if lit:
        core = np.exp(-(r / 5.5) ** 2)
        col = np.dstack([0.85 + 0.15 * core, 0.12 + 0.7 * core ** 2, 0.06 + 0.5 * core ** 3])
    else:
        shade = 0.28 + 0.12 * np.cos(theta - math.pi)
        col = np.dstack([shade, shade * 0.18, shade * 0.16])
    c.over(np.clip(col, 0, 1), cover(lens))
    spec = np.exp(-((c.x - (cx - 3)) ** 2 + (c.y - (cy - 3.5)) ** 2) / 5.0)
    c.over((1, 1, 1), spec * cover(lens) * (0.85 if lit else 0.6))
    return c.image()


def led_strip():
    return film_strip([led_frame(False), led_frame(True)])


# ------------------------------------------------------------------- level fader

def fader_thumb():
    """63 x 74 cap of the horizontal volume fader: a dark ridged block with a white index line."""
    c = Canvas(63, 74)
    body = round_rect_sdf(c, 9, 5, 45, 62, 7)
    _drop_shadow(c, body, (0, 3), 3, 0.7)
    t = np.clip((c.y - 5) / 62, 0, 1)
    shade = 0.30 - 0.14 * t
    c.over(np.dstack([shade, shade, shade * 1.05]), cover(body))
    # Grip ridges across the cap, lit from above.
    ridges = (np.abs(((c.y - 9) % 6) - 3) < 1.0) * (np.abs(c.x - 31.5) < 17) * (c.y > 9) * (c.y < 63)
    c.over((0.55, 0.55, 0.57), ridges * 0.45 * cover(body + 3))
    c.over((1, 1, 1), cover(np.abs(body + 1.2) - 0.7) * np.clip((40 - c.y) / 35, 0, 1) * 0.35)
    c.over((0.97, 0.96, 0.92), cover(segment_sdf(c, 31.5, 9, 31.5, 63, 1.4)))
    return c.image()


def _lit_segments(c, along, across, length, thickness):
    """A lit meter bar on the canvas: segments along `along` (0 at the quiet end) running from
    green through amber to red, brighter along the middle of `across` as a lens over them."""
    u = np.clip(along / length, 0, 1)
    green, amber, red = np.array([0.20, 0.85, 0.35]), np.array([1.0, 0.76, 0.15]), np.array([1.0, 0.20, 0.16])
    a = np.clip((u - 0.55) / 0.25, 0, 1)[..., None]
    b = np.clip((u - 0.85) / 0.1, 0, 1)[..., None]
    colour = green * (1 - a) + amber * a
    colour = colour * (1 - b) + red * b
    half = thickness / 2
    lens = 0.78 + 0.22 * np.cos((across - half) / half * math.pi / 2) ** 2
    gaps = ((along % 6) < 1.0) * 0.55
    c.over(np.clip(colour * lens[..., None] * (1 - gaps[..., None]), 0, 1), np.ones((c.h, c.w)))
    return c.image()


def level_bar_lit():
    """540 x 14 lit level bar of the horizontal faders, quiet at the left."""
    c = Canvas(540, 14)
    return _lit_segments(c, c.x, c.y, 540, 14)


# ------------------------------------------------------------------------ pedal face

FACE_W, FACE_H = 670, 695
KNOBS = [((0.107143 + 0.225275 / 2) * FACE_W, (0.10582 + 0.216931 / 2) * FACE_H, "VOLUME"),
         ((0.39011 + 0.225275 / 2) * FACE_W, (0.10582 + 0.216931 / 2) * FACE_H, "TONE"),
         ((0.675824 + 0.225275 / 2) * FACE_W, (0.10582 + 0.216931 / 2) * FACE_H, "SUSTAIN")]
SWITCH = ((0.112637 + 0.120879 / 2) * FACE_W, (0.589947 + 0.214286 / 2) * FACE_H)
LED = ((0.791209 + 0.0824176 / 2) * FACE_W, (0.656085 + 0.0793651 / 2) * FACE_H)


def _bevelled_box(c, x, y, w, h, radius, bevel, base_top, base_bottom):
    sdf = round_rect_sdf(c, x, y, w, h, radius)
    inside = cover(sdf)
    t = np.clip((c.y - y) / h, 0, 1)[..., None]
    paint = np.array(base_top) * (1 - t) + np.array(base_bottom) * t
    # Edge normal: from the nearest point of the inner core towards the pixel.
    core_x = np.clip(c.x, x + radius, x + w - radius)
    core_y = np.clip(c.y, y + radius, y + h - radius)
    nx, ny = c.x - core_x, c.y - core_y
    length = np.hypot(nx, ny) + 1e-6
    depth = np.clip(1 + sdf / bevel, 0, 1)  # 0 inside the flat top, 1 at the edge
    lightness = (nx / length * LIGHT[0] + ny / length * LIGHT[1]) * depth ** 1.5
    paint = paint * (1 + 0.9 * np.clip(lightness, -1, 1))[..., None] - 0.05 * depth[..., None]
    c.over(np.clip(paint, 0, 1), inside)
    return sdf


def _screw(c, x, y, r=8.5):
    sdf = circle_sdf(c, x, y, r)
    _drop_shadow(c, sdf, (0, 2), 1.5, 0.6)
    rr, th = _polar(c, x, y)
    c.over(_chrome(c, sdf, rr, th, 0.8), cover(sdf))
    slot = np.minimum(segment_sdf(c, x - r * 0.6, y - r * 0.6, x + r * 0.6, y + r * 0.6, 1.1),
                      segment_sdf(c, x + r * 0.6, y - r * 0.6, x - r * 0.6, y + r * 0.6, 1.1))
    c.over((0.15, 0.15, 0.16), cover(slot) * cover(sdf))


def _print(c, mask, colour=CREAM, emboss=True):
    if emboss:
        c.over((0, 0, 0), shifted(mask, 0, 1) * 0.35)
    c.over(colour, mask)


def pedal_face():
    c = Canvas(FACE_W, FACE_H)
    bx, by, bw, bh = 12, 8, 646, 672
    body = round_rect_sdf(c, bx, by, bw, bh, 34)
    _drop_shadow(c, body, (0, 7), 6, 0.85)
    _bevelled_box(c, bx, by, bw, bh, 34, 26, (0.50, 0.07, 0.09), (0.33, 0.04, 0.06))
    # Sheen across the lid.
    sheen = np.exp(-((c.x - 0.35 * FACE_W) * 0.6 + (c.y - 0.18 * FACE_H)) ** 2 / 9000.0) * 0.10
    c.over((1, 0.85, 0.8), sheen * cover(body + 20))

    # Pinstripe frame inside the lid.
    frame = round_rect_sdf(c, bx + 40, by + 40, bw - 80, bh - 80, 14)
    _print(c, cover(np.abs(frame) - 1.1), emboss=False)

    for kx, ky, label in KNOBS:
        for i in range(11):
            a = math.radians(-135 + 27 * i)
            r0, r1 = (72, 82) if i in (0, 5, 10) else (73, 79)
            tick = segment_sdf(c, kx + r0 * math.sin(a), ky - r0 * math.cos(a),
                               kx + r1 * math.sin(a), ky - r1 * math.cos(a), 1.5 if i in (0, 5, 10) else 1.0)
            _print(c, cover(tick), emboss=False)
        nut = circle_sdf(c, kx, ky, 66)
        c.over((0, 0, 0), blur(cover(nut), 3) * 0.35)
        _print(c, text_mask(c, label, kx, ky + 100, "Bold", 21, spacing=2.5))

    _print(c, text_mask(c, "ZEMBRIK", FACE_W / 2, 326, "Black", 86, spacing=6))
    _print(c, cover(np.abs(c.y - 380) - 0.9) * cover(np.abs(c.x - FACE_W / 2) - 180), emboss=False)
    _print(c, text_mask(c, "FUZZ  \u00b7  SUSTAINER", FACE_W / 2, 400, "SemiBold", 20, spacing=5))

    sx, sy = SWITCH
    plate = round_rect_sdf(c, sx - 46, sy - 56, 92, 112, 12)
    c.over((0, 0, 0), cover(plate) * 0.22)
    _print(c, cover(np.abs(plate) - 0.8), emboss=False)
    _print(c, text_mask(c, "BYPASS", sx, sy + 78, "Bold", 17, spacing=2))
    lx, ly = LED
    _print(c, cover(np.abs(circle_sdf(c, lx, ly, 23)) - 0.8), emboss=False)
    _print(c, text_mask(c, "ON", lx, ly + 44, "Bold", 17, spacing=2))

    badge = round_rect_sdf(c, FACE_W / 2 - 92, 462, 184, 48, 24)
    c.over((0.96, 0.91, 0.80), cover(badge))
    c.over((0.33, 0.04, 0.06), text_mask(c, "KORVANE", FACE_W / 2, 486, "Black", 26, spacing=4))
    _print(c, text_mask(c, "HAND-WIRED  ANALOG  FUZZ", FACE_W / 2, 540, "SemiBold", 13, spacing=2.5))
    _print(c, text_mask(c, "ZB-1", FACE_W / 2, 620, "Bold", 16, spacing=3))

    for x, y in ((33, 29), (FACE_W - 33, 29), (33, FACE_H - 44), (FACE_W - 33, FACE_H - 44)):
        _screw(c, x, y)
    return c.image()


# ------------------------------------------------------------------- rack background

def rack_background():
    w, h = 1580, 815
    rng = np.random.default_rng(7)
    c = Canvas(w, h, background=(0.1, 0.105, 0.115))
    # Brushed steel: noise stretched along the rows.
    noise = rng.normal(0, 1, (h, w // 8 + 2))
    rows = np.repeat(noise, 8, axis=1)[:, :w]
    streak = np.asarray(Image.fromarray(((rows * 0.5 + 0.5).clip(0, 1) * 255).astype(np.uint8))
                        .resize((w, h), Image.BILINEAR)) / 255.0 - 0.5
    fine = rng.normal(0, 1, (h, w))
    fine = (fine + np.roll(fine, 1, 1) + np.roll(fine, 2, 1) + np.roll(fine, 3, 1)) / 4
    top = 0.12 - 0.04 * (c.y / h)
    val = top + 0.022 * streak + 0.012 * fine
    c.rgb = np.dstack([val * 0.97, val, val * 1.08])

    def recess(x, y, rw, rh, radius, depth=0.55):
        sdf = round_rect_sdf(c, x, y, rw, rh, radius)
        inside = cover(sdf)
        c.over((0.035, 0.037, 0.042), inside * depth)
        # Inner shadow at the top, a lit lip at the bottom.
        edge = blur(cover(-sdf), 6)
        c.over((0, 0, 0), inside * (1 - edge) * 0.7 * np.clip((y + rh * 0.5 - c.y) / (rh * 0.5), 0.2, 1))
        lip = cover(np.abs(sdf - 1.0) - 0.8) * np.clip((c.y - (y + rh * 0.5)) / (rh * 0.5), 0, 1)
        c.over((0.6, 0.62, 0.66), lip * 0.45)
        return sdf

    recess(430, 26, 722, 766, 26, 0.65)
    # The wells hold a fader and a meter each; the compact panel places them at fractions of
    # its size, 869 x 478 including the 30-pixel strip under this image (panel pixels = image
    # pixels x 0.55), so a fraction of the height is a fraction of 478 / 0.55 image pixels.
    panel_h = 478 / 0.55
    recess(62, 88, 228, 672, 18)
    recess(1294, 88, 230, 672, 18)

    # Meter scale: a tick left of each meter at the meter law's place of 6, 0, -6, ... dB
    # (position exp((dB - 6) / 20) of the meter's height), longer at 0 dB.
    meter_top, meter_bottom = 0.140167 * panel_h, (0.140167 + 0.635983) * panel_h
    for meter_left in (0.117376 * 1580, 0.836594 * 1580):
        for db in (6, 0, -6, -12, -18, -24, -36, -48):
            yy = meter_bottom - (meter_bottom - meter_top) * math.exp((db - 6) * 0.05)
            length = 12 if db == 0 else 7
            tick = segment_sdf(c, meter_left - 4 - length, yy, meter_left - 4, yy, 1.0)
            c.over((0.62, 0.64, 0.68), cover(tick) * 0.85)

    # Fader slots under the thumbs, with a tick at 0 dB beside each.
    fader_top, fader_height = 0.125 * panel_h, 0.72 * panel_h
    thumb_half = 96 * (0.0529344 * 1580 / 57) / 2  # the thumb's half height at its drawn width
    for fader_left in (0.0494822 * 1580, 0.905 * 1580):
        cx = fader_left + 0.0529344 * 1580 / 2
        y0, y1 = fader_top + thumb_half, fader_top + fader_height - thumb_half
        slot = round_rect_sdf(c, cx - 5, y0 - 8, 10, y1 - y0 + 16, 5)
        c.over((0.0, 0.0, 0.0), cover(slot) * 0.92)
        c.over((0.5, 0.52, 0.56), cover(np.abs(slot - 1) - 0.6) * np.clip((c.y - (y0 + y1) / 2) / (y1 - y0), 0, 1) * 0.6)
        for db in (6, 0, -12, -24, -48):
            yy = y0 + (y1 - y0) * (1 - math.exp((db - 6) * 0.05))
            half = 22 if db == 0 else 15
            for side in (-1, 1):
                tick = segment_sdf(c, cx + side * 12, yy, cx + side * (12 + half - 8), yy, 1.0)
                c.over((0.55, 0.57, 0.6), cover(tick) * 0.8)

    for label, x in (("INPUT", 176), ("OUTPUT", 1409)):
        c.over((0.72, 0.74, 0.78), text_mask(c, label, x, 60, "Bold", 22, spacing=4) * 0.85)

    # Vent slots between the bays.
    for col in (330, 360, 390, 1190, 1220, 1250):
        for row in range(6):
            y0 = 170 + row * 85
            slot = round_rect_sdf(c, col - 5, y0, 10, 60, 5)
            c.over((0.01, 0.01, 0.012), cover(slot) * 0.9)
            c.over((0.5, 0.52, 0.56), cover(np.abs(slot - 1) - 0.6) * np.clip((c.y - y0 - 30) / 30, 0, 1) * 0.3)

    # Rack ears with their screw slots.
    for ex in (0, w - 50):
        ear = round_rect_sdf(c, ex - 6, -6, 56, h + 12, 4)
        t = np.clip((c.x - ex) / 50, 0, 1)
        ear_val = 0.17 + 0.03 * np.sin(t * math.pi) + 0.02 * streak
        c.over(np.dstack([ear_val * 0.97, ear_val, ear_val * 1.06]), cover(ear))
        c.over((0, 0, 0), cover(np.abs(ear) - 1.5) * 0.7)
        c.over((0.5, 0.52, 0.56), cover(np.abs(c.x - (ex + (2 if ex else 48))) - 0.6) * 0.35)
        for yy in (110, h - 110):
            slot = round_rect_sdf(c, ex + 6, yy - 12, 38, 24, 12)
            c.over((0.01, 0.01, 0.012), cover(slot))
            c.over((0.55, 0.57, 0.6), cover(np.abs(slot - 1) - 0.7) * np.clip((c.y - yy) / 12, 0, 1) * 0.5)
            _screw(c, ex + 25, yy, 11)

    # Lit top edge and shaded bottom edge of the panel.
    c.over((0.7, 0.72, 0.76), cover(np.abs(c.y - 1.5) - 1.0) * 0.35)
    c.over((0, 0, 0), cover(np.abs(c.y - (h - 2)) - 2.0) * 0.6)
    light = np.exp(-(((c.x - w * 0.3) / (w * 0.6)) ** 2 + ((c.y + h * 0.2) / (h * 0.9)) ** 2))
    c.over((0.8, 0.82, 0.9), light * 0.05)

    vignette = np.clip(((c.x - w / 2) / (w * 0.62)) ** 2 + ((c.y - h / 2) / (h * 0.9)) ** 2, 0, 1)
    c.over((0, 0, 0), vignette * 0.45)
    return c.image("RGB")


# -------------------------------------------------------------------- logo, banners

def logo(size=512):
    c = Canvas(size, size)
    s = size / 512
    cx = cy = size / 2
    r, theta = _polar(c, cx, cy)
    outer = circle_sdf(c, cx, cy, 236 * s)
    _drop_shadow(c, outer, (0, int(8 * s)), 8 * s, 0.6)
    c.over(_chrome(c, outer, r, theta, 0.7) * np.array([1.0, 0.93, 0.78]), cover(outer))
    inner = circle_sdf(c, cx, cy, 212 * s)
    t = np.clip((c.y - cy + 212 * s) / (424 * s), 0, 1)[..., None]
    disc = np.array([0.55, 0.08, 0.10]) * (1 - t) + np.array([0.28, 0.03, 0.05]) * t
    c.over(disc, cover(inner))
    bolt = [(256 + (x - 258) * 0.74, 64 + (y - 78) * 0.74)
            for x, y in [(290, 78), (150, 276), (238, 276), (204, 434), (366, 222), (274, 222), (322, 78)]]
    mask = np.zeros((size, size))
    from PIL import ImageDraw
    img = Image.new("L", (size * 4, size * 4), 0)
    ImageDraw.Draw(img).polygon([(x * 4 * s, y * 4 * s) for x, y in bolt], fill=255)
    mask = np.asarray(img.resize((size, size), Image.LANCZOS)) / 255.0
    c.over((0, 0, 0), blur(shifted(mask, 0, int(6 * s)), 5 * s) * 0.5)
    c.over(CREAM, mask)
    c.over((0.94, 0.89, 0.77), text_mask(c, "ZEMBRIK", cx, cy + 136 * s, "Black", int(48 * s), spacing=5 * s))
    return c.image()


BANNERS = [
    ("Korvane Zembrik", "Three knobs. One glorious wall of fuzz.", (0.50, 0.07, 0.09)),
    ("Dark and Light themes", "Pick the look that suits your studio.", (0.10, 0.30, 0.45)),
    ("Oversampling built in", "Clean highs even when the fuzz runs hot.", (0.16, 0.38, 0.22)),
    ("Presets that travel", "Save, search and share your sounds.", (0.45, 0.30, 0.08)),
    ("A/B compare", "Flip between two settings with one click.", (0.32, 0.16, 0.45)),
    ("Standalone or plug-in", "Play straight into your interface.", (0.12, 0.36, 0.40)),
    ("Korvane Audio", "Pedals, racks and circuits modelled with care.", (0.30, 0.30, 0.32)),
]


def banner(title, line, accent):
    w, h = 728, 90
    c = Canvas(w, h, background=(0.07, 0.07, 0.08))
    t = (c.x / w)[..., None]
    c.rgb = np.array([0.07, 0.07, 0.08]) * t + np.array(accent) * 0.8 * (1 - t)
    c.over(np.array(accent) * 1.3, cover(np.abs(c.y - 86) - 2) * 1.0)
    mark = knob_frame(70, 30)
    k = np.asarray(mark).astype(float) / 255
    layer = Canvas(w, h)
    layer.rgb[10:80, 14:84] = k[..., :3] * k[..., 3:4]
    layer.a[10:80, 14:84] = k[..., 3]
    c.rgb = layer.rgb + c.rgb * (1 - layer.a[..., None])
    c.over((0.97, 0.95, 0.9), text_mask(c, title, 104, 34, "Bold", 26, anchor="lm"))
    c.over((0.8, 0.8, 0.82), text_mask(c, line, 104, 63, "Regular", 17, anchor="lm"))
    return c.image("RGB").convert("RGBA")


def thumbnail(w, h, accent):
    c = Canvas(w, h)
    body = round_rect_sdf(c, 8, 6, w - 16, h - 12, 12)
    _drop_shadow(c, body, (0, 3), 3, 0.6)
    _bevelled_box(c, 8, 6, w - 16, h - 12, 12, 8, accent, tuple(v * 0.6 for v in accent))
    for i, kx in enumerate((0.3, 0.5, 0.7)):
        c.over((0.1, 0.1, 0.1), cover(circle_sdf(c, w * kx, h * 0.3, 9)))
        c.over((0.8, 0.8, 0.82), cover(circle_sdf(c, w * kx, h * 0.3, 5)))
    c.over((0.8, 0.8, 0.82), cover(circle_sdf(c, w / 2, h * 0.72, 11)))
    return c.image()


def tiny_star():
    c = Canvas(24, 24)
    pts = []
    for i in range(10):
        r = 10 if i % 2 == 0 else 4.2
        a = math.radians(-90 + 36 * i)
        pts.append((12 + r * math.cos(a), 12.8 + r * math.sin(a)))
    from PIL import ImageDraw
    img = Image.new("L", (96, 96), 0)
    ImageDraw.Draw(img).polygon([(x * 4, y * 4) for x, y in pts], fill=255)
    mask = np.asarray(img.resize((24, 24), Image.LANCZOS)) / 255.0
    c.over((0.95, 0.6, 0.15), mask)
    return c.image()


# ------------------------------------------------------------- compact panel (framework)

def compact_meter_bar():
    """14 x 540 lit bar of the vertical meters, quiet at the bottom."""
    c = Canvas(14, 540)
    return _lit_segments(c, 540 - c.y, c.x, 540, 14)


def compact_meter_overlay():
    """68 x 371 glass over a vertical meter: a dark bevel, a sheen down the left and dB ticks."""
    w, h = 68, 371
    c = Canvas(w, h)
    edge = np.minimum.reduce([c.x, c.y, w - c.x, h - c.y])
    c.over((0, 0, 0), np.clip(1 - edge / 5, 0, 1) * 0.55)
    c.over((1, 1, 1), cover(np.abs(c.y - (h - 1.0)) - 0.6) * 0.18)
    sheen = np.exp(-((c.x - w * 0.28) / (w * 0.12)) ** 2) * np.clip(1 - c.y / (h * 1.4), 0, 1)
    c.over((1, 1, 1), sheen * 0.10)
    # Ticks every 6 dB of the meter law (position = exp((dB - 6) / 20)), long at 0 dB.
    for db in (6, 0, -6, -12, -18, -24, -30, -36):
        y = h - h * math.exp((db - 6) * 0.05)
        long = db == 0
        for x0, x1 in ((0, 9 if long else 6), (w - (9 if long else 6), w)):
            c.over((0, 0, 0), cover(segment_sdf(c, x0, y, x1, y, 1.2)) * 0.7)
    return c.image()


def compact_fader_thumb():
    """57 x 96 cap of the vertical volume faders: a dark ridged block with a white index line."""
    w, h = 57, 96
    c = Canvas(w, h)
    body = round_rect_sdf(c, 5, 10, 47, 76, 7)
    _drop_shadow(c, body, (0, 4), 3.5, 0.75)
    t = np.clip((c.y - 10) / 76, 0, 1)
    shade = 0.32 - 0.16 * t
    c.over(np.dstack([shade, shade, shade * 1.05]), cover(body))
    ridges = (np.abs(((c.x - 9) % 6) - 3) < 1.0) * (np.abs(c.y - 48) < 30) * (c.x > 9) * (c.x < 48)
    c.over((0.55, 0.55, 0.57), ridges * 0.35 * cover(body + 3))
    c.over((1, 1, 1), cover(np.abs(body + 1.2) - 0.7) * np.clip((60 - c.y) / 50, 0, 1) * 0.35)
    c.over((0.97, 0.96, 0.92), cover(segment_sdf(c, 9, 48, 48, 48, 1.5)))
    return c.image()


def compact_bypass_frame(bypassed):
    """106 x 55 bypass button: a rounded key with a power glyph, lit while processing."""
    w, h = 106, 55
    c = Canvas(w, h)
    key = round_rect_sdf(c, 6, 5, 94, 42, 10)
    _drop_shadow(c, key, (0, 3), 2.5, 0.7)
    _bevelled_box(c, 6, 5, 94, 42, 10, 6, (0.22, 0.23, 0.25), (0.13, 0.14, 0.15))
    colour = (0.35, 0.37, 0.40) if bypassed else (0.35, 0.95, 0.45)
    if not bypassed:
        glow = np.exp(-(((c.x - 53) / 18) ** 2 + ((c.y - 26) / 14) ** 2)) * 0.35
        c.over(colour, glow * cover(key))
    r, theta = _polar(c, 53, 26)
    ring = cover(np.abs(r - 10) - 1.6) * (np.abs(theta) > math.radians(35))
    stem = cover(segment_sdf(c, 53, 13, 53, 25, 1.6))
    c.over(colour, np.maximum(ring, stem))
    return c.image()


def compact_bypass_button():
    frames = [compact_bypass_frame(False), compact_bypass_frame(True)]
    strip = Image.new("RGBA", (106, 110))
    for i, f in enumerate(frames):
        strip.paste(f, (0, i * 55))
    return strip


def compact_background():
    """2660 x 605 framework background: a dark brushed panel with two meter wells, a centre bay
    and a strip along the bottom."""
    w, h = 2660, 605
    rng = np.random.default_rng(11)
    c = Canvas(w, h, background=(0.1, 0.105, 0.115))
    noise = rng.normal(0, 1, (h, w // 8 + 2))
    rows = np.repeat(noise, 8, axis=1)[:, :w]
    val = 0.11 - 0.035 * (c.y / h) + 0.018 * rows
    c.rgb = np.dstack([val * 0.97, val, val * 1.08])

    def well(x, y, rw, rh, radius):
        sdf = round_rect_sdf(c, x, y, rw, rh, radius)
        c.over((0.03, 0.032, 0.036), cover(sdf) * 0.7)
        c.over((0, 0, 0), cover(sdf) * (1 - blur(cover(-sdf), 5)) * 0.6)
        c.over((0.6, 0.62, 0.66), cover(np.abs(sdf - 1.0) - 0.8) * np.clip((c.y - (y + rh / 2)) / rh, 0, 1) * 0.5)

    # Faders and meters at the framework's default places (fractions of the panel).
    well(0.015 * w, 0.12 * h, 0.08 * w, 0.79 * h, 14)
    well(0.905 * w, 0.12 * h, 0.08 * w, 0.79 * h, 14)
    well(0.1 * w, 0.055 * h, 0.8 * w, 0.85 * h, 20)
    c.over((0.7, 0.72, 0.76), cover(np.abs(c.y - 1.5) - 1.0) * 0.35)
    vignette = np.clip(((c.x - w / 2) / (w * 0.62)) ** 2 + ((c.y - h / 2) / (h * 0.9)) ** 2, 0, 1)
    c.over((0, 0, 0), vignette * 0.4)
    return c.image("RGB")
