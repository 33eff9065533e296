"""pvbatch part of scripts/bench.py --mpi: every rank opens a scan with the
Orvex plugin and times its reader's update (no render).

    mpirun --bind-to none -np N pvbatch --symmetric scripts/bench_mpi.py PLUGIN SCAN [--header-only]

Each rank prints one JSON line: {"rank", "ranks", "update_seconds" (the data
pass of its piece, after a barrier so that all ranks start together),
"update_cpu_seconds" (the CPU time of the rank's threads in it),
"update_system_seconds" (the part of it spent in the kernel: mostly the page
faults of the rank's new columns, which a virtual machine whose host takes
back free memory makes expensive),
"points" (of its piece), "lines_parsed"}. With --header-only the ranks stop
after the information pass (the memory baseline: ParaView, the plugin and a
reader proxy without data).
"""
import json
import resource
import sys
import time

from paraview import simple
from vtkmodules.vtkParallelCore import vtkMultiProcessController

if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        sys.exit(2)
    controller = vtkMultiProcessController.GetGlobalController()
    rank = controller.GetLocalProcessId()
    ranks = controller.GetNumberOfProcesses()
    plugin_functions = {"__name__": "orvex"}  # LoadPlugin fills a non-empty namespace
    simple.LoadPlugin(sys.argv[1], remote=False, ns=plugin_functions)
    reader = simple.OpenDataFile(sys.argv[2])
    reader.UpdatePipelineInformation()
    result = {"rank": rank, "ranks": ranks}
    if len(sys.argv) == 3:
        controller.Barrier()
        c0 = time.process_time()
        s0 = resource.getrusage(resource.RUSAGE_SELF).ru_stime
        t0 = time.perf_counter()
        reader.UpdatePipeline()
        result["update_seconds"] = time.perf_counter() - t0
        result["update_cpu_seconds"] = time.process_time() - c0
        result["update_system_seconds"] = resource.getrusage(resource.RUSAGE_SELF).ru_stime - s0
        algorithm = reader.GetClientSideObject()
        output = algorithm.GetOutputDataObject(0)
        # The rank's points: of the image, or of the first block ("Blocks").
        result["points"] = (output.GetBlock(0) if output.IsA("vtkMultiBlockDataSet") else output).GetNumberOfPoints()
        reader.UpdatePropertyInformation()
        result["lines_parsed"] = int(reader.GetProperty("NumberOfLinesParsed").GetElement(0))
    controller.Barrier()
    print(json.dumps(result), flush=True)
