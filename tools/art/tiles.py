#!/usr/bin/env python3
"""Writes the SVG sources of the two seamless background tiles.

usage: tiles.py OUTDIR  ->  OUTDIR/cloud01.svg, OUTDIR/surface01.svg

Both tiles repeat left to right: every wave is a whole number of periods across the tile, and
every cloud, sparkle or fleck is also drawn one tile width to the left and right, so whatever
crosses an edge comes back in on the other side. Random layouts use a fixed seed.
"""

import math
import random
import sys
from pathlib import Path

SURFACE_W, SURFACE_H = 256, 128
CLOUD_W, CLOUD_H = 512, 256

# The game fills everything below the surface rows with this colour; the bottom of the surface
# tile must match it so the foreground row runs into the deep water without a seam.
DEEP_WATER = "#3246dc"

# Crest height inside the surface tile. With the rows at y 129.6, 137.4 and 172 this puts the
# horizon near y 150 and leaves about 55 px of lit surface water above the deep band at 250.
CREST_Y = 22.0


def wrap_copies(width):
    return (-width, 0, width)


def crest_profile(x, phase=0.0):
    """Height of the wave line at x; whole periods over the tile width keep it seamless."""
    t = 2 * math.pi * x / SURFACE_W
    return (
        CREST_Y
        + 2.8 * math.sin(3 * t + phase)
        + 1.6 * math.sin(7 * t + 1.1 + phase * 2)
        + 0.9 * math.sin(13 * t + 2.3 + phase * 3)
    )


def wave_points(offset_y, phase=0.0, step=2):
    return [(x, crest_profile(x, phase) + offset_y) for x in range(-4, SURFACE_W + 5, step)]


def polyline(points):
    return " ".join(f"{x:.1f},{y:.2f}" for x, y in points)


def surface_svg():
    rng = random.Random(11)
    crest = wave_points(0.0)
    water = polyline(crest) + f" {SURFACE_W + 4},{SURFACE_H + 2} -4,{SURFACE_H + 2}"
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{SURFACE_W}" height="{SURFACE_H}"'
        f' viewBox="0 0 {SURFACE_W} {SURFACE_H}">',
        "<defs>",
        '<linearGradient id="sea" gradientUnits="userSpaceOnUse" x1="0" y1="16" x2="0" y2="76">',
        '<stop offset="0" stop-color="#9ae9ff"/>',
        '<stop offset="0.15" stop-color="#5cc2fb"/>',
        '<stop offset="0.45" stop-color="#3f8ef0"/>',
        f'<stop offset="1" stop-color="{DEEP_WATER}"/>',
        "</linearGradient>",
        "</defs>",
        f'<polygon points="{water}" fill="url(#sea)"/>',
    ]
    # A soft darker trough under each crest gives the waves some roundness.
    trough = wave_points(7.0, phase=0.35)
    parts.append(
        f'<polyline points="{polyline(trough)}" fill="none" stroke="#2f63d6"'
        ' stroke-width="4" stroke-opacity="0.28" stroke-linecap="round"/>'
    )
    # Foam on the crest and a fainter second line just below it.
    parts.append(
        f'<polyline points="{polyline(crest)}" fill="none" stroke="#ffffff"'
        ' stroke-width="2.6" stroke-opacity="0.95" stroke-linejoin="round"/>'
    )
    parts.append(
        f'<polyline points="{polyline(wave_points(4.2, phase=1.7))}" fill="none"'
        ' stroke="#e8fbff" stroke-width="1.2" stroke-opacity="0.45"/>'
    )
    # Glints on the water: brighter and longer near the crest, fading with depth.
    for _ in range(26):
        depth = rng.uniform(0.0, 1.0)
        y = CREST_Y + 9 + depth * 38
        x = rng.uniform(0, SURFACE_W)
        length = 10 - 6 * depth + rng.uniform(-2, 2)
        alpha = 0.55 - 0.4 * depth
        for dx in wrap_copies(SURFACE_W):
            parts.append(
                f'<line x1="{x + dx:.1f}" y1="{y:.1f}" x2="{x + dx + length:.1f}" y2="{y:.1f}"'
                f' stroke="#ffffff" stroke-width="1.1" stroke-opacity="{alpha:.2f}"'
                ' stroke-linecap="round"/>'
            )
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


# Clouds: (centre x, flat base y, scale, widening, shape, mirrored). The game draws the strip 100 px above
# the screen, so tile y is screen y + 100. The HUD's hit-point and speed numbers and their gauges
# sit at screen y 84..132 right across the sky as the strip drifts, and light numbers need plain
# sky behind them: the clouds float above that band (tile y up to HUD_BAND_TOP) and the horizon
# haze starts below it (from HAZE_TOP).
HUD_BAND_TOP = 178
HAZE_TOP = 238
CLOUDS = [
    (48, 175, 0.55, 1.5, 0, False),
    (150, 170, 0.4, 1.3, 1, True),
    (262, 175, 0.52, 1.7, 2, False),
    (318, 169, 0.3, 1.4, 0, False),
    (392, 174, 0.46, 1.5, 0, True),
    (470, 168, 0.34, 1.3, 1, False),
]
FAR_SCALE = 0.42  # smaller clouds are further off and paler

# Cumulus shapes as (dx, dy, r) puffs, relative to the centre of the base.
PUFF_SHAPES = [
    [(-34, -6, 12), (-18, -16, 17), (4, -22, 21), (26, -14, 16), (42, -6, 11), (-4, -8, 16)],
    [(-30, -7, 11), (-12, -18, 16), (10, -14, 14), (24, -24, 15), (40, -9, 12), (4, -6, 14)],
    [(-44, -6, 10), (-28, -14, 14), (-8, -26, 20), (14, -20, 18), (32, -12, 14), (48, -5, 9),
     (0, -8, 16)],
]


def cloud_shapes(cx, base, scale, widening, shape, mirrored, dx_offset):
    """(x, y, r) of each puff; the cloud is widened by drawing the puffs as ellipses."""
    flip = -1 if mirrored else 1
    return [
        (cx + dx_offset + flip * dx * scale * widening, base + dy * scale, r * scale)
        for dx, dy, r in PUFF_SHAPES[shape]
    ]


def cloud_svg():
    # Puffs reach 46 * scale above the base; the soft edge adds about 3 px.
    for cx, base, scale, *_ in CLOUDS:
        assert base + 3 <= HUD_BAND_TOP, f"the cloud at x {cx} reaches into the HUD band"
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{CLOUD_W}" height="{CLOUD_H}"'
        f' viewBox="0 0 {CLOUD_W} {CLOUD_H}">',
        "<defs>",
        '<filter id="soft" filterUnits="userSpaceOnUse" x="-600" y="-20" width="1712" height="300">',
        '<feGaussianBlur stdDeviation="0.9"/>',
        "</filter>",
        '<linearGradient id="haze" x1="0" y1="0" x2="0" y2="1">',
        '<stop offset="0" stop-color="#ffffff" stop-opacity="0"/>',
        '<stop offset="0.6" stop-color="#ffffff" stop-opacity="0.22"/>',
        '<stop offset="1" stop-color="#ffffff" stop-opacity="0"/>',
        "</linearGradient>",
    ]
    for index, (cx, base, *_) in enumerate(CLOUDS):
        # Each cloud is cut flat along its base.
        parts.append(f'<clipPath id="base{index}"><rect x="-600" y="0" width="1712" height="{base}"/></clipPath>')
    parts.append("</defs>")
    haze_height = CLOUD_H - HAZE_TOP
    parts.append(
        f'<rect x="0" y="{HAZE_TOP}" width="{CLOUD_W}" height="{haze_height}" fill="url(#haze)"/>'
    )
    parts.append('<g filter="url(#soft)">')
    for index, (cx, base, scale, widening, shape, mirrored) in enumerate(CLOUDS):
        far = scale < FAR_SCALE
        for dx in wrap_copies(CLOUD_W):
            puffs = cloud_shapes(cx, base, scale, widening, shape, mirrored, dx)
            group = [f'<g clip-path="url(#base{index})" opacity="{0.75 if far else 1.0}">']
            # Shade first, then the sunlit puffs nudged up and left over it.
            for x, y, r in puffs:
                group.append(
                    f'<ellipse cx="{x:.1f}" cy="{y:.1f}" rx="{r * widening:.1f}" ry="{r:.1f}"'
                    ' fill="#bcd3ee"/>'
                )
            for x, y, r in puffs:
                group.append(
                    f'<ellipse cx="{x - 1.5 * scale:.1f}" cy="{y - 3 * scale:.1f}"'
                    f' rx="{r * 0.9 * widening:.1f}" ry="{r * 0.9:.1f}" fill="#ffffff"/>'
                )
            group.append("</g>")
            parts.extend(group)
    parts.append("</g>")
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: tiles.py OUTDIR")
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    (out / "surface01.svg").write_text(surface_svg())
    (out / "cloud01.svg").write_text(cloud_svg())


if __name__ == "__main__":
    main()
