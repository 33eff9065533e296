"""mpirun -np N pvbatch --symmetric: on every rank the scan sources give the
rank's own rows with the values (and, after Inverse Pole Figure, the colours)
of a serial read of the whole scan, and parse only the data lines of those
rows (NumberOfLinesParsed), for generated scans with LF and CR LF line ends,
decimal commas, a truncated file, a file whose last line has no line break
and files whose lines do not follow the grid (a line removed, one repeated).
The ranks share their work: each parses the lines its values come from
(where it guessed they start, checked by the others), and the X and Y
Position of its own rows come from the ranks that parsed those rows when the
file's rows are whole and regular.

    mpirun -np N pvbatch --symmetric mpi_pieces_test.py PLUGIN OUTDIR
"""
import os
import subprocess

import orvex_test as t
from paraview import simple

controller, rank, ranks, out = t.mpi_ranks(1)
COLS, ROWS = 23, 17

# (file, format, data lines kept or None, generator options, cut the final
# line break, data line removed (-k) or repeated (+k) or None)
CASES = [
    ("lf.ang", "ang", None, [], False, None),
    ("crlf.ang", "ang", None, ["--crlf"], False, None),
    ("comma.ctf", "ctf", None, ["--decimal-comma", "--crlf"], False, None),
    ("cut.ang", "ang", 200, [], False, None),
    ("cut.ctf", "ctf", 321, ["--decimal-comma"], False, None),
    ("nobreak.ang", "ang", None, [], True, None),
    ("hex.ang", "ang", None, ["--grid", "hex"], False, None),
    ("cuthex.ang", "ang", 150, ["--grid", "hex", "--crlf"], False, None),
    ("dropped.ang", "ang", None, [], False, -100),
    ("repeated.ctf", "ctf", None, [], False, +250),
    ("droppedhex.ang", "ang", None, ["--grid", "hex"], False, -40),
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
    for name, fmt, keep, options, nobreak, edit in CASES:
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
        if edit is not None:
            lines = text.split(b"\n")
            at = len(lines) - 1 - row_start(name, ROWS) + abs(edit)
            lines[at:at + 1] = [] if edit < 0 else [lines[at], lines[at]]
            text = b"\n".join(lines)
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


def file_lines(keep, edit):
    """The data lines a whole read takes."""
    lines = keep if keep is not None else row_start(name, ROWS)
    return lines - 1 if edit is not None and edit < 0 else lines


for name, fmt, keep, _, _, edit in CASES:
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
    # the values from; the rows themselves for the positions (but on a
    # hexagonal grid, whose image positions are its own) where other ranks
    # cannot give them: the file's rows are not all whole and regular.
    reader.UpdatePropertyInformation()
    parsed = int(t.property_value(reader, "NumberOfLinesParsed"))
    lines = file_lines(keep, edit)
    rows = last - first + 1

    def lines_of(row):
        start = row_start(name, row)
        return max(0, min(row_start(name, row + rows) - start, lines - start))

    values_lines = lines_of(ROWS - 1 - last)
    own_lines = 0 if "hex" in name or ROWS - 1 - last == first else lines_of(first)
    if keep is None and edit is None:
        t.check(parsed == values_lines,
                "%s rank %d parsed %d lines, its values' rows have %d" % (name, rank, parsed, values_lines))
    else:
        # A rank whose guess of where its rows start was wrong parses them again.
        t.check(values_lines <= parsed <= 2 * values_lines + own_lines,
                "%s rank %d parsed %d lines, its rows have %d + %d" % (name, rank, parsed, values_lines, own_lines))
    for p in (ipf, reader, whole_ipf, whole_reader):
        simple.Delete(p)

controller.Barrier()
if rank == 0:
    print("mpi_pieces_test: OK on %d ranks" % ranks)
