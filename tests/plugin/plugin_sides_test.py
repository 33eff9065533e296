"""A pvpython client of a pvserver that has the plugin, with the plugin loaded
on the client too or not (ORVEX_CLIENT_PLUGIN=1 or 0). Either way the client
shows and draws any image (a Wavelet, a scan in both layouts, the Inverse
Pole Figure's output) without aborting; the plugin's own representation type
("Block Slice") is offered only where the client can make it."""
import os
import sys

import orvex_test as t
from paraview import simple

on_client = os.environ.get("ORVEX_CLIENT_PLUGIN") == "1"
t.connect()
pv = t.load_plugin(remote=True)
if on_client:
    simple.LoadPlugin(sys.argv[1], remote=False, ns=pv)
out = t.output_dir()
BACKGROUND = (255, 0, 255)
view = simple.CreateView("RenderView")
simple.SetActiveView(view)


def drawn(proxy, what, representation=None):
    """Shows the proxy alone, in the representation type given, and returns
    the types offered; checks that the client and the server both draw it."""
    display = simple.Show(proxy, view)
    if representation:
        display.Representation = representation
    offered = list(display.GetProperty("Representation").Available)
    for mode, threshold in (("client", 1e9), ("server", 0)):
        view.RemoteRenderThreshold = threshold  # MB of geometry
        path = os.path.join(out, "%s-%s.png" % (what, mode))
        t.screenshot(view, path, BACKGROUND)
        pixels = t.map_pixels(path, BACKGROUND)
        t.check(len(pixels) > 1000, "%s (%s, drawn by the %s): %d pixels" % (
            what, display.Representation, mode, len(pixels)))
    simple.Hide(proxy, view)
    return offered


wavelet = simple.Wavelet()
offered = drawn(wavelet, "wavelet", "Slice")
t.check(("Block Slice" in offered) == on_client, "Wavelet offered %r" % offered)

path = t.generate(os.path.join(out, "scan.ang"), "ang", 60, 40)
for layout in ("Image", "Blocks"):
    scan = simple.OpenDataFile(path)
    scan.OutputLayout = layout
    # Without the plugin on the client, the multi-block of the "Blocks" layout
    # comes up as the reader's hint says ("Slice", which draws no multi-block):
    # the user picks Surface.
    offered = drawn(scan, "scan-" + layout, None if on_client or layout == "Image" else "Surface")
    t.check(("Block Slice" in offered) == on_client, "%s scan offered %r" % (layout, offered))
    if on_client and layout == "Blocks":
        display = simple.GetDisplayProperties(scan, view)
        t.check(display.Representation == "Block Slice", "Blocks first picture %r" % display.Representation)
    if on_client and layout == "Image":
        # A solid colour: the scan's image has no active scalars, the slice is
        # still drawn (of its first array), without errors on either side.
        simple.ColorBy(simple.GetDisplayProperties(scan, view), None)
        drawn(scan, "scan-solid", "Slice")
    ipf = pv["InversePoleFigure"](Input=scan)
    drawn(ipf, "ipf-" + layout, "Slice" if layout == "Image" else "Surface")
    simple.Delete(ipf)
    simple.Delete(scan)

simple.Disconnect()
with open(os.path.join(out, "pvserver.log")) as log:
    errors = [line for line in log if "ERR|" in line or "FATL|" in line]
t.check(not errors, "the server reported: %s" % "".join(errors[:5]))
print("plugin_sides_test: OK")
