"""Small analytic painter: premultiplied float RGBA layers filled through distance fields."""

import io

import numpy as np
from PIL import Image, ImageDraw, ImageFont
from PIL.PngImagePlugin import PngInfo

FONT_DIR = "/usr/share/fonts/opentype/inter"


class Canvas:
    def __init__(self, w, h, background=None):
        self.w, self.h = w, h
        self.rgb = np.zeros((h, w, 3))
        self.a = np.zeros((h, w))
        ys, xs = np.mgrid[0:h, 0:w]
        self.x = xs + 0.5
        self.y = ys + 0.5
        if background is not None:
            self.rgb[:] = background
            self.a[:] = 1.0

    def over(self, colour, alpha):
        """Composites colour (rgb triple or h x w x 3 array) with coverage alpha over the canvas."""
        alpha = np.clip(alpha, 0.0, 1.0)
        colour = np.asarray(colour, dtype=float)
        if colour.ndim == 1:
            colour = colour.reshape(1, 1, 3)
        self.rgb = colour * alpha[..., None] + self.rgb * (1 - alpha[..., None])
        self.a = alpha + self.a * (1 - alpha)

    def image(self, mode="RGBA"):
        a = np.clip(self.a, 0, 1)
        safe = np.where(a > 1e-6, a, 1.0)
        rgb = np.clip(self.rgb / safe[..., None], 0, 1)
        if mode == "RGB":
            rgb = np.clip(self.rgb, 0, 1)
            return Image.fromarray((rgb * 255 + 0.5).astype(np.uint8), "RGB")
        data = np.dstack([rgb, a])
        return Image.fromarray((data * 255 + 0.5).astype(np.uint8), "RGBA")


def cover(d, soft=1.0):
    """Coverage of a pixel from a signed distance in pixels (negative inside)."""
    return np.clip(0.5 - d / soft, 0.0, 1.0)


def circle_sdf(c, cx, cy, r):
    return np.hypot(c.x - cx, c.y - cy) - r


def round_rect_sdf(c, x, y, w, h, r):
    cx, cy = x + w / 2, y + h / 2
    qx = np.abs(c.x - cx) - (w / 2 - r)
    qy = np.abs(c.y - cy) - (h / 2 - r)
    outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
    return outside + np.minimum(np.maximum(qx, qy), 0) - r


def segment_sdf(c, x0, y0, x1, y1, r):
    dx, dy = x1 - x0, y1 - y0
    t = np.clip(((c.x - x0) * dx + (c.y - y0) * dy) / (dx * dx + dy * dy), 0, 1)
    return np.hypot(c.x - (x0 + t * dx), c.y - (y0 + t * dy)) - r


def _box(a, r, axis):
    if r <= 0:
        return a
    pad = [(0, 0), (0, 0)]
    pad[axis] = (r + 1, r)
    p = np.pad(a, pad, mode="edge")
    cs = np.cumsum(p, axis=axis)
    n = a.shape[axis]
    hi = np.take(cs, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
    lo = np.take(cs, np.arange(0, n), axis=axis)
    return (hi - lo) / (2 * r + 1)


def blur(alpha, radius):
    """Near-Gaussian blur of a coverage array (three box passes per axis)."""
    r = max(0, int(round(radius * 0.8)))
    out = alpha
    for _ in range(3):
        out = _box(_box(out, r, 0), r, 1)
    return out


def font(style, size):
    return ImageFont.truetype(f"{FONT_DIR}/Inter-{style}.otf", size)


def text_mask(c, text, x, y, style, size, anchor="mm", spacing=0.0):
    """Coverage of a text drawn at (x, y) with the given anchor; spacing adds tracking in pixels."""
    img = Image.new("L", (c.w, c.h), 0)
    draw = ImageDraw.Draw(img)
    f = font(style, size)
    if spacing == 0.0:
        draw.text((x, y), text, fill=255, font=f, anchor=anchor)
    else:
        widths = [f.getlength(ch) for ch in text]
        total = sum(widths) + spacing * (len(text) - 1)
        if anchor[0] == "m":
            start = x - total / 2
        elif anchor[0] == "r":
            start = x - total
        else:
            start = x
        pos = start
        for ch, wch in zip(text, widths):
            draw.text((pos, y), ch, fill=255, font=f, anchor="l" + anchor[1])
            pos += wch + spacing
    return np.asarray(img) / 255.0


def shifted(alpha, dx, dy):
    out = np.zeros_like(alpha)
    h, w = alpha.shape
    xs0, xs1 = max(0, dx), min(w, w + dx)
    ys0, ys1 = max(0, dy), min(h, h + dy)
    out[ys0:ys1, xs0:xs1] = alpha[ys0 - dy:ys1 - dy, xs0 - dx:xs1 - dx]
    return out


def png_bytes(img, frame=None):
    """PNG bytes; a film strip carries its frame size as two text chunks before the image data."""
    info = None
    if frame is not None:
        info = PngInfo()
        info.add_text(f"frame_w={frame[0]}", "")
        info.add_text(f"frame_h={frame[1]}", "")
    out = io.BytesIO()
    img.save(out, "PNG", pnginfo=info, optimize=True)
    return out.getvalue()


def jpeg_bytes(img, quality=88):
    out = io.BytesIO()
    img.save(out, "JPEG", quality=quality, optimize=True, progressive=False, subsampling=0)
    return out.getvalue()
