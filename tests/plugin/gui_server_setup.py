"""Startup script of the GUI as the client of a pvserver (paraview --script,
run by gui_server_client.sh). In the GUI's own render view, drawn by the GUI
from the geometry it receives (below the view's remote-render threshold):
the Inverse Pole Figure's output comes up as an image in the filter's own
colours; drawn as a Surface, it is still in its colours, not one solid
colour; both times the data the GUI received carry "Orientation Coloring"
as their active scalars. Writes ORVEX_GUI_OUT/gui-server.txt when every
check passed; what the checks print (a failed one "FAILED: ...") goes to
ORVEX_GUI_OUT/gui-python.log."""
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
        t.check_delivered_names(display, view, representation)
        shown = t.map_pixels(path, BACKGROUND)
        t.check(len(shown) > 10000 and len(set(shown)) > 20,
                "%s: %d colours on %d map pixels" % (representation, len(set(shown)), len(shown)))
        if representation == "Slice":
            matching = sum(1 for p in shown if p in colours)
            t.check(matching == len(shown), "Slice: %d of %d map pixels are the filter's colours"
                    % (matching, len(shown)))
        counts.append("%s %d colours" % (representation, len(set(shown))))
    with open(os.path.join(out, "gui-server.txt"), "w") as f:
        f.write("gui_server: OK (drawn by the GUI; %s)\n" % ", ".join(counts))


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
