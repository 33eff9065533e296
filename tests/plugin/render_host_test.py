"""pvbatch renders the Inverse Pole Figure of a generated scan as direct RGB:
the picture is not blank, its scan pixels carry exactly the filter's colours,
and it still shows after the reader's unchanged-file early return (a new scan
origin: the information pass returns at once, the data pass runs again)."""
import os
import sys

import ipf_image
import orvex_test as t
from paraview import servermanager, simple
from paraview.vtk.vtkIOImage import vtkPNGReader

out = t.output_dir()
scan = t.generate(os.path.join(out, "scan.ang"), "ang", 50, 40, phases=2, seed=9)


def picture_colours(png):
    reader = vtkPNGReader()
    reader.SetFileName(png)
    reader.Update()
    image = reader.GetOutput()
    values = image.GetPointData().GetScalars()
    comps = values.GetNumberOfComponents()
    pixels = [tuple(int(values.GetComponent(i, c)) for c in range(3))
              for i in range(values.GetNumberOfTuples())]
    return pixels, comps


def check_picture(png, ipf, what):
    pixels, comps = picture_colours(png)
    t.check(comps >= 3, what + ": not an RGB picture")
    background = pixels[0]
    scan_pixels = [p for p in pixels if p != background]
    t.check(len(scan_pixels) > 0.2 * len(pixels),
            "%s: only %d of %d pixels show the scan" % (what, len(scan_pixels), len(pixels)))
    colours = set(t.colours(servermanager.Fetch(ipf)))
    exact = sum(1 for p in scan_pixels if p in colours)
    t.check(exact > 0.9 * len(scan_pixels),
            "%s: %d of %d scan pixels are filter colours" % (what, exact, len(scan_pixels)))


png = os.path.join(out, "ipf.png")
reader, ipf, view = ipf_image.render_ipf(sys.argv[1], scan, png, (800, 600))
t.check(ipf.GetDataInformation().GetExtent() == (0, 49, 0, 39, 0, 0), "IPF extent")
check_picture(png, ipf, "first picture")

reader.UpperRight = 0
reader.LowerLeft = 1
simple.Render(view)
again = os.path.join(out, "ipf-lowerleft.png")
simple.SaveScreenshot(again, view, ImageResolution=[800, 600])
check_picture(again, ipf, "after the early return")
t.check(open(png, "rb").read() != open(again, "rb").read(), "the new origin changed nothing")
print("render_host_test: OK")
