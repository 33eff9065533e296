"""The first picture of a scan source in pvbatch: Show() and the first render
of its output as it comes up (the representation the plugin's hints give),
and the process's peak memory.

    xvfb-run -a pvbatch scripts/bench_first_picture.py PLUGIN SCAN [REPRESENTATION]

With REPRESENTATION (e.g. Surface) the output is switched to it before the
first render, to compare with what the scan comes up as."""
import resource
import sys
import time

from paraview import simple

simple.LoadPlugin(sys.argv[1], ns=globals())
scan = simple.OpenDataFile(sys.argv[2])
scan.UpdatePipeline()
view = simple.CreateView("RenderView")
start = time.perf_counter()
display = simple.Show(scan, view)
if len(sys.argv) > 3:
    display.Representation = sys.argv[3]
shown = time.perf_counter() - start
start = time.perf_counter()
simple.Render(view)
rendered = time.perf_counter() - start
print("%s: %s of %s, Show %.2f s, first render %.2f s, peak RSS %.2f GB"
      % (sys.argv[2], display.Representation, list(display.BlockSelectors), shown, rendered,
         resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1e6))
