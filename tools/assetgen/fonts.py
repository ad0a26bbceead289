"""Text fonts (Inter from Debian's fonts-inter) and the icon font."""

import io

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

from . import icons

INTER_DIR = "/usr/share/fonts/opentype/inter"
ICON_FAMILY = "KorvaneZembrikIcons"
FIXED_TIME = 3786825600  # 2024-01-01 in seconds since 1904, so every run writes the same bytes


def read_inter(style):
    with open(f"{INTER_DIR}/Inter-{style}.otf", "rb") as f:
        return f.read()


def _rename(font, family, style, typographic_family, typographic_style, ps_name):
    """Sets the name table and the CFF names of a font to the given family and style."""
    full_name = f"{typographic_family} {typographic_style}"
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 2, 3, 4, 6, 16, 17):
            names.removeNames(nameID=record.nameID)
    for name_id, text in ((1, family), (2, style), (3, f"{ps_name}:korvane"),
                          (4, full_name), (6, ps_name),
                          (16, typographic_family), (17, typographic_style)):
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)

    cff = font["CFF "].cff
    cff.fontNames = [ps_name]
    top = cff.topDictIndex[0]
    top.FullName = full_name
    top.FamilyName = family


def make_semibold():
    """Inter SemiBold named family "Inter SemiBold", style "Regular" (typographic Inter / SemiBold)."""
    font = TTFont(io.BytesIO(read_inter("SemiBold")), recalcTimestamp=False)
    _rename(font, "Inter SemiBold", "Regular", "Inter", "SemiBold", "Inter-SemiBold")
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def make_tabular():
    """Inter Regular with its tabular figures made the default, named Inter / Tabular."""
    font = TTFont(io.BytesIO(read_inter("Regular")), recalcTimestamp=False)
    gsub = font["GSUB"].table
    mapping = {}
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag != "tnum":
            continue
        for index in record.Feature.LookupListIndex:
            lookup = gsub.LookupList.Lookup[index]
            if lookup.LookupType != 1:
                continue
            for sub in lookup.SubTable:
                mapping.update(sub.mapping)
    if not mapping:
        raise SystemExit("Inter Regular has no tnum substitutions")

    for table in font["cmap"].tables:
        for code, glyph in list(table.cmap.items()):
            if glyph in mapping:
                table.cmap[code] = mapping[glyph]

    _rename(font, "Inter", "Tabular", "Inter", "Tabular", "Inter-Tabular")
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


# Icon design space: 100 x 100, y down, centred on the em box's middle.
UPM = 1000
ASCENT = 800
DESCENT = -200


def _to_font(pt):
    x, y = pt
    return (round(100 + x * 8), round(700 - y * 8))


def _signed_area(points):
    area = 0.0
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        area += x0 * y1 - x1 * y0
    return area / 2


def _draw_glyph(contours):
    pen = TTGlyphPen(None)
    for contour, is_hole in contours:
        pts = [_to_font(p) for p in contour]
        cleaned = []
        for p in pts:
            if not cleaned or cleaned[-1] != p:
                cleaned.append(p)
        if len(cleaned) > 1 and cleaned[0] == cleaned[-1]:
            cleaned.pop()
        if len(cleaned) < 3:
            continue
        # TrueType: filled contours clockwise (font y up), holes counter-clockwise.
        clockwise = _signed_area(cleaned) < 0
        if clockwise == is_hole:
            cleaned.reverse()
        pen.moveTo(cleaned[0])
        for p in cleaned[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def make_icon_font():
    shapes = icons.icon_shapes()
    fb = FontBuilder(UPM, isTTF=True)
    order = [".notdef", "space"] + [f"icon{code:04X}" for code in sorted(shapes)]
    fb.setupGlyphOrder(order)
    cmap = {0x20: "space"}
    cmap.update({code: f"icon{code:04X}" for code in shapes})
    fb.setupCharacterMap(cmap)

    empty = TTGlyphPen(None).glyph()
    glyphs = {".notdef": empty, "space": empty}
    for code, contours in shapes.items():
        glyphs[f"icon{code:04X}"] = _draw_glyph(contours)
    fb.setupGlyf(glyphs)
    # The left side bearing must equal each glyph's xMin, or renderers shift the outline.
    glyf = fb.font["glyf"]
    fb.setupHorizontalMetrics({name: (UPM, getattr(glyf[name], "xMin", 0)) for name in order})
    fb.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    fb.setupNameTable({
        "familyName": ICON_FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": ICON_FAMILY + "-Regular",
        "fullName": ICON_FAMILY + " Regular",
        "psName": ICON_FAMILY + "-Regular",
        "version": "Version 1.000",
        "copyright": "Korvane",
    })
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=DESCENT, usWinAscent=ASCENT,
                usWinDescent=-DESCENT, sTypoLineGap=0, achVendID="KRVN")
    fb.setupPost()
    fb.setupHead(unitsPerEm=UPM, created=FIXED_TIME, modified=FIXED_TIME)
    fb.font.recalcTimestamp = False
    out = io.BytesIO()
    fb.save(out)
    return out.getvalue()
