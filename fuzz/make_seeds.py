#!/usr/bin/env python3
"""Writes the seed corpora of the scan-reader fuzz targets: small .ang and
.ctf scans of the shapes instruments write (LF and CRLF, several phases,
8 to 10 columns, truncated data, hexagonal grid, a missing row count).

usage: make_seeds.py OUTDIR   (writes OUTDIR/AngReaderFuzz, OUTDIR/CtfReaderFuzz)
"""
import os
import sys


def ang_header(rows, cols, grid="SqrGrid", drop=()):
    lines = [
        "# TEM_PIXperUM          1.000000",
        "# x-star                0.509000",
        "# y-star                0.742000",
        "# z-star                0.640000",
        "# WorkingDistance       15.000000",
        "#",
        "# Phase 1",
        "# MaterialName  \tNickel",
        "# Formula     \tNi",
        "# Info \t\tcubic test phase",
        "# Symmetry              43",
        "# LatticeConstants      3.560 3.560 3.560  90.000  90.000  90.000",
        "# NumberFamilies        2",
        "# hklFamilies   \t 1  1  1 1 8.469246 1",
        "# hklFamilies   \t 2  0  0 1 7.034325 1",
        "# Categories1 1 1 1 1",
        "#",
        "# Phase 2",
        "# MaterialName  \tTitanium (Alpha)",
        "# Formula     \tTi",
        "# Symmetry              62",
        "# LatticeConstants      2.950 2.950 4.680  90.000  90.000 120.000",
        "# NumberFamilies        1",
        "# hklFamilies   \t 1  0  0 1 5.5 1",
        "#",
        "# GRID: " + grid,
        "# XSTEP: 0.500000",
        "# YSTEP: 0.250000",
        "# NCOLS_ODD: %d" % cols,
        "# NCOLS_EVEN: %d" % cols,
        "# NROWS: %d" % rows,
        "#",
        "# OPERATOR: Administrator",
        "# SAMPLEID: S-17",
        "# SCANID: 3",
        "#",
    ]
    return [l for l in lines if not any(l.startswith(d) for d in drop)]


def ang_data(rows, cols, columns=10):
    out = []
    for r in range(rows):
        for c in range(cols):
            i = r * cols + c
            values = ["%.5f" % (0.1 * i), "%.5f" % (0.2 + 0.01 * i), "%.5f" % (0.3 * (i % 7)),
                      "%.5f" % (0.5 * c), "%.5f" % (0.25 * r), "%.1f" % (100 + i), "%.3f" % (0.01 * (i % 100)),
                      "%d" % (1 + i % 2), "%.1f" % (i % 50), "%.3f" % (0.5 + i % 3)]
            out.append(" " + "  ".join(values[:columns]))
    return out


def ctf_text(xcells, ycells, points=None, phases=2):
    header = [
        "Channel Text File",
        "Prj\tC:\\scans\\sample.cpr",
        "Author\t[Unknown]",
        "JobMode\tGrid",
        "XCells\t%d" % xcells,
        "YCells\t%d" % ycells,
        "XStep\t0.5",
        "YStep\t0.5",
        "AcqE1\t0",
        "AcqE2\t0",
        "AcqE3\t0",
        "Euler angles refer to Sample Coordinate system (CS0)!\tMag\t200\tCoverage\t100\tDevice\t0\tKV\t20"
        "\tTiltAngle\t70\tTiltAxis\t0",
        "Phases\t%d" % phases,
    ]
    phase_lines = [
        "3.524;3.524;3.524\t90.000;90.000;90.000\tNickel\t11\t225\t\t\tcubic",
        "2.950;2.950;4.680\t90.000;90.000;120.000\tTitanium\t9\t194\t\t\thexagonal",
        "4.050;4.050;4.050\t90.000;90.000;90.000\tAluminium\t11",
    ]
    header += phase_lines[:phases]
    header.append("Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS")
    data = []
    total = xcells * ycells if points is None else points
    for i in range(total):
        x, y = i % max(xcells, 1), i // max(xcells, 1)
        data.append("%d\t%.4f\t%.4f\t%d\t%d\t%.4f\t%.4f\t%.4f\t%.4f\t%d\t%d" % (
            1 + i % 2, 0.5 * x, 0.5 * y, 6 + i % 3, 0 if i % 5 else 3, 10.0 + i, 20.0 + i % 9, 30.0 + i % 4,
            0.4 + 0.01 * (i % 10), 100 + i % 50, 120 + i % 30))
    return header + data


def write(path, lines, eol="\n", final_eol=True):
    text = eol.join(lines) + (eol if final_eol else "")
    with open(path, "wb") as f:
        f.write(text.encode("latin-1"))


def main():
    out = sys.argv[1]
    ang = os.path.join(out, "AngReaderFuzz")
    ctf = os.path.join(out, "CtfReaderFuzz")
    os.makedirs(ang, exist_ok=True)
    os.makedirs(ctf, exist_ok=True)

    write(os.path.join(ang, "square.ang"), ang_header(3, 4) + ang_data(3, 4))
    write(os.path.join(ang, "crlf.ang"), ang_header(2, 3) + ang_data(2, 3), eol="\r\n")
    write(os.path.join(ang, "eight-columns.ang"), ang_header(2, 2) + ang_data(2, 2, 8), final_eol=False)
    write(os.path.join(ang, "truncated.ang"), ang_header(4, 4) + ang_data(2, 4))
    write(os.path.join(ang, "hexagonal.ang"), ang_header(2, 3, grid="HexGrid") + ang_data(2, 3))
    write(os.path.join(ang, "no-rows.ang"), ang_header(2, 3, drop=("# NROWS",)) + ang_data(2, 3))
    write(os.path.join(ang, "header-only.ang"), ang_header(5, 5))

    write(os.path.join(ctf, "grid.ctf"), ctf_text(4, 3))
    write(os.path.join(ctf, "crlf.ctf"), ctf_text(3, 2), eol="\r\n")
    write(os.path.join(ctf, "three-phases.ctf"), ctf_text(2, 2, phases=3), final_eol=False)
    write(os.path.join(ctf, "truncated.ctf"), ctf_text(4, 4, points=5))
    write(os.path.join(ctf, "no-phases.ctf"), ctf_text(2, 2, phases=0))
    write(os.path.join(ctf, "header-only.ctf"), ctf_text(6, 6, points=0))


if __name__ == "__main__":
    main()
