"""The application mark: a cairn of three stones crowned by a green keystone.

Drawn as pixel art on a 32 x 32 grid and scaled 16 times without smoothing
to 512 x 512 RGBA; everything outside the drawing is fully transparent.
Stones are lit from the upper left and outlined in near-black so the shape
reads at 16 pixels as well as at 512.
"""

import numpy as np

from . import png
from .pixels import ring

GRID = 32
SCALE = 16

OUTLINE = (17, 22, 30)
STONE = [  # darkest to lightest
    (58, 68, 82),
    (92, 106, 122),
    (132, 147, 163),
    (178, 192, 205),
    (218, 228, 236),
]
GEM = [(18, 74, 62), (36, 138, 108), (88, 214, 164), (168, 246, 212), (236, 255, 246)]
MOSS = [(44, 98, 42), (88, 177, 59), (140, 214, 96)]

# Stones from the bottom up: centre x, centre y, half width, half height.
STONES = [
    (15.5, 25.0, 12.0, 4.2),
    (16.2, 17.6, 9.0, 3.6),
    (15.6, 11.4, 6.2, 3.0),
]


def _superellipse(cx, cy, a, b, power=2.6):
    y, x = np.mgrid[0:GRID, 0:GRID] + 0.5
    nx, ny = (x - cx) / a, (y - cy) / b
    return nx, ny, (np.abs(nx) ** power + np.abs(ny) ** power) <= 1.0


def _paint(canvas, mask, colour, alpha=255):
    canvas[mask, :3] = colour
    canvas[mask, 3] = alpha


def _stone(canvas, cx, cy, a, b, seed):
    nx, ny, mask = _superellipse(cx, cy, a, b)
    _paint(canvas, ring(mask), OUTLINE)
    light = -(0.55 * nx + 0.85 * ny)
    tone = np.digitize(light, [-0.55, -0.05, 0.45, 0.85])
    # The lowest row of each stone sits in its own shadow.
    below = np.zeros_like(mask)
    below[:-1, :] = mask[:-1, :] & ~mask[1:, :]
    tone = np.where(below, 0, tone)
    # A few darker flecks give the stone a grain; fixed positions, no randomness.
    y, x = np.mgrid[0:GRID, 0:GRID]
    fleck = ((x * 7 + y * 13 + seed) % 11 == 0) & (tone > 0)
    tone = np.where(fleck, tone - 1, tone)
    for level, colour in enumerate(STONE):
        _paint(canvas, mask & (tone == level), colour)
    return mask


def _keystone(canvas):
    # A cut gem: a diamond 9 wide and 9 high whose top sits at row 1.
    cx, top = 15.5, 1
    rows = [1, 3, 5, 7, 9, 7, 5, 3, 1]
    mask = np.zeros((GRID, GRID), dtype=bool)
    for i, width in enumerate(rows):
        left = int(cx - width / 2 + 0.5)
        mask[top + i, left:left + width] = True
    # A soft glow: translucent green pixels around the gem, fainter outwards,
    # in a checker pattern at its edge.
    y, x = np.mgrid[0:GRID, 0:GRID]
    distance = np.abs(x - 15) + np.abs(y - (top + 4))
    free = canvas[..., 3] == 0
    _paint(canvas, free & (distance <= 6), GEM[2], 64)
    _paint(canvas, free & (distance == 7) & ((x + y) % 2 == 0), GEM[2], 40)
    _paint(canvas, ring(mask), OUTLINE)
    y, x = np.mgrid[0:GRID, 0:GRID]
    rel_x, rel_y = x - cx + 0.5, y - (top + 4)
    facet = np.full((GRID, GRID), 2)
    facet = np.where(rel_x > 0, 1, facet)
    facet = np.where((rel_y > 0) & (rel_x > 0), 0, facet)
    facet = np.where((rel_y <= 0) & (rel_x <= 0), 3, facet)
    facet = np.where((rel_y < -1) & (rel_x <= -1) & (rel_x >= -2), 4, facet)
    for level, colour in enumerate(GEM):
        _paint(canvas, mask & (facet == level), colour)


def _moss(canvas):
    tufts = [(4, 28), (5, 27), (6, 28), (25, 28), (26, 27), (27, 28), (9, 20), (10, 20)]
    for i, (x, y) in enumerate(tufts):
        canvas[y, x, :3] = MOSS[1 + (i % 2)]
        canvas[y, x, 3] = 255


def _ground_shadow(canvas):
    y, x = np.mgrid[0:GRID, 0:GRID] + 0.5
    shadow = (((x - 16) / 14.5) ** 2 + ((y - 29.6) / 2.2) ** 2) <= 1
    _paint(canvas, shadow, OUTLINE, 110)


def build_mark():
    """The mark's PNG bytes."""
    canvas = np.zeros((GRID, GRID, 4), dtype=np.uint8)
    _ground_shadow(canvas)
    for i, stone in enumerate(STONES):
        _stone(canvas, *stone, seed=i * 5)
    _moss(canvas)
    _keystone(canvas)
    image = np.repeat(np.repeat(canvas, SCALE, axis=0), SCALE, axis=1)
    return png.encode(image, "RGBA")
