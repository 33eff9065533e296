"""Checks the GUI test's picture of the view: the pixels of the map (those
that are neither the view's background nor next to it) are the Inverse Pole
Figure filter's own colours for the scan, computed here with the filter's
defaults, except where the view's antialiasing (FXAA, on in the GUI) blends
the two colours on either side of a boundary between points. A colour map or
a scalar bar over the view gives pixels that are neither.

    pvpython gui_picture_check.py PLUGIN SCAN PICTURE.png
"""
import collections
import sys

from paraview import servermanager, simple
from vtkmodules.vtkIOImage import vtkPNGReader

plugin, scan_path, picture = sys.argv[1:4]
namespace = {"__name__": "gui_picture_check"}
simple.LoadPlugin(plugin, remote=False, ns=namespace)
scan = simple.OpenDataFile(scan_path)
ipf = namespace["InversePoleFigure"](Input=scan)
ipf.UpdatePipeline()
values = servermanager.Fetch(ipf).GetPointData().GetArray("Orientation Coloring")
colours = {tuple(int(values.GetComponent(i, c)) for c in range(3)) for i in range(values.GetNumberOfTuples())}

reader = vtkPNGReader()
reader.SetFileName(picture)
reader.Update()
image = reader.GetOutput()
width, height = image.GetDimensions()[0:2]
data = image.GetPointData().GetScalars()
rgb = [tuple(int(data.GetComponent(i, c)) for c in range(3)) for i in range(data.GetNumberOfTuples())]
corners = [rgb[0], rgb[width - 1], rgb[(height - 1) * width], rgb[height * width - 1]]
background = collections.Counter(corners).most_common(1)[0][0]
inner = exact = blended = 0
for y in range(1, height - 1):
    for x in range(1, width - 1):
        around = [rgb[(y + dy) * width + x + dx] for dy in (-1, 0, 1) for dx in (-1, 0, 1)]
        if background in around:
            continue
        inner += 1
        if rgb[y * width + x] in colours:
            exact += 1
        elif len({p for p in around if p in colours}) >= 2:
            blended += 1
print("gui picture: %d map pixels, %d the filter's colours, %d blended on a boundary" % (inner, exact, blended))
if inner < width * height // 4 or exact < 0.85 * inner or exact + blended < 0.995 * inner:
    print("FAILED: the map in the GUI is not the filter's own colours")
    sys.exit(1)
