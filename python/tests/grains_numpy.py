"""Grain reconstruction in numpy and scipy, written as a Python user would write it: the misorientation of every
pair of edge neighbours vectorised over the Laue group's rotations, then scipy's connected components.

The rule is the library's: edge neighbours of one phase value, both indexed, join when their misorientation
(degrees) under the phase's Laue group is at most the threshold; grains are numbered 1..G by first point; groups
below min_size points and unindexed points get 0. Used by the module's tests (the same ids as Scan.grains) and by
the benchmark (the speed a user gets without Orvex).
"""
import numpy as np
import scipy.sparse
import scipy.sparse.csgraph


def quaternions(phi1, phi, phi2):
    """Unit quaternions (w, x, y, z) of Bunge angles in radians, float64, shape (..., 4)."""
    phi1, phi, phi2 = (np.asarray(a, dtype=np.float64) for a in (phi1, phi, phi2))
    s, c = np.sin(phi / 2), np.cos(phi / 2)
    S, D = (phi1 + phi2) / 2, (phi1 - phi2) / 2
    return np.stack([c * np.cos(S), -s * np.cos(D), -s * np.sin(D), -c * np.sin(S)], axis=-1)


def multiply(a, b):
    w1, x1, y1, z1 = np.moveaxis(a, -1, 0)
    w2, x2, y2, z2 = np.moveaxis(b, -1, 0)
    return np.stack([w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2, w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2,
                     w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2, w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2], axis=-1)


def axis_angle(axis, degrees):
    axis = np.asarray(axis, dtype=np.float64)
    axis = axis / np.linalg.norm(axis)
    h = np.radians(degrees) / 2
    return np.concatenate([[np.cos(h)], np.sin(h) * axis])


def closure(generators):
    """The group of rotations (quaternions up to sign) the generators make."""
    group = [np.array([1.0, 0, 0, 0])]
    i = 0
    while i < len(group):
        for g in generators:
            q = multiply(group[i], g)
            if not any(abs(abs(np.dot(q, h)) - 1) < 1e-9 for h in group):
                group.append(q)
        i += 1
    return np.array(group)


def laue_rotations(laue, frame="ang"):
    """The proper rotations of a Laue group (1 -1 ... 11 m-3m; anything else m-3m), main axis z; the two-folds of
    -3m along x in the .ang frame, along y in the .ctf frame."""
    z = lambda n: axis_angle([0, 0, 1], 360.0 / n)
    two = lambda *axis: axis_angle(axis, 180)
    generators = {
        1: [], 2: [two(0, 1, 0)], 3: [two(1, 0, 0), two(0, 1, 0)], 4: [z(4)], 5: [z(4), two(1, 0, 0)],
        6: [z(3)], 7: [z(3), two(1, 0, 0) if frame == "ang" else two(0, 1, 0)], 8: [z(6)], 9: [z(6), two(1, 0, 0)],
        10: [two(0, 0, 1), two(1, 0, 0), axis_angle([1, 1, 1], 120)],
    }.get(laue, [z(4), axis_angle([1, 1, 1], 120)])
    return closure(generators)


def misorientation(qa, qb, rotations):
    """Degrees: the smallest angle of (b a^-1) S over the rotations S."""
    d = multiply(qb, qa * np.array([1, -1, -1, -1]))
    # w of d S for every S at once.
    w = np.abs(d @ (rotations * np.array([1, -1, -1, -1])).T).max(axis=-1)
    return np.degrees(2 * np.arccos(np.minimum(w, 1.0)))


def grains(phi1, phi, phi2, phases, indexed, phase_laue, degrees=False, threshold=10.0, min_size=1, frame="ang"):
    """Grain ids (int32, the map's shape) of a 2D (rows, cols) or 3D (z, y, x) map."""
    shape = np.shape(phi1)
    scale = np.pi / 180 if degrees else 1.0
    angles = [np.asarray(a, dtype=np.float64).ravel() * scale for a in (phi1, phi, phi2)]
    q = quaternions(*angles)
    phases = np.asarray(phases).ravel()
    part = np.asarray(indexed, dtype=bool).ravel() & np.isfinite(angles[0]) & np.isfinite(angles[1]) & \
        np.isfinite(angles[2])
    n = q.shape[0]
    index = np.arange(n).reshape(shape)
    rows, cols = [], []
    for axis in range(len(shape)):
        a = np.take(index, np.arange(shape[axis] - 1), axis=axis).ravel()
        b = np.take(index, np.arange(1, shape[axis]), axis=axis).ravel()
        keep = part[a] & part[b] & (phases[a] == phases[b])
        a, b = a[keep], b[keep]
        joined = np.zeros(a.size, dtype=bool)
        for value in np.unique(phases[a]):
            laue = phase_laue[value] if 0 <= value < len(phase_laue) else 0
            same = phases[a] == value
            joined[same] = misorientation(q[a[same]], q[b[same]], laue_rotations(laue, frame)) <= threshold
        rows.append(a[joined])
        cols.append(b[joined])
    rows, cols = np.concatenate(rows), np.concatenate(cols)
    graph = scipy.sparse.coo_matrix((np.ones(rows.size, dtype=np.int8), (rows, cols)), shape=(n, n))
    count, labels = scipy.sparse.csgraph.connected_components(graph, directed=False)
    labels = np.where(part, labels, -1)
    # Number the groups by first point; drop the small ones.
    sizes = np.bincount(labels[part], minlength=count)
    first = np.full(count, n)
    np.minimum.at(first, labels[part], np.flatnonzero(part))
    kept = np.flatnonzero(sizes >= min_size)
    kept = kept[np.argsort(first[kept])]
    number = np.zeros(count + 1, dtype=np.int32)
    number[kept] = np.arange(1, kept.size + 1, dtype=np.int32)
    return number[labels].reshape(shape)
