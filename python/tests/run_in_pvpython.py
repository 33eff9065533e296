"""orvex in pvpython: the module reads a scan inside ParaView's Python, its columns equal the point arrays of
the plugin's scan source, and orvex.ipf_colors equals the Inverse Pole Figure filter's colours on the same scan.

    pvpython run_in_pvpython.py PLUGIN OUTDIR    (PYTHONPATH: the build's python folder; ORVEX_TOOL: orvex)
"""
import os
import subprocess
import sys

import numpy as np
from paraview import servermanager, simple
from vtk.util.numpy_support import vtk_to_numpy

import orvex


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


plugin, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
namespace = {"__name__": "orvex_pvpython_test"}
simple.LoadPlugin(plugin, remote=False, ns=namespace)

for fmt in ("ang", "ctf"):
    path = os.path.join(out, "scan." + fmt)
    subprocess.run([os.environ["ORVEX_TOOL"], "generate", "--format", fmt, "--cols", "60", "--rows", "40",
                    "--phases", "2"] + (["--unindexed"] if fmt == "ang" else []) + [path], check=True,
                   stdout=subprocess.DEVNULL)
    # The sources' default orientation.
    scan = orvex.read(path, orientation="upper-right")
    check(scan.shape == (40, 60), "%s shape %r" % (fmt, scan.shape))

    source = simple.OpenDataFile(path)
    source.UpdatePipeline()
    image = servermanager.Fetch(source)  # the default layout: one point array per column
    for name in ("Phi1", "Phi", "Phi2"):
        values = vtk_to_numpy(image.GetPointData().GetArray(name))
        check(np.array_equal(values, scan.columns[name].ravel()), "%s array %s differs from orvex.read" % (fmt, name))

    # The filter's settings and the Scan.ipf_colors arguments that ask for the same colours.
    for settings, kwargs in (({}, {}),
                             (dict(CrystalSymmetry="Cubic", MaskUnindexedPoints=0),
                              dict(cubic=True, mask_unindexed=False)),
                             (dict(NormalDirection=0, RollingDirection=1, UnindexedColor=[1, 0, 1]),
                              dict(direction=(1, 0, 0), unindexed_color=(255, 0, 255)))):
        ipf = namespace["InversePoleFigure"](Input=source, **settings)
        ipf.UpdatePipeline()
        filtered = vtk_to_numpy(servermanager.Fetch(ipf).GetPointData().GetArray("Orientation Coloring"))
        colours = scan.ipf_colors(**kwargs)
        check(colours.shape == (40, 60, 3), "%s colour shape %r" % (fmt, colours.shape))
        differ = int(np.count_nonzero(np.any(colours.reshape(-1, 3) != filtered, axis=1)))
        check(differ == 0, "%s %r: %d of %d colours differ from the filter's" % (fmt, settings, differ,
                                                                                  scan.num_points))
        simple.Delete(ipf)
    simple.Delete(source)

print("orvex %s in pvpython (Python %s): reads and colours as the plugin" % (orvex.__version__, sys.version.split()[0]))
