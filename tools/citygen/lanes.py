# Plane geometry of the town's lanes: curves drawn densely and resampled into evenly spaced
# path points, and the measures the road rules are checked with (spacing, bend radius, crossing).
import math

DENSE_STEP = 0.05


def heading_of(degrees):
    return (math.cos(math.radians(degrees)), math.sin(math.radians(degrees)))


def add(p, d, scale=1.0):
    return (p[0] + d[0] * scale, p[1] + d[1] * scale)


def ccw(d):
    """The direction a quarter turn to the left of d."""
    return (-d[1], d[0])


def cw(d):
    return (d[1], -d[0])


def line(p0, p1):
    count = max(1, math.ceil(math.dist(p0, p1) / DENSE_STEP))
    return [(p0[0] + (p1[0] - p0[0]) * i / count, p0[1] + (p1[1] - p0[1]) * i / count)
            for i in range(count + 1)]


def bezier(p0, c0, c1, p1):
    length = math.dist(p0, c0) + math.dist(c0, c1) + math.dist(c1, p1)
    count = max(1, math.ceil(length / DENSE_STEP))
    points = []
    for i in range(count + 1):
        t = i / count
        a, b, c, d = (1 - t) ** 3, 3 * (1 - t) ** 2 * t, 3 * (1 - t) * t * t, t ** 3
        points.append((a * p0[0] + b * c0[0] + c * c1[0] + d * p1[0],
                       a * p0[1] + b * c0[1] + c * c1[1] + d * p1[1]))
    return points


def turn(p0, d0, p1, d1):
    """The curve from p0 heading d0 to p1 heading d1: a straight line when the two headings are
    the same, else a cubic close to the circular arc that touches both tangent lines."""
    cross = d0[0] * d1[1] - d0[1] * d1[0]
    if abs(cross) < 1e-9:
        return line(p0, p1)
    # Where the two tangent lines meet.
    t = ((p1[0] - p0[0]) * d1[1] - (p1[1] - p0[1]) * d1[0]) / cross
    corner = add(p0, d0, t)
    angle = math.acos(max(-1.0, min(1.0, d0[0] * d1[0] + d0[1] * d1[1])))
    factor = 4.0 / 3.0 * math.tan(angle / 4) / math.tan(angle / 2)
    return bezier(p0, add(p0, d0, factor * math.dist(p0, corner)),
                  add(p1, d1, -factor * math.dist(corner, p1)), p1)


def arc(p0, d0, radius, degrees, right):
    """A circular arc from p0 heading d0, bending right or left by degrees."""
    side = cw(d0) if right else ccw(d0)
    centre = add(p0, side, radius)
    start = math.atan2(p0[1] - centre[1], p0[0] - centre[0])
    sweep = math.radians(degrees) * (-1 if right else 1)
    count = max(1, math.ceil(radius * abs(sweep) / DENSE_STEP))
    return [(centre[0] + radius * math.cos(start + sweep * i / count),
             centre[1] + radius * math.sin(start + sweep * i / count)) for i in range(count + 1)]


def shift(p0, d0, offset, length):
    """A smooth sideways step: from p0 heading d0 to the point length ahead and offset to the
    right, heading d0 again."""
    p1 = add(add(p0, d0, length), cw(d0), offset)
    return bezier(p0, add(p0, d0, length / 2), add(p1, d0, -length / 2), p1)


def join(*pieces):
    points = list(pieces[0])
    for piece in pieces[1:]:
        points.extend(piece[1:] if math.dist(points[-1], piece[0]) < 1e-6 else piece)
    return points


def resample(dense, spacing):
    """Evenly spaced points along the dense polyline, both ends kept, no gap above spacing."""
    lengths = [0.0]
    for a, b in zip(dense, dense[1:]):
        lengths.append(lengths[-1] + math.dist(a, b))
    total = lengths[-1]
    count = max(1, math.ceil(total / spacing))
    points, k = [], 0
    for i in range(count + 1):
        target = total * i / count
        while k < len(dense) - 2 and lengths[k + 1] < target:
            k += 1
        piece = lengths[k + 1] - lengths[k]
        t = 0.0 if piece <= 0 else (target - lengths[k]) / piece
        points.append((dense[k][0] + (dense[k + 1][0] - dense[k][0]) * t,
                       dense[k][1] + (dense[k + 1][1] - dense[k][1]) * t))
    return points


def circumradius(a, b, c):
    """The radius of the circle through three points (infinite for points on a line)."""
    area2 = abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]))
    if area2 < 1e-9:
        return math.inf
    return math.dist(a, b) * math.dist(b, c) * math.dist(a, c) / (2 * area2)


def _pieces_cross(p, q, r, s):
    def orient(a, b, c):
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
    return (orient(p, q, r) * orient(p, q, s) <= 0) and (orient(r, s, p) * orient(r, s, q) <= 0)


def polylines_cross(first, second):
    return any(_pieces_cross(a, b, c, d) for a, b in zip(first, first[1:])
               for c, d in zip(second, second[1:]))
