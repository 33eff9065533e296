"""Grain surfaces under `mpirun -np 3 pvserver`: output 3 of Reconstruct
Grains on a generated volume holds every grain once (the surfaces of one
process, on rank 0; the other ranks hold the same blocks, empty), and File >
Save Data writes one grain file whose grains are those of one process."""
import os
import subprocess

import orvex_test as t
from paraview import servermanager, simple

out = t.output_dir()
tool = os.environ["ORVEX_TOOL"]
RANKS = 3


def surface_figures(proxy, port):
    info = proxy.GetDataInformation(port).DataInformation
    return info.GetNumberOfPoints(), info.GetNumberOfCells(), info.GetNumberOfDataSets()


prefix = os.path.join(out, "slices", "slice_")
subprocess.run([tool, "generate", "--slices", "10", "--format", "ctf", "--cols", "20", "--rows", "16",
                "--phases", "2", "--seed", "4", "--grain-size", "6", prefix], check=True, stdout=subprocess.DEVNULL)
volume_path = os.path.join(out, "volume.h5ebsd")
subprocess.run([tool, "import", "--output", volume_path, "--force", "--dir", os.path.dirname(prefix), "--prefix",
                "slice_", "--width", "1", "--first", "0", "--last", "9", "--extension", "ctf"], check=True,
               stdout=subprocess.DEVNULL)

# One process: the reference.
pv = t.load_plugin()
volume = simple.OpenDataFile(volume_path)
volume.OutputLayout = "Image"
grains = pv["ReconstructGrains"](Input=volume)
grains.UpdatePipeline()
points, cells, sets = surface_figures(grains, 3)
grain_count = servermanager.Fetch(grains, idx=2).GetNumberOfRows()
t.check(sets == grain_count > 5 and cells > 0, "one process: %d blocks, %d grains" % (sets, grain_count))
simple.Delete(grains)
simple.Delete(volume)

t.connect_when_up(int(os.environ["ORVEX_PVSERVER_PORT"]))
t.check(servermanager.ActiveConnection.GetNumberOfDataPartitions() == RANKS, "not %d server ranks" % RANKS)
pv = t.load_plugin(remote=True)

volume = simple.OpenDataFile(volume_path)
volume.OutputLayout = "Image"
grains = pv["ReconstructGrains"](Input=volume)
grains.UpdatePipeline()
got = surface_figures(grains, 3)
t.check(got == (points, cells, RANKS * sets),
        "%d ranks: %d points, %d faces, %d blocks; one process %d, %d, %d blocks a rank" %
        ((RANKS,) + got + (points, cells, sets)))

saved = os.path.join(out, "saved.h5ti")
simple.SaveData(saved, proxy=simple.OutputPort(grains, 3))
t.check(os.path.isfile(saved) and not os.path.exists(saved + ".part"), "no grain file, or a part file left")
reader = pv["H5TiGrainReader"](FileName=saved, LoadAllGrains=1)
reader.UpdatePipeline()
info = reader.GetDataInformation().DataInformation
# Block 0 (grain 1) and then every grain of the index.
t.check(info.GetNumberOfPoints() > points and info.GetNumberOfCells() > cells,
        "the file's grains: %d points, %d faces; output 3 %d, %d" %
        (info.GetNumberOfPoints(), info.GetNumberOfCells(), points, cells))
reader.LoadAllGrains = 0
reader.GrainId = grain_count
reader.UpdatePipeline()
t.check(reader.GetDataInformation().DataInformation.GetNumberOfCells() > 0, "the last grain is not in the file")
print("grain_surfaces_mpi_test: OK")
