"""PNG encoding that gives the same bytes on every run.

PIL writes only the image chunks here (no time, text or physical-size
chunks), and zlib at a fixed level is deterministic for the same input.
"""

import io

from PIL import Image


def encode(pixels, mode):
    """PNG bytes of an (height, width, channels) uint8 array in mode "RGB" or "RGBA"."""
    out = io.BytesIO()
    Image.fromarray(pixels, mode).save(out, "PNG", optimize=True)
    return out.getvalue()
