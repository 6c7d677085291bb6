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
from .pixels import ring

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


def _aurora(img):
    # A faint curtain of green light over the middle of the sky: rays of
    # varying length hanging from a wavy crest, brightest at the crest,
    # fading out before the title on the left.
    x = np.arange(WIDTH, dtype=np.float64)
    crest = np.round(56 + 5 * np.sin(x / 61.0 + 0.7) + 2 * np.sin(x / 23.0)).astype(int)
    ray = 6 + 14 * (0.5 + 0.5 * np.sin(x / 5.3) * np.sin(x / 13.7 + 1.1))
    ray *= _smoothstep(225, 300, x) * (1 - 0.6 * _smoothstep(430, 530, x))
    below = Y - crest[None, :]
    strength = np.where((below >= 0) & (below < ray[None, :]), 1 - below / np.maximum(ray[None, :], 1), 0.0)
    level = np.floor(strength * 2.6 + 0.5 * BAYER4[Y % 4, X % 4])
    for step, colour in [(1, (18, 52, 54)), (2, (28, 84, 74))]:
        mask = (level >= step) & (ray[None, :] > 4)
        img[mask] = np.maximum(img[mask], colour)


def _far_mountains(img):
    # Blue ranges far away, lit from the moon on the left: slopes that rise
    # to the right face the light, the others lie in shadow. Snow on the peaks.
    x = np.arange(WIDTH, dtype=np.float64)
    h = _ridge(x, 108, [(8, 250, 0.1), (6, 97, 0.3), (3, 41, 0.7)])
    h -= 22 * np.exp(-((x - 470) / 55.0) ** 2) + 16 * np.exp(-((x - 318) / 34.0) ** 2)
    h += 10 * (1 - _smoothstep(60, 220, x))  # low behind the title
    surface = _blocky(h, 4, 2)
    lit = np.zeros(WIDTH, dtype=bool)
    lit[:-4] = surface[4:] <= surface[:-4]
    lit = ~lit
    below = Y >= surface[None, :]
    body = np.where(lit[None, :, None], np.array((34, 46, 66)), np.array((22, 31, 46)))
    img[below] = np.broadcast_to(body, img.shape)[below]
    peak = (surface < 85)[None, :]
    snow = below & peak & (Y < surface[None, :] + 3 + (X % 3 == 0))
    snow_colour = np.where(lit[None, :, None], np.array((128, 148, 172)), np.array((76, 92, 116)))
    img[snow] = np.broadcast_to(snow_colour, img.shape)[snow]


def _mid_hills(img):
    x = np.arange(WIDTH, dtype=np.float64)
    h = _ridge(x, 117, [(5, 180, 0.6), (3, 71, 0.2)])
    h += 7 * (1 - _smoothstep(80, 220, x))
    surface = _blocky(h, 8, 4)
    _layer(img, surface, (15, 33, 36), (27, 56, 52), 2)
    for tx in [132, 150, 164, 228, 300, 318, 366, 384, 398, 444, 462, 500, 520]:
        _pine(img, tx, surface[tx], 9 + (tx * 7 % 5) * 2)


def _pine(img, cx, base, height, dark=(13, 38, 33), light=(24, 60, 46)):
    img[base - 2:base, cx] = (30, 24, 22)
    for i in range(height):
        y = base - 2 - i
        half = max(0, (height - i) // 2 - (i % 3 == 2))
        img[y, cx - half:cx + half + 1] = dark
        if half:
            img[y, cx - half] = light


WATER_LEVEL = 124


def _ground_surface():
    """Top row of the near ground for each column, in 8-pixel voxel steps."""
    x = np.arange(WIDTH, dtype=np.float64)
    h = 121 - 2 * np.sin(x / 37.0)
    h += 14 * np.exp(-((x - 200) / 34.0) ** 4)    # the lake's hollow
    h -= 26 * np.exp(-((x - 272) / 28.0) ** 2)    # the cairn's hill
    h -= 16 * np.exp(-((x - 346) / 22.0) ** 2)    # the keep's rise
    h -= 10 * np.exp(-((x - 470) / 50.0) ** 2)
    columns = (np.arange(WIDTH) // 8) * 8
    held = h[np.minimum(columns + 4, WIDTH - 1)]
    return (np.round(held / 4) * 4).astype(int)


def _near_ground(img):
    surface = _ground_surface()
    depth = Y - surface[None, :]
    ground = depth >= 0
    grain = _hash(X // 2, Y // 2, 7)
    dirt = _mix((42, 31, 28), (57, 42, 35), (grain > 0.5).astype(float))
    stone = _mix((38, 42, 50), (52, 58, 68), (grain > 0.55).astype(float))
    body = np.where((depth > 14 + (X // 8 % 3) * 4)[..., None], stone, dirt)
    img[ground] = body[ground]
    grass = ground & (depth < 3)
    img[grass] = (34, 88, 54)
    img[ground & (depth == 0) & (_hash(X, Y, 9) < 0.4)] = (60, 130, 72)
    hang = ground & (depth == 3) & (_hash(X, 0, 11) < 0.3)
    img[hang] = (29, 72, 47)
    # Where the next column is lower, the step's right side (down to the
    # neighbour's surface) faces away from the moon and lies in shadow.
    right_surface = np.full(WIDTH, HEIGHT)
    right_surface[:-8] = surface[8:]
    edge = ((X % 8) >= 6) & ground & (depth >= 3) & (Y < right_surface[None, :])
    img[edge] = img[edge] * 0.68
    seam = ground & (depth >= 3) & (((X % 8) == 7) | ((depth % 8) == 7))
    img[seam] = img[seam] * 0.8
    return surface


def _lake(img, surface):
    water = (Y >= WATER_LEVEL) & (Y < surface[None, :]) & (X > 130) & (X < 262)
    img[water] = (12, 22, 34)
    ripple = water & (_hash(X // 5, Y, 21) < 0.18) & ((Y - WATER_LEVEL) % 2 == 0)
    img[ripple] = (26, 44, 62)
    # The moon's reflection: broken bright dashes under it.
    rx = MOON[0]
    d = Y - WATER_LEVEL
    half = np.round(5 - 0.35 * d + 2 * (_hash(0, Y, 23) - 0.5))
    shift = np.round(2 * (_hash(1, Y, 24) - 0.5))
    reflection = water & (d % 2 == 0) & (np.abs(X - rx - shift) <= half)
    img[reflection] = np.where((d < 4)[reflection, None], np.array((176, 190, 206)), np.array((96, 114, 134)))
    img[(Y == WATER_LEVEL) & water] = np.maximum(img[(Y == WATER_LEVEL) & water], (30, 48, 64))


def _stones(img, stones, outline=(14, 18, 26),
            tones=((62, 72, 86), (102, 116, 132), (148, 162, 176), (198, 210, 220))):
    for sx, sy, a, b in stones:
        nx, ny = (X - sx + 0.5) / a, (Y - sy + 0.5) / b
        mask = (np.abs(nx) ** 2.6 + np.abs(ny) ** 2.6) <= 1
        img[ring(mask)] = outline
        tone = np.digitize(-(0.55 * nx + 0.85 * ny), [-0.45, 0.15, 0.7])
        fleck = (_hash(X, Y, 31) < 0.08) & (tone > 0)
        tone = np.where(fleck, tone - 1, tone)
        img[mask] = np.array(tones)[tone[mask]]


def _cairn(img, surface):
    cx = 272
    base = surface[cx]
    _stones(img, [(cx, base - 4, 11, 4.0), (cx + 1, base - 11, 8.5, 3.6),
                  (cx - 0.5, base - 17, 6.0, 3.0)])
    # The keystone and its glow.
    gx, gy = cx, base - 25
    glow = np.exp(-np.hypot(X - gx, (Y - gy) * 1.1) / 11.0)
    halo = (glow * 2.4 > BAYER4[Y % 4, X % 4] + 0.35) & (np.abs(X - gx) + np.abs(Y - gy) > 5)
    img[halo] = np.maximum(img[halo], img[halo] * 0.6 + np.array((24, 92, 70)) * glow[halo, None] * 1.6)
    d = np.abs(X - gx) + np.abs(Y - gy) * 0.8
    img[d <= 5.2] = (14, 18, 26)
    img[d <= 4.2] = (88, 214, 164)
    img[(d <= 4.2) & (X > gx)] = (40, 146, 112)
    img[(d <= 4.2) & (X > gx) & (Y > gy)] = (22, 90, 72)
    img[(d <= 2.2) & (X <= gx) & (Y <= gy)] = (196, 250, 226)


def _keep(img, surface):
    cx = 346
    base = surface[cx]
    left, right, top = cx - 9, cx + 9, base - 30
    stone, lit, mortar = np.array((56, 62, 74)), np.array((76, 84, 98)), np.array((36, 40, 50))
    wall = (Y >= top) & (Y < base + 2) & (X >= left) & (X < right)
    course = (Y - top) // 4
    brick = ((Y - top) % 4 == 3) | (((X - left + (course % 2) * 3) % 6) == 5)
    img[wall] = stone
    img[wall & (X < cx - 4)] = lit
    img[wall & brick] = mortar
    img[wall & (X == right - 1)] = mortar
    for bx in range(left, right, 5):  # battlements
        merlon = (Y >= top - 4) & (Y < top) & (X >= bx) & (X < min(bx + 3, right))
        img[merlon] = np.where(bx < cx - 4, lit, stone)
    # Windows lit from inside, a door, a green pennant on a pole.
    for wx, wy in [(cx - 1, top + 6), (cx - 5, top + 14), (cx + 3, top + 14)]:
        img[wy:wy + 5, wx:wx + 2] = (255, 200, 112)
        img[wy - 1, wx:wx + 2] = mortar
        img[wy + 5, wx - 1:wx + 3] = (96, 78, 56)
    img[base - 9:base + 2, cx - 2:cx + 2] = (22, 20, 24)
    img[base - 10, cx - 1:cx + 1] = (22, 20, 24)
    pole = cx - 8
    img[top - 14:top - 4, pole] = (120, 110, 96)
    for i in range(4):
        img[top - 14 + i, pole + 1:pole + 1 + 7 - 2 * i] = (88, 214, 164) if i < 2 else (52, 150, 118)
        img[top - 14 + 7 - i - 1, pole + 1:pole + 1 + 1 + i] = (52, 150, 118)


def _fireflies(img):
    for fx, fy in [(248, 98), (290, 88), (300, 104), (236, 110), (318, 96), (226, 100), (360, 112)]:
        img[fy, fx] = (130, 240, 192)


def build_banner():
    """The banner's PNG bytes."""
    img = np.zeros((HEIGHT, WIDTH, 3), dtype=np.float64)
    _sky(img)
    _aurora(img)
    _moon(img)
    _far_mountains(img)
    _mid_hills(img)
    surface = _near_ground(img)
    _lake(img, surface)
    _cairn(img, surface)
    _keep(img, surface)
    _fireflies(img)
    pixels = np.clip(np.round(img), 0, 255).astype(np.uint8)
    big = np.repeat(np.repeat(pixels, SCALE, axis=0), SCALE, axis=1)
    assert big.shape == (OUT_HEIGHT, OUT_WIDTH, 3)
    return png.encode(big, "RGB")
