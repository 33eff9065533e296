"""vtkH5PolyDataWriter under `mpirun -np 2 pvbatch`: the file is written once,
by rank 0, and holds the pieces of every rank (no rank writes beside another,
no HDF5 error); reading it back gives the whole surface.

Arguments: PLUGIN OUTDIR MODE; MODE "reference" is the same in one process
(serial pvpython), "pvbatch" the run under mpirun."""
import os
import sys

import grain_files
import orvex_test as t
from paraview import servermanager, simple
from vtkmodules.vtkFiltersSources import vtkSphereSource
from vtkmodules.vtkParallelCore import vtkMultiProcessController

# pvbatch runs this script on rank 0; the other rank serves its pipeline.
controller = vtkMultiProcessController.GetGlobalController()
ranks = controller.GetNumberOfProcesses() if controller else 1
mode = sys.argv[3] if len(sys.argv) > 3 else "pvbatch"
t.check(ranks == (2 if mode == "pvbatch" else 1), "%s with %d ranks" % (mode, ranks))

out = t.output_dir()
t.load_plugin()
grain_files.define_writer()

# A sphere source gives each rank a piece of its own.
resolution = dict(ThetaResolution=24, PhiResolution=16)
sphere = simple.Sphere(**resolution)
path = os.path.join(out, "sphere.h5")
if os.path.exists(path):
    os.remove(path)
grain_files.write(sphere, path, "/1", append=0)
grain_files.write(sphere, path, "/2", append=1)

whole = vtkSphereSource()
whole.SetThetaResolution(resolution["ThetaResolution"])
whole.SetPhiResolution(resolution["PhiResolution"])
whole.Update()
cells = whole.GetOutput().GetNumberOfCells()

# A box cannot be split: rank 0 has all of it, the other rank nothing, and
# the file holds it once.
box = simple.Box()
grain_files.write(box, path, "/3", append=1)
reader = servermanager.sources.H5PolyDataReader(FileName=path, Hdf5Path="/3")
reader.UpdatePipeline()
info = reader.GetDataInformation().DataInformation
t.check(info.GetNumberOfPoints() == 24 and info.GetNumberOfCells() == 6,
        "the box: %d points, %d cells" % (info.GetNumberOfPoints(), info.GetNumberOfCells()))

for hdf_path in ("/1", "/2"):
    reader = servermanager.sources.H5PolyDataReader(FileName=path, Hdf5Path=hdf_path)
    reader.UpdatePipeline()
    info = reader.GetDataInformation().DataInformation
    t.check(info.GetNumberOfCells() == cells,
            "%s holds %d cells, the whole sphere %d" % (hdf_path, info.GetNumberOfCells(), cells))
print("writer_mpi_test %s: OK" % mode)
