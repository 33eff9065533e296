"""The plugin loads in pvpython, says who it is, and its Inverse Pole Figure
proxy colours a multi-block of named angle images as the C++ tests do."""
import orvex_test as t
from paraview import simple, servermanager

pv = t.load_plugin()
t.check(t.plugin_information() == ("OrvexPlugin", "1.0", True, False),
        "plugin information: %r" % (t.plugin_information(),))
t.check("InversePoleFigure" in pv, "no InversePoleFigure after LoadPlugin")

# The scan sources' layout built by a programmable source: three named angle
# images (and an unrelated block), radians marker 1 in the field data.
angles = [a for a, _ in t.KEY_ORIENTATIONS]
script = """
import vtk
out = self.GetOutput()
angles = %r
names = ["Phi1", "Phi", "Phi2", "Image Quality"]
for b, name in enumerate(names):
    image = vtk.vtkImageData()
    image.SetExtent(0, len(angles) - 1, 0, 0, 0, 0)
    image.AllocateScalars(vtk.VTK_FLOAT, 1)
    scalars = image.GetPointData().GetScalars()
    scalars.SetName("Data")
    for i, a in enumerate(angles):
        scalars.SetValue(i, a[b] if b < 3 else 0.5)
    out.SetBlock(b, image)
    out.GetMetaData(b).Set(vtk.vtkCompositeDataSet.NAME(), name)
marker = vtk.vtkIntArray()
marker.InsertNextValue(1)
out.GetFieldData().AddArray(marker)
""" % (angles,)
source = simple.ProgrammableSource(OutputDataSetType="vtkMultiblockDataSet", Script=script)
ipf = pv["InversePoleFigure"](Input=source)

t.check(ipf.GetXMLName() == "IPFFilter" and ipf.GetXMLGroup() == "filters", "proxy name/group")
t.check(ipf.GetXMLLabel() == "Inverse Pole Figure", "label " + ipf.GetXMLLabel())
defaults = {"UseGammaCorrection": 0, "GammaCorrectionFactor": 0.7, "NormalDirection": 1,
            "RollingDirection": 0, "TransverseDirection": 0}
for name, value in defaults.items():
    t.check(abs(t.property_value(ipf, name) - value) < 1e-9, "default of " + name)

ipf.UpdatePipeline()
got = t.colours(servermanager.Fetch(ipf))
t.check(got == [rgb for _, rgb in t.KEY_ORIENTATIONS], "colours %r" % (got,))

ipf.UseGammaCorrection = 1
ipf.UpdatePipeline()
got = t.colours(servermanager.Fetch(ipf))
t.check(got[1] == (67, 254, 67), "gamma-corrected [101] colour %r" % (got[1],))
print("plugin_load_test: OK")
