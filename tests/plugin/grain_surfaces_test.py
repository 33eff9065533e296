"""Grain surfaces and grain files in the real host (pvpython).

A generated volume (orvex generate --slices, orvex import) through the
volume source and Reconstruct Grains: output 3 holds one block per grain,
named after its id, each a closed triangle surface (no boundary or
non-manifold edge) with the table's mean orientation in radians and its
neighbours as field data; with no smoothing every surface point lies half-way
between a voxel of its grain and one of another (the voxel faces), checked
against the "GrainIds" of output 0. A scan's output 3 is empty. The grain
files written by `orvex grains --write-grains` and by File > Save Data of
output 3 hold the same grains, and read back through the .h5ti reader every
grain comes with its neighbours, which Crystal Interface Coloring colours. A
failed write leaves nothing behind and an older file as it was.

    pvpython grain_surfaces_test.py PLUGIN OUTDIR   (ORVEX_TOOL: orvex)
"""
import os
import subprocess

import numpy as np
from paraview import servermanager, simple
from vtk.util.numpy_support import vtk_to_numpy
from vtkmodules.util.misc import calldata_type
from vtkmodules.util.vtkConstants import VTK_STRING
from vtkmodules.vtkFiltersCore import vtkFeatureEdges

import orvex_test as t

pv = t.load_plugin()
out = t.output_dir()
tool = os.environ["ORVEX_TOOL"]
COLS, ROWS, SLICES = 24, 20, 12


def run(*args, expect=0):
    done = subprocess.run([tool, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    t.check(done.returncode == expect, "orvex %s: exit %d, expected %d\n%s" %
            (" ".join(args), done.returncode, expect, done.stderr))
    return done


def catch_errors(proxy):
    caught = []

    @calldata_type(VTK_STRING)
    def on_error(obj, event, text):
        caught.append(text)

    algorithm = proxy.GetClientSideObject()
    algorithm.AddObserver("ErrorEvent", on_error)
    algorithm.GetExecutive().AddObserver("ErrorEvent", on_error)
    return caught


def blocks(multiblock):
    """(name, poly data) of each block."""
    result = []
    for b in range(multiblock.GetNumberOfBlocks()):
        name = multiblock.GetMetaData(b).Get(multiblock.NAME()) if multiblock.HasMetaData(b) else None
        result.append((name, multiblock.GetBlock(b)))
    return result


def open_edges(surface):
    """Edges used by one triangle or by more than two."""
    edges = vtkFeatureEdges()
    edges.SetInputData(surface)
    edges.BoundaryEdgesOn()
    edges.NonManifoldEdgesOn()
    edges.FeatureEdgesOff()
    edges.ManifoldEdgesOff()
    edges.Update()
    return edges.GetOutput().GetNumberOfCells()


def field(surface, name):
    array = surface.GetFieldData().GetArray(name)
    t.check(array is not None, "no field data %r" % name)
    return vtk_to_numpy(array)


def table_rows(table):
    rows = {}
    ids = vtk_to_numpy(table.GetColumnByName("id"))
    angles = [vtk_to_numpy(table.GetColumnByName(n)) for n in ("phi1_deg", "Phi_deg", "phi2_deg")]
    neighbours = table.GetColumnByName("neighbours")
    for r, g in enumerate(ids):
        text = neighbours.GetValue(r)
        rows[int(g)] = ([a[r] for a in angles], [int(v) for v in text.split()] if text else [])
    return rows


def grain_file_grains(path):
    """Every grain of a grain file: {number: poly data}, through the reader's LoadAllGrains."""
    reader = pv["H5TiGrainReader"](FileName=path, LoadAllGrains=1)
    reader.UpdatePipeline()
    data = servermanager.Fetch(reader)
    grains = {}
    for name, surface in blocks(data)[1:]:
        grains[int(name.lstrip("/"))] = surface
    simple.Delete(reader)
    return grains


# A volume of 3D grains, touching every side of the box.
prefix = os.path.join(out, "slices", "slice_")
run("generate", "--slices", str(SLICES), "--format", "ang", "--cols", str(COLS), "--rows", str(ROWS),
    "--phases", "2", "--seed", "7", "--grain-size", "6", prefix)
volume_path = os.path.join(out, "volume.h5ebsd")
run("import", "--output", volume_path, "--force", "--dir", os.path.dirname(prefix), "--prefix", "slice_",
    "--width", "2", "--first", "0", "--last", str(SLICES - 1), "--extension", "ang")

volume = simple.OpenDataFile(volume_path)
volume.OutputLayout = "Image"
grains = pv["ReconstructGrains"](Input=volume)
grains.UpdatePipeline()
t.check(grains.SurfaceSmoothingIterations == 20, "default smoothing %r" % grains.SurfaceSmoothingIterations)
table = servermanager.Fetch(grains, idx=2)
rows = table_rows(table)
t.check(len(rows) > 20, "only %d grains" % len(rows))

image = servermanager.Fetch(grains, idx=0)
ids = vtk_to_numpy(image.GetPointData().GetArray("GrainIds")).reshape(SLICES, ROWS, COLS)
origin, spacing = np.array(image.GetOrigin()), np.array(image.GetSpacing())

for iterations in (20, 0, 5):
    grains.SurfaceSmoothingIterations = iterations
    grains.UpdatePipeline()
    surfaces = servermanager.Fetch(grains, idx=3)
    what = "smoothing %d" % iterations
    t.check(surfaces.IsA("vtkMultiBlockDataSet"), "%s: output 3 is a %s" % (what, surfaces.GetClassName()))
    found = blocks(surfaces)
    t.check([name for name, _ in found] == [str(g) for g in sorted(rows)],
            "%s: block names %r, grains %r" % (what, [name for name, _ in found][:5], sorted(rows)[:5]))
    for name, surface in found:
        g = int(name)
        t.check(surface.IsA("vtkPolyData") and surface.GetNumberOfPolys() > 0, "%s: grain %d empty" % (what, g))
        t.check(surface.GetNumberOfCells() == surface.GetNumberOfPolys(), "%s: grain %d not only faces" % (what, g))
        sizes = set()
        polys = surface.GetPolys()
        polys.InitTraversal()
        for c in range(polys.GetNumberOfCells()):
            sizes.add(polys.GetCellSize(c))
        t.check(sizes == {3}, "%s: grain %d has faces of %r points" % (what, g, sizes))
        t.check(open_edges(surface) == 0, "%s: grain %d not closed: %d open or non-manifold edges" %
                (what, g, open_edges(surface)))
        euler = field(surface, "Euler_Angles")
        t.check(euler.dtype == np.float32 and euler.size == 3, "%s: grain %d Euler_Angles %r" % (what, g, euler))
        t.check(np.allclose(euler, np.radians(rows[g][0]), atol=1e-6),
                "%s: grain %d Euler_Angles %r, table %r deg" % (what, g, euler, rows[g][0]))
        neighbours = field(surface, "Neighbor_Grain_ID_List")
        t.check(neighbours.dtype == np.int32 and list(neighbours) == rows[g][1],
                "%s: grain %d neighbours %r, table %r" % (what, g, list(neighbours), rows[g][1]))
        if iterations == 0:
            # Every point half-way between a voxel of the grain and one of
            # another grain or outside: one coordinate half a step off the
            # voxel centres, the others on them.
            index = (vtk_to_numpy(surface.GetPoints().GetData()).astype(np.float64) - origin) / spacing
            half = np.abs(index - np.floor(index) - 0.5) < 1e-4
            whole = np.abs(index - np.round(index)) < 1e-4
            t.check(bool(np.all(half.sum(axis=1) == 1) and np.all((half | whole).all(axis=1))),
                    "%s: grain %d has points off the voxel faces" % (what, g))
            for p, h in zip(index, half):
                axis = int(np.argmax(h))
                lo = np.round(p).astype(int)
                lo[axis] = int(np.floor(p[axis]))
                hi = lo.copy()
                hi[axis] += 1

                def grain_at(v):
                    i, j, k = v
                    inside = 0 <= i < COLS and 0 <= j < ROWS and 0 <= k < SLICES
                    return int(ids[k, j, i]) if inside else 0
                pair = (grain_at(lo), grain_at(hi))
                t.check(g in pair and pair[0] != pair[1],
                        "%s: grain %d point %r between voxels of grains %r" % (what, g, p, pair))

# A scan's output 3 is an empty multi-block.
scan_path = t.generate(os.path.join(out, "scan.ang"), "ang", 30, 20, phases=2, seed=2)
scan = simple.OpenDataFile(scan_path)
scan_grains = pv["ReconstructGrains"](Input=scan)
scan_grains.UpdatePipeline()
empty = servermanager.Fetch(scan_grains, idx=3)
t.check(empty.IsA("vtkMultiBlockDataSet") and empty.GetNumberOfBlocks() == 0,
        "a scan's output 3 has %d blocks" % empty.GetNumberOfBlocks())

# The grain files: the tool's and Save Data's, the same grains.
grains.SurfaceSmoothingIterations = 20
grains.UpdatePipeline()
surfaces = servermanager.Fetch(grains, idx=3)
tool_file = os.path.join(out, "tool.h5ti")
run("grains", volume_path, "--write-grains", tool_file)
saved_file = os.path.join(out, "saved.h5ti")
simple.SaveData(saved_file, proxy=simple.OutputPort(grains, 3))
t.check(not os.path.exists(saved_file + ".part") and not os.path.exists(tool_file + ".part"), "a part file stays")
by_tool, by_paraview = grain_file_grains(tool_file), grain_file_grains(saved_file)
t.check(sorted(by_tool) == sorted(rows) and sorted(by_paraview) == sorted(rows),
        "grain files hold %d and %d grains, the table %d" % (len(by_tool), len(by_paraview), len(rows)))
for name, surface in blocks(surfaces):
    g = int(name)
    for what, stored in (("tool", by_tool[g]), ("Save Data", by_paraview[g])):
        same = (stored.GetNumberOfPoints() == surface.GetNumberOfPoints() and
                np.allclose(vtk_to_numpy(stored.GetPoints().GetData()),
                            vtk_to_numpy(surface.GetPoints().GetData()), atol=1e-4) and
                np.array_equal(vtk_to_numpy(stored.GetPolys().GetConnectivityArray()),
                               vtk_to_numpy(surface.GetPolys().GetConnectivityArray())))
        t.check(same, "%s file: grain %d differs from output 3" % (what, g))
        t.check(list(field(stored, "Neighbor_Grain_ID_List")) == rows[g][1], "%s file: grain %d neighbours" % (what, g))
        t.check(np.allclose(field(stored, "Euler_Angles"), np.radians(rows[g][0]), atol=1e-6),
                "%s file: grain %d orientation" % (what, g))

# Each grain with all its neighbours through the reader, then Crystal
# Interface Coloring: a colour for every face of every block.
reader = pv["H5TiGrainReader"](FileName=saved_file)
colouring = pv["CrystalInterfaceColoring"](Input=reader)
for g in sorted(rows):
    reader.GrainId = g
    reader.UpdatePipelineInformation()
    listed = [int(v) for v in t.property_value(reader, "NeighborList")]
    t.check(listed == rows[g][1], "grain %d: the reader lists %r, the table %r" % (g, listed, rows[g][1]))
    reader.SelectedNeighborList = listed
    colouring.UpdatePipeline()
    loaded = servermanager.Fetch(colouring)
    names = [name for name, _ in blocks(loaded)]
    t.check(names[1:] == [str(v) for v in listed], "grain %d: blocks %r" % (g, names))
    for name, block in blocks(loaded):
        rgb = block.GetCellData().GetArray("Interface_Coloring")
        t.check(rgb is not None and rgb.GetNumberOfTuples() == block.GetNumberOfCells() > 0,
                "grain %d: block %s not coloured" % (g, name))
simple.Delete(colouring)
simple.Delete(reader)

# Failed writes leave nothing and keep an older file.
before = open(saved_file, "rb").read()
errors = catch_errors(scan_grains)
writer = simple.CreateWriter(saved_file, simple.OutputPort(scan_grains, 3))
writer_errors = catch_errors(writer)
writer.UpdatePipeline()
t.check(open(saved_file, "rb").read() == before, "a failed Save Data changed the older file")
t.check(any("no grain" in e for e in writer_errors), "no error for a scan's empty output 3: %r" % writer_errors)
simple.Delete(writer)
folder = os.path.join(out, "a folder.h5ti")
os.makedirs(folder, exist_ok=True)
writer = simple.CreateWriter(folder, simple.OutputPort(grains, 3))
writer_errors = catch_errors(writer)
writer.UpdatePipeline()
t.check(os.path.isdir(folder) and not os.listdir(folder) and not os.path.exists(folder + ".part"),
        "a write onto a folder left %r" % os.listdir(out))
t.check(any("rename" in e.lower() for e in writer_errors), "no error for a folder: %r" % writer_errors)
simple.Delete(writer)

missing = os.path.join(out, "no such folder", "grains.h5ti")
done = run("grains", volume_path, "--write-grains", missing, expect=1)
t.check("no such folder" in done.stderr and not os.path.exists(os.path.dirname(missing)),
        "orvex grains into a missing folder: %r" % done.stderr)
done = run("grains", scan_path, "--write-grains", os.path.join(out, "scan.h5ti"), expect=2)
t.check("volume" in done.stderr and not os.path.exists(os.path.join(out, "scan.h5ti")),
        "orvex grains --write-grains of a scan: %r" % done.stderr)
print("grain surfaces and grain files: all checks passed")
