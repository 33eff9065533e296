"""The .h5ebsd volume reader in pvpython, on stacks made by `orvex generate
--slices` and `orvex import`: OpenDataFile picks it (any case of the
extension), its blocks are the scan source's in 3D with every value equal to
the slice file's in the orientation the stored flags give, Inverse Pole Figure
colours every voxel as it colours the same point of its slice in 2D, the
quality filters mark as many good voxels as `orvex volume` counts, and a slice
range gives its slices only."""
import json
import os
import shutil
import subprocess

import orvex_test as t
from paraview import servermanager, simple

COLS, ROWS, SLICES = 20, 15, 4
pv = t.load_plugin()
out = t.output_dir()
tool = os.environ["ORVEX_TOOL"]


def run(*args):
    return subprocess.run([tool] + list(args), check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, universal_newlines=True).stdout


def scalars(block):
    values = block.GetPointData().GetScalars()
    return [values.GetComponent(i, 0) for i in range(values.GetNumberOfTuples())]


def oriented(values, rotate, reorder):
    """A slice read as in the file, as the slice readers orient it: a half
    turn (rotate), a flip of the rows (reorder), both: a mirror of the
    columns."""
    flip_rows, mirror = rotate != reorder, rotate
    rows = [values[j * COLS:(j + 1) * COLS] for j in range(ROWS)]
    if mirror:
        rows = [r[::-1] for r in rows]
    if flip_rows:
        rows = rows[::-1]
    return [v for r in rows for v in r]


CASES = [
    # format, import options, stored rotate, reorder, low to high
    ("ang", ["--rotate-slice", "--stacking", "high-to-low"], True, False, False),
    ("ctf", ["--reorder-array"], False, True, True),
]
for fmt, options, rotate, reorder, low_to_high in CASES:
    prefix = os.path.join(out, fmt, "slice_")
    run("generate", "--slices", str(SLICES), "--format", fmt, "--cols", str(COLS), "--rows",
        str(ROWS), "--phases", "2", "--seed", "5", prefix)
    volume = os.path.join(out, "stack_%s.h5ebsd" % fmt)
    run("import", "--output", volume, "--force", "--dir", os.path.dirname(prefix), "--prefix",
        "slice_", "--width", "1", "--first", "0", "--last", str(SLICES - 1), "--extension", fmt,
        *options)
    upper = os.path.join(out, "STACK_%s.H5EBSD" % fmt.upper())
    shutil.copy(volume, upper)

    # The extension in any case picks the reader.
    for path in (volume, upper):
        reader = simple.OpenDataFile(path)
        t.check(reader is not None and reader.GetXMLName() == "H5EbsdVolumeReader",
                "OpenDataFile(%s) gave %r" % (path, reader and reader.GetXMLName()))
        t.check(reader.GetXMLLabel() == "H5Ebsd Volume", "label " + reader.GetXMLLabel())
        if path == upper:
            simple.Delete(reader)
    # The blocks' values against the slices' (the "Image" layout is checked
    # against "Blocks" in layout_test.py).
    reader.OutputLayout = "Blocks"
    reader.UpdatePipelineInformation()
    t.check(t.property_value(reader, "Dimensions") == [COLS, ROWS, SLICES], "dimensions")
    t.check(t.property_value(reader, "SliceRange") == [0, SLICES - 1], "slice range")
    t.check(reader.ZStart == 0 and reader.ZEnd == SLICES - 1, "default range %d %d" % (reader.ZStart, reader.ZEnd))
    t.check(t.property_value(reader, "StackingOrder") ==
            ("Low To High" if low_to_high else "High To Low"), "stacking order")
    t.check(t.property_value(reader, "Manufacturer") == ("TSL" if fmt == "ang" else "HKL"), "manufacturer")
    t.check(t.property_value(reader, "RotateSlice") == int(rotate), "RotateSlice")
    t.check(t.property_value(reader, "ReorderArray") == int(reorder), "ReorderArray")
    phases = t.property_value(reader, "Phases")
    t.check(phases == ["1 Nickel (m-3m)", "2 Titanium (6/mmm)"], "phases %r" % (phases,))
    reader.UpdatePipeline()
    data = servermanager.Fetch(reader)

    ipf = pv["InversePoleFigure"](Input=reader)
    ipf.UpdatePipeline()
    coloured = servermanager.Fetch(ipf)
    t.check(coloured.GetDimensions() == (COLS, ROWS, SLICES), "IPF dims %r" % (coloured.GetDimensions(),))
    voxel_colours = t.colours(coloured)

    for s in range(SLICES):
        slice_file = "%s%d.%s" % (prefix, s, fmt)
        scan = simple.OpenDataFile(slice_file)
        scan.UpperRight = 0  # as in the file; the stored flags are applied below
        scan.OutputLayout = "Blocks"
        scan.UpdatePipeline()
        flat = servermanager.Fetch(scan)
        if s == 0:
            names = [data.GetMetaData(b).Get(data.NAME()) for b in range(data.GetNumberOfBlocks())]
            t.check(names == [flat.GetMetaData(b).Get(flat.NAME()) for b in range(flat.GetNumberOfBlocks())],
                    "%s blocks %r" % (fmt, names))
        layer = s if low_to_high else SLICES - 1 - s
        for b in range(flat.GetNumberOfBlocks()):
            name = flat.GetMetaData(b).Get(flat.NAME())
            want = scalars(flat.GetBlock(b))
            if "Position" not in name:
                want = oriented(want, rotate, reorder)
            got = scalars(data.GetBlock(b))[layer * COLS * ROWS:(layer + 1) * COLS * ROWS]
            t.check(got == want, "%s slice %d block %s differs" % (fmt, s, name))
        flat_ipf = pv["InversePoleFigure"](Input=scan)
        flat_ipf.UpdatePipeline()
        want = oriented(t.colours(servermanager.Fetch(flat_ipf)), rotate, reorder)
        got = voxel_colours[layer * COLS * ROWS:(layer + 1) * COLS * ROWS]
        t.check(got == want, "%s slice %d: the IPF colours of its voxels are not those of the slice" % (fmt, s))
        simple.Delete(flat_ipf)
        simple.Delete(scan)

    # Quality filters: as many good voxels as orvex volume counts.
    filters = (["Confidence Index>0.3", "Image Quality>1000"] if fmt == "ang"
               else ["MeanAngularDeviation<0.9", "BandContrast>100"])
    reader.QualityFilters = filters
    reader.UpdatePipeline()
    data = servermanager.Fetch(reader)
    phase_block = data.GetBlock(5 if fmt == "ang" else 4)
    good = phase_block.GetPointData().GetArray("Good Voxels")
    t.check(good is not None, "no Good Voxels array")
    counted = sum(int(good.GetValue(i)) for i in range(good.GetNumberOfTuples()))
    args = ["volume", volume, "--json"]
    for f in filters:
        args += ["--filter", f]
    expected = json.loads(run(*args))["good_voxels"]
    t.check(counted == expected and 0 < counted < COLS * ROWS * SLICES,
            "%s good voxels %d, orvex volume %d" % (fmt, counted, expected))
    reader.QualityFilters = []
    reader.UpdatePipeline()
    t.check(servermanager.Fetch(reader).GetBlock(5 if fmt == "ang" else 4).GetPointData()
            .GetArray("Good Voxels") is None, "Good Voxels without a filter")

    # A slice range: its slices, the IPF of the same voxels.
    reader.ZStart = 1
    reader.ZEnd = 2
    ipf.UpdatePipeline()
    part = servermanager.Fetch(ipf)
    t.check(part.GetDimensions() == (COLS, ROWS, 2), "range dims %r" % (part.GetDimensions(),))
    first_layer = 1 if low_to_high else SLICES - 1 - 2
    t.check(t.colours(part) == voxel_colours[first_layer * COLS * ROWS:(first_layer + 2) * COLS * ROWS],
            "%s range colours" % fmt)
    indices = servermanager.Fetch(reader).GetFieldData().GetArray("Slice Indices")
    t.check([indices.GetValue(i) for i in range(indices.GetNumberOfTuples())] ==
            ([1, 2] if low_to_high else [2, 1]), "%s slices of the range" % fmt)
    simple.Delete(ipf)
    simple.Delete(reader)
print("volume_host_test: OK")
