"""orvex.ipf_colors: the colours of the library's formula for arrays of any shape, the same on every thread
count, and the argument checks."""
import math

import numpy as np
import pytest

import orvex

# Orientations (radians) and their cubic normal-direction colours, as the C++ tests of the formula have them.
KEY = [
    ((0.0, 0.0, 0.0), (255, 0, 0)),
    ((0.0, 0.7853981, 0.0), (38, 255, 38)),
    ((0.0, 0.9553166, 0.7853982), (38, 38, 255)),
    ((0.02, 0.02, 0.0), (255, 43, 38)),
    ((0.0, 0.2, 0.0), (255, 112, 38)),
]


def key_angles(degrees=False):
    angles = np.array([a for a, _ in KEY], dtype=np.float32)
    if degrees:
        angles = (angles.astype(np.float64) * (180 / math.pi)).astype(np.float32)
    return angles[:, 0], angles[:, 1], angles[:, 2]


def test_key_orientations_in_both_units():
    expected = np.array([rgb for _, rgb in KEY], dtype=np.uint8)
    radians = orvex.ipf_colors(*key_angles())
    assert radians.dtype == np.uint8 and np.array_equal(radians, expected)
    # frame "ctf" reads degrees, as .ctf files hold them; degrees= overrides the frame's unit.
    assert np.array_equal(orvex.ipf_colors(*key_angles(True), frame="ctf"), expected)
    assert np.array_equal(orvex.ipf_colors(*key_angles(True), degrees=True), expected)
    assert np.array_equal(orvex.ipf_colors(*key_angles(), frame="ctf", degrees=False), expected)


def test_sample_directions():
    # The identity orientation lies along [001] for every sample axis.
    for direction in ((0, 0, 1), (1, 0, 0), (0, 1, 0)):
        assert orvex.ipf_colors([0.0], [0.0], [0.0], direction=direction).tolist() == [[255, 0, 0]]
    # Phi = 45 degrees about x: RD stays [100] (red), ND turns to [011] (green).
    assert orvex.ipf_colors([0.0], [0.7853981], [0.0], direction=(1, 0, 0)).tolist() == [[255, 0, 0]]


def random_angles(shape, seed=7):
    rng = np.random.default_rng(seed)
    return [rng.uniform(0, 2 * math.pi, shape).astype(np.float32) for _ in range(3)]


@pytest.mark.parametrize("shape", [(0,), (1,), (5, 3), (2, 3, 4)])
def test_any_shape_gives_shape_plus_three(shape):
    phi1, phi, phi2 = random_angles(shape)
    rgb = orvex.ipf_colors(phi1, phi, phi2)
    assert rgb.shape == shape + (3,)
    flat = orvex.ipf_colors(phi1.ravel(), phi.ravel(), phi2.ravel())
    assert np.array_equal(rgb.reshape(-1, 3), flat)


def test_threads_and_input_layouts_give_the_same_bytes():
    # Large enough to be split over threads.
    phi1, phi, phi2 = random_angles((700, 500))
    one = orvex.ipf_colors(phi1, phi, phi2, threads=1)
    assert np.array_equal(orvex.ipf_colors(phi1, phi, phi2), one)
    assert np.array_equal(orvex.ipf_colors(phi1, phi, phi2, threads=3), one)
    # float64 input is taken as float32; a strided view as its values.
    assert np.array_equal(orvex.ipf_colors(phi1.astype(np.float64), phi, phi2), one)
    assert np.array_equal(orvex.ipf_colors(phi1.T, phi.T, phi2.T), one.transpose(1, 0, 2))


def test_bad_arguments():
    phi1, phi, phi2 = random_angles((4,))
    with pytest.raises(ValueError, match="one shape"):
        orvex.ipf_colors(phi1, phi, phi2[:3])
    with pytest.raises(ValueError, match="frame"):
        orvex.ipf_colors(phi1, phi, phi2, frame="tsl")
    with pytest.raises(ValueError, match="threads"):
        orvex.ipf_colors(phi1, phi, phi2, threads=-2)
    with pytest.raises(TypeError):
        orvex.ipf_colors(phi1, phi, phi2, direction=(0, 1))
