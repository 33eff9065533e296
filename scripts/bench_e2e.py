"""pvbatch part of scripts/bench.py: times opening a scan with the Orvex
plugin, colouring it by inverse pole figure and saving the PNG.

    pvbatch scripts/bench_e2e.py PLUGIN SCAN OUT.png

Prints one JSON object: {"seconds": wall time of loading the plugin, opening,
colouring, rendering and saving, "stages": the time of each of these steps}.
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ipf_image  # noqa: E402

if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__)
        sys.exit(2)
    stages = {}
    t0 = time.perf_counter()
    ipf_image.render_ipf(sys.argv[1], sys.argv[2], sys.argv[3], stages=stages)
    seconds = time.perf_counter() - t0
    print(json.dumps({"seconds": seconds, "stages": stages}))
