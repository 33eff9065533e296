"""The grain reader under `mpirun -np 2 pvserver`: the grains come once (on
piece 0), every rank has the same block structure, and Crystal Interface
Coloring runs on every rank without an error."""
import os

import grain_files
import orvex_test as t
from paraview import servermanager, simple

out = t.output_dir()

# The grain file, written by one process before connecting (the writer is a
# serial writer: under MPI every rank that runs it would write the file).
t.load_plugin()
grain_files.define_writer()
grain_file = os.path.join(out, "grains.h5ti")
grain_files.write_grain_file(grain_file)

t.connect_when_up(int(os.environ["ORVEX_PVSERVER_PORT"]))
t.check(servermanager.ActiveConnection.GetNumberOfDataPartitions() == 2, "not two server ranks")
pv = t.load_plugin(remote=True)

grains = simple.OpenDataFile(grain_file)
t.check(grains.GetXMLName() == "H5TiGrainReader", "reader " + grains.GetXMLName())
grains.SelectedNeighborList = [9, 4]
grains.UpdatePipeline()
info = grains.GetDataInformation().DataInformation
# Three cubes of 24 points and 6 faces each, not one copy per rank.
t.check(info.GetNumberOfPoints() == 72, "points %d" % info.GetNumberOfPoints())
t.check(info.GetNumberOfCells() == 18, "cells %d" % info.GetNumberOfCells())
# Both ranks hold the three blocks; those of rank 1 are empty.
t.check(info.GetNumberOfDataSets() == 6, "data sets %d" % info.GetNumberOfDataSets())

coloring = pv["CrystalInterfaceColoring"](Input=grains)
coloring.UpdatePipeline()
info = coloring.GetDataInformation().DataInformation
t.check(info.GetNumberOfCells() == 18, "coloured cells %d" % info.GetNumberOfCells())
colours = coloring.CellData["Interface_Coloring"]
t.check(colours is not None and colours.GetNumberOfComponents() == 3, "no colour array")
t.check(colours.GetRange(0) == (38.0, 255.0), "red range %r" % (colours.GetRange(0),))
print("grains_mpi_test: OK")
