"""Renders the inverse pole figure of an EBSD scan into a PNG (pvbatch).

    pvbatch scripts/ipf_image.py PLUGIN SCAN OUT.png [WIDTH HEIGHT]

Loads the Orvex plugin, opens SCAN (.ang or .ctf) with OpenDataFile, applies
Inverse Pole Figure and shows its "Orientation Coloring" as direct RGB
colours (no colour map), looking down on the scan. Rendering needs an X
server: run it under xvfb-run where there is no display.
"""
import sys

from paraview import simple


def render_ipf(plugin, scan, png, size=(1000, 800)):
    """Returns (reader, ipf, view) after saving the picture to png."""
    plugin_functions = {"__name__": "orvex"}  # LoadPlugin fills a non-empty namespace
    simple.LoadPlugin(plugin, remote=False, ns=plugin_functions)
    reader = simple.OpenDataFile(scan)
    if reader is None:
        raise RuntimeError("no reader for " + scan)
    ipf = plugin_functions["InversePoleFigure"](Input=reader)
    view = simple.CreateView("RenderView")
    view.ViewSize = list(size)
    view.OrientationAxesVisibility = 0
    view.CameraParallelProjection = 1
    view.InteractionMode = "2D"
    display = simple.Show(ipf, view)
    simple.ColorBy(display, ("POINTS", "Orientation Coloring"))
    display.MapScalars = 0  # the bytes are colours: no colour map
    simple.HideScalarBarIfNotNeeded(simple.GetColorTransferFunction("Orientation Coloring"), view)
    display.SetScalarBarVisibility(view, False)
    view.ResetCamera()
    simple.Render(view)
    simple.SaveScreenshot(png, view, ImageResolution=list(size))
    return reader, ipf, view


if __name__ == "__main__":
    if len(sys.argv) not in (4, 6):
        print(__doc__)
        sys.exit(2)
    size = (int(sys.argv[4]), int(sys.argv[5])) if len(sys.argv) == 6 else (1000, 800)
    render_ipf(sys.argv[1], sys.argv[2], sys.argv[3], size)
    print(sys.argv[3])
