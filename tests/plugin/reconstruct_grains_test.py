"""Reconstruct Grains in the real host (pvpython).

On generated .ang and .ctf scans (two phases, unindexed points in the .ang),
read through the source's "Image" layout and through its Inverse Pole Figure
output, the filter's per-point arrays, boundary elements and grain table
equal the library's (the orvex Python module on the same file, read in the
source's orientation), and its summary equals `orvex grains --json`'s.
Input that is no scan image gives an error and no output, not a crash.

    pvpython reconstruct_grains_test.py PLUGIN OUTDIR
    (PYTHONPATH: this folder and the build's python folder; ORVEX_TOOL: orvex)
"""
import json
import math
import os
import subprocess

import numpy as np
from paraview import servermanager, simple
from vtk.util.numpy_support import vtk_to_numpy
from vtkmodules.util.misc import calldata_type
from vtkmodules.util.vtkConstants import VTK_STRING

import orvex
import orvex_test as t

pv = t.load_plugin()
out = t.output_dir()
tool = os.environ["ORVEX_TOOL"]


def catch_errors(proxy):
    """The error texts of the filter and its executive, caught (so not printed)."""
    caught = []

    @calldata_type(VTK_STRING)
    def on_error(obj, event, text):
        caught.append(text)

    algorithm = proxy.GetClientSideObject()
    algorithm.AddObserver("ErrorEvent", on_error)
    algorithm.GetExecutive().AddObserver("ErrorEvent", on_error)
    return caught


def point_array(data, name):
    array = data.GetPointData().GetArray(name)
    t.check(array is not None, "no point array %r" % name)
    return vtk_to_numpy(array)


def cell_array(data, name):
    array = data.GetCellData().GetArray(name)
    t.check(array is not None, "no cell array %r" % name)
    return vtk_to_numpy(array)


def same(a, b):
    """Equal arrays, NaN equal to NaN."""
    a = np.asarray(a, dtype=np.float64)
    b = np.asarray(b, dtype=np.float64)
    return a.shape == b.shape and bool(np.all((a == b) | (np.isnan(a) & np.isnan(b))))


def table_column(table, name):
    column = table.GetColumnByName(name)
    t.check(column is not None, "the grain table has no column %r" % name)
    if column.IsA("vtkStringArray"):
        return [column.GetValue(i) for i in range(column.GetNumberOfValues())]
    return vtk_to_numpy(column)


# Options of the filter and the same for the module.
CASES = [
    ({}, {}),
    ({"MisorientationThreshold": 5.0, "MinimumGrainSize": 3, "KAMKernelOrder": 2},
     {"threshold": 5.0, "min_size": 3, "kam_order": 2}),
    ({"IncludeUnindexedPoints": 1}, {"all_points": True}),
]

for fmt in ("ang", "ctf"):
    path = os.path.join(out, "scan." + fmt)
    subprocess.run([tool, "generate", "--format", fmt, "--cols", "48", "--rows", "36", "--phases", "2"] +
                   (["--unindexed"] if fmt == "ang" else []) + [path], check=True, stdout=subprocess.DEVNULL)
    scan = orvex.read(path, orientation="upper-right")
    reader = simple.OpenDataFile(path)
    ipf = pv["InversePoleFigure"](Input=reader)
    for label, source in (("image", reader), ("ipf", ipf)):
        for filter_options, module_options in CASES:
            what = "%s %s %r" % (fmt, label, filter_options)
            grains = pv["ReconstructGrains"](Input=source, **filter_options)
            grains.UpdatePipeline()
            image = servermanager.Fetch(grains, idx=0)
            boundaries = servermanager.Fetch(grains, idx=1)
            table = servermanager.Fetch(grains, idx=2)
            ref = scan.grains(**module_options)

            # Output 0: every input array kept, the grain arrays added.
            source_data = servermanager.Fetch(source)
            for i in range(source_data.GetPointData().GetNumberOfArrays()):
                name = source_data.GetPointData().GetArrayName(i)
                t.check(image.GetPointData().GetArray(name) is not None, "%s: input array %r lost" % (what, name))
            ids = point_array(image, "GrainIds")
            t.check(image.GetPointData().GetArray("GrainIds").GetDataType() == 6, "%s: GrainIds not int32" % what)
            t.check(np.array_equal(ids, ref.ids.ravel()), "%s: GrainIds differ from the library's" % what)
            t.check(same(point_array(image, "KAM"), ref.kam.ravel()), "%s: KAM differs" % what)
            t.check(same(point_array(image, "GROD"), ref.grod.ravel()), "%s: GROD differs" % what)
            gos_table = np.concatenate(([np.nan], np.asarray(ref.table["gos_deg"], dtype=np.float64)))
            t.check(same(point_array(image, "GOS"), gos_table[ids].astype(np.float32)), "%s: GOS differs" % what)
            rgb = point_array(image, "Grain Orientation Coloring")
            t.check(rgb.shape == (ids.size, 3), "%s: colours shape %r" % (what, rgb.shape))
            t.check(not rgb[ids == 0].any(), "%s: a point of no grain is not black" % what)
            for g in np.unique(ids[ids > 0])[:20]:
                colours = np.unique(rgb[ids == g], axis=0)
                t.check(len(colours) == 1, "%s: grain %d has %d colours" % (what, g, len(colours)))
            scalars = image.GetPointData().GetScalars()
            t.check(scalars is None or scalars.GetName() not in ("GrainIds", "Grain Orientation Coloring"),
                    "%s: a grain array was made the active scalars" % what)

            # Output 1: one cell per element, as the library lists them.
            b = ref.boundaries
            count = len(b["type"])
            t.check(boundaries.GetNumberOfCells() == count,
                    "%s: %d boundary cells, the library %d" % (what, boundaries.GetNumberOfCells(), count))
            t.check(np.array_equal(cell_array(boundaries, "BoundaryType"), b["type"]), "%s: types differ" % what)
            t.check(np.array_equal(cell_array(boundaries, "GrainA"), b["grain_a"]), "%s: GrainA differs" % what)
            t.check(np.array_equal(cell_array(boundaries, "GrainB"), b["grain_b"]), "%s: GrainB differs" % what)
            t.check(same(cell_array(boundaries, "Misorientation"), b["misorientation"]),
                    "%s: misorientations differ" % what)
            # The cells lie on the shared edges: in the image's coordinates,
            # as the module places them.
            origin = source_data.GetOrigin()
            for e in range(0, count, max(1, count // 50)):
                cell = boundaries.GetCell(e)
                p0 = cell.GetPoints().GetPoint(0)
                p1 = cell.GetPoints().GetPoint(1)
                want = (b["x0"][e] + origin[0], b["y0"][e] + origin[1], b["x1"][e] + origin[0], b["y1"][e] + origin[1])
                got = (p0[0], p0[1], p1[0], p1[1])
                t.check(all(abs(x - y) < 1e-6 for x, y in zip(got, want)),
                        "%s: element %d at %r, the library %r" % (what, e, got, want))
            names = boundaries.GetFieldData().GetAbstractArray("BoundaryType Names")
            t.check(names is not None and [names.GetValue(k) for k in range(names.GetNumberOfValues())] ==
                    list(ref.boundary_types), "%s: boundary type names" % what)

            # Output 2: the library's columns in its order.
            columns = [table.GetColumnName(c) for c in range(table.GetNumberOfColumns())]
            t.check(columns == list(ref.table.keys()), "%s: table columns %r" % (what, columns))
            t.check(table.GetNumberOfRows() == ref.summary["grains"], "%s: table rows" % what)
            for name in columns:
                got = table_column(table, name)
                want = ref.table[name]
                if name == "neighbours":
                    want = [" ".join(str(v) for v in n) for n in want]
                    t.check(got == want, "%s: column neighbours differs" % what)
                elif name == "phase_name":
                    t.check(got == list(want), "%s: phase names %r, the library %r" % (what, got[:3], list(want)[:3]))
                else:
                    t.check(same(got, np.asarray(want, dtype=np.float64)), "%s: column %s differs" % (what, name))
            simple.Delete(grains)

    # The tool on the same file: the same summary (counts and lengths do not
    # depend on the orientation the file is read in).
    grains = pv["ReconstructGrains"](Input=reader)
    grains.UpdatePipeline()
    boundaries = servermanager.Fetch(grains, idx=1)
    table = servermanager.Fetch(grains, idx=2)
    report = json.loads(subprocess.run([tool, "grains", "--json", path], check=True, stdout=subprocess.PIPE).stdout)
    summary = report["summary"] if "summary" in report else report
    t.check(table.GetNumberOfRows() == summary["grains"],
            "%s: %d grains, orvex grains %d" % (fmt, table.GetNumberOfRows(), summary["grains"]))
    types = cell_array(boundaries, "BoundaryType")
    lengths = {}
    type_names = list(scan.grains().boundary_types)
    for e in range(boundaries.GetNumberOfCells()):
        p0 = boundaries.GetPoint(2 * e)
        p1 = boundaries.GetPoint(2 * e + 1)
        name = type_names[types[e]]
        lengths[name] = lengths.get(name, 0.0) + math.dist(p0, p1)
    for name, length in summary["boundary_length_um"].items():
        t.check(abs(lengths.get(name, 0.0) - length) <= 1e-6 * max(1.0, length),
                "%s: %s boundary length %g, orvex grains %g" % (fmt, name, lengths.get(name, 0.0), length))
    simple.Delete(grains)

# The first picture: the grains in their colours as they are, the
# boundaries by type through a categorical colour map that names the types.
reader = simple.OpenDataFile(os.path.join(out, "scan.ang"))
grains = pv["ReconstructGrains"](Input=reader)
view = simple.CreateRenderView()
shown = simple.Show(grains, view)
t.check(list(shown.ColorArrayName) == ["POINTS", "Grain Orientation Coloring"] and shown.MapScalars == 0,
        "grains shown as %r, MapScalars %r" % (list(shown.ColorArrayName), shown.MapScalars))
# Coloured by KAM the floats go through a colour map (not shown as grey
# levels); coloured by the grain colours again, their bytes are the colours.
for array, mapped in (("KAM", 1), ("Grain Orientation Coloring", 0), ("GROD", 1)):
    simple.ColorBy(shown, ("POINTS", array))
    t.check(shown.MapScalars == mapped, "coloured by %s: MapScalars %r" % (array, shown.MapScalars))
simple.ColorBy(shown, ("POINTS", "Grain Orientation Coloring"))
lines = simple.Show(simple.OutputPort(grains, 1), view)
t.check(list(lines.ColorArrayName) == ["CELLS", "BoundaryType"], "boundaries shown as %r" % list(lines.ColorArrayName))
lut = lines.LookupTable
t.check(lut.InterpretValuesAsCategories == 1, "the boundary colour map is not categorical")
annotations = list(lut.Annotations)
# The legend's font has no Greek letters: the library's type names with
# "Sigma" spelled out.
legend_names = [n.replace("\u03a33", "(Sigma 3)") for n in scan.grains().boundary_types]
t.check(annotations[1::2] == legend_names and "twin (Sigma 3)" in legend_names, "annotations %r" % annotations)
t.check(lines.LineWidth == 2.0, "boundary lines %r pixels wide" % lines.LineWidth)
t.check(list(lut.IndexedColors)[:3] == [0.0, 0.0, 0.0], "high-angle is not black")
t.check(list(lut.IndexedOpacities) == [1.0] * 5 + [0.0] and lut.EnableOpacityMapping == 1,
        "unassigned elements not hidden: opacities %r" % list(lut.IndexedOpacities))
simple.Delete(lines)
simple.Delete(shown)
simple.Delete(grains)

# Input that is no scan image: an error naming the problem, no crash.
wavelet = simple.Wavelet()
sphere = simple.Sphere()
for label, source in (("an image without angles", wavelet), ("poly data", sphere)):
    grains = pv["ReconstructGrains"](Input=source)
    caught = catch_errors(grains)
    grains.UpdatePipeline()
    t.check(caught, "%s: no error" % label)
    t.check(servermanager.Fetch(grains, idx=2).GetNumberOfRows() == 0, "%s: a grain table" % label)
    simple.Delete(grains)
print("reconstruct grains: ok")
