"""The first picture, in pvpython: the phases of the information pass reach
the client (the Laue group and name of each phase); after Show() a scan
source's output is an
image of its quality block alone (Image Quality of a .ang, BandContrast of a
.ctf) in grey, fitted to that block's values, without scalar bar; the
Inverse Pole Figure's output is an image (Slice) in its own RGB colours
(MapScalars off, no scalar bar), and the rendered pixels of the map are the
filter's colours.

    pvpython first_picture_test.py PLUGIN OUTDIR [PORT]

With PORT the script connects to a pvserver there (the server autoloads the
plugin; the client loads it too, for its display defaults)."""
import os
import sys

import orvex_test as t
from paraview import servermanager, simple

remote = len(sys.argv) > 3
if remote:
    t.connect()
    pv = t.server_plugin()
    simple.LoadPlugin(sys.argv[1], remote=False, ns=pv)
else:
    pv = t.load_plugin()
out = t.output_dir()
BACKGROUND = (255, 0, 255)  # no IPF colour has a channel at 0, no grey is magenta


def scalar_bar_visible(display, view):
    return bool(display.SMProxy.IsScalarBarVisible(view.SMProxy))


def map_pixels(path):
    """The pixels of a picture that are neither background nor next to it
    (the map's edge pixels blend with the background)."""
    from vtkmodules.vtkIOImage import vtkPNGReader
    reader = vtkPNGReader()
    reader.SetFileName(path)
    reader.Update()
    image = reader.GetOutput()
    width, height = image.GetDimensions()[0:2]
    values = image.GetPointData().GetScalars()
    rgb = [tuple(int(values.GetComponent(i, c)) for c in range(3)) for i in range(values.GetNumberOfTuples())]
    inner = []
    for y in range(1, height - 1):
        for x in range(1, width - 1):
            around = [rgb[(y + dy) * width + x + dx] for dy in (-1, 0, 1) for dx in (-1, 0, 1)]
            if BACKGROUND not in around:
                inner.append(rgb[y * width + x])
    return inner


def picture(view, path):
    view.UseColorPaletteForBackground = 0
    view.Background = [c / 255.0 for c in BACKGROUND]
    view.OrientationAxesVisibility = 0
    view.UseFXAA = 0  # the view's antialiasing blends neighbouring points' colours
    view.ViewSize = [480, 360]
    view.ResetCamera()
    simple.Render(view)
    simple.SaveScreenshot(path, view, ImageResolution=[480, 360])
    return map_pixels(path)


ranks = servermanager.ActiveConnection.GetNumberOfDataPartitions()
view = simple.CreateView("RenderView")
simple.SetActiveView(view)
for fmt, quality, node in (("ang", "Image Quality", "ImageQuality"), ("ctf", "BandContrast", "BandContrast")):
    scan = simple.OpenDataFile(t.generate(os.path.join(out, "two." + fmt), fmt, 60, 40, phases=2, seed=3))
    display = simple.Show(scan, view)
    t.check(display.Representation == "Surface", "%s representation %r" % (fmt, display.Representation))
    t.check(list(display.BlockSelectors) == ["//" + node], "%s blocks shown %r" % (fmt, list(display.BlockSelectors)))
    t.check(list(display.ColorArrayName) == ["POINTS", "Data"], "%s colours %r" % (fmt, list(display.ColorArrayName)))
    t.check(display.MapScalars == 1, "%s maps its values" % fmt)
    t.check(not scalar_bar_visible(display, view), "%s scalar bar shown" % fmt)
    block = scan.GetSubsetDataInformation(0, "//" + node, "Hierarchy")
    low, high = block.GetPointDataInformation().GetArrayInformation("Data").GetComponentRange(0)
    points = list(display.LookupTable.RGBPoints)
    t.check(abs(points[0] - low) < 1e-6 * max(1.0, abs(low)) and abs(points[-4] - high) < 1e-6 * max(1.0, abs(high)),
            "%s colour map %r..%r, %s block %r..%r" % (fmt, points[0], points[-4], quality, low, high))
    grey = picture(view, os.path.join(out, "scan-%s.png" % fmt))
    t.check(len(grey) > 10000, "%s: %d pixels of the map" % (fmt, len(grey)))
    t.check(all(r == g == b for r, g, b in grey), "%s: the quality map is not grey" % fmt)
    t.check(len(set(grey)) > 20, "%s: %d grey levels" % (fmt, len(set(grey))))
    simple.Hide(scan, view)

    ipf = pv["InversePoleFigure"](Input=scan)
    # The phases of the information pass reach the client (the panel's legend reads them there).
    ipf.UpdatePipelineInformation()
    groups = [int(g) for g in ipf.GetProperty("LaueGroupsInfo")]
    names = list(ipf.GetProperty("PhaseNamesInfo"))
    t.check(groups == [11, 9] and names == ["Nickel", "Titanium"], "%s phases %r %r" % (fmt, groups, names))
    display = simple.Show(ipf, view)
    t.check(display.Representation == "Slice", "%s IPF representation %r" % (fmt, display.Representation))
    t.check(list(display.ColorArrayName) == ["POINTS", "Orientation Coloring"],
            "%s IPF colours %r" % (fmt, list(display.ColorArrayName)))
    t.check(display.MapScalars == 0, "%s IPF maps its colours" % fmt)
    t.check(not scalar_bar_visible(display, view), "%s IPF scalar bar shown" % fmt)
    colours = set()
    for rank in range(ranks):
        colours.update(t.colours(servermanager.Fetch(ipf, rank) if remote else servermanager.Fetch(ipf)))
    shown = picture(view, os.path.join(out, "ipf-%s.png" % fmt))
    matching = sum(1 for p in shown if p in colours)
    t.check(len(shown) > 10000 and matching == len(shown),
            "%s: %d of %d map pixels are the filter's colours" % (fmt, matching, len(shown)))
    simple.Delete(display)
    simple.Delete(ipf)
    simple.Delete(scan)
if remote:
    simple.Disconnect()
print("first_picture_test: OK (%d rank(s))" % ranks)
