"""orvex.read_volume on stacks made by orvex generate --slices and orvex import: every column equal to the slices'
own values in the layer order and orientation the file's values give, slice ranges, filters as the tool counts
them, and the errors."""
import json
import os
import pathlib
import shutil
import subprocess
import threading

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
    volume = orvex.read_volume(pathlib.Path(path))
    assert (volume.format, volume.shape, volume.z_range) == (fmt, (SLICES, ROWS, COLS), (0, SLICES - 1))
    assert volume.path == path and isinstance(volume.messages, list)
    assert all(level in ("info", "warning", "error") and isinstance(text, str) for level, text in volume.messages)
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
    assert not isinstance(raised.value, OSError), "a file that is there and readable is refused for its contents"
    missing = str(tmp_path / "missing.h5ebsd")
    with pytest.raises(FileNotFoundError) as raised:
        orvex.read_volume(missing)
    assert isinstance(raised.value, orvex.ReadError) and raised.value.filename == missing
    with pytest.raises(orvex.FileReadError):
        orvex.read_volume(tmp_path)


def edit_copy(source, target, edit):
    """Copies the volume and lets edit(h5py.File) change the copy."""
    import h5py
    shutil.copy(source, target)
    with h5py.File(target, "r+") as f:
        edit(f)
    return target


def set_root(f, name, value):
    """Replaces a root value, keeping its type and shape."""
    dtype, shape = f[name].dtype, f[name].shape  # one value of rank 1, as the importer writes it
    del f[name]
    f.create_dataset(name, data=np.full(shape, value, dtype=dtype))


def test_hostile_volumes_are_refused_with_the_reason_and_no_hdf5_stacks(tmp_path, capfd):
    path, _ = make_volume(tmp_path, "ang")
    capfd.readouterr()

    def remove_column(f):
        del f["1/Data/Phi1"]

    def column_as_group(f):
        del f["1/Data/Phi1"]
        f["1/Data"].create_group("Phi1")

    cases = [
        ("ZEndIndex 2^31-1", lambda f: set_root(f, "ZEndIndex", 2 ** 31 - 1), "2147483648 slices, but holds 3 groups"),
        ("ZStartIndex INT_MIN, ZEndIndex INT_MAX",
         lambda f: (set_root(f, "ZStartIndex", -2 ** 31), set_root(f, "ZEndIndex", 2 ** 31 - 1)),
         "4294967296 slices, but holds 3 groups"),
        ("root 5000 x 5000", lambda f: (set_root(f, "Max X Points", 5000), set_root(f, "Max Y Points", 5000)),
         "gives its slices 5000 x 5000 points (Max X Points, Max Y Points), but its largest slices hold 8 x 6"),
        ("X resolution NaN", lambda f: set_root(f, "X Resolution", float("nan")), "the X resolution nan"),
        ("Z resolution negative", lambda f: set_root(f, "Z Resolution", -1.0), "the Z resolution -1"),
        ("a column missing", remove_column, "Slice 1 of '"),
        ("a column stored as a group", column_as_group, "stores no data set 'Phi1'"),
        ("a root value missing", lambda f: f.__delitem__("ZEndIndex"), "Could not load header value for ZEndIndex"),
    ]
    for k, (what, edit, message) in enumerate(cases):
        hostile = edit_copy(path, str(tmp_path / ("hostile%d.h5ebsd" % k)), edit)
        with pytest.raises(orvex.ReadError) as raised:
            orvex.read_volume(hostile)
        assert message in str(raised.value), (what, str(raised.value))
        err = capfd.readouterr().err
        assert "HDF5-DIAG" not in err and err == "", (what, err)
        # orvex volume refuses it with the same reason, once, and exit 1.
        tool = subprocess.run([TOOL, "volume", hostile, "--filter", "Confidence Index>0.1"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
        assert tool.returncode == 1 and tool.stderr.count(message) == 1, (what, tool.stderr)
        assert "nothing to load" not in tool.stderr and "HDF5-DIAG" not in tool.stderr, (what, tool.stderr)


def test_nan_filter_thresholds_are_refused_as_tuple_and_as_text(tmp_path):
    path, _ = make_volume(tmp_path, "ang")
    for item in (("Confidence Index", ">", float("nan")), "Confidence Index>nan", ("Image Quality", "<", float("inf"))):
        with pytest.raises(ValueError, match="is not a finite number"):
            orvex.read_volume(path, filters=[item])


def make_sized_volume(folder, cols, rows):
    prefix = os.path.join(str(folder), "s%dx%d_" % (cols, rows))
    subprocess.run([TOOL, "generate", "--slices", str(SLICES), "--format", "ang", "--cols", str(cols), "--rows",
                    str(rows), "--phases", "2", prefix], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    volume = os.path.join(str(folder), "v%dx%d.h5ebsd" % (cols, rows))
    subprocess.run([TOOL, "import", "--output", volume] + [prefix + "%d.ang" % k for k in range(SLICES)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return volume


def test_reads_while_the_file_is_replaced_give_one_whole_file(tmp_path):
    """One thread renames a 6 x 5 and a 40 x 30 volume over the same name in turn (as an import does) while
    this one reads it: every read gives one of the two files whole (its dimensions from the file it read)."""
    sources = [make_sized_volume(tmp_path, 6, 5), make_sized_volume(tmp_path, 40, 30)]
    expected = {}
    for source in sources:
        v = orvex.read_volume(source, columns=["Phi1", "PhaseData"])
        expected[v.shape] = v
    target = str(tmp_path / "volume.h5ebsd")
    shutil.copy(sources[0], target)
    stop = threading.Event()

    def replace():
        k = 0
        while not stop.is_set():
            staged = target + ".importing"
            shutil.copy(sources[k % 2], staged)
            os.replace(staged, target)
            k += 1

    thread = threading.Thread(target=replace)
    thread.start()
    reads = 0
    try:
        for _ in range(150):
            try:
                v = orvex.read_volume(target, columns=["Phi1", "PhaseData"])
            except orvex.ReadError:
                continue  # a file that changed between the module's calls may be refused, never misread
            reads += 1
            assert v.shape in expected
            for name in ("Phi1", "PhaseData"):
                assert np.array_equal(v.columns[name], expected[v.shape].columns[name]), (v.shape, name)
    finally:
        stop.set()
        thread.join()
    assert reads > 0


def test_tool_counts_the_good_voxels_of_unequal_slices_as_read_volume(tmp_path):
    """A 20 x 15 and a 10 x 8 slice: the voxels no slice covers are not good, for orvex volume as for
    read_volume, with a filter and without."""
    scans = []
    for k, (cols, rows) in enumerate(((20, 15), (10, 8))):
        scan = str(tmp_path / ("slice_%d.ang" % k))
        subprocess.run([TOOL, "generate", "--format", "ang", "--cols", str(cols), "--rows", str(rows), "--seed",
                        str(k + 1), scan], check=True, stdout=subprocess.DEVNULL)
        scans.append(scan)
    path = str(tmp_path / "unequal.h5ebsd")
    subprocess.run([TOOL, "import", "--output", path] + scans, check=True, stdout=subprocess.DEVNULL)
    volume = orvex.read_volume(path, filters=["Confidence Index>0.1"])
    assert volume.shape == (2, 15, 20)
    ci = volume.columns["Confidence Index"]
    covered = np.zeros(volume.shape, dtype=bool)
    covered[0] = True
    covered[1, 3:11, 5:15] = True  # the 10 x 8 slice, centred
    assert np.array_equal(volume.good_voxels, covered & (ci > np.float32(0.1)))
    for filters, expected in (([], int(covered.sum())), (["Confidence Index>0.1"], int(volume.good_voxels.sum()))):
        args = [TOOL, "volume", path, "--json"]
        for f in filters:
            args += ["--filter", f]
        tool = json.loads(subprocess.run(args, check=True, stdout=subprocess.PIPE).stdout)
        assert tool["good_voxels"] == expected, filters


@pytest.mark.parametrize("fmt", ["ang", "ctf"])
def test_import_scans_writes_what_orvex_import_writes(tmp_path, fmt):
    tool_volume, slices = make_volume(tmp_path, fmt, "--z-start", "4", "--stacking", "high-to-low")
    output = os.path.join(str(tmp_path), "python.h5ebsd")
    values = orvex.import_scans([pathlib.Path(s) for s in slices], pathlib.Path(output), z_start=4,
                                stacking="high-to-low", threads=2)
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


def test_columns_past_the_tenth_are_volume_columns(tmp_path):
    """.ang slices with columns past the tenth: the volume has them after the ten, as the slices' values; the
    slice without them loads them as zeros (as the optional Fit and SEM Signal of older slices)."""
    header = ("# COLUMN_COUNT: 12\n# COLUMN_HEADERS: phi1, PHI, phi2, x, y, IQ, CI, Phase ID, SEM, Fit, Strip\n"
              "# MaterialName Nickel\n# Symmetry 43\n# GRID: SqrGrid\n# XSTEP: 1\n# YSTEP: 1\n# NCOLS_ODD: 3\n"
              "# NCOLS_EVEN: 3\n# NROWS: 2\n#\n")
    slices = []
    for k, extra in enumerate([True, True, False]):
        lines = ["0.1 0.2 0.3 %d %d %d 0.5 1 1 0.1%s" % (n % 3, n // 3, n, " %d %d" % (100 * k + n, -n) if extra else "")
                 for n in range(6)]
        path = tmp_path / ("s%d.ang" % k)
        path.write_text(header + "\n".join(lines) + "\n")
        slices.append(str(path))
    output = str(tmp_path / "extra.h5ebsd")
    orvex.import_scans(slices, output)
    volume = orvex.read_volume(output)
    scans = [orvex.read(s) for s in slices]
    assert list(volume.columns)[:10] == list(scans[2].columns)
    assert list(volume.columns)[10:] == ["Column 12", "Strip"]
    for name in ("Strip", "Column 12"):
        assert volume.columns[name].dtype == np.float32
        for layer in range(2):
            assert np.array_equal(volume.columns[name][layer], scans[layer].columns[name]), (name, layer)
        assert not volume.columns[name][2].any()
    part = orvex.read_volume(output, columns=["Strip"], z_range=(1, 2))
    assert part.columns["Strip"][0].tolist() == [[100, 101, 102], [103, 104, 105]]
    with pytest.raises(Exception, match="Column 13"):
        orvex.read_volume(output, columns=["Column 13"])
