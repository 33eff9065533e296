"""mpirun -np N pvbatch --symmetric: a scan that fails on one rank only
(missing there when the header is read, or broken there between the header
and the data) ends the update on every rank: the failing rank reports an
error and holds no points, the filter after the source runs on every rank,
the others hold their rows with the values of a serial read, and after the
file is mended all ranks read their rows again together. Scans whose rows
are fewer than the ranks (some pieces empty) and a file that is no scan on
any rank end on every rank too. A hang shows as the test's timeout.

    mpirun -np N pvbatch --symmetric mpi_rank_error_test.py PLUGIN OUTDIR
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

# (name, format, cols, rows, what happens to the failing rank's copy:
# "missing" before the information pass, "broken" after it, "none" nothing;
# "all" makes every rank's copy no scan; layout)
CASES = [
    ("missing.ang", "ang", 23, 17, "missing", "Blocks"),
    ("missing.ctf", "ctf", 23, 17, "missing", "Image"),
    ("broken.ang", "ang", 23, 17, "broken", "Image"),
    ("broken.ctf", "ctf", 23, 17, "broken", "Blocks"),
    ("onerow.ang", "ang", 40, 1, "none", "Blocks"),
    ("tworows.ctf", "ctf", 31, 2, "none", "Image"),
    ("noscan.ang", "ang", 23, 17, "all", "Blocks"),
]

if rank == 0:
    os.makedirs(out, exist_ok=True)
    for name, fmt, cols, rows, _, _ in CASES:
        t.generate(os.path.join(out, name), fmt, cols, rows, phases=2, seed=3)
controller.Barrier()

pv = t.load_plugin()
problems = []


def expect(condition, message):
    if not condition:
        problems.append("%s (rank %d of %d)" % (message, rank, ranks))


def rows_everywhere(extent, rows):
    """The rows that some rank's piece holds, over all ranks."""
    mine, every = vtkIntArray(), vtkIntArray()
    mine.SetNumberOfTuples(rows)
    every.SetNumberOfTuples(rows)
    for row in range(rows):
        mine.SetValue(row, 1 if extent is not None and extent[2] <= row <= extent[3] else 0)
    controller.AllReduce(mine, every, vtkCommunicator.MAX_OP)
    return [every.GetValue(row) for row in range(rows)]


def noscan(path):
    with open(path, "w") as f:
        f.write("# not a scan\nsome text\n")


for name, fmt, cols, rows, what, layout in CASES:
    source = os.path.join(out, name)
    path = os.path.join(out, "rank%d-%s" % (rank, name))
    proxy = "AngReader" if fmt == "ang" else "CtfReader"
    shutil.copyfile(source, path)
    fails_here = what == "all" or (what in ("missing", "broken") and rank == FAILING)

    # The serial read of the whole scan on this rank (piece 0 of 1).
    whole_reader = pv[proxy](FileName=source, OutputLayout=layout)
    whole_reader.GetClientSideObject().UpdatePiece(0, 1, 0)
    whole, _ = t.point_arrays(whole_reader.GetClientSideObject())

    if what == "missing" and rank == FAILING:
        os.remove(path)
    if what == "all":
        noscan(path)
    reader = pv[proxy](FileName=path, OutputLayout=layout)
    errors = []

    @calldata_type(VTK_STRING)
    def on_error(caller, event, message, errors=errors):
        errors.append(message.strip())

    reader.GetClientSideObject().AddObserver("ErrorEvent", on_error)
    reader.UpdatePipelineInformation()
    if what == "broken" and rank == FAILING:
        noscan(path)
    # A filter after the source runs on every rank, the failing one's
    # included (filters may make collectives of their own).
    ipf = pv["InversePoleFigure"](Input=reader)
    ipf_runs = []
    ipf_errors = []
    ipf.GetClientSideObject().AddObserver("StartEvent", lambda caller, event: ipf_runs.append(event))
    ipf.GetClientSideObject().AddObserver("ErrorEvent", lambda caller, event: ipf_errors.append(event))
    controller.Barrier()
    ipf.UpdatePipeline()
    expect(len(ipf_runs) == 1, "%s: the filter after the source ran %d times" % (name, len(ipf_runs)))
    expect(not ipf_errors, "%s: the filter after the source reports an error of its own" % name)
    held, extent = t.point_arrays(reader.GetClientSideObject())
    if fails_here:
        expect(errors, "%s: the failed read reports no error" % name)
        expect(extent is None, "%s: the failed read holds points" % name)
    else:
        expect(not errors, "%s: a read that did not fail reports %s" % (name, errors))
        expect(extent is None or sorted(held) == sorted(whole), "%s: arrays %s, the serial read's %s" % (name, sorted(held), sorted(whole)))
        if extent is not None:
            width = extent[1] - extent[0] + 1
            for array, values in held.items():
                count = len(values) // (width * (extent[3] - extent[2] + 1))
                serial = whole.get(array, [])[extent[2] * width * count:(extent[3] + 1) * width * count]
                expect(values == serial, "%s: %s of rows %d to %d differs from the serial read"
                       % (name, array, extent[2], extent[3]))
    if what == "none":
        covered = rows_everywhere(extent, rows)
        expect(all(covered), "%s: rows %s are in no rank's piece"
               % (name, [row for row in range(rows) if not covered[row]]))

    # Mended: every rank reads its rows again, together.
    if what in ("missing", "broken"):
        shutil.copyfile(source, path)
        controller.Barrier()
        del errors[:]
        simple.ReloadFiles(reader)
        ipf.UpdatePipeline()
        held, extent = t.point_arrays(reader.GetClientSideObject())
        expect(not errors, "%s: the mended file's read reports %s" % (name, errors))
        expect(extent is not None, "%s: the mended file gives this rank no points" % name)
        covered = rows_everywhere(extent, rows)
        expect(all(covered), "%s: after mending, rows %s are in no rank's piece"
               % (name, [row for row in range(rows) if not covered[row]]))
        if extent is not None:
            width = extent[1] - extent[0] + 1
            for array, values in held.items():
                count = len(values) // (width * (extent[3] - extent[2] + 1))
                serial = whole.get(array, [])[extent[2] * width * count:(extent[3] + 1) * width * count]
                expect(values == serial, "%s mended: %s of rows %d to %d differs from the serial read"
                       % (name, array, extent[2], extent[3]))
    for p in (ipf, reader, whole_reader):
        simple.Delete(p)

# Every rank gets here (none waits for another); then the problems of each.
controller.Barrier()
for problem in problems:
    print("FAILED: " + problem, flush=True)
controller.Barrier()
if rank == 0 and not problems:
    print("mpi_rank_error_test: OK on %d ranks" % ranks)
