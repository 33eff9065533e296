"""Startup script of the GUI (paraview --script, run by gui_server_client.sh),
as the client of a pvserver or on its own. In the GUI's own render view:

- the Inverse Pole Figure's output comes up as an image in the filter's own
  colours; drawn as a Surface, it is still in its colours, not one solid
  colour; drawn by the GUI from the geometry it receives, the data carry
  "Orientation Coloring" under its whole name;
- a user's path with the defaults: Threshold on "Confidence Index" >= 0.1,
  Inverse Pole Figure on the Threshold's output, coloured by "Orientation
  Coloring" (its bytes, drawn by the GUI and, against a server, by the
  server), then by "Image Quality" and by "Phase", each with its own colour
  map over the kept points' range; the same on a volume with a quality
  filter, Threshold on "Good Voxels".

Writes ORVEX_GUI_OUT/gui-server.txt when every check passed; what the checks
print (a failed one "FAILED: ...") goes to ORVEX_GUI_OUT/gui-python.log."""
import os
import sys

import orvex_test as t
from paraview import servermanager, simple

BACKGROUND = (255, 0, 255)  # no IPF colour has a channel at 0


def run(out):
    view = simple.GetActiveViewOrCreate("RenderView")
    view.RemoteRenderThreshold = 1e9  # MB of geometry: the GUI draws
    scan = simple.OpenDataFile(os.path.join(out, "scan.ang"))
    ipf = simple.InversePoleFigure(Input=scan)
    display = simple.Show(ipf, view)
    t.check(display.Representation == "Slice", "IPF representation %r" % display.Representation)
    t.check(list(display.ColorArrayName) == ["POINTS", "Orientation Coloring"],
            "IPF colours %r" % list(display.ColorArrayName))
    colours = set(t.colours(servermanager.Fetch(ipf)))
    counts = []
    for representation in ("Slice", "Surface"):
        display.Representation = representation
        path = os.path.join(out, "gui-%s.png" % representation.lower())
        t.screenshot(view, path, BACKGROUND)
        t.check(not view.SMProxy.GetClientSideObject().GetUseDistributedRenderingForRender(),
                "%s: drawn by the server" % representation)
        if servermanager.ActiveConnection.IsRemote():
            t.check_delivered_names(display, view, representation)
        shown = t.map_pixels(path, BACKGROUND)
        t.check(len(shown) > 10000 and len(set(shown)) > 20,
                "%s: %d colours on %d map pixels" % (representation, len(set(shown)), len(shown)))
        if representation == "Slice":
            matching = sum(1 for p in shown if p in colours)
            t.check(matching == len(shown), "Slice: %d of %d map pixels are the filter's colours"
                    % (matching, len(shown)))
        counts.append("%s %d colours" % (representation, len(set(shown))))
    counts.append(user_path(out, view, scan))
    counts.append(volume_path(out, view))
    with open(os.path.join(out, "gui-server.txt"), "w") as f:
        f.write("gui_server: OK (drawn by the GUI; %s)\n" % ", ".join(counts))


def user_path(out, view, scan):
    """Threshold -> Inverse Pole Figure -> colour by its arrays."""
    remote = servermanager.ActiveConnection.IsRemote()
    for source in simple.GetSources().values():
        simple.Hide(source, view)
    threshold = simple.Threshold(Input=scan, Scalars=["POINTS", "Confidence Index"], LowerThreshold=0.1,
                                 UpperThreshold=1e30, ThresholdMethod="Between")
    ipf = simple.InversePoleFigure(Input=threshold)
    display = simple.Show(ipf, view)
    t.check(list(display.ColorArrayName) == ["POINTS", "Orientation Coloring"] and display.MapScalars == 0,
            "IPF of the Threshold coloured by %r, MapScalars %r" % (list(display.ColorArrayName), display.MapScalars))
    kept = ipf.GetDataInformation().GetNumberOfPoints()
    t.check(0 < kept < scan.GetDataInformation().GetNumberOfPoints(),
            "the Threshold kept %d of %d points" % (kept, scan.GetDataInformation().GetNumberOfPoints()))
    found = []
    for mode, threshold_mb in (("client", 1e9), ("server", 0)) if remote else (("GUI", 1e9),):
        view.RemoteRenderThreshold = threshold_mb
        path = os.path.join(out, "gui-threshold-ipf-%s.png" % mode)
        t.screenshot(view, path, BACKGROUND)
        if mode == "client":
            t.check_delivered_names(display, view, "IPF of the Threshold")
        shown = t.map_pixels(path, BACKGROUND)
        t.check(len(shown) > 5000 and len(set(shown)) > 20,
                "IPF of the Threshold (%s): %d colours on %d pixels" % (mode, len(set(shown)), len(shown)))
        found.append("%s %d colours" % (mode, len(set(shown))))
    view.RemoteRenderThreshold = 1e9
    info = ipf.GetDataInformation().GetPointDataInformation()
    maps = set()
    for name in ("Image Quality", "Phase"):
        simple.ColorBy(display, ("POINTS", name))
        display.RescaleTransferFunctionToDataRange(False, True)
        low, high = info.GetArrayInformation(name).GetComponentRange(0)
        points = list(display.LookupTable.RGBPoints)
        t.check(abs(points[0] - low) < 1e-6 and abs(points[-4] - high) < 1e-6,
                "%s: colour map %r..%r, the kept points %r..%r" % (name, points[0], points[-4], low, high))
        maps.add(display.LookupTable.SMProxy.GetGlobalIDAsString())
        path = os.path.join(out, "gui-threshold-%s.png" % name.replace(" ", "-").lower())
        t.screenshot(view, path, BACKGROUND)
        t.check(len(t.map_pixels(path, BACKGROUND)) > 5000, "%s: nothing drawn" % name)
    t.check(len(maps) == 2, "Image Quality and Phase share a colour map")
    return "Threshold -> IPF of %d points: %s" % (kept, ", ".join(found))


def volume_path(out, view):
    """The same on a volume: quality filter, Threshold on "Good Voxels",
    Inverse Pole Figure, colour by its arrays."""
    import subprocess
    tool = os.environ["ORVEX_TOOL"]
    subprocess.run([tool, "generate", "--slices", "5", "--format", "ang", "--cols", "24", "--rows", "16",
                    "--phases", "2", os.path.join(out, "stack", "s_")], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    path = os.path.join(out, "volume.h5ebsd")
    subprocess.run([tool, "import", "--output", path, "--force", "--z-resolution", "0.5", "--dir",
                    os.path.join(out, "stack"), "--prefix", "s_", "--width", "1", "--first", "0", "--last", "4"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for source in simple.GetSources().values():
        simple.Hide(source, view)
    volume = simple.OpenDataFile(path)
    volume.QualityFilters = ["Confidence Index>0.1"]
    good = simple.Threshold(Input=volume, Scalars=["POINTS", "Good Voxels"], LowerThreshold=1, UpperThreshold=1,
                            ThresholdMethod="Between")
    ipf = simple.InversePoleFigure(Input=good)
    display = simple.Show(ipf, view)
    t.check(list(display.ColorArrayName) == ["POINTS", "Orientation Coloring"] and display.MapScalars == 0,
            "IPF of the good voxels coloured by %r" % (list(display.ColorArrayName),))
    kept = ipf.GetDataInformation().GetNumberOfPoints()
    t.check(0 < kept < volume.GetDataInformation().GetNumberOfPoints(), "the Threshold kept %d voxels" % kept)
    path = os.path.join(out, "gui-volume-ipf.png")
    t.screenshot(view, path, BACKGROUND)
    shown = t.map_pixels(path, BACKGROUND)
    t.check(len(shown) > 5000 and len(set(shown)) > 20,
            "IPF of the good voxels: %d colours on %d pixels" % (len(set(shown)), len(shown)))
    info = ipf.GetDataInformation().GetPointDataInformation()
    for name in ("Image Quality", "Phase"):
        simple.ColorBy(display, ("POINTS", name))
        display.RescaleTransferFunctionToDataRange(False, True)
        low, high = info.GetArrayInformation(name).GetComponentRange(0)
        points = list(display.LookupTable.RGBPoints)
        t.check(abs(points[0] - low) < 1e-6 and abs(points[-4] - high) < 1e-6,
                "volume %s: colour map %r..%r, the good voxels %r..%r" % (name, points[0], points[-4], low, high))
    return "volume: IPF of %d good voxels, %d colours" % (kept, len(set(shown)))


out = os.environ["ORVEX_GUI_OUT"]
with open(os.path.join(out, "gui-python.log"), "w") as log:
    sys.stdout = log
    try:
        run(out)
    except SystemExit:
        pass  # a failed check has printed its message; the missing result file tells
    except Exception as error:  # the GUI would only show it in its own window
        print("FAILED: %r" % error)
    finally:
        sys.stdout = sys.__stdout__
