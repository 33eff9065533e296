"""Renders the inverse pole figure of an .h5ebsd volume in 3D into a PNG
(pvbatch).

    pvbatch scripts/volume_image.py PLUGIN VOLUME.h5ebsd OUT.png [WIDTH HEIGHT]

Loads the Orvex plugin, opens VOLUME with OpenDataFile (the "H5Ebsd Volume"
reader), applies Inverse Pole Figure, cuts a quarter out of the volume with
two Clip filters (whole voxels: crinkle clip) and shows the surfaces in
their "Orientation Coloring" as direct RGB colours (no colour map), seen from
above one corner. Rendering needs an X server: run it under xvfb-run where
there is no display.
"""
import sys

from paraview import simple


def render_volume(plugin, volume, png, size=(1000, 800)):
    functions = {"__name__": "orvex"}  # LoadPlugin fills a non-empty namespace
    simple.LoadPlugin(plugin, remote=False, ns=functions)
    reader = simple.OpenDataFile(volume)
    if reader is None:
        raise RuntimeError("no reader for " + volume)
    ipf = functions["InversePoleFigure"](Input=reader)
    ipf.UpdatePipeline()
    bounds = ipf.GetDataInformation().GetBounds()
    centre = [(bounds[2 * a] + bounds[2 * a + 1]) / 2 for a in range(3)]

    # Keep the voxels outside the quarter x > centre, y < centre: those with
    # x < centre, and those with x > centre and y > centre.
    inside_x = simple.Clip(Input=ipf, ClipType="Plane", Crinkleclip=1)
    inside_x.ClipType.Origin = centre
    inside_x.ClipType.Normal = [1, 0, 0]
    inside_x.Invert = 1
    corner = simple.Clip(Input=ipf, ClipType="Plane", Crinkleclip=1)
    corner.ClipType.Origin = centre
    corner.ClipType.Normal = [1, 0, 0]
    corner.Invert = 0
    kept_corner = simple.Clip(Input=corner, ClipType="Plane", Crinkleclip=1)
    kept_corner.ClipType.Origin = centre
    kept_corner.ClipType.Normal = [0, 1, 0]
    kept_corner.Invert = 0

    view = simple.CreateView("RenderView")
    view.ViewSize = list(size)
    view.OrientationAxesVisibility = 1
    view.Background = [1, 1, 1]
    try:
        view.UseColorPaletteForBackground = 0
    except AttributeError:
        pass
    for part in (inside_x, kept_corner):
        display = simple.Show(part, view)
        display.SetRepresentationType("Surface")
        simple.ColorBy(display, ("POINTS", "Orientation Coloring"))
        display.MapScalars = 0  # the bytes are colours: no colour map
        display.SetScalarBarVisibility(view, False)
    camera = view.GetActiveCamera()
    camera.SetFocalPoint(centre)
    extent = max(bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4])
    camera.SetPosition(centre[0] + 1.6 * extent, centre[1] - 1.3 * extent, centre[2] + 1.4 * extent)
    camera.SetViewUp(0, 0, 1)
    view.ResetCamera()
    simple.Render(view)
    simple.SaveScreenshot(png, view, ImageResolution=list(size))
    return reader, ipf, view


if __name__ == "__main__":
    if len(sys.argv) not in (4, 6):
        print(__doc__)
        sys.exit(2)
    size = (int(sys.argv[4]), int(sys.argv[5])) if len(sys.argv) == 6 else (1000, 800)
    render_volume(sys.argv[1], sys.argv[2], sys.argv[3], size)
    print(sys.argv[3])
