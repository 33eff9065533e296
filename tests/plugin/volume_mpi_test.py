"""The .h5ebsd volume reader under MPI: every rank reads only the slices of
its own piece (the layers split along z, neighbouring pieces sharing one),
and every voxel of every piece has the Inverse Pole Figure colour of a serial
run.

Arguments: PLUGIN OUTDIR MODE. MODE "reference" (serial pvpython) writes the
stack and the serial colours into OUTDIR; "pvbatch" (under mpirun) checks the
pieces against them; a number is the port of an `mpirun -np 3 pvserver`,
whose client makes the stack and the serial colours itself before it
connects."""
import json
import os
import subprocess
import sys

import orvex_test as t
from paraview import servermanager, simple

COLS, ROWS, SLICES, RANKS = 16, 12, 7, 3
out = t.output_dir()
mode = sys.argv[3]
volume = os.path.join(out, "stack.h5ebsd")
reference = os.path.join(out, "reference.json")


def serial_colours():
    prefix = os.path.join(out, "slices", "s_")
    tool = os.environ["ORVEX_TOOL"]
    subprocess.run([tool, "generate", "--slices", str(SLICES), "--format", "ang", "--cols", str(COLS),
                    "--rows", str(ROWS), "--phases", "2", "--seed", "9", prefix],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([tool, "import", "--output", volume, "--force", "--stacking", "high-to-low",
                    "--dir", os.path.dirname(prefix), "--prefix", "s_", "--width", "1", "--first", "0",
                    "--last", str(SLICES - 1)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pv = t.load_plugin()
    reader = simple.OpenDataFile(volume)
    ipf = pv["InversePoleFigure"](Input=reader)
    ipf.UpdatePipeline()
    colours = t.colours(servermanager.Fetch(ipf))
    t.check(len(colours) == COLS * ROWS * SLICES, "serial run has %d voxels" % len(colours))
    simple.Delete(ipf)
    simple.Delete(reader)
    return colours


if mode == "reference":
    with open(reference, "w") as f:
        json.dump(serial_colours(), f)
    print("volume_mpi_test reference: OK")
    sys.exit(0)

if mode == "pvbatch":
    with open(reference) as f:
        serial = [tuple(c) for c in json.load(f)]
    pv = t.load_plugin()
else:
    serial = serial_colours()
    simple.Connect("127.0.0.1", int(mode))
    pv = t.server_plugin()
t.check(servermanager.ActiveConnection.GetNumberOfDataPartitions() == RANKS,
        "%d ranks, expected %d" % (servermanager.ActiveConnection.GetNumberOfDataPartitions(), RANKS))

reader = simple.OpenDataFile(volume)
t.check(reader.GetXMLName() == "H5EbsdVolumeReader", "reader " + reader.GetXMLName())
ipf = pv["InversePoleFigure"](Input=reader)
ipf.UpdatePipeline()
info = ipf.GetDataInformation()
t.check(info.GetExtent() == (0, COLS - 1, 0, ROWS - 1, 0, SLICES - 1), "extent %r" % (info.GetExtent(),))
layer = COLS * ROWS
shared = (RANKS - 1) * layer
t.check(info.GetNumberOfPoints() == SLICES * layer + shared,
        "%d coloured points over %d ranks, expected the volume %d + shared layers %d"
        % (info.GetNumberOfPoints(), RANKS, SLICES * layer, shared))
# One image (the default layout) of the eight .ang columns and "Indexed".
t.check(reader.GetDataInformation().GetNumberOfPoints() == SLICES * layer + shared,
        "reader points %d" % reader.GetDataInformation().GetNumberOfPoints())

layers_seen = []
covered = set()
for rank in range(RANKS):
    # The layers of the rank's piece, from the coloured image (a fetched
    # multi-block's images come with their extents moved to 0).
    coloured = servermanager.Fetch(ipf, rank)
    e = coloured.GetExtent()
    layers_seen.append((e[4], e[5]))
    piece = servermanager.Fetch(reader, rank)
    t.check(piece.IsA("vtkImageData") and piece.GetPointData().GetNumberOfArrays() == 9,
            "rank %d has a %s of %d arrays" % (rank, piece.GetClassName(), piece.GetPointData().GetNumberOfArrays()))
    t.check(piece.GetNumberOfPoints() == (e[5] - e[4] + 1) * layer,
            "rank %d: %d points" % (rank, piece.GetNumberOfPoints()))
    indices = piece.GetFieldData().GetArray("Slice Indices")
    read = [indices.GetValue(i) for i in range(indices.GetNumberOfTuples())]
    # High to low: layer k holds slice SLICES - 1 - k.
    t.check(read == [SLICES - 1 - k for k in range(e[4], e[5] + 1)],
            "rank %d (layers %d to %d) read the slices %r" % (rank, e[4], e[5], read))
    t.check(len(read) < SLICES, "rank %d read the whole volume" % rank)
    print("rank %d: layers %d to %d, read %d of %d slices: %r" % (rank, e[4], e[5], len(read), SLICES, read))

    colours = t.colours(coloured)
    for k in range(e[4], e[5] + 1):
        for p in range(layer):
            got = colours[(k - e[4]) * layer + p]
            want = serial[k * layer + p]
            t.check(got == want, "rank %d voxel %d of layer %d: %r, serial %r" % (rank, p, k, got, want))
            covered.add(k * layer + p)
t.check(len(covered) == SLICES * layer, "the pieces cover %d of %d voxels" % (len(covered), SLICES * layer))
t.check(layers_seen == [(0, 2), (2, 4), (4, 6)], "layers per rank %r" % (layers_seen,))
if mode != "pvbatch":
    simple.Disconnect()
print("volume_mpi_test: OK")
