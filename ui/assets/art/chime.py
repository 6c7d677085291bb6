"""The notification sound: a short, soft stone-on-glass chime.

A WAVE file of exactly 5336 bytes: a 44-byte header (RIFF, a 16-byte PCM
format chunk, a data chunk) and 5292 bytes of samples, that is 2646 samples
of 16-bit mono at 22050 Hz, 0.12 s. The sound is a struck tone (E6 with two
quieter upper partials that die away faster) after a 3 ms rise, and a cosine
fade over the last 40 ms that reaches silence on the final sample, so it
neither clicks at either end nor clips (the peak stays near half scale).
"""

import struct

import numpy as np

SAMPLE_RATE = 22050
SAMPLE_COUNT = 2646
PEAK = 0.5  # of full scale


def _samples():
    t = np.arange(SAMPLE_COUNT, dtype=np.float64) / SAMPLE_RATE
    partials = [
        # frequency (Hz), amplitude, decay time constant (s)
        (1318.51, 1.00, 0.045),
        (2637.02, 0.35, 0.022),
        (3951.07, 0.12, 0.012),
        (659.26, 0.25, 0.030),
    ]
    wave = np.zeros_like(t)
    for frequency, amplitude, decay in partials:
        wave += amplitude * np.exp(-t / decay) * np.sin(2 * np.pi * frequency * t)
    rise = np.clip(t / 0.003, 0.0, 1.0)
    fade_start = SAMPLE_COUNT - int(0.040 * SAMPLE_RATE)
    fade = np.ones_like(t)
    n = SAMPLE_COUNT - fade_start
    fade[fade_start:] = 0.5 * (1 + np.cos(np.pi * np.arange(1, n + 1) / n))
    wave *= rise * fade
    wave *= PEAK / np.max(np.abs(wave))
    return np.round(wave * 32767).astype("<i2")


def build_wave():
    """The WAVE file's bytes."""
    data = _samples().tobytes()
    assert len(data) == 5292
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, SAMPLE_RATE, SAMPLE_RATE * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(data))
    wave = header + data
    assert len(wave) == 5336
    return wave
