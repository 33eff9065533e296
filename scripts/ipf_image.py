"""Renders the inverse pole figure of an EBSD scan into a PNG (pvbatch).

    pvbatch scripts/ipf_image.py PLUGIN SCAN OUT.png [WIDTH HEIGHT]

Loads the Orvex plugin, opens SCAN (.ang or .ctf) with OpenDataFile, applies
Inverse Pole Figure and shows its "Orientation Coloring" as direct RGB
colours (no colour map), looking down on the scan. Rendering needs an X
server: run it under xvfb-run where there is no display.
"""
import sys
import time

from paraview import simple


def render_ipf(plugin, scan, png, size=(1000, 800), stages=None):
    """Returns (reader, ipf, view) after saving the picture to png.

    A dict given as stages receives the wall time in seconds of each step:
    "load plugin", "open" (OpenDataFile: the reader proxy and its
    information pass), "read" (the reader's pipeline update), "data
    information" (ParaView's data information of the reader's output, with
    every array's ranges), "colour" (the filter proxy and its update), "IPF
    data information" (the same of the filter's output), "view" (the render
    view), "show" (the representation, with the data information it
    gathers, and its colouring), "render" (the first render) and "save PNG".
    """
    clock = [time.perf_counter()]

    def stage(name):
        if stages is not None:
            now = time.perf_counter()
            stages[name] = now - clock[0]
            clock[0] = now

    # Into paraview.simple's own namespace, which holds a function for every
    # proxy already, so that only the plugin's are added: a namespace of its
    # own would get all of ParaView's too, each with its documentation looked
    # up (about half a second).
    simple.LoadPlugin(plugin, remote=False)
    stage("load plugin")
    reader = simple.OpenDataFile(scan)
    if reader is None:
        raise RuntimeError("no reader for " + scan)
    stage("open")
    if stages is not None:
        reader.UpdatePipeline()
    stage("read")
    if stages is not None:
        # What the GUI asks after every Apply: the number of points and each
        # array's ranges.
        reader.GetDataInformation().GetNumberOfPoints()
    stage("data information")
    ipf = simple.InversePoleFigure(Input=reader)
    if stages is not None:
        ipf.UpdatePipeline()
    stage("colour")
    if stages is not None:
        ipf.GetDataInformation().GetNumberOfPoints()
    stage("IPF data information")
    view = simple.CreateView("RenderView")
    view.ViewSize = list(size)
    view.OrientationAxesVisibility = 0
    view.CameraParallelProjection = 1
    view.InteractionMode = "2D"
    stage("view")
    display = simple.Show(ipf, view)
    simple.ColorBy(display, ("POINTS", "Orientation Coloring"))
    display.MapScalars = 0  # the bytes are colours: no colour map
    simple.HideScalarBarIfNotNeeded(simple.GetColorTransferFunction("Orientation Coloring"), view)
    display.SetScalarBarVisibility(view, False)
    stage("show")
    view.ResetCamera()
    simple.Render(view)
    stage("render")
    simple.SaveScreenshot(png, view, ImageResolution=list(size))
    stage("save PNG")
    return reader, ipf, view


if __name__ == "__main__":
    if len(sys.argv) not in (4, 6):
        print(__doc__)
        sys.exit(2)
    size = (int(sys.argv[4]), int(sys.argv[5])) if len(sys.argv) == 6 else (1000, 800)
    render_ipf(sys.argv[1], sys.argv[2], sys.argv[3], size)
    print(sys.argv[3])
