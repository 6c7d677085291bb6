"""Cairnkeep Pixel: the dashboard's display font, drawn here on a pixel grid.

Every glyph is a small bitmap of 8 rows: 6 above the baseline (capitals and
ascenders fill all 6, lower case sits in the bottom 4) and 2 below it for
descenders. One grid pixel is 128 font units, so the em of 1024 units is
exactly 8 pixels: ascent 768 (6 rows), descent 256 (2 rows). At 8, 16 and
24 points every grid pixel lands on whole screen pixels.

The outline of each glyph is the union of its filled pixels, traced into
closed contours of straight edges (outer contours clockwise, holes counter-
clockwise, as TrueType wants), so no two contours overlap.

The font has 110 glyphs: the three that TrueType's conventions put first
(.notdef, .null, nonmarkingreturn), then one glyph for each covered
character: U+0020-U+007E, U+00A0-U+00A9, U+20AC and U+3000. The character
map lists exactly the covered characters; .null and nonmarkingreturn stay
unmapped, so nothing outside that set is claimed.
"""

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.misc.timeTools import timestampFromString
import io

UNITS_PER_EM = 1024
PIXEL = 128
ROWS_ABOVE_BASELINE = 6
ASCENT = 768
DESCENT = -256
LINE_GAP = 92
# A fixed date in the head table, so that every run writes the same bytes.
FIXED_TIMESTAMP = timestampFromString("Sat Jan  1 00:00:00 2022")

FAMILY = "Cairnkeep Pixel"
STYLE = "Medium"
VERSION = "Version 001.000"

# Each drawing lists its rows from the top (row 0, the cap height) down; a
# drawing may stop early, missing rows are empty. '#' is a filled pixel.
# The width of a glyph is the length of its rows; the advance adds one
# empty column of spacing on the right. Digits are all 4 wide, so counting
# time does not make the text jitter; O and Q are wider than 0.
GLYPHS = {
    " ": ["..."],
    "!": ["#", "#", "#", "#", ".", "#"],
    '"': ["#.#", "#.#"],
    "#": [".#.#.", "#####", ".#.#.", "#####", ".#.#."],
    "$": ["..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."],
    "%": ["##..#", "##.#.", "..#..", ".#...", "#.##.", "..##."],
    "&": [".#...", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"],
    "'": ["#", "#"],
    "(": [".#", "#.", "#.", "#.", "#.", ".#"],
    ")": ["#.", ".#", ".#", ".#", ".#", "#."],
    "*": ["..#..", "#.#.#", ".###.", "#.#.#", "..#.."],
    "+": ["...", "...", ".#.", "###", ".#."],
    ",": ["..", "..", "..", "..", "..", ".#", "#."],
    "-": ["...", "...", "...", "###"],
    ".": [".", ".", ".", ".", ".", "#"],
    "/": ["..#", "..#", ".#.", ".#.", "#..", "#.."],
    "0": [".##.", "#..#", "#..#", "#..#", "#..#", ".##."],
    "1": [".#..", "##..", ".#..", ".#..", ".#..", "###."],
    "2": [".##.", "#..#", "...#", "..#.", ".#..", "####"],
    "3": ["###.", "...#", ".##.", "...#", "...#", "###."],
    "4": ["#..#", "#..#", "#..#", "####", "...#", "...#"],
    "5": ["####", "#...", "###.", "...#", "...#", "###."],
    "6": [".##.", "#...", "###.", "#..#", "#..#", ".##."],
    "7": ["####", "...#", "..#.", ".#..", ".#..", ".#.."],
    "8": [".##.", "#..#", ".##.", "#..#", "#..#", ".##."],
    "9": [".##.", "#..#", "#..#", ".###", "...#", ".##."],
    ":": [".", "#", ".", ".", "#", "."],
    ";": ["..", ".#", "..", "..", ".#", "#."],
    "<": ["...", "..#", ".#.", "#..", ".#.", "..#"],
    "=": ["...", "...", "###", "...", "###"],
    ">": ["...", "#..", ".#.", "..#", ".#.", "#.."],
    "?": [".##.", "#..#", "..#.", ".#..", "....", ".#.."],
    "@": [".###.", "#...#", "#.#.#", "#.###", "#....", ".###."],
    "A": [".##.", "#..#", "#..#", "####", "#..#", "#..#"],
    "B": ["###.", "#..#", "###.", "#..#", "#..#", "###."],
    "C": [".##.", "#..#", "#...", "#...", "#..#", ".##."],
    "D": ["###.", "#..#", "#..#", "#..#", "#..#", "###."],
    "E": ["####", "#...", "###.", "#...", "#...", "####"],
    "F": ["####", "#...", "###.", "#...", "#...", "#..."],
    "G": [".##.", "#..#", "#...", "#.##", "#..#", ".###"],
    "H": ["#..#", "#..#", "####", "#..#", "#..#", "#..#"],
    "I": ["###", ".#.", ".#.", ".#.", ".#.", "###"],
    "J": ["...#", "...#", "...#", "...#", "#..#", ".##."],
    "K": ["#..#", "#.#.", "##..", "#.#.", "#..#", "#..#"],
    "L": ["#...", "#...", "#...", "#...", "#...", "####"],
    "M": ["#...#", "##.##", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#..#", "##.#", "#.##", "#..#", "#..#", "#..#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["###.", "#..#", "#..#", "###.", "#...", "#..."],
    "Q": [".###.", "#...#", "#...#", "#...#", "#..#.", ".##.#"],
    "R": ["###.", "#..#", "#..#", "###.", "#.#.", "#..#"],
    "S": [".###", "#...", ".##.", "...#", "...#", "###."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#..#", "#..#", "#..#", "#..#", "#..#", ".##."],
    "V": ["#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "##.##", "#...#"],
    "X": ["#..#", "#..#", ".##.", ".##.", "#..#", "#..#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#.."],
    "Z": ["####", "...#", "..#.", ".#..", "#...", "####"],
    "[": ["##", "#.", "#.", "#.", "#.", "##"],
    "\\": ["#..", "#..", ".#.", ".#.", "..#", "..#"],
    "]": ["##", ".#", ".#", ".#", ".#", "##"],
    "^": [".#.", "#.#"],
    "_": ["....", "....", "....", "....", "....", "....", "####"],
    "`": ["#.", ".#"],
    "a": ["....", "....", ".###", "#..#", "#..#", ".###"],
    "b": ["#...", "#...", "###.", "#..#", "#..#", "###."],
    "c": ["....", "....", ".###", "#...", "#...", ".###"],
    "d": ["...#", "...#", ".###", "#..#", "#..#", ".###"],
    "e": ["....", "....", ".##.", "####", "#...", ".###"],
    "f": [".##", "#..", "###", "#..", "#..", "#.."],
    "g": ["....", "....", ".###", "#..#", "#..#", ".###", "...#", "###."],
    "h": ["#...", "#...", "###.", "#..#", "#..#", "#..#"],
    "i": ["#", ".", "#", "#", "#", "#"],
    "j": ["..#", "...", "..#", "..#", "..#", "..#", "#.#", ".#."],
    "k": ["#...", "#...", "#..#", "#.#.", "###.", "#..#"],
    "l": ["#.", "#.", "#.", "#.", "#.", ".#"],
    "m": [".....", ".....", "####.", "#.#.#", "#.#.#", "#.#.#"],
    "n": ["....", "....", "###.", "#..#", "#..#", "#..#"],
    "o": ["....", "....", ".##.", "#..#", "#..#", ".##."],
    "p": ["....", "....", "###.", "#..#", "#..#", "###.", "#...", "#..."],
    "q": ["....", "....", ".###", "#..#", "#..#", ".###", "...#", "...#"],
    "r": ["....", "....", "#.##", "##..", "#...", "#..."],
    "s": ["....", "....", ".###", "##..", "..##", "###."],
    "t": ["...", "#..", "###", "#..", "#..", ".##"],
    "u": ["....", "....", "#..#", "#..#", "#..#", ".###"],
    "v": ["...", "...", "#.#", "#.#", "#.#", ".#."],
    "w": [".....", ".....", "#...#", "#.#.#", "#.#.#", ".#.#."],
    "x": ["....", "....", "#..#", ".##.", ".##.", "#..#"],
    "y": ["....", "....", "#..#", "#..#", "#..#", ".###", "...#", "###."],
    "z": ["....", "....", "####", "..#.", ".#..", "####"],
    "{": ["..#", ".#.", ".#.", "#..", ".#.", ".#.", "..#"],
    "|": ["#", "#", "#", "#", "#", "#", "#"],
    "}": ["#..", ".#.", ".#.", "..#", ".#.", ".#.", "#.."],
    "~": ["....", "....", ".#.#", "#.#."],
    "\u00a0": ["..."],
    "\u00a1": [".", ".", "#", ".", "#", "#", "#", "#"],
    "\u00a2": ["....", "..#.", ".###", "#.#.", "#.#.", ".###", "..#."],
    "\u00a3": ["..##", ".#..", "###.", ".#..", ".#..", "####"],
    "\u00a4": [".....", "#...#", ".###.", ".#.#.", ".###.", "#...#"],
    "\u00a5": ["#...#", ".#.#.", "#####", "..#..", "#####", "..#.."],
    "\u00a6": ["#", "#", "#", ".", "#", "#", "#"],
    "\u00a7": [".###", "#...", ".##.", "#..#", ".##.", "...#", "###."],
    "\u00a8": ["#.#"],
    "\u00a9": ["..###..", ".#...#.", "#..##.#", "#.#...#", "#..##.#", ".#...#.", "..###.."],
    "\u20ac": ["..###", ".#...", "####.", ".#...", "####.", "..###"],
}

# The ideographic space is as wide as the em.
IDEOGRAPHIC_SPACE = "\u3000"
NOTDEF = ["####", "#..#", "#..#", "#..#", "#..#", "####"]


def covered_characters():
    """Every character the font maps, in code point order."""
    chars = [chr(c) for c in range(0x20, 0x7F)]
    chars += [chr(c) for c in range(0xA0, 0xAA)]
    chars += ["\u20ac", IDEOGRAPHIC_SPACE]
    return chars


def _filled_cells(rows):
    width = len(rows[0])
    for row in rows:
        assert len(row) == width, rows
    return width, {(x, y) for y, row in enumerate(rows) for x, ch in enumerate(row) if ch == "#"}


def _trace_contours(cells):
    """Closed contours (lists of grid corners) around a set of filled cells.

    Corners are (column, row-from-top). Each cell contributes its four edges
    clockwise as seen on screen; edges shared by two filled cells cancel,
    the rest chain into loops. Where two loops touch at one corner only, the
    chain turns right, so the loops stay apart.
    """
    edges = {}
    for x, y in cells:
        corners = [(x, y), (x + 1, y), (x + 1, y + 1), (x, y + 1)]
        for i in range(4):
            a, b = corners[i], corners[(i + 1) % 4]
            if (b, a) in edges:
                del edges[(b, a)]
            else:
                edges[(a, b)] = True
    outgoing = {}
    for a, b in edges:
        outgoing.setdefault(a, []).append(b)
    contours = []
    remaining = set(edges)
    while remaining:
        start = min(remaining)
        contour = [start[0]]
        a, b = start
        remaining.discard(start)
        while b != contour[0]:
            contour.append(b)
            direction = (b[0] - a[0], b[1] - a[1])
            choices = [c for c in outgoing[b] if (b, c) in remaining]
            if len(choices) > 1:
                # Screen coordinates (y down): turning right rotates (dx, dy) to (-dy, dx).
                right = (b[0] - direction[1], b[1] + direction[0])
                choices = [right] if right in choices else choices[:1]
            c = choices[0]
            remaining.discard((b, c))
            a, b = b, c
        contours.append(_without_collinear(contour))
    return contours


def _without_collinear(points):
    kept = []
    n = len(points)
    for i in range(n):
        p, q, r = points[i - 1], points[i], points[(i + 1) % n]
        if (q[0] - p[0]) * (r[1] - q[1]) != (q[1] - p[1]) * (r[0] - q[0]):
            kept.append(q)
    return kept


def _glyph(rows):
    width, cells = _filled_cells(rows)
    pen = TTGlyphPen(None)
    for contour in _trace_contours(cells):
        for i, (x, y) in enumerate(contour):
            point = (x * PIXEL, (ROWS_ABOVE_BASELINE - y) * PIXEL)
            if i == 0:
                pen.moveTo(point)
            else:
                pen.lineTo(point)
        pen.closePath()
    return pen.glyph(), (width + 1) * PIXEL, (min(x for x, _ in cells) * PIXEL if cells else 0)


def _glyph_name(ch):
    names = {" ": "space", "\u00a0": "uni00A0", IDEOGRAPHIC_SPACE: "uni3000", "\u20ac": "Euro"}
    return names.get(ch, "uni%04X" % ord(ch))


def build_font():
    """The font file's bytes."""
    order = [".notdef", ".null", "nonmarkingreturn"]
    glyphs, metrics, cmap = {}, {}, {}
    glyphs[".notdef"], advance, lsb = _glyph(NOTDEF)
    metrics[".notdef"] = (advance, lsb)
    empty = TTGlyphPen(None).glyph()
    glyphs[".null"] = empty
    metrics[".null"] = (0, 0)
    glyphs["nonmarkingreturn"] = TTGlyphPen(None).glyph()
    metrics["nonmarkingreturn"] = ((len(GLYPHS[" "][0]) + 1) * PIXEL, 0)
    for ch in covered_characters():
        name = _glyph_name(ch)
        order.append(name)
        cmap[ord(ch)] = name
        if ch == IDEOGRAPHIC_SPACE:
            glyphs[name] = TTGlyphPen(None).glyph()
            metrics[name] = (UNITS_PER_EM, 0)
            continue
        glyphs[name], advance, lsb = _glyph(GLYPHS[ch])
        metrics[name] = (advance, lsb)
    assert len(order) == 110, len(order)

    builder = FontBuilder(UNITS_PER_EM, isTTF=True)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap(cmap)
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT, lineGap=LINE_GAP)
    builder.setupNameTable(
        {
            "copyright": "Drawn for Cairnkeep by its developers",
            "familyName": FAMILY,
            "styleName": STYLE,
            "uniqueFontIdentifier": "%s %s; 001.000" % (FAMILY, STYLE),
            "fullName": "%s %s" % (FAMILY, STYLE),
            "psName": "CairnkeepPixel-Medium",
            "version": VERSION,
        }
    )
    builder.setupOS2(
        version=4,
        usWeightClass=500,
        fsType=0,
        sTypoAscender=ASCENT,
        sTypoDescender=DESCENT,
        sTypoLineGap=LINE_GAP,
        usWinAscent=ASCENT,
        usWinDescent=-DESCENT,
        sxHeight=4 * PIXEL,
        sCapHeight=6 * PIXEL,
        achVendID="CKPX",
        fsSelection=0x40 | 0x80,  # regular weight of its family; use the typographic metrics
    )
    builder.setupPost(isFixedPitch=0, underlinePosition=-PIXEL, underlineThickness=PIXEL)
    head = builder.font["head"]
    head.created = FIXED_TIMESTAMP
    head.modified = FIXED_TIMESTAMP
    head.fontRevision = 1.0
    builder.font.recalcTimestamp = False
    out = io.BytesIO()
    builder.save(out)
    return out.getvalue()
