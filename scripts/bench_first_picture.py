"""The first picture of a scan source in pvbatch: the open (OpenDataFile and
the data pass), Show() and the first render of its output as it comes up (the
representation the plugin's hints give), and the process's peak memory.

    xvfb-run -a pvbatch scripts/bench_first_picture.py PLUGIN SCAN [LAYOUT [REPRESENTATION]]

LAYOUT is the source's Output Layout ("Image", "Blocks"; a plugin without the
property takes none). With REPRESENTATION (e.g. Surface) the output is
switched to it before the first render, to compare with what the scan comes
up as. Prints one JSON object: layout, representation, the seconds of "open",
"show" and "render", and "peak_bytes" (the process's peak resident memory)."""
import json
import resource
import sys
import time

from paraview import simple

simple.LoadPlugin(sys.argv[1], ns=globals())
start = time.perf_counter()
scan = simple.OpenDataFile(sys.argv[2])
layout = sys.argv[3] if len(sys.argv) > 3 else None
if layout and scan.GetProperty("OutputLayout") is not None:
    scan.OutputLayout = layout
scan.UpdatePipeline()
opened = time.perf_counter() - start
view = simple.CreateView("RenderView")
start = time.perf_counter()
display = simple.Show(scan, view)
if len(sys.argv) > 4:
    display.Representation = sys.argv[4]
shown = time.perf_counter() - start
start = time.perf_counter()
simple.Render(view)
rendered = time.perf_counter() - start
print(json.dumps({"layout": layout if scan.GetProperty("OutputLayout") is not None else "(none)",
                  "representation": display.SMProxy.GetProperty("Representation").GetElement(0), "open": opened, "show": shown,
                  "render": rendered, "peak_bytes": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024}))
