"""The .h5ebsd volume reader in pvpython on hostile files (root values that
lie, a slice range that overflows, a resolution that is no spacing, a missing
column): each gives an error naming the problem and an empty output, and
pvpython lives on (once such files ended it with VTK's numTuples >= 0
assertion); and a volume replaced under the same name and reloaded comes back
with the new file's dimensions and values."""
import os
import shutil
import subprocess

import h5py
import numpy as np
import orvex_test as t
from paraview import servermanager, simple
from vtkmodules.util.misc import calldata_type
from vtkmodules.util.vtkConstants import VTK_STRING

pv = t.load_plugin()
out = t.output_dir()
tool = os.environ["ORVEX_TOOL"]


def catch_errors(proxy):
    """The error texts of the source and its executive, caught (and so not
    printed) as they come."""
    caught = []

    @calldata_type(VTK_STRING)
    def on_error(obj, event, text):
        caught.append(text)

    source = proxy.GetClientSideObject()
    source.AddObserver("ErrorEvent", on_error)
    source.GetExecutive().AddObserver("ErrorEvent", on_error)
    return caught


def make_volume(cols, rows, slices=3):
    prefix = os.path.join(out, "s%dx%d_" % (cols, rows))
    subprocess.run([tool, "generate", "--slices", str(slices), "--format", "ang", "--cols", str(cols), "--rows",
                    str(rows), "--phases", "2", prefix], check=True, stdout=subprocess.DEVNULL)
    volume = os.path.join(out, "v%dx%d.h5ebsd" % (cols, rows))
    subprocess.run([tool, "import", "--force", "--output", volume] + ["%s%d.ang" % (prefix, k) for k in range(slices)],
                   check=True, stdout=subprocess.DEVNULL)
    return volume


def set_root(f, name, value):
    dtype, shape = f[name].dtype, f[name].shape  # one value of rank 1, as the importer writes it
    del f[name]
    f.create_dataset(name, data=np.full(shape, value, dtype=dtype))


def remove_column(f):
    del f["1/Data/Phi1"]


sound = make_volume(6, 5)
CASES = [
    ("ZEndIndex 2^31-1", lambda f: set_root(f, "ZEndIndex", 2 ** 31 - 1), "2147483648 slices, but holds 3 groups"),
    ("ZStartIndex INT_MIN, ZEndIndex INT_MAX",
     lambda f: (set_root(f, "ZStartIndex", -2 ** 31), set_root(f, "ZEndIndex", 2 ** 31 - 1)),
     "4294967296 slices, but holds 3 groups"),
    ("root dimensions 5000 x 5000", lambda f: (set_root(f, "Max X Points", 5000), set_root(f, "Max Y Points", 5000)),
     "but its largest slices hold 6 x 5"),
    ("root dimensions 2^31-1", lambda f: (set_root(f, "Max X Points", 2 ** 31 - 1),
                                         set_root(f, "Max Y Points", 2 ** 31 - 1)),
     "but its largest slices hold 6 x 5"),
    ("NaN resolution", lambda f: set_root(f, "Y Resolution", float("nan")), "the Y resolution nan"),
    ("zero resolution", lambda f: set_root(f, "Z Resolution", 0.0), "the Z resolution 0"),
    ("negative resolution", lambda f: set_root(f, "X Resolution", -2.0), "the X resolution -2"),
    ("a column missing", remove_column, "stores no data set 'Phi1'"),
]


def points(data):
    """The points of the output in either layout (one image, or the blocks)."""
    if data.IsA("vtkMultiBlockDataSet"):
        return sum(data.GetBlock(b).GetNumberOfPoints() for b in range(data.GetNumberOfBlocks()))
    return data.GetNumberOfPoints()


def arrays(data):
    """{name: values} of the output in either layout."""
    if data.IsA("vtkMultiBlockDataSet"):
        found = {}
        for b in range(data.GetNumberOfBlocks()):
            values = data.GetBlock(b).GetPointData().GetScalars()
            found[data.GetMetaData(b).Get(data.NAME())] = [values.GetComponent(i, 0)
                                                           for i in range(values.GetNumberOfTuples())]
        return found
    pd = data.GetPointData()
    return {pd.GetArrayName(a): [pd.GetArray(a).GetComponent(i, 0) for i in range(pd.GetArray(a).GetNumberOfTuples())]
            for a in range(pd.GetNumberOfArrays())}


for k, (what, edit, message) in enumerate(CASES):
    hostile = os.path.join(out, "hostile%d.h5ebsd" % k)
    shutil.copy(sound, hostile)
    with h5py.File(hostile, "r+") as f:
        edit(f)
    for layout in ("Image", "Blocks"):
        # Made without simple, so that no pass runs before the observers are there.
        reader = servermanager._getPyProxy(
            servermanager.ProxyManager().SMProxyManager.NewProxy("sources", "H5EbsdVolumeReader"))
        caught = catch_errors(reader)
        reader.OutputLayout = layout
        reader.FileName = hostile
        reader.UpdatePipeline()
        text = "\n".join(caught)
        t.check(message in text, "%s (%s): the message %r is not in %r" % (what, layout, message, text))
        t.check(points(servermanager.Fetch(reader)) == 0, "%s (%s): the output is not empty" % (what, layout))
        del reader

# A reload after the file was replaced (renamed over, as orvex import --force
# does): the new dimensions and values, not the old ones.
target = os.path.join(out, "volume.h5ebsd")
shutil.copy(sound, target)
reader = simple.OpenDataFile(target)
reader.UpdatePipeline()
t.check(points(servermanager.Fetch(reader)) == 6 * 5 * 3, "before the replacement")
large = make_volume(40, 30)
staged = target + ".staged"
shutil.copy(large, staged)
os.replace(staged, target)
simple.ReloadFiles(reader)
reader.UpdatePipeline()
got = arrays(servermanager.Fetch(reader))
reference = simple.OpenDataFile(large)
reference.UpdatePipeline()
want = arrays(servermanager.Fetch(reference))
t.check(t.property_value(reader, "Dimensions") == [40, 30, 3],
        "dimensions %r" % (t.property_value(reader, "Dimensions"),))
t.check(sorted(got) == sorted(want) and len(want) > 5, "arrays %r, want %r" % (sorted(got), sorted(want)))
for name in want:
    t.check(len(got[name]) == 40 * 30 * 3 and got[name] == want[name], "%s after the reload" % name)
print("volume_hostile_test: OK")
