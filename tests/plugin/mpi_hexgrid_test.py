"""mpirun -np N pvbatch --symmetric: a hexagonal .ang scan gives every rank
its own rows of the square image, with the values (and, after Inverse Pole
Figure, the colours) of a serial read of the whole scan, for the default scan
origin (a half turn) and for none.

    mpirun -np N pvbatch --symmetric mpi_hexgrid_test.py PLUGIN OUTDIR
"""
import os
import subprocess

import orvex_test as t
from paraview import simple

controller, rank, ranks, out = t.mpi_ranks(1)
ODD, EVEN, ROWS = 12, 11, 17
WIDTH = max(2 * ODD - 1, 2 * EVEN)
path = os.path.join(out, "hex.ang")
if rank == 0:
    os.makedirs(out, exist_ok=True)
    subprocess.run([os.environ["ORVEX_TOOL"], "generate", "--format", "ang", "--grid", "hex", "--cols", str(ODD),
                    "--even-cols", str(EVEN), "--rows", str(ROWS), "--phases", "2", "--seed", "4", path],
                   check=True, stdout=subprocess.DEVNULL)
controller.Barrier()

pv = t.load_plugin()


def blocks(algorithm):
    output = algorithm.GetOutputDataObject(0)
    return [output.GetBlock(b) for b in range(output.GetNumberOfBlocks())]


def values(image):
    scalars = image.GetPointData().GetScalars()
    return [scalars.GetComponent(i, c) for i in range(scalars.GetNumberOfTuples())
            for c in range(scalars.GetNumberOfComponents())]


for upper_right in (1, 0):
    whole_reader = pv["AngReader"](FileName=path, UpperRight=upper_right, OutputLayout="Blocks")
    whole_ipf = pv["InversePoleFigure"](Input=whole_reader)
    whole_ipf.GetClientSideObject().UpdatePiece(0, 1, 0)
    whole = [values(b) for b in blocks(whole_reader.GetClientSideObject())]
    serial_rgb = values(whole_ipf.GetClientSideObject().GetOutputDataObject(0))
    t.check(len(whole[0]) == WIDTH * ROWS, "the serial read holds the square image")

    reader = pv["AngReader"](FileName=path, UpperRight=upper_right, OutputLayout="Blocks")
    ipf = pv["InversePoleFigure"](Input=reader)
    ipf.UpdatePipeline()
    mine = blocks(reader.GetClientSideObject())
    extent = mine[0].GetExtent()
    first, last = extent[2], extent[3]
    cells = ROWS - 1
    t.check(extent[:2] == (0, WIDTH - 1), "rank %d: columns %r" % (rank, extent[:2]))
    t.check((first, last) == (cells * rank // ranks, cells * (rank + 1) // ranks),
            "rank %d of %d: rows %d to %d" % (rank, ranks, first, last))
    for b, image in enumerate(mine):
        t.check(values(image) == whole[b][first * WIDTH:(last + 1) * WIDTH],
                "rank %d block %d differs from the serial read (UpperRight %d)" % (rank, b, upper_right))
    rgb = values(ipf.GetClientSideObject().GetOutputDataObject(0))
    t.check(rgb == serial_rgb[3 * first * WIDTH:3 * (last + 1) * WIDTH],
            "rank %d: colours differ from the serial run (UpperRight %d)" % (rank, upper_right))
    for p in (ipf, reader, whole_ipf, whole_reader):
        simple.Delete(p)

controller.Barrier()
if rank == 0:
    print("mpi_hexgrid_test: OK on %d ranks" % ranks)
