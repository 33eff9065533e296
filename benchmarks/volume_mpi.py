"""pvbatch part of benchmarks/volume_mpi.sh: every rank opens an .h5ebsd
volume with the Orvex plugin and colours its piece with Inverse Pole Figure
(no render), or with --grains reconstructs the grains of it with the other
ranks (Reconstruct Grains, its defaults).

    mpirun --bind-to none -np N pvbatch --symmetric benchmarks/volume_mpi.py PLUGIN VOLUME [--header-only|--grains]

Each rank prints one JSON line: {"rank", "ranks", "seconds" (open + IPF of
its piece, timed from a barrier so that all ranks start together), "voxels"
(of its piece), "slices" (the slices it read), "read_seconds" and
"ipf_seconds" (the two parts of "seconds": the filter's, IPF or Reconstruct Grains)}. With --header-only the ranks
stop after the information pass: the memory baseline of ParaView, the plugin
and the proxies without data.
"""
import json
import sys
import time

from paraview import simple
from vtkmodules.vtkParallelCore import vtkMultiProcessController

if __name__ == "__main__":
    if len(sys.argv) not in (3, 4) or sys.argv[3:] not in ([], ["--header-only"], ["--grains"]):
        print(__doc__)
        sys.exit(2)
    controller = vtkMultiProcessController.GetGlobalController()
    rank = controller.GetLocalProcessId()
    ranks = controller.GetNumberOfProcesses()
    functions = {"__name__": "orvex"}  # LoadPlugin fills a non-empty namespace
    simple.LoadPlugin(sys.argv[1], remote=False, ns=functions)
    reader = simple.OpenDataFile(sys.argv[2])
    grains = sys.argv[3:] == ["--grains"]
    ipf = functions["ReconstructGrains" if grains else "InversePoleFigure"](Input=reader)
    result = {"rank": rank, "ranks": ranks}
    if sys.argv[3:] != ["--header-only"]:
        controller.Barrier()
        t0 = time.perf_counter()
        reader.UpdatePipeline()
        t1 = time.perf_counter()
        ipf.UpdatePipeline()
        t2 = time.perf_counter()
        result["seconds"] = t2 - t0
        result["read_seconds"] = t1 - t0
        result["ipf_seconds"] = t2 - t1
        coloured = ipf.GetClientSideObject().GetOutputDataObject(0)
        result["voxels"] = coloured.GetNumberOfPoints()
        indices = reader.GetClientSideObject().GetOutputDataObject(0).GetFieldData().GetArray("Slice Indices")
        result["slices"] = [indices.GetValue(i) for i in range(indices.GetNumberOfTuples())]
    else:
        reader.UpdatePipelineInformation()
    controller.Barrier()
    print(json.dumps(result), flush=True)
