"""The sources of the instruments' own files in pvpython: OpenDataFile picks the Oxford binary (.cpr), Oxford HDF5
(.h5oina) and EDAX OIM HDF5 (.h5) sources by extension (an .h5 only with the EDAX layout), and each gives, in both
output layouts, the arrays, header properties and Inverse Pole Figure colours of the .ctf or .ang source on the text
file of the same generated scan. A file of several EDAX scans opens its first; the Scan property picks another."""
import os
import subprocess

import orvex_test as t
from paraview import servermanager, simple
from vtk.util.numpy_support import vtk_to_numpy
import numpy as np

pv = t.load_plugin()
out = t.output_dir()
tool = os.environ["ORVEX_TOOL"]


def generate(name, fmt, seed=5):
    path = os.path.join(out, name)
    subprocess.run([tool, "generate", "--format", fmt, "--cols", "13", "--rows", "9", "--phases", "2", "--seed",
                    str(seed), path], check=True, stdout=subprocess.DEVNULL)
    return path


def arrays(proxy):
    image = servermanager.Fetch(proxy)
    data = image.GetPointData()
    return {data.GetArrayName(i): vtk_to_numpy(data.GetArray(i)).copy() for i in range(data.GetNumberOfArrays())}


def blocks(proxy):
    scan = servermanager.Fetch(proxy)
    return [scan.GetMetaData(b).Get(scan.NAME()) for b in range(scan.GetNumberOfBlocks())], \
        scan.GetFieldData().GetArray(0).GetValue(0)


# The Oxford binary map under an upper-case name: extensions match in any case.
files = {"ctf": generate("scan.ctf", "ctf"), "ang": generate("scan.ang", "ang"),
         "cpr": generate("SCAN.CPR", "cpr"), "h5oina": generate("scan.h5oina", "h5oina"),
         "h5": generate("scan.h5", "edax-h5")}
for fmt, text, proxy_name, header in (
        ("cpr", "ctf", "CprReader", ("XStep", "YStep", "NumOddCols", "NumRows")),
        ("h5oina", "ctf", "H5OinaReader", ("XStep", "YStep", "NumOddCols", "NumRows")),
        ("h5", "ang", "EdaxH5Reader", ("Grid", "XStep", "YStep", "NumOddCols", "NumEvenCols", "NumRows"))):
    reference = simple.OpenDataFile(files[text])
    reader = simple.OpenDataFile(files[fmt])
    t.check(reader is not None and reader.GetXMLName() == proxy_name,
            "%s opened by %s" % (fmt, reader.GetXMLName() if reader else None))
    reader.UpdatePipeline()
    reference.UpdatePipeline()
    for key in header:
        got, want = reader.GetPropertyValue(key), reference.GetPropertyValue(key)
        t.check(got == want, "%s %s: %r, the text file's %r" % (fmt, key, got, want))
    a, b = arrays(reader), arrays(reference)
    t.check(sorted(a) == sorted(b), "%s arrays %r, the text file's %r" % (fmt, sorted(a), sorted(b)))
    for name in b:
        t.check(a[name].dtype == b[name].dtype and np.allclose(a[name], b[name], rtol=0, atol=1e-4),
                "%s array %s differs from the text file's" % (fmt, name))
    colours = [t.colours(servermanager.Fetch(pv["InversePoleFigure"](Input=s))) for s in (reader, reference)]
    t.check(colours[0] == colours[1], "%s colours differ from the text file's" % fmt)
    reader.OutputLayout = "Blocks"
    reference.OutputLayout = "Blocks"
    reader.UpdatePipeline()
    reference.UpdatePipeline()
    t.check(blocks(reader) == blocks(reference), "%s blocks %r, the text file's %r" % (fmt, blocks(reader),
                                                                                       blocks(reference)))

# Several EDAX scans: the first opens; the Scan property picks another, whose header is read again.
multi = os.path.join(out, "two.h5")
subprocess.run([tool, "generate", "--format", "edax-h5", "--cols", "13", "--rows", "9", multi], check=True,
               stdout=subprocess.DEVNULL)
# A second scan of other dimensions, copied in from another file (h5copy, HDF5's own tool).
other = os.path.join(out, "other.h5")
subprocess.run([tool, "generate", "--format", "edax-h5", "--cols", "4", "--rows", "3", other], check=True,
               stdout=subprocess.DEVNULL)
subprocess.run(["h5copy", "-i", other, "-o", multi, "-s", "/Scan 1", "-d", "/Scan 2"], check=True)
reader = simple.OpenDataFile(multi)
reader.UpdatePipelineInformation()
t.check(list(reader.GetProperty("ScanNames")) == ["Scan 1", "Scan 2"], "scans %r" % list(reader.GetProperty("ScanNames")))
t.check(reader.GetPropertyValue("NumOddCols") == 13, "the first scan opens: %r" % reader.GetPropertyValue("NumOddCols"))
reader.Scan = "Scan 2"
reader.UpdatePipeline()
reader.UpdatePipelineInformation()
columns = reader.GetPropertyValue("NumOddCols")
t.check(columns == 4 and servermanager.Fetch(reader).GetDimensions()[:2] == (4, 3),
        "Scan 2: %r columns, %r" % (columns, servermanager.Fetch(reader).GetDimensions()))

# An .h5 of another layout is no EDAX file: the source (its CanReadFile, which the reader factory asks) does
# not claim it, and OpenDataFile leaves it to another reader.
from paraview.modules.vtkRemotingServerManager import vtkSMReaderFactory
renamed = os.path.join(out, "map.h5")
with open(files["h5oina"], "rb") as src, open(renamed, "wb") as dst:
    dst.write(src.read())
t.check(vtkSMReaderFactory.CanReadFile(files["h5"], reader.SMProxy), "the EDAX file is not claimed")
t.check(not vtkSMReaderFactory.CanReadFile(renamed, reader.SMProxy), "an .h5oina named .h5 is claimed")
try:
    other_reader = simple.OpenDataFile(renamed)
except RuntimeError:  # no reader of this machine's ParaView takes it
    other_reader = None
t.check(other_reader is None or other_reader.GetXMLName() != "EdaxH5Reader", "an .h5oina named .h5 opened as EDAX")
print("instruments_host_test: OK")
