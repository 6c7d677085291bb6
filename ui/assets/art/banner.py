"""The voxel banner: a night landscape of blocks, drawn here pixel by pixel.

The picture is 2172 x 724 RGB, drawn at a quarter of that (543 x 181
"voxel pixels") and scaled 4 times without smoothing. The dashboard shows
only the middle 51 % of its height (rows 44 to 137 of the small picture)
stretched over a wide, low banner, with the product name in white over the
left third and the monitor panel over the right third. So the left stays a
calm, dark sky over low ground, and what draws the eye (the moon, the cairn
with its glowing keystone, the keep) sits in the middle.

Everything is a pure function of the coordinates: the grain and the stars
come from an integer hash, not from a random generator.
"""

import numpy as np

from . import png

WIDTH, HEIGHT = 543, 181
SCALE = 4
OUT_WIDTH, OUT_HEIGHT = 2172, 724
VISIBLE_TOP, VISIBLE_BOTTOM = 44, 137

Y, X = np.mgrid[0:HEIGHT, 0:WIDTH]

BAYER4 = np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]) / 16.0 + 1 / 32.0


def _hash(x, y, seed):
    """A well-mixed 32-bit integer of (x, y, seed), as floats in [0, 1)."""
    h = (np.asarray(x, dtype=np.uint64) * np.uint64(374761393)
         + np.asarray(y, dtype=np.uint64) * np.uint64(668265263)
         + np.uint64(seed) * np.uint64(2246822519)) & np.uint64(0xFFFFFFFF)
    h = ((h ^ (h >> np.uint64(13))) * np.uint64(3266489917)) & np.uint64(0xFFFFFFFF)
    h = h ^ (h >> np.uint64(16))
    return h.astype(np.float64) / 4294967296.0


def _mix(a, b, t):
    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    t = np.asarray(t, dtype=np.float64)[..., None]
    return a + (b - a) * t


def _smoothstep(e0, e1, v):
    t = np.clip((v - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def _ridge(x, base, waves):
    h = np.full(np.shape(x), float(base))
    for amplitude, period, phase in waves:
        h += amplitude * np.sin(2 * np.pi * (np.asarray(x) / period + phase))
    return h


def _sky(img):
    # Banded night sky: deep navy at the top to a cold teal haze at the
    # horizon, in 9 flat tones with an ordered dither where bands meet.
    top, horizon = np.array((6, 9, 18)), np.array((30, 50, 66))
    t = np.clip(Y / 132.0, 0, 1) ** 1.4
    # A soft halo around the moon.
    moon_d = np.hypot(X - MOON[0], (Y - MOON[1]) * 1.1)
    t = np.clip(t + 0.30 * np.exp(-moon_d / 34.0), 0, 1)
    levels = 9
    band = np.floor(t * (levels - 1) + BAYER4[Y % 4, X % 4]) / (levels - 1)
    img[:] = _mix(top, horizon, np.clip(band, 0, 1))

    # Stars: few over the text on the left, more towards the middle.
    density = 0.0015 + 0.010 * _smoothstep(120, 300, X) * (1 - _smoothstep(115, 135, Y))
    star = (_hash(X, Y, 1) < density) & (moon_d > 14)
    bright = _hash(X, Y, 2)
    img[star & (bright < 0.7)] = (96, 116, 140)
    img[star & (bright >= 0.7)] = (190, 206, 224)
    for sx, sy in [(178, 50), (312, 47), (362, 70), (148, 60), (430, 52), (255, 80)]:
        img[sy, sx] = (236, 244, 252)
        for dx, dy in [(-1, 0), (1, 0), (0, -1), (0, 1)]:
            img[sy + dy, sx + dx] = (120, 140, 166)


MOON = (202, 62)


def _moon(img):
    cx, cy = MOON
    d = np.hypot(X - cx + 0.5, Y - cy + 0.5)
    disc = d <= 9.2
    shade = (X - cx) * 0.55 + (Y - cy) * 0.45
    tone = np.where(shade > 4.5, 1, 0)
    colours = np.array([(226, 234, 240), (176, 190, 204)])
    img[disc] = colours[tone[disc]]
    for mx, my, r in [(-3, -2, 1.6), (3, 2, 2.1), (-1, 4, 1.2), (4, -4, 1.0)]:
        crater = np.hypot(X - cx - mx, Y - cy - my) <= r
        img[crater & disc] = (160, 174, 190)


def _layer(img, surface, body, rim, rim_width=1):
    """Fills everything below `surface` (per column) with `body`, its top rows with `rim`."""
    below = Y >= surface[None, :]
    img[below] = body
    img[below & (Y < surface[None, :] + rim_width)] = rim
    return below


def _blocky(values, column, step):
    """Holds a curve constant over columns of `column` pixels, rounded to `step` pixels."""
    x = np.arange(WIDTH)
    held = values[(x // column) * column]
    return (np.round(held / step) * step).astype(int)


def _far_mountains(img):
    x = np.arange(WIDTH, dtype=np.float64)
    h = _ridge(x, 104, [(9, 260, 0.1), (6, 97, 0.3), (3, 41, 0.7)])
    h -= 18 * np.exp(-((x - 470) / 60.0) ** 2) + 10 * np.exp(-((x - 330) / 40.0) ** 2)
    h += 10 * (1 - _smoothstep(60, 200, x))  # low behind the text
    surface = _blocky(h, 6, 3)
    below = _layer(img, surface, (20, 30, 44), (36, 50, 68))
    snow = below & (Y < surface[None, :] + 3) & (surface[None, :] < 92)
    img[snow] = (92, 112, 134)


def _mid_hills(img):
    x = np.arange(WIDTH, dtype=np.float64)
    h = _ridge(x, 116, [(6, 180, 0.6), (4, 71, 0.2)])
    h += 8 * (1 - _smoothstep(80, 220, x))
    surface = _blocky(h, 8, 4)
    below = _layer(img, surface, (16, 36, 38), (30, 62, 56), 2)
    # Faint block seams every 8 pixels.
    seam = below & (Y >= surface[None, :] + 2) & (((X % 8) == 7) | (((Y - surface[None, :]) % 8) == 7))
    img[seam] = (13, 30, 32)
    # Blocky pines on the far side of the valley.
    for tx in [158, 172, 318, 364, 380, 402, 452, 490]:
        base = surface[tx]
        _pine(img, tx, base, 9 + (tx % 3) * 2)


def _pine(img, cx, base, height):
    dark, light = np.array((14, 40, 34)), np.array((26, 64, 48))
    img[base - 2:base, cx] = (30, 24, 22)
    for i in range(height):
        y = base - 2 - i
        half = max(0, (height - i) // 2 - (i % 3 == 2))
        img[y, cx - half:cx + half + 1] = dark
        if half:
            img[y, cx - half] = light


def _ground_surface():
    """Top row of the near ground for each column: 8-pixel voxel steps."""
    x = np.arange(WIDTH, dtype=np.float64)
    h = 127 - 2 * np.sin(x / 37.0)
    h -= 30 * np.exp(-((x - 268) / 40.0) ** 2)   # the cairn's hill
    h -= 20 * np.exp(-((x - 342) / 26.0) ** 2)   # the keep's rise
    h -= 12 * np.exp(-((x - 470) / 50.0) ** 2)
    columns = (np.arange(WIDTH) // 8) * 8
    held = h[np.minimum(columns + 4, WIDTH - 1)]
    return (np.round(held / 4) * 4).astype(int)


def _near_ground(img):
    surface = _ground_surface()
    depth = Y - surface[None, :]
    ground = depth >= 0
    grain = _hash(X // 2, Y // 2, 7)
    dirt = _mix((44, 32, 28), (60, 44, 36), (grain > 0.5).astype(float))
    stone = _mix((40, 44, 52), (54, 60, 70), (grain > 0.55).astype(float))
    body = np.where((depth > 18)[..., None], stone, dirt)
    img[ground] = body[ground]
    grass = ground & (depth < 3)
    img[grass] = (36, 92, 56)
    img[ground & (depth == 0) & (_hash(X, Y, 9) < 0.35)] = (64, 138, 74)
    # Grass hanging over the edge of a block here and there.
    hang = ground & (depth == 3) & (_hash(X, 0, 11) < 0.3)
    img[hang] = (30, 76, 48)
    # Side faces: where the next column is lower, the last two pixels of a
    # block face the viewer's right and lie in shadow.
    lower_right = np.zeros(WIDTH, dtype=bool)
    lower_right[:-8] = surface[8:] > surface[:-8]
    edge = ((X % 8) >= 6) & lower_right[None, :] & ground & (depth >= 3)
    img[edge] = img[edge] * 0.7
    seam = ground & (depth >= 3) & (((X % 8) == 7) | ((depth % 8) == 7))
    img[seam] = img[seam] * 0.82
    return surface


def _cairn(img, surface):
    cx = 266
    base = surface[cx]
    stones = [(cx, base - 3, 9, 3.2), (cx + 1, base - 9, 7, 3.0), (cx, base - 14, 5, 2.5)]
    outline = (16, 20, 28)
    tones = [(64, 74, 88), (104, 118, 134), (150, 164, 178), (196, 208, 218)]
    for sx, sy, a, b in stones:
        nx, ny = (X - sx + 0.5) / a, (Y - sy + 0.5) / b
        mask = (np.abs(nx) ** 2.6 + np.abs(ny) ** 2.6) <= 1
        ring = np.zeros_like(mask)
        ring[1:, :] |= mask[:-1, :]
        ring[:-1, :] |= mask[1:, :]
        ring[:, 1:] |= mask[:, :-1]
        ring[:, :-1] |= mask[:, 1:]
        img[ring & ~mask] = outline
        tone = np.digitize(-(0.55 * nx + 0.85 * ny), [-0.4, 0.2, 0.7])
        img[mask] = np.array(tones)[tone[mask]]
    # The keystone and its glow.
    gx, gy = cx, base - 21
    d = np.abs(X - gx) + np.abs(Y - gy)
    glow = np.exp(-np.hypot(X - gx, Y - gy) / 9.0)
    lit = (glow > 0.12) & (d > 4)
    img[lit] = img[lit] + (_mix((0, 0, 0), (40, 110, 84), glow)[lit] * (BAYER4[Y % 4, X % 4][lit, None] < glow[lit, None] * 2.2))
    img[d <= 4] = (16, 20, 28)
    img[d <= 3] = (88, 214, 164)
    img[(d <= 3) & (X > gx)] = (44, 150, 116)
    img[(d <= 1) & (X <= gx) & (Y <= gy)] = (190, 250, 222)


def _keep(img, surface):
    cx = 340
    base = surface[cx]
    left, right, top = cx - 8, cx + 8, base - 30
    wall = (Y >= top) & (Y < base) & (X >= left) & (X < right)
    brick = ((Y - top) % 4 == 3) | (((X - left + ((Y - top) // 4 % 2) * 3) % 6) == 5)
    img[wall] = (58, 64, 76)
    img[wall & (X < cx - 3)] = (74, 82, 96)
    img[wall & brick] = (40, 44, 54)
    for bx in range(left, right, 4):
        img[top - 3:top, bx:bx + 2] = (58, 64, 76)
    img[top - 3:top, left] = (74, 82, 96)
    # A lit window and a door.
    img[top + 7:top + 11, cx - 1:cx + 1] = (255, 204, 120)
    img[top + 6, cx - 1:cx + 1] = (40, 44, 54)
    img[base - 7:base, cx - 2:cx + 2] = (24, 22, 26)
    img[base - 8, cx - 1:cx + 1] = (24, 22, 26)


def _fireflies(img):
    for fx, fy in [(250, 96), (284, 90), (296, 104), (241, 108), (322, 100), (231, 98)]:
        img[fy, fx] = (120, 236, 186)


def build_banner():
    """The banner's PNG bytes."""
    img = np.zeros((HEIGHT, WIDTH, 3), dtype=np.float64)
    _sky(img)
    _moon(img)
    _far_mountains(img)
    _mid_hills(img)
    surface = _near_ground(img)
    _cairn(img, surface)
    _keep(img, surface)
    _fireflies(img)
    pixels = np.clip(np.round(img), 0, 255).astype(np.uint8)
    big = np.repeat(np.repeat(pixels, SCALE, axis=0), SCALE, axis=1)
    assert big.shape == (OUT_HEIGHT, OUT_WIDTH, 3)
    return png.encode(big, "RGB")
