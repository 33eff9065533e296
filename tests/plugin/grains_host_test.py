"""HDF5 poly data, grain files and Crystal Interface Coloring in the real host.

Writes poly data with vtkH5PolyDataWriter from the script (through its
client-server commands, by a writer proxy the script defines), reads it back
with the "H5PolyDataReader" proxy, writes a grain file of four cube grains,
opens it through OpenDataFile, selects neighbours, and colours the grains.
"""
import math
import os

import orvex_test as t
from paraview import servermanager, simple

pv = t.load_plugin()
out = t.output_dir()

# The writer has no proxy of the plugin; scripts that want one define it.
WRITER_XML = """
<ServerManagerConfiguration>
  <ProxyGroup name="writers">
    <WriterProxy name="ScriptH5PolyDataWriter" class="vtkH5PolyDataWriter">
      <InputProperty name="Input" command="SetInputConnection"/>
      <StringVectorProperty name="FileName" command="SetFileName" number_of_elements="1"/>
      <StringVectorProperty name="HDFPath" command="SetHDFPath" number_of_elements="1"/>
      <IntVectorProperty name="AppendData" command="SetAppendData" number_of_elements="1"
                         default_values="1"/>
    </WriterProxy>
  </ProxyGroup>
</ServerManagerConfiguration>
"""
pxm = servermanager.ProxyManager()
pxm.SMProxyManager.GetProxyDefinitionManager().LoadConfigurationXMLFromString(WRITER_XML)


def write(source, path, hdf_path, append=1):
    writer = servermanager._getPyProxy(pxm.SMProxyManager.NewProxy("writers", "ScriptH5PolyDataWriter"))
    writer.Input = source
    writer.FileName = path
    writer.HDFPath = hdf_path
    writer.AppendData = append
    writer.UpdatePipeline()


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

# 2. A grain file: grains 1, 4, 7 and 9 as cubes; grain 1 touches 4, 7 and 9.
#    Grain 1's orientation is (0, 45 degrees, 0): its x faces point along a
#    crystal <100> (red), its y and z faces along a <110> (green).
grain_file = os.path.join(out, "grains.h5ti")
neighbours = {1: [4, 7, 9], 4: [1], 7: [1], 9: [1]}
for number, touching in neighbours.items():
    script = """
import vtk
cube = vtk.vtkCubeSource()
cube.SetCenter(%d, 0, 0)
cube.Update()
out = self.GetOutput()
out.ShallowCopy(cube.GetOutput())
ids = vtk.vtkIntArray()
ids.SetName("Neighbor_Grain_ID_List")
for v in %r:
    ids.InsertNextValue(v)
euler = vtk.vtkFloatArray()
euler.SetName("Euler_Angles")
for v in (0.0, %r, 0.0):
    euler.InsertNextValue(v)
out.GetFieldData().AddArray(ids)
out.GetFieldData().AddArray(euler)
""" % (number, touching, math.pi / 4)
    grain = simple.ProgrammableSource(OutputDataSetType="vtkPolyData", Script=script)
    write(grain, grain_file, "/%d" % number, append=0 if number == 1 else 1)
    simple.Delete(grain)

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
print("grains_host_test: OK")
