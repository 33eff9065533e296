"""The first picture, in pvpython: the phases of the information pass reach
the client (the Laue group and name of each phase); after Show() a scan
source's output in its default layout ("Image") is ParaView's image slice
(Slice) of the one image, coloured by its quality array (Image Quality of a
.ang, BandContrast of a .ctf) in grey over that array's range, without
scalar bar, and another array gets its own colour map and range; in the
"Blocks" layout it is the image of its quality block alone (Block Slice:
only that block is drawn), fitted to that block's values. The Inverse Pole
Figure's output is an image (Slice) in its own RGB colours (MapScalars off,
no scalar bar), and the rendered pixels of the map are the filter's colours.
A scan of one row or one column comes up as a line in the same colours. A
generated .h5ebsd volume of either format comes up as the solid block
(Surface) coloured by its manufacturer's quality array in grey, and the
Inverse Pole Figure of it as the solid block (Surface) in its RGB colours:
seen from the side, each fills a face of the volume, where one layer would
show as a line; a volume of one slice is a map again (Slice).

    pvpython first_picture_test.py PLUGIN OUTDIR [PORT]

With PORT the script connects to a pvserver there (the server autoloads the
plugin; the client loads it too, for its display defaults), and every picture
is taken twice: drawn by the client from the geometry it receives (a view
below its remote-render threshold, the default for small data) and drawn by
the server. The client's data carry the colour array under its own name
"Orientation Coloring" (no array of the default layout is the active
scalars, which VTK 9.2's delivery would cut at the blank; the "Blocks"
layout's IPF output, whose colours are, is drawn by the server only), and
with one server process its pictures are the server's, pixel for pixel. The
Inverse Pole Figure's output is also drawn as a Surface, and a Clip of it
coloured by its colours, both ways."""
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


# Against a server: the client draws (the geometry is delivered to it), then
# the server draws; built in, the one process draws.
RENDER_MODES = ("client", "server") if remote else ("builtin",)


def picture(view, path, mode="builtin", display=None):
    """The map pixels of a picture of the view, drawn as `mode` says; with a
    display, a client's picture also proves the names its data arrived with."""
    if mode != "builtin":
        view.RemoteRenderThreshold = 1e9 if mode == "client" else 0  # MB of geometry
    t.screenshot(view, path, BACKGROUND)
    if mode != "builtin":
        server_drew = bool(view.SMProxy.GetClientSideObject().GetUseDistributedRenderingForRender())
        t.check(server_drew == (mode == "server"), "%s: drawn by the %s" % (path, "server" if server_drew else "client"))
        if mode == "client" and display is not None:
            t.check_delivered_names(display, view, path)
    return t.map_pixels(path, BACKGROUND)


def pictures(view, path, display=None, modes=None):
    """The map pixels of a picture in each render mode (or those given), as a
    list. Against one server process the client's picture is the server's,
    pixel for pixel (under MPI the server draws each rank's piece apart, and
    the seams between them fall on other pixels)."""
    modes = modes or RENDER_MODES
    stem, ext = os.path.splitext(path)
    paths = {mode: "%s-%s%s" % (stem, mode, ext) if remote else path for mode in modes}
    shown = [picture(view, paths[mode], mode, display) for mode in modes]
    if remote and ranks == 1 and len(modes) == 2:
        client, server = t.image_pixels(paths["client"])[2], t.image_pixels(paths["server"])[2]
        differing = sum(1 for a, b in zip(client, server) if a != b)
        t.check(len(client) == len(server) and differing == 0,
                "%s: the picture the client drew differs from the server's in %d pixels" % (path, differing))
    return shown


ranks = servermanager.ActiveConnection.GetNumberOfDataPartitions()
view = simple.CreateView("RenderView")
simple.SetActiveView(view)
def check_grey(shown, what):
    for grey in shown:
        t.check(len(grey) > 10000, "%s: %d pixels of the map" % (what, len(grey)))
        t.check(all(r == g == b for r, g, b in grey), "%s: the quality map is not grey" % what)
        t.check(len(set(grey)) > 20, "%s: %d grey levels" % (what, len(set(grey))))


def drawn_arrays(display):
    """The point arrays of what the representation draws (gathered where it is drawn)."""
    drawn = display.GetRepresentedDataInformation().GetPointDataInformation()
    return [drawn.GetArrayInformation(i).GetName() for i in range(drawn.GetNumberOfArrays())]


def check_range(display, info, what):
    low, high = info.GetComponentRange(0)
    points = list(display.LookupTable.RGBPoints)
    t.check(abs(points[0] - low) < 1e-6 * max(1.0, abs(low)) and abs(points[-4] - high) < 1e-6 * max(1.0, abs(high)),
            "%s colour map %r..%r, values %r..%r" % (what, points[0], points[-4], low, high))


for layout, fmt, quality, node in (("Image", "ang", "Image Quality", "ImageQuality"),
                                   ("Image", "ctf", "BandContrast", "BandContrast"),
                                   ("Blocks", "ang", "Image Quality", "ImageQuality")):
    what = "%s %s" % (layout, fmt)
    scan = simple.OpenDataFile(t.generate(os.path.join(out, "two." + fmt), fmt, 60, 40, phases=2, seed=3))
    if layout == "Blocks":
        scan.OutputLayout = "Blocks"
    display = simple.Show(scan, view)
    t.check(display.MapScalars == 1, "%s maps its values" % what)
    t.check(not scalar_bar_visible(display, view), "%s scalar bar shown" % what)
    if layout == "Image":
        # ParaView's image slice ("Slice") of the one image, coloured by the
        # quality array through its own grey map over the array's range.
        t.check(display.Representation == "Slice", "%s representation %r" % (what, display.Representation))
        t.check(list(display.ColorArrayName) == ["POINTS", quality], "%s colours %r" % (what, list(display.ColorArrayName)))
        info = scan.GetDataInformation()
        check_range(display, info.GetPointDataInformation().GetArrayInformation(quality), what)
        check_grey(pictures(view, os.path.join(out, "scan-%s.png" % fmt)), what)
        drawn = display.GetRepresentedDataInformation()
        t.check(drawn.GetNumberOfPoints() == info.GetNumberOfPoints() and drawn.GetDataSetTypeAsString() == "vtkImageData",
                "%s: drawn %s of %d points, the scan has %d" % (what, drawn.GetDataSetTypeAsString(),
                drawn.GetNumberOfPoints(), info.GetNumberOfPoints()))
        # The slice is made of the colour array alone (the others are not
        # copied into it), and of the array coloured by once another is picked.
        t.check(drawn_arrays(display) == [quality], "%s: drawn arrays %r" % (what, drawn_arrays(display)))
        # Another array: its own colour map, over its own range.
        simple.ColorBy(display, ("POINTS", "Phi1"))
        display.RescaleTransferFunctionToDataRange(False, True)
        t.check(display.LookupTable.SMProxy != simple.GetColorTransferFunction(quality).SMProxy,
                "%s: Phi1 shares the quality array's colour map" % what)
        check_range(display, info.GetPointDataInformation().GetArrayInformation("Phi1"), what + " Phi1")
        simple.Render(view)
        t.check(drawn_arrays(display) == ["Phi1"], "%s: drawn arrays after Phi1 %r" % (what, drawn_arrays(display)))
        phi1 = display.GetRepresentedDataInformation().GetPointDataInformation().GetArrayInformation("Phi1")
        t.check(list(phi1.GetComponentRange(0)) == list(info.GetPointDataInformation().GetArrayInformation(
            "Phi1").GetComponentRange(0)), "%s: drawn Phi1 range %r" % (what, list(phi1.GetComponentRange(0))))
        simple.ColorBy(display, ("POINTS", quality))
        simple.Hide(scan, view)
    else:
        t.check(display.Representation == "Block Slice", "%s representation %r" % (what, display.Representation))
        t.check(list(display.BlockSelectors) == ["//" + node], "%s blocks shown %r" % (what, list(display.BlockSelectors)))
        t.check(list(display.ColorArrayName) == ["POINTS", "Data"], "%s colours %r" % (what, list(display.ColorArrayName)))
        block = scan.GetSubsetDataInformation(0, "//" + node, "Hierarchy")
        check_range(display, block.GetPointDataInformation().GetArrayInformation("Data"), what)
        check_grey(pictures(view, os.path.join(out, "scan-blocks-%s.png" % fmt)), what)
        # What is drawn is the quality block alone, as an image: no geometry of
        # the other blocks, and the colour array's range is that block's.
        drawn = display.GetRepresentedDataInformation()
        t.check(drawn.GetNumberOfPoints() == block.GetNumberOfPoints() and drawn.GetDataSetTypeAsString() == "vtkImageData",
                "%s: drawn %s of %d points, the %s block has %d" % (what, drawn.GetDataSetTypeAsString(),
                drawn.GetNumberOfPoints(), quality, block.GetNumberOfPoints()))
        # Another block picked in the block selectors is the one drawn.
        display.BlockSelectors = ["//Phi"]
        simple.Render(view)
        phi = scan.GetSubsetDataInformation(0, "//Phi", "Hierarchy").GetPointDataInformation().GetArrayInformation("Data")
        drawn = display.GetRepresentedDataInformation().GetPointDataInformation().GetArrayInformation("Data")
        t.check(drawn is not None and list(drawn.GetComponentRange(0)) == list(phi.GetComponentRange(0)),
                "%s: Phi selected, drawn range %r" % (what, drawn and list(drawn.GetComponentRange(0))))
        display.BlockSelectors = ["//" + node]
        simple.Hide(scan, view)

    ipf = pv["InversePoleFigure"](Input=scan)
    # The phases of the information pass reach the client (the panel's legend reads them there).
    ipf.UpdatePipelineInformation()
    groups = [int(g) for g in ipf.GetProperty("LaueGroupsInfo")]
    names = list(ipf.GetProperty("PhaseNamesInfo"))
    t.check(groups == [11, 9] and names == ["Nickel", "Titanium"], "%s phases %r %r" % (what, groups, names))
    display = simple.Show(ipf, view)
    t.check(display.Representation == "Slice", "%s IPF representation %r" % (fmt, display.Representation))
    t.check(list(display.ColorArrayName) == ["POINTS", "Orientation Coloring"],
            "%s IPF colours %r" % (fmt, list(display.ColorArrayName)))
    t.check(display.MapScalars == 0, "%s IPF maps its colours" % fmt)
    t.check(not scalar_bar_visible(display, view), "%s IPF scalar bar shown" % fmt)
    colours = set()
    for rank in range(ranks):
        colours.update(t.colours(servermanager.Fetch(ipf, rank) if remote else servermanager.Fetch(ipf)))
    # The "Blocks" layout's IPF output has "Orientation Coloring" as its active
    # scalars, which VTK 9.2's delivery to a client cuts to "Orientation"; the
    # slice is made of the colour array alone, not as the active scalars, so
    # it arrives whole and the client draws it too. A surface of it the
    # server draws.
    ipf_modes = [m for m in RENDER_MODES if m != "client" or layout == "Image"]
    for shown in pictures(view, os.path.join(out, "ipf-%s-%s.png" % (layout, fmt)), display):
        matching = sum(1 for p in shown if p in colours)
        t.check(len(shown) > 10000 and matching == len(shown),
                "%s: %d of %d map pixels are the filter's colours" % (fmt, matching, len(shown)))
    # Drawn as a surface (lit, its colours blended between points), the map
    # is still in the filter's colours, not one solid colour.
    display.Representation = "Surface"
    for lit in pictures(view, os.path.join(out, "ipf-surface-%s-%s.png" % (layout, fmt)), display, ipf_modes):
        t.check(len(lit) > 10000 and len(set(lit)) > 20,
                "%s IPF surface: %d colours on %d map pixels" % (fmt, len(set(lit)), len(lit)))
    simple.Hide(ipf, view)
    # A filter's output that carries the colours on, coloured by them as a
    # user does: the same colours in every render mode.
    clip = simple.Clip(Input=ipf, ClipType="Plane")
    clip.ClipType.Origin = ipf.GetDataInformation().GetBounds()[0:6:2]
    clip.ClipType.Normal = [-1, 0, 0]
    clipped = simple.Show(clip, view)
    simple.ColorBy(clipped, ("POINTS", "Orientation Coloring"))
    clipped.MapScalars = 0
    for cut in pictures(view, os.path.join(out, "ipf-clip-%s-%s.png" % (layout, fmt)), clipped, ipf_modes):
        t.check(len(cut) > 10000 and len(set(cut)) > 20,
                "%s IPF clipped: %d colours on %d map pixels" % (fmt, len(set(cut)), len(cut)))
    simple.Delete(clipped)
    simple.Delete(clip)
    simple.Delete(display)
    simple.Delete(ipf)
    simple.Delete(scan)


def line_pixels(view, path, mode):
    """The pixels of a picture that are not the background (a line of points
    is too thin for map_pixels)."""
    if mode != "builtin":
        view.RemoteRenderThreshold = 1e9 if mode == "client" else 0
    t.screenshot(view, path, BACKGROUND)
    return [p for p in t.image_pixels(path)[2] if p != BACKGROUND]


# A scan of one row or one column comes up as a line of its points (an image
# slice cannot draw it), in grey and as the IPF colours, in every render mode
# (under MPI the other ranks hold no piece). Drawn by several server ranks a
# line shows nothing (whatever the representation: the compositing finds no
# pixels in a box flat in two directions); the client draws it, as it does by
# default for data this small.
LINE_MODES = [m for m in RENDER_MODES if m != "server" or ranks == 1]
for cols, rows in ((60, 1), (1, 40)):
    what = "%d x %d scan" % (cols, rows)
    scan = simple.OpenDataFile(t.generate(os.path.join(out, "line-%dx%d.ang" % (cols, rows)), "ang", cols, rows))
    display = simple.Show(scan, view)
    t.check(display.Representation == "Surface", "%s representation %r" % (what, display.Representation))
    for mode in LINE_MODES:
        drawn = line_pixels(view, os.path.join(out, "line-%dx%d-%s.png" % (cols, rows, mode)), mode)
        t.check(len(drawn) > 100 and all(r == g == b for r, g, b in drawn),
                "%s (%s): %d grey pixels of %d drawn" % (what, mode, sum(1 for r, g, b in drawn if r == g == b), len(drawn)))
    simple.Hide(scan, view)
    ipf = pv["InversePoleFigure"](Input=scan)
    display = simple.Show(ipf, view)
    t.check(display.Representation == "Surface", "%s IPF representation %r" % (what, display.Representation))
    t.check(display.MapScalars == 0, "%s IPF maps its colours" % what)
    for mode in LINE_MODES:
        drawn = line_pixels(view, os.path.join(out, "line-ipf-%dx%d-%s.png" % (cols, rows, mode)), mode)
        t.check(len(drawn) > 100 and len(set(drawn)) > 3, "%s IPF (%s): %d pixels, %d colours" % (
            what, mode, len(drawn), len(set(drawn))))
    simple.Delete(display)
    simple.Delete(ipf)
    simple.Delete(simple.GetRepresentation(scan, view))
    simple.Delete(scan)


def volume_file(fmt, slices):
    """An .h5ebsd volume of `slices` generated sections of two phases, its
    slices one point step apart."""
    import subprocess
    prefix = os.path.join(out, "stack-" + fmt, "s_")
    subprocess.run([os.environ["ORVEX_TOOL"], "generate", "--slices", str(slices), "--format", fmt, "--cols", "24",
           "--rows", "16", "--phases", "2", prefix], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    path = os.path.join(out, "volume-%s.h5ebsd" % fmt)
    subprocess.run([os.environ["ORVEX_TOOL"], "import", "--output", path, "--force", "--z-resolution", "0.5", "--dir",
           os.path.dirname(prefix), "--prefix", "s_", "--width", "1", "--first", "0", "--last", str(slices - 1),
           "--extension", fmt], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path


def side_picture(view, proxy, path, display=None, modes=None):
    """The map pixels of the output seen along y, the x-z face of a volume, in
    each render mode (as pictures() takes them)."""
    bounds = proxy.GetDataInformation().GetBounds()
    centre = [(bounds[2 * a] + bounds[2 * a + 1]) / 2 for a in range(3)]
    view.CameraFocalPoint = centre
    view.CameraPosition = [centre[0], centre[1] - 100.0, centre[2]]
    view.CameraViewUp = [0, 0, 1]
    return pictures(view, path, display, modes)


for layout, fmt, quality, node in (("Image", "ang", "Image Quality", "ImageQuality"),
                                   ("Image", "ctf", "BandContrast", "BandContrast"),
                                   ("Blocks", "ang", "Image Quality", "ImageQuality")):
    what = "%s %s volume" % (layout, fmt)
    volume = simple.OpenDataFile(volume_file(fmt, 10))
    volume.OutputLayout = layout
    display = simple.Show(volume, view)
    t.check(display.Representation == "Surface", "%s representation %r" % (what, display.Representation))
    t.check(display.MapScalars == 1, "%s maps its values" % what)
    t.check(not scalar_bar_visible(display, view), "%s scalar bar shown" % what)
    if layout == "Image":
        t.check(list(display.ColorArrayName) == ["POINTS", quality], "%s colours %r"
                % (what, list(display.ColorArrayName)))
        check_range(display, volume.GetDataInformation().GetPointDataInformation().GetArrayInformation(quality), what)
    else:
        t.check(list(display.BlockSelectors) == ["//" + node],
                "%s blocks shown %r" % (what, list(display.BlockSelectors)))
        t.check(list(display.ColorArrayName) == ["POINTS", "Data"], "%s colours %r"
                % (what, list(display.ColorArrayName)))
        block = volume.GetSubsetDataInformation(0, "//" + node, "Hierarchy")
        check_range(display, block.GetPointDataInformation().GetArrayInformation("Data"), what)
        # Block Slice of the volume: the slice and direction asked for.
        display.Representation = "Block Slice"
        whole, extent = volume.GetDataInformation().GetBounds(), volume.GetDataInformation().GetExtent()
        for mode, index, axis in (("XY Plane", 2, 2), ("XZ Plane", 3, 1), ("YZ Plane", 4, 0)):
            display.SliceMode = mode
            display.Slice = index
            simple.Render(view)
            bounds = display.GetRepresentedDataInformation().GetBounds()
            at = whole[2 * axis] + index * (whole[2 * axis + 1] - whole[2 * axis]) / (extent[2 * axis + 1] - extent[2 * axis])
            t.check(abs(bounds[2 * axis] - at) < 1e-6 and abs(bounds[2 * axis + 1] - at) < 1e-6,
                    "%s: Block Slice %d in the %s has bounds %r" % (what, index, mode, bounds))
        display.Representation = "Surface"
        display.SliceMode = "XY Plane"
        display.Slice = 0
    # 24 points by 10 layers: a face in a 480 x 360 picture, where a layer
    # seen edge on is a line of a few pixels.
    for side in side_picture(view, volume, os.path.join(out, "volume-%s-%s.png" % (layout, fmt))):
        t.check(len(side) > 20000, "%s volume: %d pixels of its side" % (fmt, len(side)))
        t.check(len(set(side)) > 20, "%s volume: %d colours on its side" % (fmt, len(set(side))))
    simple.Hide(volume, view)

    ipf = pv["InversePoleFigure"](Input=volume)
    display = simple.Show(ipf, view)
    t.check(display.Representation == "Surface", "%s volume IPF representation %r" % (fmt, display.Representation))
    t.check(list(display.ColorArrayName) == ["POINTS", "Orientation Coloring"],
            "%s volume IPF colours %r" % (fmt, list(display.ColorArrayName)))
    t.check(display.MapScalars == 0, "%s volume IPF maps its colours" % fmt)
    t.check(not scalar_bar_visible(display, view), "%s volume IPF scalar bar shown" % fmt)
    ipf_modes = [m for m in RENDER_MODES if m != "client" or layout == "Image"]  # as for scans
    for side in side_picture(view, ipf, os.path.join(out, "volume-ipf-%s-%s.png" % (layout, fmt)), display,
                             ipf_modes):
        t.check(len(side) > 20000, "%s volume IPF: %d pixels of its side" % (fmt, len(side)))
        t.check(len(set(side)) > 20, "%s volume IPF: %d colours on its side" % (fmt, len(set(side))))
    simple.Delete(display)

    # One slice of the volume is a map: an image again.
    volume.ZEnd = volume.ZStart
    display = simple.Show(ipf, view)
    t.check(display.Representation == "Slice", "%s one-slice IPF representation %r"
            % (what, display.Representation))
    t.check(display.MapScalars == 0, "%s one-slice IPF maps its colours" % what)
    simple.Delete(display)
    if layout == "Image":
        simple.Delete(simple.GetRepresentation(volume, view))  # a new one, as a new Show makes
        display = simple.Show(volume, view)
        t.check(display.Representation == "Slice", "%s of one slice: representation %r"
                % (what, display.Representation))
        view.CameraPosition = [0, 0, 100]  # seen from above, as a map
        view.CameraFocalPoint = [0, 0, 0]
        view.CameraViewUp = [0, 1, 0]
        check_grey(pictures(view, os.path.join(out, "volume-one-slice-%s.png" % fmt)), what + " of one slice")
        simple.Delete(display)
    volume.ZEnd = 9
    simple.Delete(ipf)
    simple.Delete(volume)
if remote:
    simple.Disconnect()
print("first_picture_test: OK (%d rank(s))" % ranks)
