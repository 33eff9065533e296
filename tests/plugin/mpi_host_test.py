"""mpirun -np 3 pvserver: every rank gives its own rows of the scan (pieces
that border each other share one row of points), the data information counts
the scan once plus those shared rows, and every point has the colour of the
serial run."""
import os

import orvex_test as t
from paraview import servermanager, simple

COLS, ROWS, RANKS = 40, 30, 3
out = t.output_dir()
scan = t.generate(os.path.join(out, "scan.ang"), "ang", COLS, ROWS, phases=2, seed=4)

# The serial colours, in this process (built-in session).
pv = t.load_plugin()
reader = simple.OpenDataFile(scan)
ipf = pv["InversePoleFigure"](Input=reader)
ipf.UpdatePipeline()
serial = t.colours(servermanager.Fetch(ipf))
t.check(len(serial) == COLS * ROWS, "serial run has %d points" % len(serial))

t.connect()
pv = t.server_plugin()
t.check(t.plugin_information(remote=True)[0] == "OrvexPlugin", "not autoloaded")
reader = pv["AngReader"](FileName=scan)
ipf = pv["InversePoleFigure"](Input=reader)
ipf.UpdatePipeline()
t.check(sorted(t.array_names(ipf)) == sorted(t.array_names(reader) + ["Orientation Coloring"]),
        "arrays %r" % (t.array_names(ipf),))
info = ipf.GetDataInformation()
t.check(info.GetExtent() == (0, COLS - 1, 0, ROWS - 1, 0, 0), "extent %r" % (info.GetExtent(),))
shared = (RANKS - 1) * COLS
t.check(info.GetNumberOfPoints() == COLS * ROWS + shared,
        "%d points over %d ranks, expected %d (scan %d + shared rows %d)"
        % (info.GetNumberOfPoints(), RANKS, COLS * ROWS + shared, COLS * ROWS, shared))
t.check(reader.GetDataInformation().GetNumberOfPoints() == COLS * ROWS + shared,
        "reader points %d" % reader.GetDataInformation().GetNumberOfPoints())

covered = set()
rows_seen = []
for rank in range(RANKS):
    piece = servermanager.Fetch(ipf, rank)
    e = piece.GetExtent()
    t.check(e[0] == 0 and e[1] == COLS - 1, "rank %d extent %r" % (rank, e))
    rows_seen.append((e[2], e[3]))
    colours = t.colours(piece)
    for j in range(e[2], e[3] + 1):
        for i in range(COLS):
            got = colours[(j - e[2]) * COLS + i]
            want = serial[j * COLS + i]
            t.check(got == want, "rank %d point (%d, %d): %r, serial %r" % (rank, i, j, got, want))
            covered.add(j * COLS + i)
t.check(len(covered) == COLS * ROWS, "the pieces cover %d of %d points" % (len(covered), COLS * ROWS))
t.check(rows_seen == [(0, 9), (9, 19), (19, 29)], "rows per rank %r" % (rows_seen,))
simple.Disconnect()
print("mpi_host_test: OK")
