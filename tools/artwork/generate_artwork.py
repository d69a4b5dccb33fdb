#!/usr/bin/env python3
"""Writes the program's interface images as SVG files.

    python3 tools/artwork/generate_artwork.py

Writes src/resources/images/<key>.svg for every vector image and, under tools/artwork/bitmaps/,
the SVG drawings from which the bitmap images are rasterised (see rasterise_bitmaps.sh).

The icons form one flat family on a 24-unit grid: 2-unit round strokes, solid fills, no
gradients or transparency, so that the look-and-feels can recolour them by swapping exact
colours. Resting icons are drawn in GREY, pressed ones in WHITE and switched-on ones in CYAN;
those are the source colours the recolouring look-and-feels replace.
"""

import math
import os
import sys

sys.dont_write_bytecode = True

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shapes import (Svg, arc_points, bounds, circle_pts, closed_d, heart_pts, lemniscate_pts, lines_d,  # noqa: E402
                    oriented, poly_d, rounded_poly, rrect_pts, solid, star_pts, text_polylines, transform)

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
IMAGES = os.path.join(ROOT, "src", "resources", "images")
BITMAPS = os.path.join(ROOT, "tools", "artwork", "bitmaps")

# Palette (ARGB 0xffRRGGBB in the program).
GREY = "#9398b7"         # resting icon; replaced by every recolouring look
GREY_ALT = "#9397b7"     # second resting tone for "on" twins that must stay recolourable
CYAN = "#59edfd"         # switched on / accent (first riff colour)
WHITE = "#eeeeee"        # pressed
LIGHT = "#c9ccdb"
SOFT = "#a2a7c5"
LINK = "#94cdfa"
MUTED = "#787ea5"
EDIT_TONE = "#c8ccdb"    # the EDIT icon's own tone, swapped by its look
TRACK = "#373b4e"
DARK = "#1c1d25"
PANEL = "#2f3241"
RED = "#ff707f"
MAP_RED = "#ff5a50"
YELLOW = "#f8f47c"
RIFF = ["#59edfd", "#84f5b3", "#d5f2a3", "#ff9ac1", "#c1a7ed", "#92abff"]
INF_VOL = "#62d9ff"

W = 2.0   # standard stroke

ICONS = {}


def icon(name, svg):
    assert name not in ICONS, name
    ICONS[name] = svg


def arrowhead(tip, angle_deg, size=4.2, spread=0.8):
    """Filled triangular head whose tip points along angle_deg."""
    a = math.radians(angle_deg)
    bx, by = tip[0] - size * math.cos(a), tip[1] - size * math.sin(a)
    px, py = -math.sin(a) * size * spread, math.cos(a) * size * spread
    return rounded_poly([tip, (bx + px, by + py), (bx - px, by - py)], 0.6)


def arc_arrow(svg, arc, colour, size=5.0, spread=0.8, width=W):
    """A curved shaft whose end carries a head: the head's base sits on the shaft's end."""
    a = tangent_angle(arc)
    end = arc[-1]
    tip = (end[0] + size * math.cos(math.radians(a)), end[1] + size * math.sin(math.radians(a)))
    svg.stroke(lines_d(arc[:-1]), colour, width)
    svg.fill(solid(arrowhead(tip, a, size, spread)), colour)
    return svg


def tangent_angle(pts):
    (x0, y0), (x1, y1) = pts[-2], pts[-1]
    return math.degrees(math.atan2(y1 - y0, x1 - x0))


# ---------------------------------------------------------------------------------------------
# Builders: each returns an Svg drawn in the given colour(s).

def chevron(direction, colour, width=2.4):
    pts = {"left": [(15, 5), (8, 12), (15, 19)], "right": [(9, 5), (16, 12), (9, 19)],
           "up": [(5, 15), (12, 8), (19, 15)], "down": [(5, 9), (12, 16), (19, 9)]}[direction]
    return Svg().stroke(lines_d(pts), colour, width)


def flat_chevron(direction, colour):
    pts = {"down": [(5, 9.5), (12, 15.5), (19, 9.5)], "up": [(5, 15.5), (12, 9.5), (19, 15.5)]}[direction]
    return Svg().stroke(lines_d(pts), colour, 2.2)


def triangle(direction, colour, size=7.0):
    base = [(0, -size), (size * 1.1, 0), (0, size)]          # points right
    rot = {"right": 0, "down": 90, "left": 180, "up": 270}[direction]
    pts = transform(base, rot=rot)
    pts = [(12 + x - (size * 0.35 if direction == "right" else -size * 0.35 if direction == "left" else 0),
            12 + y - (size * 0.35 if direction == "down" else -size * 0.35 if direction == "up" else 0))
           for x, y in pts]
    return Svg().fill(solid(rounded_poly(pts, 1.0)), colour)


def cross(colour, width=2.4, inset=6):
    return Svg().stroke(lines_d([(inset, inset), (24 - inset, 24 - inset)], [(24 - inset, inset), (inset, 24 - inset)]),
                        colour, width)


def plus(colour, width=2.4):
    return Svg().stroke(lines_d([(12, 5), (12, 19)], [(5, 12), (19, 12)]), colour, width)


def minus(colour, width=2.4):
    return Svg().stroke(lines_d([(5, 12), (19, 12)]), colour, width)


def circled(builder_items, colour):
    svg = Svg().stroke(closed_d(circle_pts(12, 12, 9.5)), colour, W)
    for kind, d, w in builder_items:
        if kind == "stroke":
            svg.stroke(d, colour, w)
        else:
            svg.fill(d, colour)
    return svg


PIPS = {1: [(0, 0)], 2: [(-1, -1), (1, 1)], 3: [(-1, -1), (0, 0), (1, 1)],
        4: [(-1, -1), (1, -1), (-1, 1), (1, 1)], 5: [(-1, -1), (1, -1), (0, 0), (-1, 1), (1, 1)],
        6: [(-1, -1), (1, -1), (-1, 0), (1, 0), (-1, 1), (1, 1)]}


def die_parts(svg, colour, x, y, s, face=5, width=W):
    """A die: rounded square outline with solid pips."""
    svg.stroke(closed_d(rrect_pts(x, y, s, s, s * 0.24)), colour, width)
    cx, cy, step, r = x + s / 2, y + s / 2, s * 0.25, s * 0.085
    for dx, dy in PIPS[face]:
        svg.fill(solid(circle_pts(cx + dx * step, cy + dy * step, r)), colour)
    return svg


def die(colour, face=5):
    return die_parts(Svg(), colour, 3, 3, 18, face)


def die_with_badge(colour, badge):
    svg = die_parts(Svg(), colour, 2, 2, 15.5, 5)
    if badge == "plus":
        svg.stroke(lines_d([(19.5, 15.5), (19.5, 22.5)], [(16, 19), (23, 19)]), colour, 2.2)
    else:
        svg.stroke(lines_d([(16, 19.5), (23, 19.5)]), colour, 2.2)
    return svg


def octave_die(colour):
    svg = die_parts(Svg(), colour, 1.5, 5, 14, 5)
    svg.stroke(lines_d([(20.5, 6), (20.5, 18)]), colour, 1.8)
    svg.fill(solid(arrowhead((20.5, 2.5), -90, 4, 0.85)), colour)
    svg.fill(solid(arrowhead((20.5, 21.5), 90, 4, 0.85)), colour)
    return svg


def sparkle_cluster(colour):
    svg = Svg()
    svg.fill(solid(star_pts(10, 14, 8.5)), colour)
    svg.fill(solid(star_pts(19, 5, 4)), colour)
    svg.fill(solid(star_pts(19.5, 17.5, 2.6)), colour)
    return svg


def create_icon(colour):
    svg = die_parts(Svg(), colour, 1.5, 6.5, 15.5, 3)
    svg.fill(solid(star_pts(19.5, 4.5, 4.3)), colour)
    return svg


def instant_icon(colour):
    svg = die_parts(Svg(), colour, 1.5, 6.5, 15.5, 4)
    bolt = [(20.5, 0.8), (16.2, 7.2), (19.2, 7.2), (17.2, 12.6), (22.8, 5.2), (19.7, 5.2), (21.6, 0.8)]
    svg.fill(solid(rounded_poly(bolt, 0.3)), colour)
    return svg


def remix_cycle(colour, centre=True):
    svg = Svg()
    arc_arrow(svg, arc_points(12, 12, 8, 8, -165, -45, 4), colour, 4.6, 0.85)
    arc_arrow(svg, arc_points(12, 12, 8, 8, 15, 135, 4), colour, 4.6, 0.85)
    if centre == "grid":
        for dx in (-1, 1):
            for dy in (-1, 1):
                svg.fill(solid(rrect_pts(12 + dx * 1.9 - 1.4, 12 + dy * 1.9 - 1.4, 2.8, 2.8, 0.6)), colour)
    elif centre:
        svg.fill(solid(circle_pts(12, 12, 2.2)), colour)
    return svg


def motion(kind, colour):
    svg = Svg()
    if kind == "forward":
        svg.stroke(lines_d([(3, 12), (16, 12)]), colour, W).fill(solid(arrowhead((21.5, 12), 0, 6.5, 0.75)), colour)
        svg.stroke(lines_d([(3, 7), (3, 17)]), colour, W)
    elif kind == "backwards":
        svg.stroke(lines_d([(8, 12), (21, 12)]), colour, W).fill(solid(arrowhead((2.5, 12), 180, 6.5, 0.75)), colour)
        svg.stroke(lines_d([(21, 7), (21, 17)]), colour, W)
    else:
        svg.stroke(lines_d([(8, 12), (16, 12)]), colour, W)
        svg.fill(solid(arrowhead((21.5, 12), 0, 6.5, 0.75)), colour)
        svg.fill(solid(arrowhead((2.5, 12), 180, 6.5, 0.75)), colour)
    return svg


def infinity(colour, width=2.3):
    return Svg().stroke(closed_d(lemniscate_pts(12, 12, 10.2, 1.35)), colour, width)


def disintegration(colour):
    svg = Svg()
    blocks = [(2, 6, 3.6), (2, 10.2, 3.6), (2, 14.4, 3.6), (6.2, 6, 3.6), (6.2, 10.2, 3.6), (6.2, 14.4, 3.6),
              (11.2, 8.2, 2.8), (11.6, 13.6, 2.8), (15.6, 5.2, 2.2), (16.2, 11.4, 2.2), (15.4, 17.2, 2.0),
              (20, 8.4, 1.6), (20.4, 14.4, 1.6)]
    for x, y, s in blocks:
        svg.fill(solid(rrect_pts(x, y, s, s, s * 0.22)), colour)
    return svg


def grow(colour):
    svg = Svg()
    svg.stroke(lines_d([(12, 21), (12, 10.5)], [(6, 21), (18, 21)]), colour, W)
    right_leaf = arc_points(19.5, 11.5, 7.5, 7.5, 180, 250) + arc_points(12, 4.5, 7.5, 7.5, 0, 70)
    left_leaf = arc_points(6.5, 9.5, 5.5, 5.5, 0, 70) + arc_points(12, 15, 5.5, 5.5, 180, 250)
    svg.fill(solid(rounded_poly(right_leaf, 0.3)), colour)
    svg.fill(solid(rounded_poly(left_leaf, 0.3)), colour)
    return svg


def padlock(colour, closed=True, keyhole=True):
    svg = Svg()
    body = rrect_pts(4.5, 10.5, 15, 11, 2.4)
    if keyhole:
        hole = circle_pts(12, 14.8, 1.55) [:]
        slot = rrect_pts(11.25, 15, 1.5, 3.6, 0.6)
        svg.fill(solid(body, hole) + " " + poly_d(oriented(slot, False)), colour)
    else:
        svg.fill(solid(body), colour)
    shackle = [(8, 11)] + arc_points(12, 6.5, 4, 4, 180, 360) + ([(16, 11)] if closed else [(16, 8)])
    svg.stroke(lines_d(shackle), colour, 2.2)
    return svg


def eraser(colour):
    svg = Svg()
    body = transform(rrect_pts(-8, -4, 16, 8, 1.6), rot=-45, dx=12, dy=10.5)
    tip = transform(rrect_pts(-8, -4, 6.5, 8, 1.4), rot=-45, dx=12, dy=10.5)
    svg.stroke(closed_d(body), colour, W)
    svg.fill(solid(tip), colour)
    svg.stroke(lines_d([(12.5, 21), (20.5, 21)]), colour, W)
    return svg


def trash(colour):
    svg = Svg()
    svg.stroke(lines_d([(3.5, 6.5), (20.5, 6.5)], [(9, 6.5), (9.5, 3.5), (14.5, 3.5), (15, 6.5)]), colour, W)
    svg.stroke(closed_d(rounded_poly([(6, 9.5), (18, 9.5), (17, 21), (7, 21)], 1.2)), colour, W)
    svg.stroke(lines_d([(10, 12.5), (10.2, 17.8)], [(14, 12.5), (13.8, 17.8)]), colour, 1.8)
    return svg


def tray_arrow(colour, up=True, double=False):
    svg = Svg().stroke(lines_d([(3.5, 14), (3.5, 20.5), (20.5, 20.5), (20.5, 14)]), colour, W)
    xs = (8.5, 15.5) if double else (12,)
    for x in xs:
        if up:
            svg.stroke(lines_d([(x, 16.5), (x, 7)]), colour, W)
            svg.fill(solid(arrowhead((x, 2.2), -90, 5.5, 0.72)), colour)
        else:
            svg.stroke(lines_d([(x, 2.5), (x, 11)]), colour, W)
            svg.fill(solid(arrowhead((x, 16.8), 90, 5.5, 0.72)), colour)
    return svg


def midi_file_export(colour):
    svg = Svg()
    page = [(5, 2.5), (14, 2.5), (19, 7.5), (19, 21.5), (5, 21.5)]
    svg.stroke(closed_d(rounded_poly(page, 1.4)), colour, W)
    svg.stroke(lines_d([(13.5, 3), (13.5, 8), (18.5, 8)]), colour, 1.6)
    svg.stroke(lines_d([(12, 18.5), (12, 13)]), colour, W)
    svg.fill(solid(arrowhead((12, 9.2), -90, 4.6, 0.75)), colour)
    return svg


def download(colour):
    svg = Svg()
    svg.stroke(lines_d([(12, 3), (12, 11.5)]), colour, W)
    svg.fill(solid(arrowhead((12, 16), 90, 6, 0.75)), colour)
    svg.stroke(lines_d([(4.5, 20.5), (19.5, 20.5)]), colour, W)
    return svg


def bag(colour):
    svg = Svg()
    svg.stroke(closed_d(rounded_poly([(4.5, 8), (19.5, 8), (18.5, 21), (5.5, 21)], 1.2)), colour, W)
    svg.stroke(lines_d(arc_points(12, 8.5, 3.8, 4.8, 180, 360)), colour, W)
    return svg


def play(colour):
    return Svg().fill(solid(rounded_poly([(6, 3.5), (20.5, 12), (6, 20.5)], 1.6)), colour)


def stop(colour):
    return Svg().fill(solid(rrect_pts(5, 5, 14, 14, 2.2)), colour)


def power(colour):
    svg = Svg()
    svg.stroke(lines_d(arc_points(12, 13, 8, 8, -55, 235)), colour, 2.2)
    svg.stroke(lines_d([(12, 2.5), (12, 11)]), colour, 2.2)
    return svg


def headphones(colour):
    svg = Svg()
    svg.stroke(lines_d(arc_points(12, 13.5, 8.5, 9, 180, 360)), colour, W)
    svg.fill(solid(rrect_pts(2.2, 13, 5.6, 8.5, 1.8)), colour)
    svg.fill(solid(rrect_pts(16.2, 13, 5.6, 8.5, 1.8)), colour)
    return svg


def synth(colour):
    svg = Svg()
    svg.stroke(closed_d(rrect_pts(2, 4, 20, 16, 3.5)), colour, W)
    wave = [(5.5 + i * 13 / 40, 12 - 4 * math.sin(2 * math.pi * i / 40)) for i in range(41)]
    svg.stroke(lines_d(wave), colour, W)
    return svg


def midi_din(colour):
    svg = Svg().stroke(closed_d(circle_pts(12, 12, 9.5)), colour, W)
    for a in (180, 225, 270, 315, 0):
        x, y = 12 + 5.2 * math.cos(math.radians(a)), 12.6 + 5.2 * math.sin(math.radians(a))
        svg.fill(solid(circle_pts(x, y, 1.75)), colour)
    svg.fill(solid(rrect_pts(10.3, 17.2, 3.4, 2.2, 0.5)), colour)
    return svg


def gear(colour):
    teeth = 8
    pts = []
    for i in range(teeth):
        a = i * 360 / teeth
        for da, r in ((-13, 10.2), (13, 10.2), (19, 7.4), (45 - 19, 7.4)):
            aa = math.radians(a + da - 90)
            pts.append((12 + r * math.cos(aa), 12 + r * math.sin(aa)))
    return Svg().fill(solid(rounded_poly(pts, 0.7), circle_pts(12, 12, 3.4)), colour)


def info(colour):
    svg = Svg().stroke(closed_d(circle_pts(12, 12, 9.5)), colour, W)
    svg.fill(solid(circle_pts(12, 7.6, 1.5)), colour)
    svg.fill(solid(rrect_pts(10.9, 10.5, 2.2, 7.5, 1.1)), colour)
    return svg


def undo(colour, mirror=False):
    path = [(4.5, 9)] + [(14, 9)] + arc_points(14, 14, 5, 5, -90, 90)[1:] + [(8.5, 19)]
    head = arrowhead((1.8, 9), 180, 5.2, 0.8)
    if mirror:
        path = [(24 - x, y) for x, y in path]
        head = [(24 - x, y) for x, y in head]
    return Svg().stroke(lines_d(path), colour, W).fill(solid(head), colour)


def reset(colour):
    """A counter-clockwise circular arrow: back to the start."""
    return arc_arrow(Svg(), arc_points(12, 12.5, 8.5, 8.5, 235, -20, 4), colour, 5.5, 0.85)


def heart(colour, filled):
    if filled:
        return Svg().fill(solid(heart_pts(12, 12, 22.4)), colour)
    return Svg().stroke(closed_d(heart_pts(12, 12, 20.4)), colour, W)


def pencil(colour, baseline=False):
    svg = Svg()
    body = transform([(-10, -3), (6, -3), (9.5, 0), (6, 3), (-10, 3)], rot=-45, dx=12, dy=12)
    body = transform(body, rot=180, cx=12, cy=12)
    svg.stroke(closed_d(rounded_poly(body, 0.8)), colour, W)
    a = transform([(-5.5, -3), (-5.5, 3)], rot=135, dx=12, dy=12)
    svg.stroke(lines_d(a), colour, W)
    if baseline:
        svg.stroke(lines_d([(13, 21.5), (21.5, 21.5)]), colour, W)
    return svg


def package(colour):
    svg = Svg()
    top, mid, bot = 2.5, 7.5, 21.5
    hexagon = [(12, top), (21, mid), (21, 16.5), (12, bot), (3, 16.5), (3, mid)]
    svg.stroke(closed_d(hexagon), colour, W)
    svg.stroke(lines_d([(3, mid), (12, 12.5), (21, mid)], [(12, 12.5), (12, bot)]), colour, W)
    svg.stroke(lines_d([(7.5, 5), (16.5, 10)]), colour, 1.8)
    return svg


def grid_icon(colour):
    svg = Svg()
    for r in range(3):
        for c in range(3):
            svg.fill(solid(rrect_pts(2.5 + c * 7, 2.5 + r * 7, 5, 5, 1.2)), colour)
    return svg


def piano_keys(colour):
    svg = Svg()
    svg.stroke(closed_d(rrect_pts(3, 4, 18, 16, 2.5)), colour, W)
    svg.stroke(lines_d([(9, 13), (9, 20)], [(15, 13), (15, 20)]), colour, 1.8)
    svg.fill(solid(rrect_pts(7.4, 4, 3.2, 9.5, 0.8)), colour)
    svg.fill(solid(rrect_pts(13.4, 4, 3.2, 9.5, 0.8)), colour)
    return svg


def playhead(colour):
    svg = Svg().stroke(lines_d([(4, 3.5), (4, 20.5)]), colour, W)
    return svg.fill(solid(rounded_poly([(9, 5), (20.5, 12), (9, 19)], 1.3)), colour)


def pads(colour):
    svg = Svg()
    for i, (x, y) in enumerate([(3, 3), (13, 3), (3, 13), (13, 13)]):
        if i == 1:
            svg.fill(solid(rrect_pts(x, y, 8, 8, 2)), colour)
        else:
            svg.stroke(closed_d(rrect_pts(x + 0.8, y + 0.8, 6.4, 6.4, 1.6)), colour, 1.8)
    return svg


def step_bars(colour):
    svg = Svg()
    for i, h in enumerate([10, 16, 6, 13, 8]):
        svg.fill(solid(rrect_pts(2.4 + i * 4.1, 21 - h, 2.8, h, 1.2)), colour)
    return svg


def toggle_switch(colour, on):
    svg = Svg().stroke(closed_d(rrect_pts(2, 6.5, 20, 11, 5.5)), colour, W)
    return svg.fill(solid(circle_pts(16 if on else 8, 12, 3)), colour)


def mixer(colour):
    svg = Svg()
    for x, k in ((6, 15), (12, 8), (18, 12.5)):
        svg.stroke(lines_d([(x, 3), (x, k - 2.8)], [(x, k + 2.8), (x, 21)]), colour, 1.8)
        svg.fill(solid(rrect_pts(x - 2.6, k - 1.6, 5.2, 3.2, 1)), colour)
    return svg


def transpose_arrows(colour):
    svg = Svg()
    svg.stroke(lines_d([(8, 21), (8, 8)], [(16, 3), (16, 16)]), colour, W)
    svg.fill(solid(arrowhead((8, 2.5), -90, 6, 0.7)), colour)
    svg.fill(solid(arrowhead((16, 21.5), 90, 6, 0.7)), colour)
    return svg


def four_way(colour):
    svg = Svg().stroke(lines_d([(12, 6), (12, 18)], [(6, 12), (18, 12)]), colour, W)
    for tip, a in (((12, 1.8), -90), ((12, 22.2), 90), ((1.8, 12), 180), ((22.2, 12), 0)):
        svg.fill(solid(arrowhead(tip, a, 4.8, 0.8)), colour)
    return svg


def collapse(colour):
    return Svg().stroke(lines_d([(6, 3), (12, 8.5), (18, 3)], [(6, 21), (12, 15.5), (18, 21)],
                                [(4, 12), (20, 12)]), colour, W)


def copy_region(colour):
    svg = Svg()
    svg.stroke(lines_d([(14.5, 6.5), (14.5, 4.5)] + arc_points(12.5, 4.5, 2, 2, 0, -90)[1:]
                       + [(5, 2.5)] + arc_points(5, 4.5, 2, 2, -90, -180)[1:]
                       + [(3, 12.5)] + arc_points(5, 12.5, 2, 2, 180, 90)[1:] + [(6.5, 14.5)]), colour, W)
    svg.stroke(closed_d(rrect_pts(9.5, 9.5, 12, 12, 2)), colour, W)
    return svg


def book(colour):
    svg = Svg()
    left = [(12, 6.5), (9.5, 4.5), (2, 4.5), (2, 18.5), (9.5, 18.5), (12, 20.5)]
    right = [(24 - x, y) for x, y in left]
    svg.stroke(lines_d(left, right), colour, W)
    svg.stroke(lines_d([(12, 6.5), (12, 20.5)]), colour, W)
    return svg


def lifebuoy(colour):
    svg = Svg().stroke(closed_d(circle_pts(12, 12, 9.5), circle_pts(12, 12, 4.2)), colour, W)
    for a in (45, 135, 225, 315):
        c, s = math.cos(math.radians(a)), math.sin(math.radians(a))
        svg.stroke(lines_d([(12 + 4.2 * c, 12 + 4.2 * s), (12 + 9.5 * c, 12 + 9.5 * s)]), colour, W)
    return svg


def globe(colour):
    svg = Svg().stroke(closed_d(circle_pts(12, 12, 9.5), circle_pts(12, 12, 4, 9.5)), colour, W)
    svg.stroke(lines_d([(2.5, 12), (21.5, 12)]), colour, W)
    return svg


def speech(colour):
    svg = Svg()
    outline = rounded_poly([(2, 3.5), (22, 3.5), (22, 16.5), (10.5, 16.5), (5.5, 21), (6.5, 16.5), (2, 16.5)], 2.2)
    svg.stroke(closed_d(outline), colour, W)
    for x in (7.5, 12, 16.5):
        svg.fill(solid(circle_pts(x, 10, 1.5)), colour)
    return svg


def envelope(colour):
    svg = Svg().stroke(closed_d(rrect_pts(2, 5, 20, 14, 2.2)), colour, W)
    return svg.stroke(lines_d([(3, 6.5), (12, 13), (21, 6.5)]), colour, W)


def video(colour):
    svg = Svg().stroke(closed_d(rrect_pts(1.5, 4.5, 21, 15, 4)), colour, W)
    return svg.fill(solid(rounded_poly([(9.5, 8.4), (16.2, 12), (9.5, 15.6)], 0.8)), colour)


def warning(colour):
    tri = rounded_poly([(12, 2), (22.5, 20.5), (1.5, 20.5)], 2.2)
    bar = rrect_pts(10.9, 8, 2.2, 7.2, 1.1)
    dot = circle_pts(12, 17.6, 1.35)
    return Svg().fill(solid(tri, bar, dot), colour)


def riff_badge(colour, digit):
    svg = Svg().stroke(closed_d(rrect_pts(2, 2, 20, 20, 5)), colour, W)
    if digit is None:
        return svg.stroke(lines_d([(8, 12), (16, 12)]), colour, W)
    polys, width = text_polylines(digit, 0, 0, 10)
    dx, dy = 12 - width / 2, 7
    return svg.stroke(lines_d(*[[(x + dx, y + dy) for x, y in p] for p in polys]), colour, 2.1)


def wedge_track(colour):
    svg = Svg(100, 20)
    pts = rounded_poly([(0, 13), (100, 0), (100, 20), (0, 20)], 2)
    return svg.fill(solid(pts), colour)


def step_track(colour):
    svg = Svg(100, 20)
    pts = [(0, 20), (0, 14), (33, 14), (33, 7), (66, 7), (66, 0), (100, 0), (100, 20)]
    return svg.fill(solid(rounded_poly(pts, 1.5)), colour)


def wordmark(colour_letters, colour_four, cap=6, x=0, y=0, width=2.0, svg=None, frame=None):
    polys, w = text_polylines("LURVEX", x, y, cap, spacing=2.1)
    four, w4 = text_polylines("4", x + w + cap * 0.55, y, cap)
    if svg is None:
        total = w + cap * 0.55 + w4
        svg = Svg(int(math.ceil(total + 2 * width)), int(math.ceil(cap + 2 * width)))
        polys = [[(px + width, py + width) for px, py in p] for p in polys]
        four = [[(px + width, py + width) for px, py in p] for p in four]
    svg.stroke(lines_d(*polys), colour_letters, width)
    svg.stroke(lines_d(*four), colour_four, width)
    return svg


def emblem(colour_frame, colour_mark):
    svg = Svg(24, 24)
    svg.stroke(closed_d(rrect_pts(1.5, 1.5, 21, 21, 5.5)), colour_frame, W)
    # an L whose foot runs into a riff line that steps up and down
    svg.stroke(lines_d([(7, 5.5), (7, 17.5), (10.5, 17.5), (10.5, 12.5), (13.5, 12.5), (13.5, 15.5),
                        (17, 15.5), (17, 8.5)]), colour_mark, 2.2)
    return svg


# ---------------------------------------------------------------------------------------------
# The vector images, by key.

def build_icons():
    for d in ("Down", "Left", "Right", "Up"):
        icon(f"ArrowLight{d}Inactive", chevron(d.lower(), GREY))
        icon(f"ArrowLight{d}Active", chevron(d.lower(), WHITE))
    icon("arrowDownActive", chevron("down", LIGHT, 2.2))
    icon("arrowDownInactive", chevron("down", GREY, 2.2))
    icon("arrowUpActive", chevron("up", LIGHT, 2.2))
    icon("arrowdullleft", triangle("left", GREY))
    icon("arrowdullright", triangle("right", GREY))
    icon("arrowwhiteleft", triangle("left", WHITE))
    icon("arrowwhiteright", triangle("right", WHITE))
    icon("menu", flat_chevron("down", GREY))
    icon("menudown", flat_chevron("up", WHITE))
    icon("combobutton", triangle("down", GREY, 6))
    icon("stepperinc", triangle("up", GREY, 6))
    icon("stepperincdown", triangle("up", WHITE, 6))
    icon("stepperdec", triangle("down", GREY, 6))
    icon("stepperdecdown", triangle("down", WHITE, 6))
    icon("stepperhinc", triangle("right", GREY, 6))
    icon("stepperhincdown", triangle("right", WHITE, 6))
    icon("stepperhdec", triangle("left", GREY, 6))
    icon("stepperhdecdown", triangle("left", WHITE, 6))

    icon("close", cross(GREY))
    icon("closedown", cross(WHITE))
    icon("close1", cross(LIGHT))
    icon("close2", cross(WHITE))
    icon("closeGrey", cross(MUTED, 2.2))
    icon("removemapping", cross(MAP_RED))
    icon("plus", plus(GREY))
    icon("plusdown", plus(WHITE))
    icon("plus_v1", circled([("stroke", lines_d([(12, 7.5), (12, 16.5)], [(7.5, 12), (16.5, 12)]), W)], GREY))
    icon("plusdown_v1", circled([("stroke", lines_d([(12, 7.5), (12, 16.5)], [(7.5, 12), (16.5, 12)]), W)], WHITE))
    icon("minus", minus(GREY))
    icon("minusdown", minus(WHITE))

    icon("diceInactive", die(GREY))
    icon("diceActive", die(CYAN))
    icon("presetNameDiceDefault", die(GREY, 3))
    icon("presetNameDiceClicked", die(WHITE, 3))
    icon("randomizeSeq", die(GREY))
    icon("randomizeSeqDown", die(WHITE))
    icon("randomPianoOff", die(GREY))
    icon("randomPianoOn", die(GREY_ALT))
    icon("modeRandomOff", die(GREY, 4))
    icon("modeRandomOn", die(CYAN, 4))
    icon("diceincinactive", die_with_badge(GREY, "plus"))
    icon("diceincactive", die_with_badge(CYAN, "plus"))
    icon("dicedecinactive", die_with_badge(GREY, "minus"))
    icon("dicedecactive", die_with_badge(CYAN, "minus"))
    icon("OCT_DICE", octave_die(LIGHT))
    icon("createDefault", create_icon(LIGHT))
    icon("createSelected", create_icon(CYAN))
    icon("modeTempRandomOff", instant_icon(LIGHT))
    icon("modeTempRandomOn", instant_icon(CYAN))
    icon("modeSmartOff", sparkle_cluster(GREY))
    icon("modeSmartOn", sparkle_cluster(CYAN))
    icon("smartpresetinactive", Svg().fill(solid(star_pts(12, 12, 10.5)), GREY))
    icon("smartpresetactive", Svg().fill(solid(star_pts(12, 12, 10.5)), CYAN))
    icon("generationModeAIActive", sparkle_cluster(CYAN))
    icon("generationModeAIInactive", sparkle_cluster(GREY))
    person = lambda c: (Svg().fill(solid(circle_pts(12, 7.5, 4.5)), c)  # noqa: E731
                        .fill(solid(arc_points(12, 22, 8.5, 8, 180, 360)), c))
    icon("generationModeUserActive", person(CYAN))
    icon("generationModeUserInactive", person(GREY))

    icon("modeRemixOff", remix_cycle(LIGHT))
    icon("modeRemixOn", remix_cycle(CYAN))
    icon("modeRemixOffDark", remix_cycle(GREY_ALT))
    icon("remixPianoOff", remix_cycle(GREY))
    icon("remixPianoOn", remix_cycle(GREY_ALT))
    icon("remixes", remix_cycle(GREY, "grid"))
    icon("keyboardHeaderRemixes", remix_cycle(GREY, "grid"))

    for kind, key in (("forward", "motionForward"), ("backwards", "motionBackwards"), ("pingpong", "motionPingpong")):
        icon(key, motion(kind, GREY))
        icon(key + "Down", motion(kind, WHITE))

    icon("infinityInactive", infinity(GREY))
    icon("infinityActive", infinity(CYAN))
    icon("infinityActivePitch", infinity(CYAN))
    icon("infinityActiveVol", infinity(INF_VOL))
    icon("infinityActiveBend", infinity(CYAN))
    icon("disintegrationInactive", disintegration(GREY))
    icon("disintegrationActive", disintegration(CYAN))
    icon("growInactive", grow(GREY))
    icon("growActive", grow(CYAN))

    icon("lock", padlock(GREY))
    icon("lockGenreInactive", padlock(GREY, closed=False))
    icon("lockGenreActive", padlock(WHITE))
    icon("lockKeyInactive", padlock(GREY, closed=False, keyhole=False))
    icon("lockKeyActive", padlock(WHITE, keyhole=False))
    icon("sequencerLockInactive", padlock(GREY, closed=False))
    icon("sequencerLockActive", padlock(WHITE))

    icon("sequencerClearInactive", eraser(GREY))
    icon("sequencerClearActive", eraser(WHITE))
    icon("clearoff", eraser(GREY))
    icon("clearon", eraser(CYAN))
    icon("eraseinactive", trash(GREY))
    icon("eraseactive", trash(RED))

    icon("export", tray_arrow(GREY))
    icon("exportActive", tray_arrow(WHITE))
    icon("exportinactive", tray_arrow(GREY))
    icon("exportactive", tray_arrow(CYAN))
    icon("exportAll", tray_arrow(GREY, double=True))
    icon("exportAllActive", tray_arrow(CYAN, double=True))
    for n in range(6):
        icon(f"exportMidiSequencer{n + 1}", midi_file_export(RIFF[n]))
        icon(f"dropMidiSequencer{n + 1}", tray_arrow(RIFF[n], up=False))
    icon("exportMidiSequencerAll", midi_file_export(WHITE))
    icon("dropMidiSequencerGeneral", tray_arrow(GREY, up=False))
    icon("downloadinactive", download(GREY))
    icon("downloadactive", download(WHITE))
    icon("store", bag(GREY))

    icon("PlayV2", play(WHITE))
    icon("StopV2", stop(CYAN))
    icon("playinactive", play(GREY))
    icon("playactive", play(CYAN))
    icon("power", power(GREY))
    icon("powerDown", power(CYAN))
    icon("headphones", headphones(SOFT))
    icon("synthinactive", synth(GREY))
    icon("synthactive", synth(CYAN))
    icon("midilearn", midi_din(GREY))
    icon("midilearnclicked", midi_din(CYAN))
    icon("settings", gear(GREY))
    icon("settingsdown", gear(CYAN))
    icon("info", info(GREY))
    icon("infoactive", info(CYAN))
    icon("undoOff", undo(GREY))
    icon("undoOn", undo(WHITE))
    icon("redoOff", undo(GREY, mirror=True))
    icon("redoOn", undo(WHITE, mirror=True))
    icon("reset", reset(GREY))
    icon("resetDown", reset(WHITE))

    icon("loveInactive", heart(GREY, filled=False))
    icon("loveActive", heart(RED, filled=True))
    icon("editinactive", pencil(GREY))
    icon("editactive", pencil(WHITE))
    icon("newriffedit", pencil(EDIT_TONE, baseline=True))
    icon("pack", package(GREY))
    icon("grid", grid_icon(SOFT))
    icon("fillSliderTrack", wedge_track(TRACK))
    icon("complexitySliderTrackInactive", step_track(TRACK))
    icon("complexitySliderTrackActive", step_track(CYAN))
    icon("copyRegion", copy_region(GREY))
    icon("copyRegionActiveBlack", copy_region(DARK))
    icon("copyRegionBackground", Svg().fill(solid(rrect_pts(1, 1, 22, 22, 3)), PANEL))
    icon("bulkDragInactive", four_way(GREY))
    icon("bulkDragActive", four_way(CYAN))
    icon("collapseinactive", collapse(GREY))
    icon("collapseactive", collapse(CYAN))

    icon("keyboardHeaderTrigger", piano_keys(GREY))
    icon("keyboardHeaderTranspose", transpose_arrows(GREY))
    icon("keyboardHeaderFX", mixer(GREY))
    icon("performanceKeyboardInfo", piano_keys(SOFT))
    icon("sequencerModeKeyboardOff", piano_keys(GREY))
    icon("sequencerModeKeyboardOn", piano_keys(WHITE))
    icon("sequencerModePlaybackOff", playhead(GREY))
    icon("sequencerModePlaybackOn", playhead(WHITE))
    icon("sequencerModePerformanceOff", pads(GREY))
    icon("sequencerModePerformanceOn", pads(WHITE))
    icon("sequence", step_bars(GREY))
    icon("sequenceDown", step_bars(WHITE))
    icon("modeInactive", toggle_switch(GREY, False))
    icon("modeActive", toggle_switch(CYAN, True))

    for key, builder in (("manual", book), ("support", lifebuoy), ("website", globe), ("forum", speech),
                         ("email", envelope), ("youtube", video)):
        icon(key, builder(GREY))
        icon(key + "hover", builder(CYAN))
    icon("warning", warning(YELLOW))

    icon("riffEmpty", riff_badge(GREY, None))
    for n in range(6):
        icon(f"sequencer{n + 1}", riff_badge(RIFF[n], str(n + 1)))

    icon("LURVEX_4_New_Logo", wordmark(WHITE, CYAN, cap=12, width=2.6))
    source = Svg(120, 36)
    e = emblem(CYAN, WHITE)
    source.items += [f'<g transform="translate(2 2) scale(1.3333)">{item}</g>' for item in e.items]
    wordmark(WHITE, CYAN, cap=14, x=42, y=11, width=2.8, svg=source)
    icon("LURVEX_4_LogoSource", source)
    icon("LurvexLogo3Ok", emblem(CYAN, WHITE))


# ---------------------------------------------------------------------------------------------
# Drawings for the bitmaps: pack covers and the layout drafts.

def cover(title, motif, accent, second):
    """A style picture: the style's name at the lower left, its motif in the band above and right."""
    svg = Svg(1600, 444)
    svg.defs.append('<linearGradient id="bg" x1="0" y1="0" x2="1" y2="1">'
                    '<stop offset="0" stop-color="#2e3142"/><stop offset="1" stop-color="#1c1d25"/></linearGradient>')
    svg.raw('<rect x="0" y="0" width="1600" height="444" fill="url(#bg)"/>')
    svg.fill(solid(circle_pts(1330, 150, 330)), "#262a38")
    svg.fill(solid(circle_pts(1330, 150, 210)), "#2b2f3f")
    motif(svg, accent, second)
    polys, width = text_polylines(title, 96, 304, 64, spacing=2.4, word=3.6)
    svg.stroke(lines_d(*polys), "#eeeeee", 12)
    svg.stroke(lines_d([(96, 256), (216, 256)]), accent, 12)
    return svg


# Motifs keep to the band x 560..1540, y 40..260, clear of the title.

def motif_pulse(svg, a, b):
    for i in range(24):
        x = 600 + i * 39
        h = 30 + 170 * abs(math.sin(i * 0.5 + 0.4)) * (1.0 if i % 4 else 1.2)
        h = min(h, 210)
        svg.fill(solid(rrect_pts(x, 150 - h / 2, 20, h, 10)), a if i % 4 == 0 else b)


def motif_hooks(svg, a, b):
    for k, c in enumerate((b, b, a)):
        pts = [(580 + i * 8, 150 + (k - 1) * 34 + (60 - k * 6) * math.sin(i * 0.06 + k * 0.9)) for i in range(121)]
        svg.stroke(lines_d(pts), c, 16 if c == a else 10)
    hook = [(1380, 60)] + arc_points(1440, 110, 60, 60, -90, 150, 4)
    svg.stroke(lines_d(hook), a, 16)


def motif_guitar(svg, a, b):
    for k in range(6):
        y = 50 + k * 40
        if k == 2:
            pts = [(580 + i * 8, y + 22 * math.sin(i * 0.45) * math.exp(-abs(i - 45) / 16)) for i in range(121)]
            svg.stroke(lines_d(pts), a, 9)
        else:
            svg.stroke(lines_d([(580, y), (1540, y)]), b, 4 + k * 1.6)
    svg.stroke(closed_d(circle_pts(1260, 150, 96)), a, 12)


def motif_arps(svg, a, b):
    for g in range(4):
        for i in range(4):
            x = 600 + (g * 4 + i) * 58
            y = 230 - i * 48 - g * 8
            svg.fill(solid(rrect_pts(x, y, 46, 26, 13)), a if i == 3 else b)


def motif_bass(svg, a, b):
    pts = [(580 + i * 8, 150 + 62 * math.sin(i * 0.075 + 0.6)) for i in range(121)]
    svg.stroke(lines_d([(x, y + 28) for x, y in pts]), b, 22)
    svg.stroke(lines_d(pts), a, 34)


def motif_hybrid(svg, a, b):
    for i in range(10):
        x = 610 + i * 92
        h = 60 + (i % 3) * 40 + i * 6
        svg.fill(solid(rrect_pts(x, 250 - h, 34, h, 17)), b)
        svg.fill(solid(circle_pts(x + 17, 250 - h - 36, 17)), a)


COVERS = {
    "Pulse1600": ("PULSE", motif_pulse, "#59edfd", "#3b5c71"),
    "HookRiffs1600": ("HOOK RIFFS", motif_hooks, "#ff9ac1", "#575073"),
    "GuitarandHybrid1600": ("GUITAR & HYBRID", motif_guitar, "#d5f2a3", "#476561"),
    "LeadArps1600": ("LEAD ARPS", motif_arps, "#c1a7ed", "#575073"),
    "BassHooks1600": ("BASS HOOKS", motif_bass, "#84f5b3", "#3b5b56"),
    "Hybrid1600": ("HYBRID", motif_hybrid, "#92abff", "#3b5c71"),
}


def draft(kind):
    """Layout drafts: flat wireframes of the editor's views."""
    svg = Svg(512, 384)
    svg.raw('<rect x="0" y="0" width="512" height="384" fill="#1c1d25"/>')
    svg.fill(solid(rrect_pts(6, 6, 500, 22, 4)), "#252835")
    polys, _ = text_polylines("LURVEX 4", 14, 12, 10, spacing=2.0)
    svg.stroke(lines_d(*polys), "#eeeeee", 1.6)
    if kind == "info":
        svg.fill(solid(rrect_pts(6, 34, 500, 344, 6)), "#323647")
        for i in range(6):
            x = 40 + i * 74
            svg.stroke(closed_d(circle_pts(x + 24, 180, 18)), "#a2a7c5", 2)
            svg.fill(solid(rrect_pts(x + 6, 212, 36, 5, 2.5)), "#a2a7c5")
        svg.fill(solid(rrect_pts(156, 70, 200, 10, 5)), "#eeeeee")
        svg.fill(solid(rrect_pts(116, 96, 280, 6, 3)), "#a2a7c5")
        return svg
    svg.fill(solid(rrect_pts(6, 34, 500, 30, 4)), "#252835")
    roll_top = 70 if kind != "view" else 34
    svg.fill(solid(rrect_pts(6, roll_top, 500, 300 - (roll_top - 70), 4)), "#2e3142")
    for r in range(12):
        y = roll_top + 6 + r * 18
        svg.fill(solid(rrect_pts(10, y, 30, 14, 2)), "#eeeeee" if r % 12 not in (1, 3, 6, 8, 10) else "#383b4f")
    import random
    rng = random.Random(kind)
    for i in range(16):
        r = rng.randrange(0, 12)
        length = rng.choice((1, 1, 2, 3))
        svg.fill(solid(rrect_pts(48 + i * 28, roll_top + 8 + r * 18, 28 * length - 4, 10, 3)),
                 RIFF[rng.randrange(0, 6)] if kind == "draft" else "#59edfd")
    svg.fill(solid(rrect_pts(6, 344, 500, 34, 4)), "#343648")
    for i in range(16):
        h = rng.randrange(6, 28)
        svg.fill(solid(rrect_pts(48 + i * 28, 374 - h, 18, h, 2)), "#92ffbf")
    return svg


DRAFTS = {
    "LURVEX_4_2026_UI_PIANO_ROLL": "roll",
    "LURVEX42026INFOTABUI": "info",
    "KvRiffViewDraft": "view",
    "Draft": "draft",
    "Piano_Roll_Draft": "roll2",
}


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    build_icons()
    for old in os.listdir(IMAGES) if os.path.isdir(IMAGES) else []:
        if old.endswith(".svg"):
            os.remove(os.path.join(IMAGES, old))
    for key, svg in ICONS.items():
        write(os.path.join(IMAGES, key + ".svg"), svg.text())
    for key, (title, motif, a, b) in COVERS.items():
        write(os.path.join(BITMAPS, "packs", key + ".svg"), cover(title, motif, a, b).text())
    for key, kind in DRAFTS.items():
        write(os.path.join(BITMAPS, "images", key + ".svg"), draft(kind).text())
    print(f"{len(ICONS)} icons, {len(COVERS)} covers, {len(DRAFTS)} drafts")


if __name__ == "__main__":
    main()
