"""orvex.ipf_colors and orvex.ipf_key: the colours of the library's keys for arrays of any shape, per-point
phases and masks, the same on every thread count, and the argument checks."""
import math
import os
import stat
import subprocess

import numpy as np
import pytest

import orvex
from conftest import TOOL, generate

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


def test_per_point_phases_choose_each_points_key():
    phi1, phi, phi2 = random_angles((6,), seed=3)
    hexagonal = orvex.ipf_colors(phi1, phi, phi2, laue=9)
    cubic = orvex.ipf_colors(phi1, phi, phi2, laue=11)
    assert not np.array_equal(hexagonal, cubic)
    # Phase values 1 (cubic) and 2 (6/mmm); 7 and -1 name no phase of the table: the cubic key.
    phase = np.array([1, 2, 2, 1, 7, -1], dtype=np.int32)
    expected = np.where((phase == 2)[:, None], hexagonal, cubic)
    got = orvex.ipf_colors(phi1, phi, phi2, phase=phase, phase_laue=[0, 11, 9])
    assert np.array_equal(got, expected)
    # Unindexed points take the unindexed colour, whatever their phase.
    indexed = np.array([True, False, True, True, False, True])
    masked = orvex.ipf_colors(phi1, phi, phi2, phase=phase, phase_laue=[0, 11, 9], indexed=indexed,
                              unindexed_color=(10, 20, 30))
    assert np.array_equal(masked[indexed], expected[indexed])
    assert masked[~indexed].tolist() == [[10, 20, 30]] * 2


def test_laue_groups_by_number_or_symbol_and_positional_angles():
    phi1, phi, phi2 = random_angles((40,), seed=4)
    for number in range(1, 12):
        symbol = ["-1", "2/m", "mmm", "4/m", "4/mmm", "-3", "-3m", "6/m", "6/mmm", "m-3", "m-3m"][number - 1]
        assert np.array_equal(orvex.ipf_colors(phi1, phi, phi2, laue=symbol),
                              orvex.ipf_colors(phi1, phi, phi2, laue=number)), symbol
        assert np.array_equal(orvex.ipf_key(symbol, 32), orvex.ipf_key(number, 32)), symbol
    for bad in ("m3m", "6/MMM", ""):
        with pytest.raises(ValueError, match="unknown Laue group .*m-3m"):
            orvex.ipf_colors(phi1, phi, phi2, laue=bad)
        with pytest.raises(ValueError, match="unknown Laue group"):
            orvex.ipf_key(bad)
    with pytest.raises(TypeError):
        orvex.ipf_colors(phi1=phi1, Phi=phi, phi2=phi2)


@pytest.mark.parametrize("laue,frames_differ", [(9, True), (6, True), (5, False), (11, False)])
def test_the_vendor_frame_turns_trigonal_and_hexagonal_keys_only(laue, frames_differ):
    phi1, phi, phi2 = random_angles((50,), seed=5)
    degrees = [np.degrees(a).astype(np.float32) for a in (phi1, phi, phi2)]
    ang = orvex.ipf_colors(*degrees, laue=laue, frame="ang", degrees=True)
    ctf = orvex.ipf_colors(*degrees, laue=laue, frame="ctf")
    assert (not np.array_equal(ang, ctf)) == frames_differ


def test_threads_split_phases_and_masks_with_their_points():
    phi1, phi, phi2 = random_angles((600, 500), seed=11)
    rng = np.random.default_rng(2)
    phase = rng.integers(0, 3, phi1.shape).astype(np.int32)
    indexed = rng.random(phi1.shape) > 0.2
    args = dict(phase=phase, phase_laue=[0, 11, 9], indexed=indexed, frame="ctf", degrees=False)
    one = orvex.ipf_colors(phi1, phi, phi2, threads=1, **args)
    assert np.array_equal(orvex.ipf_colors(phi1, phi, phi2, threads=4, **args), one)
    assert np.array_equal(orvex.ipf_colors(phi1, phi, phi2, **args), one)


def test_keys():
    cubic = orvex.ipf_key(11, 64)
    assert cubic.shape == (64, 64, 3) and cubic.dtype == np.uint8
    assert tuple(cubic[0, 0]) == (255, 255, 255)  # outside the sector
    # m-3 and unknown groups share the cubic key; a hexagonal key is another picture.
    assert np.array_equal(orvex.ipf_key(10, 64), cubic) and np.array_equal(orvex.ipf_key(0, 64), cubic)
    assert not np.array_equal(orvex.ipf_key(9, 64), cubic)
    assert orvex.ipf_key(size=16).shape == (16, 16, 3)
    for size in (15, 4097):
        with pytest.raises(ValueError, match="16 to 4096"):
            orvex.ipf_key(11, size)


# orvex ipf options and the Scan.ipf_colors arguments that ask for the same map.
TOOL_OPTIONS = [
    ([], {}),
    (["--cubic"], dict(cubic=True)),
    (["--no-mask"], dict(mask_unindexed=False)),
    (["--direction", "rd", "--unindexed-color", "9,8,7"], dict(direction=(1, 0, 0), unindexed_color=(9, 8, 7))),
]


@pytest.mark.parametrize("fmt,opts", [("ang", ["--unindexed"]), ("ctf", []), ("ang", ["--grid", "hex"])],
                         ids=["ang", "ctf", "ang-hex"])
def test_scan_maps_equal_the_tools(tmp_path, fmt, opts):
    from PIL import Image

    path = generate(tmp_path, "scan." + fmt, fmt, 30, 20, "--phases", "2", *opts)
    scan = orvex.read(path, hex_as_square=True)
    for options, kwargs in TOOL_OPTIONS:
        png = str(tmp_path / "tool.png")
        subprocess.run([TOOL, "ipf", path, png] + options, check=True, stdout=subprocess.DEVNULL)
        with Image.open(png) as image:
            assert np.array_equal(np.asarray(image), scan.ipf_colors(**kwargs)), options


def test_write_png_round_trip(tmp_path):
    from PIL import Image

    picture = orvex.ipf_key(9, 48)
    path = str(tmp_path / "key.png")
    orvex.write_png(path, picture)
    with Image.open(path) as image:
        assert image.mode == "RGB" and image.size == (48, 48)
        assert np.array_equal(np.asarray(image), picture)
    # A view of another layout is written as its values.
    orvex.write_png(path, picture[::2, ::-1])
    with Image.open(path) as image:
        assert np.array_equal(np.asarray(image), picture[::2, ::-1])


def test_write_png_refusals(tmp_path):
    picture = np.zeros((4, 5, 3), np.uint8)
    with pytest.raises(TypeError, match="uint8"):
        orvex.write_png(str(tmp_path / "f.png"), picture.astype(np.float32))
    for bad in (np.zeros((4, 5), np.uint8), np.zeros((4, 5, 4), np.uint8), np.zeros((0, 5, 3), np.uint8)):
        with pytest.raises(ValueError):
            orvex.write_png(str(tmp_path / "s.png"), bad)
    # A path-like path.
    orvex.write_png(tmp_path / "path.png", picture)
    assert (tmp_path / "path.png").stat().st_size > 0
    os.remove(tmp_path / "path.png")
    missing = str(tmp_path / "no" / "such" / "folder" / "x.png")
    with pytest.raises(OSError, match="x.png"):
        orvex.write_png(missing, picture)
    assert not os.path.exists(os.path.dirname(missing))
    # A path that exists and is not a regular file is left as it is.
    fifo = str(tmp_path / "fifo.png")
    os.mkfifo(fifo)
    folder = tmp_path / "folder.png"
    folder.mkdir()
    for target, kind in ((fifo, "a FIFO"), (str(folder), "a folder")):
        with pytest.raises(OSError, match=kind):
            orvex.write_png(target, picture)
    assert stat.S_ISFIFO(os.stat(fifo).st_mode) and folder.is_dir() and not any(folder.iterdir())
    assert sorted(os.listdir(tmp_path)) == ["fifo.png", "folder.png"]


def test_bad_arguments():
    phi1, phi, phi2 = random_angles((4,))
    with pytest.raises(ValueError, match="phi2 must have the shape of phi1"):
        orvex.ipf_colors(phi1, phi, phi2[:3])
    with pytest.raises(ValueError, match="frame"):
        orvex.ipf_colors(phi1, phi, phi2, frame="tsl")
    with pytest.raises(ValueError, match="threads"):
        orvex.ipf_colors(phi1, phi, phi2, threads=-2)
    with pytest.raises(TypeError):
        orvex.ipf_colors(phi1, phi, phi2, direction=(0, 1))
    with pytest.raises(ValueError, match="go together"):
        orvex.ipf_colors(phi1, phi, phi2, phase=np.ones(4, np.int32))
    with pytest.raises(ValueError, match="phase must have the shape"):
        orvex.ipf_colors(phi1, phi, phi2, phase=np.ones(3, np.int32), phase_laue=[0, 11])
    with pytest.raises(ValueError, match="indexed must have the shape"):
        orvex.ipf_colors(phi1, phi, phi2, indexed=np.ones((2, 2), bool))
    with pytest.raises(TypeError):
        orvex.ipf_colors(phi1, phi, phi2, unindexed_color=(0, 0, 300))
