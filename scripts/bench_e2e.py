"""pvbatch part of scripts/bench.py: times opening a scan with the Orvex
plugin, colouring it by inverse pole figure and saving the PNG, step by step.

    pvbatch scripts/bench_e2e.py PLUGIN SCAN OUT.png

Prints one JSON object: {"seconds": wall time of all the steps, "stages":
the time of each step (see ipf_image.render_ipf) and "first object" (below),
"reads": the scan source's own reads within them, from VTK's timer log:
"header" (the information pass's header read) and "file" (the data pass's
readFile)}.

ParaView's paraview.simple imports paraview.catalyst.detail (which loads its
in-situ modules) when the first pipeline object of a process is made,
whichever it is; the script makes that import first and times it as "first
object", so that "open" is the reader's own OpenDataFile. A user's first
OpenDataFile in a fresh process pays both.
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ipf_image  # noqa: E402
from vtkmodules.vtkCommonSystem import vtkTimerLog  # noqa: E402

# The events the scan sources mark around their reads.
READ_EVENTS = {"Scan source: read the header": "header", "Scan source: read the file": "file"}


def source_reads():
    """Seconds of the sources' reads in the timer log, by kind."""
    reads = {kind: 0.0 for kind in READ_EVENTS.values()}
    started = {}
    for i in range(vtkTimerLog.GetNumberOfEvents()):
        name = vtkTimerLog.GetEventString(i)
        if name not in READ_EVENTS:
            continue
        kind = vtkTimerLog.GetEventType(i)
        if kind == 1:  # vtkTimerLogEntry::START
            started[name] = vtkTimerLog.GetEventWallTime(i)
        elif kind == 2 and name in started:  # END
            reads[READ_EVENTS[name]] += vtkTimerLog.GetEventWallTime(i) - started.pop(name)
    return reads


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__)
        sys.exit(2)
    stages = {}
    t0 = time.perf_counter()
    import paraview.catalyst.detail  # noqa: E402,F401
    stages["first object"] = time.perf_counter() - t0
    vtkTimerLog.SetMaxEntries(100000)
    vtkTimerLog.ResetLog()
    vtkTimerLog.LoggingOn()
    ipf_image.render_ipf(sys.argv[1], sys.argv[2], sys.argv[3], stages=stages)
    vtkTimerLog.LoggingOff()
    seconds = time.perf_counter() - t0
    print(json.dumps({"seconds": seconds, "stages": stages, "reads": source_reads()}))
