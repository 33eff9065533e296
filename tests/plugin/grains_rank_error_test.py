"""mpirun -np N pvbatch --symmetric: Reconstruct Grains when the scan fails
on one rank only (its copy missing): every rank's pass ends (none waits for
the others' exchange) with an error and empty outputs, the failing rank's
too; after the file is mended every rank reconstructs again, together, and
the ranks' grain tables hold each grain once. A scan of fewer rows than
ranks (some pieces empty) reconstructs on every rank. A hang shows as the
test's timeout.

    mpirun -np N pvbatch --symmetric grains_rank_error_test.py PLUGIN OUTDIR
"""
import os
import shutil

import orvex_test as t
from paraview import simple
from vtkmodules.util.misc import calldata_type
from vtkmodules.vtkCommonCore import VTK_STRING, vtkIntArray
from vtkmodules.vtkParallelCore import vtkCommunicator

controller, rank, ranks, out = t.mpi_ranks(2)
FAILING = 1
# (name, format, cols, rows, the failing rank's copy is missing)
CASES = [("missing.ang", "ang", 30, 21, True), ("tworows.ctf", "ctf", 40, 2, False)]

if rank == 0:
    os.makedirs(out, exist_ok=True)
    for name, fmt, cols, rows, _ in CASES:
        t.generate(os.path.join(out, name), fmt, cols, rows, phases=2, seed=4)
controller.Barrier()
pv = t.load_plugin()
problems = []


def expect(condition, message):
    if not condition:
        problems.append("%s (rank %d of %d)" % (message, rank, ranks))


def total(value):
    """The sum of value over the ranks."""
    mine, every = vtkIntArray(), vtkIntArray()
    mine.SetNumberOfTuples(1)
    every.SetNumberOfTuples(1)
    mine.SetValue(0, value)
    controller.AllReduce(mine, every, vtkCommunicator.SUM_OP)
    return every.GetValue(0)


def table_rows(grains):
    return grains.GetClientSideObject().GetOutputDataObject(2).GetNumberOfRows()


for name, fmt, cols, rows, missing in CASES:
    source = os.path.join(out, name)
    path = os.path.join(out, "rank%d-%s" % (rank, name))
    shutil.copyfile(source, path)
    # The grains of one process, on every rank alone.
    serial = pv["ReconstructGrains"](Input=pv["AngReader" if fmt == "ang" else "CtfReader"](FileName=source))
    serial.GetClientSideObject().UpdatePiece(0, 1, 0)
    serial_grains = table_rows(serial)
    expect(serial_grains > 3, "%s: %d grains in one process" % (name, serial_grains))

    if missing and rank == FAILING:
        os.remove(path)
    reader = pv["AngReader" if fmt == "ang" else "CtfReader"](FileName=path)
    grains = pv["ReconstructGrains"](Input=reader)
    errors = []

    @calldata_type(VTK_STRING)
    def on_error(caller, event, message, errors=errors):
        errors.append(message.strip())

    for algorithm in (reader.GetClientSideObject(), grains.GetClientSideObject()):
        algorithm.AddObserver("ErrorEvent", on_error)
        algorithm.GetExecutive().AddObserver("ErrorEvent", on_error)
    controller.Barrier()
    grains.UpdatePipeline()
    image = grains.GetClientSideObject().GetOutputDataObject(0)
    if missing:
        expect(errors, "%s: no error on this rank" % name)
        expect(image.GetNumberOfPoints() == 0 and table_rows(grains) == 0,
               "%s: outputs of %d points, %d grains after a failed read on rank %d"
               % (name, image.GetNumberOfPoints(), table_rows(grains), FAILING))
        shutil.copyfile(source, path)
        controller.Barrier()
        del errors[:]
        simple.ReloadFiles(reader)
        grains.UpdatePipeline()
    expect(not errors, "%s: errors %s" % (name, errors))
    grain_count = total(table_rows(grains))
    expect(grain_count == serial_grains, "%s: the ranks' tables hold %d grains, one process %d"
           % (name, grain_count, serial_grains))
    for p in (grains, reader, serial):
        simple.Delete(p)

controller.Barrier()
for problem in problems:
    print("FAILED: " + problem, flush=True)
controller.Barrier()
if rank == 0 and not problems:
    print("grains_rank_error_test: OK on %d ranks" % ranks)
