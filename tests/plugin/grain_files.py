"""Grain files for the host tests, written by vtkH5PolyDataWriter.

The plugin has no proxy for the writer; these tests define one (through the
writer's client-server commands) and write grain cubes with it.
"""
import math

from paraview import servermanager, simple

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

# Grains 1, 4, 7 and 9; grain 1 touches 4, 7 and 9.
NEIGHBOURS = {1: [4, 7, 9], 4: [1], 7: [1], 9: [1]}


def define_writer():
    pxm = servermanager.ProxyManager()
    pxm.SMProxyManager.GetProxyDefinitionManager().LoadConfigurationXMLFromString(WRITER_XML)


def write(source, path, hdf_path, append=1):
    """Writes the output of `source` at `hdf_path` of the file `path`."""
    pxm = servermanager.ProxyManager()
    writer = servermanager._getPyProxy(pxm.SMProxyManager.NewProxy("writers", "ScriptH5PolyDataWriter"))
    writer.Input = source
    writer.FileName = path
    writer.HDFPath = hdf_path
    writer.AppendData = append
    writer.UpdatePipeline()


def write_grain_file(path):
    """Grains of NEIGHBOURS as unit cubes centred at (number, 0, 0), each with
    its neighbour list and the orientation (0, 45 degrees, 0): x faces along
    a crystal <100> (red), y and z faces along a <110> (green)."""
    for number, touching in NEIGHBOURS.items():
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
        write(grain, path, "/%d" % number, append=0 if number == 1 else 1)
        simple.Delete(grain)
