"""Reconstruct Grains under MPI equals one process: on a generated two-phase
.ang with unindexed points, a .ctf and an .h5ebsd volume, read in the
"Image" layout (and the .ang through its IPF output), every rank's piece of
output 0 has the one-process GrainIds, KAM, GROD, GOS and grain colours of
its points, the ranks' boundary cells together are the one-process cells
(each once), and their grain tables together are the one-process table
(each grain once, on one rank).

Arguments: PLUGIN OUTDIR MODE. MODE "reference" (serial pvpython) writes the
files and the one-process outputs into OUTDIR; "pvbatch" (under mpirun)
checks every rank's outputs against them; a number is the port of a
pvserver (one rank or several), whose client makes the reference itself in
its own process before it connects."""
import json
import os
import subprocess
import sys

import numpy as np
import orvex_test as t
from paraview import servermanager, simple
from vtkmodules.util.numpy_support import vtk_to_numpy

out = t.output_dir()
mode = sys.argv[3]
reference_file = os.path.join(out, "reference.json")
tool = os.environ["ORVEX_TOOL"]
POINT_ARRAYS = ("GrainIds", "KAM", "GROD", "GOS", "Grain Orientation Coloring")

# (name, file, through the IPF filter, filter options)
CASES = [
    ("ang", "scan.ang", False, {}),
    ("ang, IPF input, kernel order 2, minimum size 3", "scan.ang", True,
     {"KAMKernelOrder": 2, "MinimumGrainSize": 3}),
    ("ctf", "scan.ctf", False, {"MisorientationThreshold": 5.0}),
    ("volume", "volume.h5ebsd", False, {}),
    ("volume, kernel order 2", "volume.h5ebsd", False, {"KAMKernelOrder": 2, "MinimumGrainSize": 2}),
    # Fewer rows than ranks: ranks without points.
    ("two rows", "rows2.ang", False, {}),
    ("one row", "row1.ctf", False, {}),
]


def make_files():
    for fmt, extra in (("ang", ["--unindexed"]), ("ctf", [])):
        subprocess.run([tool, "generate", "--format", fmt, "--cols", "40", "--rows", "31", "--phases", "2",
                        "--grain-size", "7"] + extra + [os.path.join(out, "scan." + fmt)],
                       check=True, stdout=subprocess.DEVNULL)
    for name, rows in (("rows2.ang", 2), ("row1.ctf", 1)):
        subprocess.run([tool, "generate", "--format", name[-3:], "--cols", "60", "--rows", str(rows),
                        "--grain-size", "7", os.path.join(out, name)], check=True, stdout=subprocess.DEVNULL)
    prefix = os.path.join(out, "slices", "s_")
    subprocess.run([tool, "generate", "--slices", "7", "--format", "ang", "--cols", "12", "--rows", "10",
                    "--phases", "2", "--seed", "5", prefix], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run([tool, "import", "--output", os.path.join(out, "volume.h5ebsd"), "--force", "--dir",
                    os.path.dirname(prefix), "--prefix", "s_", "--width", "1", "--first", "0", "--last", "6"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def nan_free(values):
    """JSON-safe values: NaN as None."""
    return [None if v != v else v for v in values]


def cells(poly):
    """Every boundary cell as (corner coordinates, type, grain a, grain b, misorientation)."""
    arrays = [poly.GetCellData().GetArray(n) for n in ("BoundaryType", "GrainA", "GrainB", "Misorientation")]
    listed = []
    for c in range(poly.GetNumberOfCells()):
        cell = poly.GetCell(c)
        corners = tuple(round(x, 5) for k in range(cell.GetNumberOfPoints()) for x in cell.GetPoints().GetPoint(k))
        m = arrays[3].GetValue(c)
        listed.append([list(corners), arrays[0].GetValue(c), arrays[1].GetValue(c), arrays[2].GetValue(c),
                       None if m != m else float(m)])
    return listed


def surfaces(blocks):
    """[name, points, cells, coordinate sum] of every grain surface of output 3."""
    listed = []
    for b in range(blocks.GetNumberOfBlocks()):
        block = blocks.GetBlock(b)
        if block is not None and block.GetNumberOfPoints() > 0:
            coordinates = vtk_to_numpy(block.GetPoints().GetData()).astype(np.float64)
            listed.append([blocks.GetMetaData(b).Get(blocks.NAME()), block.GetNumberOfPoints(),
                           block.GetNumberOfCells(), round(float(coordinates.sum()), 3)])
    return listed


def rows(table):
    """{grain id: [every column's value]} of a grain table."""
    columns = []
    for c in range(table.GetNumberOfColumns()):
        column = table.GetColumn(c)
        if column.IsA("vtkStringArray"):
            columns.append([column.GetValue(i) for i in range(column.GetNumberOfValues())])
        else:
            columns.append(nan_free(vtk_to_numpy(column).astype(np.float64).tolist()))
    names = [table.GetColumnName(c) for c in range(table.GetNumberOfColumns())]
    return names, [[col[r] for col in columns] for r in range(table.GetNumberOfRows())]


def run_cases(pv):
    """The proxies of every case: (source, filter)."""
    made = []
    for name, file_name, through_ipf, options in CASES:
        reader = simple.OpenDataFile(os.path.join(out, file_name))
        source = pv["InversePoleFigure"](Input=reader) if through_ipf else reader
        grains = pv["ReconstructGrains"](Input=source, **options)
        grains.UpdatePipeline()
        made.append(grains)
    return made


def one_process(pv):
    """The outputs of one process, per case."""
    result = []
    for (name, _, _, _), grains in zip(CASES, run_cases(pv)):
        image = servermanager.Fetch(grains, idx=0)
        names, table = rows(servermanager.Fetch(grains, idx=2))
        result.append({
            "extent": list(image.GetExtent()),
            "points": {a: nan_free(vtk_to_numpy(image.GetPointData().GetArray(a)).astype(np.float64).ravel().tolist())
                       for a in POINT_ARRAYS},
            "cells": cells(servermanager.Fetch(grains, idx=1)),
            "columns": names,
            "table": table,
            "surfaces": surfaces(servermanager.Fetch(grains, idx=3)),
        })
        t.check(len(table) > 3, "%s: only %d grains" % (name, len(table)))
        t.check(len(cells(servermanager.Fetch(grains, idx=1))) > 10, "%s: few boundary cells" % name)
        simple.Delete(grains)
    simple.ResetSession()
    return result


def same(a, b):
    a = np.asarray([np.nan if v is None else v for v in a], dtype=np.float64)
    b = np.asarray([np.nan if v is None else v for v in b], dtype=np.float64)
    return a.shape == b.shape and bool(np.all((a == b) | (np.isnan(a) & np.isnan(b))))


if mode == "reference":
    make_files()
    with open(reference_file, "w") as f:
        json.dump(one_process(t.load_plugin()), f)
    print("grains_ranks_test reference: OK")
    sys.exit(0)

if mode == "pvbatch":
    with open(reference_file) as f:
        reference = json.load(f)
    pv = t.load_plugin()
else:
    make_files()
    reference = json.loads(json.dumps(one_process(t.load_plugin())))
    simple.Connect("127.0.0.1", int(mode))
    pv = t.server_plugin()
ranks = servermanager.ActiveConnection.GetNumberOfDataPartitions()

for (name, _, _, _), grains, ref in zip(CASES, run_cases(pv), reference):
    what = "%s on %d ranks" % (name, ranks)
    whole = ref["extent"]
    nx, ny = whole[1] - whole[0] + 1, whole[3] - whole[2] + 1
    seen = set()
    all_cells = []
    all_rows = []
    all_surfaces = []
    for rank in range(ranks):
        image = servermanager.Fetch(grains, rank, idx=0)
        e = image.GetExtent()
        if image.GetNumberOfPoints() > 0:
            i, j, k = np.meshgrid(np.arange(e[0], e[1] + 1), np.arange(e[2], e[3] + 1), np.arange(e[4], e[5] + 1),
                                  indexing="ij")
            # Point order: x fastest, then y, then z.
            index = (i + nx * (j + ny * k)).transpose(2, 1, 0).ravel()
            seen.update(index.tolist())
            for a in POINT_ARRAYS:
                array = image.GetPointData().GetArray(a)
                t.check(array is not None, "%s: rank %d has no %s" % (what, rank, a))
                got = vtk_to_numpy(array).astype(np.float64)
                want = np.asarray([np.nan if v is None else v for v in ref["points"][a]], dtype=np.float64)
                want = want.reshape(-1, 3)[index] if got.ndim == 2 else want[index]
                t.check(same(got.ravel(), want.ravel()), "%s: rank %d (extent %r): %s differs from one process"
                        % (what, rank, e, a))
        poly = servermanager.Fetch(grains, rank, idx=1)
        all_cells += cells(poly)
        table = servermanager.Fetch(grains, rank, idx=2)
        names, listed = rows(table)
        if listed:
            t.check(names == ref["columns"], "%s: rank %d columns %r" % (what, rank, names))
        all_rows += listed
        all_surfaces += surfaces(servermanager.Fetch(grains, rank, idx=3))
        print("%s: rank %d extent %r, %d cells, %d grains" % (what, rank, e, poly.GetNumberOfCells(), len(listed)))
    t.check(len(seen) == len(ref["points"]["GrainIds"]), "%s: the pieces cover %d of %d points"
            % (what, len(seen), len(ref["points"]["GrainIds"])))
    key = lambda c: json.dumps(c)
    t.check(len(all_cells) == len(ref["cells"]), "%s: %d boundary cells, one process %d"
            % (what, len(all_cells), len(ref["cells"])))
    t.check(sorted(map(key, all_cells)) == sorted(map(key, ref["cells"])), "%s: boundary cells differ" % what)
    t.check(all_surfaces == ref["surfaces"], "%s: grain surfaces %r, one process %r"
            % (what, all_surfaces[:3], ref["surfaces"][:3]))
    t.check(bool(all_surfaces) == name.startswith("volume"), "%s: %d grain surfaces" % (what, len(all_surfaces)))
    t.check(sorted(all_rows) == ref["table"], "%s: the ranks' table rows (%d) differ from one process's (%d)"
            % (what, len(all_rows), len(ref["table"])))
if mode != "pvbatch":
    # Input that is no scan image fails on every rank, and the ranks are
    # ready for the next pass. The servers' errors reach this client's
    # output window (at any later time): caught from here on.
    from vtkmodules.vtkCommonCore import vtkLogger, vtkOutputWindow, vtkStringOutputWindow
    caught = vtkStringOutputWindow()
    vtkOutputWindow.SetInstance(caught)
    vtkLogger.SetStderrVerbosity(vtkLogger.VERBOSITY_OFF)
    failed = pv["ReconstructGrains"](Input=simple.Wavelet())
    failed.UpdatePipeline()
    t.check(failed.GetDataInformation().GetNumberOfPoints() == 0, "the Wavelet's grains have points")
    again = pv["ReconstructGrains"](Input=simple.OpenDataFile(os.path.join(out, "scan.ctf")))
    again.UpdatePipeline()
    names, listed = rows(servermanager.Fetch(again, 0, idx=2))
    t.check(len(listed) > 0, "no grains after the failed pass")
    simple.Disconnect()
    t.check("no point arrays Phi1, Phi and Phi2" in caught.GetOutput() or
            "not made of whole rows" in caught.GetOutput(), "errors: " + caught.GetOutput())
print("grains_ranks_test: OK")
