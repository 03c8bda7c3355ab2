# Lines of sight over the town, for the cameras that must keep something in view: whether a
# straight line between two points passes through a box (a house) or under the edge of a bank.


def through_box(a, b, low, high):
    """Whether the segment from a to b passes through the axis-aligned box low..high."""
    enter, leave = 0.0, 1.0
    for axis in range(3):
        d = b[axis] - a[axis]
        if abs(d) < 1e-9:
            if not low[axis] <= a[axis] <= high[axis]:
                return False
            continue
        t0, t1 = sorted(((low[axis] - a[axis]) / d, (high[axis] - a[axis]) / d))
        enter, leave = max(enter, t0), min(leave, t1)
        if enter > leave:
            return False
    return True


def under_edge(a, b, edge_y, edge_z):
    """Whether the segment from a to b crosses the line y = edge_y (running along x) below the
    height edge_z, as a look down past a bank's top onto the water behind it does when the bank
    hides the water."""
    if (a[1] - edge_y) * (b[1] - edge_y) >= 0:
        return False
    t = (edge_y - a[1]) / (b[1] - a[1])
    return a[2] + (b[2] - a[2]) * t < edge_z
