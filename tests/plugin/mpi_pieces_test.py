"""mpirun -np N pvbatch --symmetric: on every rank the scan sources give the
rank's own rows with the values (and, after Inverse Pole Figure, the colours)
of a serial read of the whole scan, and parse only the data lines of those
rows (NumberOfLinesParsed), for generated scans with LF and CR LF line ends,
decimal commas, a truncated file and a file whose last line has no line
break.

    mpirun -np N pvbatch --symmetric mpi_pieces_test.py PLUGIN OUTDIR
"""
import os
import subprocess

import orvex_test as t
from paraview import simple
from vtkmodules.vtkParallelCore import vtkMultiProcessController

controller = vtkMultiProcessController.GetGlobalController()
rank = controller.GetLocalProcessId()
ranks = controller.GetNumberOfProcesses()
t.check(ranks > 1, "run under mpirun with more than one rank")
out = os.path.join(t.output_dir(), "np%d" % ranks)
COLS, ROWS = 23, 17

# (file, format, data lines kept or None, generator options, cut the final line break)
CASES = [
    ("lf.ang", "ang", None, [], False),
    ("crlf.ang", "ang", None, ["--crlf"], False),
    ("comma.ctf", "ctf", None, ["--decimal-comma", "--crlf"], False),
    ("cut.ang", "ang", 200, [], False),
    ("cut.ctf", "ctf", 321, ["--decimal-comma"], False),
    ("nobreak.ang", "ang", None, [], True),
    ("hex.ang", "ang", None, ["--grid", "hex"], False),
    ("cuthex.ang", "ang", 150, ["--grid", "hex", "--crlf"], False),
]


def row_start(name, row):
    """The data line of the first point of a file row (hexagonal rows: COLS and COLS - 1 points)."""
    if "hex" in name:
        return (row // 2) * (2 * COLS - 1) + (row % 2) * COLS
    return row * COLS


def image_cols(name):
    return 2 * COLS - 1 if "hex" in name else COLS


def write_cases():
    os.makedirs(out, exist_ok=True)
    for name, fmt, keep, options, nobreak in CASES:
        path = os.path.join(out, name)
        subprocess.run([os.environ["ORVEX_TOOL"], "generate", "--format", fmt, "--cols", str(COLS), "--rows",
                        str(ROWS), "--phases", "2", "--seed", "5"] + options + [path],
                       check=True, stdout=subprocess.DEVNULL)
        with open(path, "rb") as f:
            text = f.read()
        if keep is not None:
            lines = text.split(b"\n")
            header = len(lines) - 1 - row_start(name, ROWS)
            text = b"\n".join(lines[:header + keep]) + b"\n"
            text = text[:-5]  # the last line kept loses its end
        if nobreak:
            text = text.rstrip(b"\r\n")
        with open(path, "wb") as f:
            f.write(text)


if rank == 0:
    write_cases()
controller.Barrier()

pv = t.load_plugin()


def arrays(algorithm):
    output = algorithm.GetOutputDataObject(0)
    return [output.GetBlock(b) for b in range(output.GetNumberOfBlocks())]


def values(image):
    scalars = image.GetPointData().GetScalars()
    return [scalars.GetComponent(i, c) for i in range(scalars.GetNumberOfTuples())
            for c in range(scalars.GetNumberOfComponents())]


for name, fmt, keep, _, _ in CASES:
    path = os.path.join(out, name)
    proxy = "AngReader" if fmt == "ang" else "CtfReader"
    # The serial read of the whole scan, on this rank: the source asked for
    # piece 0 of 1.
    whole_reader = pv[proxy](FileName=path, OutputLayout="Blocks")
    whole_ipf = pv["InversePoleFigure"](Input=whole_reader)
    whole_colours = whole_ipf.GetClientSideObject()
    whole_colours.UpdatePiece(0, 1, 0)
    whole = [values(b) for b in arrays(whole_reader.GetClientSideObject())]
    serial_rgb = values(whole_colours.GetOutputDataObject(0))

    # The rank's own piece, as the pipeline under MPI asks for it.
    reader = pv[proxy](FileName=path, OutputLayout="Blocks")
    ipf = pv["InversePoleFigure"](Input=reader)
    ipf.UpdatePipeline()
    blocks = arrays(reader.GetClientSideObject())
    extent = blocks[0].GetExtent()
    first, last = extent[2], extent[3]
    cells = ROWS - 1
    t.check((first, last) == (cells * rank // ranks, cells * (rank + 1) // ranks),
            "%s rank %d of %d: rows %d to %d" % (name, rank, ranks, first, last))
    width = image_cols(name)
    for b, image in enumerate(blocks):
        piece = whole[b][first * width:(last + 1) * width]
        t.check(values(image) == piece, "%s rank %d block %d differs from the serial read" % (name, rank, b))
    rgb = values(ipf.GetClientSideObject().GetOutputDataObject(0))
    t.check(rgb == serial_rgb[3 * first * width:3 * (last + 1) * width],
            "%s rank %d: colours differ from the serial run" % (name, rank))

    # The data lines parsed: the rows the default origin (a half turn) turns
    # the values from, and the rows themselves for the positions (but on a
    # hexagonal grid, whose image positions are its own).
    reader.UpdatePropertyInformation()
    parsed = int(t.property_value(reader, "NumberOfLinesParsed"))
    lines = keep if keep is not None else row_start(name, ROWS)
    rows = last - first + 1
    expected = 0
    value_row = ROWS - 1 - last
    for row in sorted({value_row, first} if "hex" not in name else {value_row}):
        start = row_start(name, row)
        expected += max(0, min(row_start(name, row + rows) - start, lines - start))
    t.check(parsed == expected, "%s rank %d parsed %d lines, its rows have %d" % (name, rank, parsed, expected))
    t.check(parsed <= 2 * rows * COLS, "%s rank %d parsed lines of other rows" % (name, rank))
    for p in (ipf, reader, whole_ipf, whole_reader):
        simple.Delete(p)

controller.Barrier()
if rank == 0:
    print("mpi_pieces_test: OK on %d ranks" % ranks)
