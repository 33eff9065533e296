"""mpirun -np N pvbatch --symmetric: the sources of the instruments' own
files (.h5oina, .cpr/.crc, EDAX .h5) give each rank its own rows, read only
those (NumberOfLinesParsed: the points or records read), with the values of a
serial read of the whole scan, in both output layouts and with the scan
turned (the default origin) or as in the file.

    mpirun -np N pvbatch --symmetric mpi_instruments_test.py PLUGIN OUTDIR
"""
import os
import subprocess

import orvex_test as t
from paraview import simple

controller, rank, ranks, out = t.mpi_ranks(1)
COLS, ROWS = 19, 13
# format: (file, source, generator options); a hexagonal EDAX scan is read
# whole on every rank (its values only are checked).
FILES = {"h5oina": ("map.h5oina", "H5OinaReader", []), "cpr": ("map.cpr", "CprReader", []),
         "edax-h5": ("scan.h5", "EdaxH5Reader", []), "edax-h5 hex": ("hex.h5", "EdaxH5Reader", ["--grid", "hex"])}

if rank == 0:
    os.makedirs(out, exist_ok=True)
    for fmt, (name, _, options) in FILES.items():
        subprocess.run([os.environ["ORVEX_TOOL"], "generate", "--format", fmt.split()[0], "--cols", str(COLS),
                        "--rows", str(ROWS), "--phases", "2", "--seed", "7"] + options + [os.path.join(out, name)],
                       check=True, stdout=subprocess.DEVNULL)
controller.Barrier()

t.load_plugin()
problems = []


def opened(path, proxy, layout, origin):
    """The source ParaView opens the file with, in the layout and origin."""
    reader = simple.OpenDataFile(path)
    t.check(reader.GetXMLName() == proxy, "%s opened by %s" % (path, reader.GetXMLName()))
    reader.OutputLayout = layout
    for key, value in origin.items():
        setattr(reader, key, value)
    return reader


for fmt, (name, proxy, options) in sorted(FILES.items()):
    path = os.path.join(out, name)
    for layout in ("Blocks", "Image"):
        for origin in ({}, {"NoTransform": 1}):
            what = "%s %s %s rank %d of %d" % (name, layout, origin or "default origin", rank, ranks)
            whole_reader = opened(path, proxy, layout, origin)
            whole_reader.GetClientSideObject().UpdatePiece(0, 1, 0)
            whole, whole_extent = t.point_arrays(whole_reader.GetClientSideObject())
            reader = opened(path, proxy, layout, origin)
            reader.UpdatePipeline()
            held, extent = t.point_arrays(reader.GetClientSideObject())
            cells = ROWS - 1
            expected = (cells * rank // ranks, cells * (rank + 1) // ranks)
            if extent is None or (extent[2], extent[3]) != expected:
                problems.append("%s: rows %s, not %d to %d" % (what, extent and extent[2:4], expected[0], expected[1]))
                continue
            if sorted(held) != sorted(whole):
                problems.append("%s: arrays %s, the serial read's %s" % (what, sorted(held), sorted(whole)))
            width = extent[1] - extent[0] + 1
            for array, values in sorted(held.items()):
                per_point = len(values) // (width * (extent[3] - extent[2] + 1))
                serial = whole.get(array, [])[extent[2] * width * per_point:(extent[3] + 1) * width * per_point]
                if values != serial:
                    problems.append("%s: %s differs from the serial read" % (what, array))
            # Only the rank's rows are read: the HDF5 files' points, the .crc's
            # records (and, when the rows turn, those of the rows' own positions).
            reader.UpdatePropertyInformation()
            parsed = int(t.property_value(reader, "NumberOfLinesParsed"))
            points = width * (extent[3] - extent[2] + 1)
            allowed = (points, 2 * points) if fmt == "cpr" else (points,)
            if not options and parsed not in allowed:
                problems.append("%s: %d points read, its rows have %d" % (what, parsed, points))
            for p in (reader, whole_reader):
                simple.Delete(p)

# Every rank gets here; then the problems of each.
controller.Barrier()
for problem in problems:
    print("FAILED: " + problem, flush=True)
controller.Barrier()
if rank == 0 and not problems:
    print("mpi_instruments_test: OK on %d ranks" % ranks)
