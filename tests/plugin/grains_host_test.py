"""HDF5 poly data, grain files and Crystal Interface Coloring in the real host.

Writes poly data with vtkH5PolyDataWriter from the script (through its
client-server commands, by a writer proxy the test defines), reads it back
with the "H5PolyDataReader" proxy, writes a grain file of four cube grains,
opens it through OpenDataFile, selects neighbours, and colours the grains.
"""
import os
import shutil

import grain_files
import orvex_test as t
from paraview import servermanager, simple

pv = t.load_plugin()
out = t.output_dir()

grain_files.define_writer()
write = grain_files.write

# 1. Poly data with point and cell arrays, written and read back.
sphere = simple.Sphere(ThetaResolution=12, PhiResolution=8)
elevation = simple.Elevation(Input=sphere)
cells = simple.GenerateIds(Input=elevation)
mesh_file = os.path.join(out, "sphere.h5")
write(cells, mesh_file, "/meshes/sphere", append=0)

reader = pv["H5PolyDataReader"](FileName=mesh_file, Hdf5Path="/meshes/sphere")
reader.UpdatePipeline()
original = servermanager.Fetch(cells)
read = servermanager.Fetch(reader)
t.check(read.GetClassName() == "vtkPolyData", "read " + read.GetClassName())
t.check(read.GetNumberOfPoints() == original.GetNumberOfPoints(), "point count")
t.check(read.GetNumberOfPolys() == original.GetNumberOfPolys(), "polygon count")
for attributes in ("GetPointData", "GetCellData"):
    a, b = getattr(original, attributes)(), getattr(read, attributes)()
    names = sorted(a.GetArrayName(i) for i in range(a.GetNumberOfArrays()))
    got = [b.GetArrayName(i) for i in range(b.GetNumberOfArrays())]
    t.check(got == names, "%s arrays %r, written %r" % (attributes, got, names))
    for name in names:
        x, y = a.GetArray(name), b.GetArray(name)
        t.check(x.GetNumberOfComponents() == y.GetNumberOfComponents(), name + " components")
        t.check(all(x.GetComponent(i, c) == y.GetComponent(i, c)
                    for i in range(x.GetNumberOfTuples()) for c in range(x.GetNumberOfComponents())),
                name + " values")
for attributes in ("GetPointData", "GetCellData"):
    a, b = getattr(original, attributes)().GetScalars(), getattr(read, attributes)().GetScalars()
    t.check((a and a.GetName()) == (b and b.GetName()), attributes + " active scalars")
t.check(reader.GetProperty("Hdf5Path").GetElement(0) == "/meshes/sphere", "Hdf5Path")

# 2. A grain file of four cube grains (see grain_files).
grain_file = os.path.join(out, "grains.h5ti")
grain_files.write_grain_file(grain_file)

grains = simple.OpenDataFile(grain_file)
t.check(grains is not None and grains.GetXMLName() == "H5TiGrainReader",
        "OpenDataFile gave %r" % (grains and grains.GetXMLName(),))
grains.GrainId = 1
grains.UpdatePipelineInformation()
t.check(t.property_value(grains, "NeighborList") == [4, 7, 9],
        "NeighborList %r" % (t.property_value(grains, "NeighborList"),))
grains.SelectedNeighborList = [9, 4]
grains.UpdatePipeline()
blocks = servermanager.Fetch(grains)
t.check(blocks.GetNumberOfBlocks() == 3, "blocks %d" % blocks.GetNumberOfBlocks())
names = []
for i in range(3):
    meta = blocks.GetMetaData(i)
    names.append(meta.Get(blocks.NAME()) if meta.Has(blocks.NAME()) else "")
    t.check(blocks.GetBlock(i).GetNumberOfCells() == 6, "block %d cells" % i)
t.check(names == ["", "4", "9"], "block names %r" % (names,))
t.check(blocks.GetBlock(1).GetBounds()[0] == 3.5, "block 1 is grain 4")

# 3. Crystal Interface Coloring of the grains.
coloring = pv["CrystalInterfaceColoring"](Input=grains)
t.check(coloring.GetXMLLabel() == "Crystal Interface Coloring", "label")
coloring.UpdatePipeline()
coloured = servermanager.Fetch(coloring)
t.check(coloured.GetNumberOfBlocks() == 3, "coloured blocks")
first = coloured.GetBlock(0)
colors = first.GetCellData().GetArray("Interface_Coloring")
t.check(colors is not None and colors.GetNumberOfComponents() == 3, "no colour array")
t.check(first.GetCellData().GetScalars().GetName() == "Interface_Coloring", "active scalars")
normals = first.GetCellData().GetArray("Normals")
expected = []
for i in range(first.GetNumberOfCells()):
    n = normals.GetTuple3(i)
    expected.append((255, 0, 0) if abs(n[0]) > 0.5 else (38, 255, 38))
got = [tuple(int(colors.GetComponent(i, c)) for c in range(3)) for i in range(colors.GetNumberOfTuples())]
t.check(got == expected, "interface colours %r, expected %r" % (got, expected))

# All grains without an index: the main grain only.
grains.LoadAllGrains = 1
grains.UpdatePipeline()
t.check(servermanager.Fetch(grains).GetNumberOfBlocks() == 1, "all grains without index")
# The same file named .h5grain opens with the unstructured-grid grain reader,
# which finds poly data where it wants grids: one empty block.
grid_file = os.path.join(out, "grains.h5grain")
shutil.copyfile(grain_file, grid_file)
grid_grains = simple.OpenDataFile(grid_file)
t.check(grid_grains is not None and grid_grains.GetXMLName() == "H5GrainReader",
        "OpenDataFile gave %r" % (grid_grains and grid_grains.GetXMLName(),))
grid_grains.UpdatePipeline()
wrong = servermanager.Fetch(grid_grains)
t.check(wrong.GetNumberOfBlocks() == 1 and wrong.GetBlock(0).GetNumberOfPoints() == 0,
        "poly-data grains in an .h5grain file")
print("grains_host_test: OK")
