#!/usr/bin/env python3
"""Writes assets/fonts/vantiro.ttf: the program's own icon font (family "vantiro").

U+E800 is the home icon of the navigation sidebar. Glyphs are drawn on a 24-unit grid
(y down, like SVG) and scaled so that the 24-unit box fills the whole em, ascent to descent.
Needs Debian's python3-fonttools; run with /usr/bin/python3 when another Python shadows it.
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UPM = 1000
ASCENT, DESCENT = 850, -150

# One polygon per glyph, points on the 24-unit grid.
GLYPHS = {
    0xE800: ("home", [[(10, 20), (10, 14), (14, 14), (14, 20), (19, 20), (19, 12), (22, 12),
                       (12, 3), (2, 12), (5, 12), (5, 20)]]),
}


def to_font(x, y):
    return round(x * UPM / 24), round(ASCENT - y * UPM / 24)


def draw(polys):
    pen = TTGlyphPen(None)
    for poly in polys:
        pts = [to_font(x, y) for x, y in poly]
        area = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]))
        if area > 0:  # TrueType wants outer contours clockwise
            pts.reverse()
        pen.moveTo(pts[0])
        for p in pts[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def main(out):
    names = [".notdef"] + [name for name, _ in GLYPHS.values()]
    fb = FontBuilder(UPM, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({code: name for code, (name, _) in GLYPHS.items()})
    glyphs = {".notdef": TTGlyphPen(None).glyph()}
    for name, polys in GLYPHS.values():
        glyphs[name] = draw(polys)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (UPM, glyphs[n].xMin if hasattr(glyphs[n], "xMin") else 0)
                               for n in names})
    fb.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    fb.setupNameTable({"familyName": "vantiro", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=DESCENT, sTypoLineGap=0,
                usWinAscent=ASCENT, usWinDescent=-DESCENT)
    fb.setupPost()
    fb.save(out)


if __name__ == "__main__":
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets/fonts/vantiro.ttf"))
