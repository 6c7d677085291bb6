"""Small helpers shared by the pixel-art drawings."""

import numpy as np


def ring(mask):
    """The pixels just outside `mask` (4-connected): where an outline goes."""
    grown = mask.copy()
    grown[1:, :] |= mask[:-1, :]
    grown[:-1, :] |= mask[1:, :]
    grown[:, 1:] |= mask[:, :-1]
    grown[:, :-1] |= mask[:, 1:]
    return grown & ~mask
