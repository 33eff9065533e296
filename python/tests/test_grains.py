"""Scan.grains, Volume.grains and orvex.misorientation: the same ids as an independent numpy and scipy
implementation of the rule, the same summary and table as `orvex grains`, the misorientation against rotation
matrices for every Laue group, and the errors."""
import json
import os
import subprocess

import numpy as np
import pytest

import orvex
from conftest import TOOL, generate, truncate
from grains_numpy import grains as numpy_grains, laue_rotations, quaternions


def tool_json(path, *options):
    out = subprocess.run([TOOL, "grains", path, "--json"] + list(options), check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def assert_same_summary(a, b):
    a, b = dict(a), dict(b)
    assert a.pop("boundary_length_um") == pytest.approx(b.pop("boundary_length_um"))
    assert a == pytest.approx(b)


def numpy_ids(scan_or_volume, degrees, frame, **options):
    c = scan_or_volume.columns
    return numpy_grains(c["Phi1"], c["Phi"], c["Phi2"], c["PhaseData"], scan_or_volume.indexed,
                        scan_or_volume.phase_laue, degrees=degrees, frame=frame, **options)


@pytest.mark.parametrize("fmt", ["ang", "ctf"])
def test_scan_grains_are_the_numpy_rule_and_the_tool(tmp_path, fmt):
    path = generate(tmp_path, "scan." + fmt, fmt, 90, 70, "--phases", "2", "--grain-size", "8", "--unindexed")
    scan = orvex.read(path, hex_as_square=True)
    g = scan.grains()
    assert g.ids.shape == scan.shape and g.ids.dtype == np.int32
    assert g.kam.dtype == np.float32 and g.grod.shape == scan.shape
    assert np.array_equal(g.ids, numpy_ids(scan, fmt == "ctf", fmt))
    for options in [dict(threshold=4.0, min_size=5), dict(threshold=30.0)]:
        assert np.array_equal(scan.grains(**options).ids, numpy_ids(scan, fmt == "ctf", fmt, **options))

    tool = tool_json(path)
    assert g.summary["grains"] == tool["summary"]["grains"] > 20
    assert_same_summary(g.summary, tool["summary"])
    for name, column in tool["grains"].items():
        if name == "neighbours":
            assert [list(n) for n in g.table[name]] == column
        elif name == "phase_name":
            assert list(g.table[name]) == column
        else:
            np.testing.assert_allclose(g.table[name], column, rtol=1e-12, err_msg=name)
    assert np.array_equal(np.bincount(g.ids.ravel())[1:], g.table["points"])

    # Boundaries: in-map edges with both ends, ids of both sides, every thread count alike.
    b = g.boundaries
    vertical = b["x0"] == b["x1"]
    assert np.all(vertical | (b["y0"] == b["y1"]))
    flat = g.ids.ravel()
    assert np.array_equal(flat[b["point"]], b["grain_a"])
    other = b["point"] + np.where(vertical, 1, scan.shape[1])
    assert np.array_equal(flat[other], b["grain_b"])
    assert g.boundary_types[2] == "twin \u03a33"
    one = scan.grains(threads=1)
    for name in ["ids", "kam", "grod"]:
        assert np.array_equal(getattr(one, name), getattr(g, name), equal_nan=True)

    # The KAM and sub-grain thresholds reach the library, here and in the tool.
    tight = scan.grains(kam_threshold=1.0, subgrain_threshold=9.0)
    assert np.array_equal(tight.ids, g.ids)
    assert np.nanmax(tight.kam) <= 1.0 < np.nanmax(g.kam)
    assert 0 < tight.summary["boundary_length_um"]["sub-grain"] < g.summary["boundary_length_um"]["sub-grain"]
    assert_same_summary(tight.summary, tool_json(path, "--kam-threshold", "1", "--subgrain-threshold", "9")["summary"])


def test_truncated_scan_and_hexagonal_grid(tmp_path):
    path = truncate(generate(tmp_path, "cut.ctf", "ctf", 40, 30, "--grain-size", "6"), 0.6)
    with pytest.warns(orvex.ReadWarning):
        scan = orvex.read(path)
    g = scan.grains()
    assert np.all(g.ids.ravel()[scan.points_read:] == 0)
    assert g.summary["excluded_points"] >= scan.num_points - scan.points_read

    hexagonal = generate(tmp_path, "hex.ang", "ang", 30, 20, "--grid", "hex", "--grain-size", "6")
    square = orvex.read(hexagonal, hex_as_square=True)
    g = square.grains()
    assert g.ids.shape == square.shape
    assert np.array_equal(g.ids, numpy_ids(square, False, "ang"))
    with pytest.raises(ValueError, match="hex_as_square"):
        orvex.read(hexagonal).grains()


def test_volume_grains(tmp_path):
    prefix = os.path.join(str(tmp_path), "slice_")
    subprocess.run([TOOL, "generate", "--slices", "4", "--format", "ang", "--cols", "24", "--rows", "18",
                    "--grain-size", "7", "--phases", "2", prefix], check=True, stdout=subprocess.DEVNULL)
    path = os.path.join(str(tmp_path), "v.h5ebsd")
    subprocess.run([TOOL, "import", "--output", path] + [prefix + "%d.ang" % k for k in range(4)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    volume = orvex.read_volume(path)
    g = volume.grains()
    assert g.ids.shape == (4, 18, 24)
    assert np.array_equal(g.ids, numpy_ids(volume, False, "ang"))
    tool = tool_json(path)
    assert_same_summary(g.summary, tool["summary"])
    np.testing.assert_allclose(g.table["centroid_z_um"], tool["grains"]["centroid_z_um"])
    assert set(g.boundaries) >= {"x", "y", "z", "axis", "grain_a", "grain_b", "misorientation", "type"}


def matrix(e):
    s1, c1, S, C, s2, c2 = np.sin(e[0]), np.cos(e[0]), np.sin(e[1]), np.cos(e[1]), np.sin(e[2]), np.cos(e[2])
    return np.array([[c1 * c2 - s1 * s2 * C, s1 * c2 + c1 * s2 * C, s2 * S],
                     [-c1 * s2 - s1 * c2 * C, -s1 * s2 + c1 * c2 * C, c2 * S],
                     [s1 * S, -c1 * S, C]])


def rotation_matrix(q):
    w, x, y, z = q
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
                     [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
                     [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]])


@pytest.mark.parametrize("laue", range(1, 12))
def test_misorientation_is_the_matrix_minimum(laue):
    rng = np.random.default_rng(laue)
    a = rng.uniform(0, 2 * np.pi, (200, 3))
    b = rng.uniform(0, 2 * np.pi, (200, 3))
    for frame in ["ang", "ctf"]:
        group = [rotation_matrix(q) for q in laue_rotations(laue, frame)]
        want = []
        for x, y in zip(a, b):
            d = matrix(y) @ matrix(x).T
            want.append(min(np.degrees(np.arccos(np.clip((np.trace(d @ s) - 1) / 2, -1, 1))) for s in group))
        np.testing.assert_allclose(orvex.misorientation(a, b, laue, frame=frame), want, atol=1e-5)
    # Degrees are taken for angles beyond 4 pi, or when told; one orientation against many.
    np.testing.assert_allclose(orvex.misorientation(np.degrees(a), np.degrees(b), laue, degrees=True),
                               orvex.misorientation(a, b, laue), atol=1e-9)
    assert orvex.misorientation(a[:1], b, laue).shape == (200,)


def test_misorientation_laue_by_number_or_symbol_and_positional_angles():
    rng = np.random.default_rng(12)
    a = rng.uniform(0, 2 * np.pi, (50, 3))
    b = rng.uniform(0, 2 * np.pi, (50, 3))
    symbols = ["-1", "2/m", "mmm", "4/m", "4/mmm", "-3", "-3m", "6/m", "6/mmm", "m-3", "m-3m"]
    for number, symbol in enumerate(symbols, start=1):
        np.testing.assert_array_equal(orvex.misorientation(a, b, symbol), orvex.misorientation(a, b, number),
                                      err_msg=symbol)
        np.testing.assert_array_equal(orvex.misorientation(a, b, laue=symbol, frame="ctf"),
                                      orvex.misorientation(a, b, np.full(50, number), frame="ctf"), err_msg=symbol)
    for bad in ("m3m", "6/MMM", ""):
        with pytest.raises(ValueError, match="orvex.misorientation: unknown Laue group .*m-3m"):
            orvex.misorientation(a, b, bad)
    with pytest.raises(TypeError):
        orvex.misorientation(euler_a=a, euler_b=b, laue=11)


def test_errors():
    with pytest.raises(ValueError, match="last axis of 3"):
        orvex.misorientation(np.zeros((4, 2)), np.zeros((4, 3)), 11)
    with pytest.raises(ValueError, match="as many"):
        orvex.misorientation(np.zeros((4, 3)), np.zeros((5, 3)), 11)
    with pytest.raises(ValueError, match="frame"):
        orvex.misorientation(np.zeros(3), np.zeros(3), 7, frame="x")


def test_scan_errors(tmp_path):
    scan = orvex.read(generate(tmp_path, "s.ang", "ang", 10, 8))
    for options, message in [(dict(threshold=0), "threshold"), (dict(threshold=180.5), "threshold"),
                             (dict(min_size=0), "minimum grain size"), (dict(kam_order=0), "kernel order"),
                             (dict(threads=-1), "threads"), (dict(kam_threshold=0), "kam_threshold"),
                             (dict(kam_threshold=-2.0), "kam_threshold"), (dict(kam_threshold=200), "kam_threshold"),
                             (dict(kam_threshold=float("nan")), "kam_threshold"),
                             (dict(subgrain_threshold=0), "sub-grain threshold"),
                             (dict(subgrain_threshold=181), "sub-grain threshold")]:
        with pytest.raises(ValueError, match=message):
            scan.grains(**options)
    del scan.columns["Phi1"]
    with pytest.raises(ValueError, match="orientation columns"):
        scan.grains()
    one = orvex.read(generate(tmp_path, "one.ctf", "ctf", 1, 1))
    g = one.grains(all_points=True)
    assert g.ids.shape == (1, 1) and len(g.boundaries["point"]) == 0
