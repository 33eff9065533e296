"""pvbatch part of scripts/bench.py --e2e: Reconstruct Grains with its defaults on a scan, timed.

    pvbatch scripts/bench_grains_e2e.py PLUGIN SCAN REPS

Opens SCAN in the file's own layout (no origin: the points in the order the library's harness,
orvex_grains_speed, reconstructs them), reads it once, then times the filter's update: the first
(proxy, outputs made) and REPS more, each after the filter was marked modified (the source is not read
again; the algorithm's own Update). Prints one JSON object: {"first": seconds, "updates": [seconds, ...], "grains": rows of the grain
table, "boundaries": boundary elements, "cpus": the CPUs the process may run on}.
"""
import json
import os
import sys
import time

from paraview import servermanager, simple

if len(sys.argv) != 4:
    print(__doc__)
    sys.exit(2)
plugin, scan, reps = sys.argv[1], sys.argv[2], int(sys.argv[3])
simple.LoadPlugin(plugin, remote=False, ns=globals())
reader = simple.OpenDataFile(scan)
reader.UpperRight = 0
reader.UpdatePipeline()
t0 = time.perf_counter()
grains = ReconstructGrains(Input=reader)  # noqa: F821 (from the plugin)
grains.UpdatePipeline()
first = time.perf_counter() - t0
algorithm = grains.GetClientSideObject()
updates = []
for _ in range(reps):
    # The filter's own data pass again (the proxy would not update an
    # algorithm whose properties did not change).
    algorithm.Modified()
    t0 = time.perf_counter()
    algorithm.Update()
    updates.append(time.perf_counter() - t0)
table = algorithm.GetOutputDataObject(2)
boundaries = algorithm.GetOutputDataObject(1)
print(json.dumps({"first": first, "updates": updates, "grains": table.GetNumberOfRows(),
                  "boundaries": boundaries.GetNumberOfCells(), "cpus": len(os.sched_getaffinity(0))}))
