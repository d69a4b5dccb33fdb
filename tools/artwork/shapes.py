"""Geometry and SVG writing for the artwork generator.

Every filled shape is emitted as a polygon (curves are sampled) so that its winding direction is
known: solid areas run clockwise on screen and holes counter-clockwise. The program draws some
icons as one-colour silhouettes by filling the union of their outlines with the non-zero rule, so
a hole must be a reversed sub-path (never a dark overlay) and solid parts must never cancel out.
Strokes keep round caps and joins.
"""

import math

# ---------------------------------------------------------------------------------------------
# Points and polygons


def fmt(v):
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def signed_area(pts):
    a = 0.0
    for i in range(len(pts)):
        x0, y0 = pts[i]
        x1, y1 = pts[(i + 1) % len(pts)]
        a += x0 * y1 - x1 * y0
    return a / 2.0


def oriented(pts, clockwise=True):
    """Screen coordinates (y down): a positive signed area is clockwise on screen."""
    cw = signed_area(pts) > 0
    return list(pts) if cw == clockwise else list(reversed(pts))


def arc_points(cx, cy, rx, ry, a0, a1, step=6.0):
    """Points on an ellipse from angle a0 to a1 in degrees (y down: 90 is the bottom)."""
    n = max(2, int(abs(a1 - a0) / step) + 1)
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / (n - 1))),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / (n - 1)))) for i in range(n)]


def circle_pts(cx, cy, r, ry=None):
    return arc_points(cx, cy, r, r if ry is None else ry, 0, 360 - 5, step=5)


def rrect_pts(x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    pts = []
    if r <= 0:
        return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
    pts += arc_points(x + w - r, y + r, r, r, -90, 0, 15)
    pts += arc_points(x + w - r, y + h - r, r, r, 0, 90, 15)
    pts += arc_points(x + r, y + h - r, r, r, 90, 180, 15)
    pts += arc_points(x + r, y + r, r, r, 180, 270, 15)
    return pts


def rounded_poly(pts, r, step=15):
    """A convex-or-concave polygon with each corner rounded by radius r."""
    out = []
    n = len(pts)
    for i in range(n):
        p0, p1, p2 = pts[i - 1], pts[i], pts[(i + 1) % n]
        v0 = (p0[0] - p1[0], p0[1] - p1[1])
        v2 = (p2[0] - p1[0], p2[1] - p1[1])
        l0, l2 = math.hypot(*v0), math.hypot(*v2)
        u0, u2 = (v0[0] / l0, v0[1] / l0), (v2[0] / l2, v2[1] / l2)
        cosang = max(-1.0, min(1.0, u0[0] * u2[0] + u0[1] * u2[1]))
        ang = math.acos(cosang)
        t = min(r / math.tan(ang / 2), l0 / 2.01, l2 / 2.01)
        rr = t * math.tan(ang / 2)
        a = (p1[0] + u0[0] * t, p1[1] + u0[1] * t)
        b = (p1[0] + u2[0] * t, p1[1] + u2[1] * t)
        bis = (u0[0] + u2[0], u0[1] + u2[1])
        bl = math.hypot(*bis)
        d = rr / math.sin(ang / 2)
        c = (p1[0] + bis[0] / bl * d, p1[1] + bis[1] / bl * d)
        aa = math.degrees(math.atan2(a[1] - c[1], a[0] - c[0]))
        ab = math.degrees(math.atan2(b[1] - c[1], b[0] - c[0]))
        delta = (ab - aa + 540) % 360 - 180
        out += arc_points(c[0], c[1], rr, rr, aa, aa + delta, step)
    return out


def transform(pts, sx=1, sy=1, dx=0, dy=0, rot=0, cx=0, cy=0):
    out = []
    ca, sa = math.cos(math.radians(rot)), math.sin(math.radians(rot))
    for x, y in pts:
        x, y = x - cx, y - cy
        x, y = x * ca - y * sa, x * sa + y * ca
        out.append((x * sx + cx + dx, y * sy + cy + dy))
    return out


def star_pts(cx, cy, r, inner=0.22, points=4, rot=-90, sharp=2.4):
    """A sparkle: tips joined by sides that curve in toward the centre."""
    out = []
    steps = 8
    for i in range(points):
        a = rot + i * 360 / points
        for k in range(steps):
            t = k / steps
            rr = r * (inner + (1 - inner) * abs(2 * t - 1) ** sharp)
            aa = math.radians(a + t * 360 / points)
            out.append((cx + rr * math.cos(aa), cy + rr * math.sin(aa)))
    return out


def heart_pts(cx, cy, size):
    pts = []
    for i in range(72):
        t = 2 * math.pi * i / 72
        x = 16 * math.sin(t) ** 3
        y = -(13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t))
        pts.append((cx + x * size / 32, cy + (y + 2.5) * size / 32))
    return pts


def lemniscate_pts(cx, cy, a, squash=1.25, n=96):
    pts = []
    for i in range(n):
        t = 2 * math.pi * i / n
        d = 1 + math.sin(t) ** 2
        pts.append((cx + a * math.cos(t) / d, cy + squash * a * math.sin(t) * math.cos(t) / d))
    return pts


def bounds(pts):
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return min(xs), min(ys), max(xs), max(ys)


# ---------------------------------------------------------------------------------------------
# Path data


def poly_d(pts, closed=True):
    s = "M" + " L".join(f"{fmt(x)} {fmt(y)}" for x, y in pts)
    return s + (" Z" if closed else "")


def solid(*pts_lists):
    """One filled area: the first polygon clockwise, any further ones as counter-clockwise holes."""
    d = [poly_d(oriented(pts_lists[0], True))]
    d += [poly_d(oriented(p, False)) for p in pts_lists[1:]]
    return " ".join(d)


def lines_d(*polylines):
    return " ".join(poly_d(p, closed=False) for p in polylines)


def closed_d(*polys):
    return " ".join(poly_d(oriented(p, True)) for p in polys)


# ---------------------------------------------------------------------------------------------
# Elements and documents


class Svg:
    def __init__(self, width=24, height=24):
        self.width, self.height = width, height
        self.defs = []
        self.items = []

    def fill(self, d, colour):
        self.items.append(f'<path d="{d}" fill="{colour}"/>')
        return self

    def stroke(self, d, colour, width=2.0):
        self.items.append(f'<path d="{d}" fill="none" stroke="{colour}" stroke-width="{fmt(width)}" '
                          f'stroke-linecap="round" stroke-linejoin="round"/>')
        return self

    def raw(self, text):
        self.items.append(text)
        return self

    def text(self):
        body = "\n  ".join(self.items)
        defs = ("\n  <defs>\n    " + "\n    ".join(self.defs) + "\n  </defs>") if self.defs else ""
        return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.width}" height="{self.height}" '
                f'viewBox="0 0 {self.width} {self.height}">{defs}\n  {body}\n</svg>\n')


# ---------------------------------------------------------------------------------------------
# A small geometric stroke alphabet (cap height 6 units) for the logo and the pack covers.

def _glyphs():
    g = {}
    g["A"] = (4, [[(0, 6), (2, 0), (4, 6)], [(0.75, 4), (3.25, 4)]])
    g["B"] = (4, [[(0, 3), (0, 0), (2.4, 0)] + arc_points(2.4, 1.5, 1.5, 1.5, -90, 90)[1:] + [(0, 3), (2.6, 3)]
                  + arc_points(2.6, 4.5, 1.5, 1.5, -90, 90)[1:] + [(0, 6), (0, 3)]])
    g["D"] = (4, [[(0, 0), (1, 0)] + arc_points(1, 3, 3, 3, -90, 90)[1:] + [(0, 6), (0, 0)]])
    g["E"] = (3.6, [[(3.6, 0), (0, 0), (0, 6), (3.6, 6)], [(0, 3), (3, 3)]])
    g["F"] = (3.6, [[(3.6, 0), (0, 0), (0, 6)], [(0, 3), (3, 3)]])
    g["G"] = (4.2, [arc_points(2.1, 3, 2.1, 3, -40, -360) + [(4.2, 3.2), (2.4, 3.2)]])
    g["H"] = (4, [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]])
    g["I"] = (0, [[(0, 0), (0, 6)]])
    g["K"] = (3.8, [[(0, 0), (0, 6)], [(3.8, 0), (0, 3.8)], [(1.3, 2.5), (3.8, 6)]])
    g["L"] = (3.4, [[(0, 0), (0, 6), (3.4, 6)]])
    g["O"] = (4.4, [arc_points(2.2, 3, 2.2, 3, 0, 360, 5)])
    g["P"] = (3.9, [[(0, 6), (0, 0), (2.3, 0)] + arc_points(2.3, 1.6, 1.6, 1.6, -90, 90)[1:] + [(0, 3.2)]])
    g["R"] = (3.9, [[(0, 6), (0, 0), (2.3, 0)] + arc_points(2.3, 1.6, 1.6, 1.6, -90, 90)[1:] + [(0, 3.2)],
                    [(2.1, 3.2), (3.9, 6)]])
    g["S"] = (4, [arc_points(2, 1.5, 1.9, 1.5, -25, -270) + arc_points(2, 4.5, 2, 1.5, -90, 160)[1:]])
    g["T"] = (4, [[(0, 0), (4, 0)], [(2, 0), (2, 6)]])
    g["U"] = (4, [[(0, 0)] + arc_points(2, 4, 2, 2, 180, 0) + [(4, 0)]])
    g["V"] = (4.4, [[(0, 0), (2.2, 6), (4.4, 0)]])
    g["X"] = (4, [[(0, 0), (4, 6)], [(4, 0), (0, 6)]])
    g["Y"] = (4, [[(0, 0), (2, 3), (4, 0)], [(2, 3), (2, 6)]])
    g["&"] = (4.3, [[(4.15, 6.0)] + arc_points(1.95, 1.35, 1.0, 1.3, 130, 410)
                    + arc_points(1.85, 4.5, 1.5, 1.45, 215, -25) + [(4.3, 3.55)]])
    g["1"] = (2.4, [[(0.2, 1.3), (2.1, 0), (2.1, 6)]])
    g["2"] = (4, [arc_points(2, 1.9, 1.95, 1.9, -170, 25) + [(0, 6), (4.1, 6)]])
    g["3"] = (4, [arc_points(2, 1.5, 1.9, 1.5, -160, 90) + arc_points(2, 4.5, 2, 1.5, -90, 160)[1:]])
    g["4"] = (4.2, [[(3.1, 6), (3.1, 0), (0, 4.2), (4.2, 4.2)]])
    g["5"] = (4, [[(3.8, 0), (0.5, 0), (0.25, 2.95)] + arc_points(2, 4.1, 2, 1.9, -150, 150)[1:]])
    g["6"] = (4.1, [arc_points(2.05, 3.1, 2.05, 3.1, -55, -200),
                    arc_points(2.05, 4.2, 2.0, 1.8, 0, 360, 8)])
    return g


GLYPHS = _glyphs()


def text_polylines(text, x, y, cap, spacing=1.7, word=3.2):
    """Polylines of the text, cap height `cap`, top-left at (x, y); returns (polylines, width)."""
    s = cap / 6.0
    out = []
    cx = 0.0
    for i, ch in enumerate(text):
        if ch == " ":
            cx += word
            continue
        w, strokes = GLYPHS[ch]
        for poly in strokes:
            closed = ch in "O" or (ch == "6" and poly is strokes[1])
            pts = [(x + (cx + px) * s, y + py * s) for px, py in poly]
            if closed:
                pts.append(pts[0])
            out.append(pts)
        cx += w + spacing
    return out, (cx - spacing) * s
