"""orvex.read_volume on stacks made by orvex generate --slices and orvex import: every column equal to the slices'
own values in the layer order and orientation the file's values give, slice ranges, filters as the tool counts
them, and the errors."""
import json
import os
import subprocess

import numpy as np
import pytest

import orvex
from conftest import TOOL

COLS, ROWS, SLICES = 8, 6, 3


def make_volume(folder, fmt, *import_options):
    """Writes SLICES generated slices and imports them; returns (volume path, slice paths)."""
    prefix = os.path.join(str(folder), "slice_")
    subprocess.run([TOOL, "generate", "--slices", str(SLICES), "--format", fmt, "--cols", str(COLS), "--rows",
                    str(ROWS), "--phases", "2", prefix], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    slices = [prefix + "%d.%s" % (k, fmt) for k in range(SLICES)]
    volume = os.path.join(str(folder), "volume.h5ebsd")
    subprocess.run([TOOL, "import", "--output", volume] + list(import_options) + slices, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return volume, slices


# (format, import options, orientation that orvex.read needs for the same slice, layer order high to low)
STACKS = [
    ("ang", [], "none", False),
    ("ctf", ["--rotate-slice", "--stacking", "high-to-low"], "upper-right", True),
]


@pytest.mark.parametrize("fmt,options,orientation,high_to_low", STACKS, ids=[s[0] for s in STACKS])
def test_columns_are_the_slices_values(tmp_path, fmt, options, orientation, high_to_low):
    path, slices = make_volume(tmp_path, fmt, *options)
    volume = orvex.read_volume(path)
    assert (volume.format, volume.shape, volume.z_range) == (fmt, (SLICES, ROWS, COLS), (0, SLICES - 1))
    assert volume.good_voxels is None
    assert volume.resolution == pytest.approx((0.5, 0.5, 1.0))
    scans = [orvex.read(s, orientation=orientation) for s in slices]
    assert volume.phases == scans[0].phases and volume.phase_laue == scans[0].phase_laue
    assert list(volume.columns) == list(scans[0].columns)
    order = list(reversed(range(SLICES))) if high_to_low else list(range(SLICES))
    for name, array in volume.columns.items():
        assert array.shape == volume.shape and array.dtype == scans[0].columns[name].dtype, name
        for layer, k in enumerate(order):
            if name in ("X Position", "Y Position") and orientation != "none":
                continue  # the slice readers keep positions in file order when they turn a slice
            assert np.array_equal(array[layer], scans[k].columns[name]), (name, layer)

    # The map of every layer is the map of its slice.
    rgb = volume.ipf_colors()
    assert rgb.shape == volume.shape + (3,)
    for layer, k in enumerate(order):
        assert np.array_equal(volume.indexed[layer], scans[k].indexed), layer
        assert np.array_equal(rgb[layer], scans[k].ipf_colors()), layer

    # A range of slices, some columns; a map needs its columns.
    part = orvex.read_volume(path, z_range=(1, 2), columns=["Phi", "PhaseData"])
    assert part.shape == (2, ROWS, COLS) and list(part.columns) == ["Phi", "PhaseData"]
    for layer, k in enumerate(reversed([1, 2]) if high_to_low else [1, 2]):
        assert np.array_equal(part.columns["Phi"][layer], scans[k].columns["Phi"])
    with pytest.raises(KeyError, match="Phi1"):
        part.ipf_colors()


def test_filters_mark_the_good_voxels_as_the_tool_counts_them(tmp_path):
    path, _ = make_volume(tmp_path, "ang")
    volume = orvex.read_volume(path, filters=["Confidence Index>0.3", ("Image Quality", ">", 500.0)])
    c = volume.columns
    expected = (c["Confidence Index"] > np.float32(0.3)) & (c["Image Quality"] > np.float32(500))
    assert volume.good_voxels.dtype == np.bool_ and np.array_equal(volume.good_voxels, expected)
    assert 0 < expected.sum() < expected.size
    tool = json.loads(subprocess.run([TOOL, "volume", path, "--json", "--filter", "Confidence Index>0.3",
                                      "--filter", "Image Quality>500"], check=True,
                                     stdout=subprocess.PIPE).stdout)
    assert tool["good_voxels"] == int(volume.good_voxels.sum())


def test_errors(tmp_path):
    path, slices = make_volume(tmp_path, "ctf")
    for kwargs, message in ((dict(z_range=(0, SLICES)), "not within the file's slices 0 to 2"),
                            (dict(z_range=(2, 1)), "not within"),
                            (dict(columns=["Confidence Index"]), 'no column "Confidence Index"'),
                            (dict(filters=["Error>"]), "Error>"),
                            (dict(filters=[("Error", "!", 1)]), "operator"),
                            (dict(filters=["Nothing>1"]), 'no column "Nothing"')):
        with pytest.raises(ValueError, match=message):
            orvex.read_volume(path, **kwargs)
    with pytest.raises(orvex.ReadError) as raised:
        orvex.read_volume(slices[0])
    assert raised.value.path == slices[0] and raised.value.code < 0


@pytest.mark.parametrize("fmt", ["ang", "ctf"])
def test_import_scans_writes_what_orvex_import_writes(tmp_path, fmt):
    tool_volume, slices = make_volume(tmp_path, fmt, "--z-start", "4", "--stacking", "high-to-low")
    output = os.path.join(str(tmp_path), "python.h5ebsd")
    values = orvex.import_scans(slices, output, z_start=4, stacking="high-to-low", threads=2)
    assert values["slices"] == SLICES and (values["z_start"], values["z_end"]) == (4, 4 + SLICES - 1)
    assert (values["x_points"], values["y_points"]) == (COLS, ROWS)
    ours, theirs = orvex.read_volume(output), orvex.read_volume(tool_volume)
    assert ours.z_range == theirs.z_range and ours.resolution == theirs.resolution
    assert sorted(ours.columns) == sorted(theirs.columns)
    for name in ours.columns:
        assert np.array_equal(ours.columns[name], theirs.columns[name]), name
    # Refused: the output exists (without force), formats mixed, bad arguments; nothing is left behind.
    with pytest.raises(orvex.ReadError, match="exists"):
        orvex.import_scans(slices, output)
    with pytest.raises(ValueError, match="stacking"):
        orvex.import_scans(slices, output, stacking="sideways")
    with pytest.raises(ValueError, match="finite"):
        orvex.import_scans(slices, output, z_resolution=float("nan"), force=True)
    missing = os.path.join(str(tmp_path), "missing." + fmt)
    with pytest.raises(orvex.ReadError, match="cannot be read") as refused:
        orvex.import_scans([slices[0], missing], output, force=True)
    assert refused.value.path == output
    assert not [n for n in os.listdir(str(tmp_path)) if ".importing-" in n]
    assert np.array_equal(orvex.read_volume(output).columns["Phi1"], ours.columns["Phi1"])
