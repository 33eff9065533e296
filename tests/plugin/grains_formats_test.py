"""Reconstruct Grains in pvpython on every format the sources read.

A table of cases: generated scans of each format (.ang, .ctf, .cpr, .h5oina,
EDAX .h5) read with the sources' default origin (upper right: a half turn)
and with the file's own layout (no origin), a few other corners, the Image
layout and the Inverse Pole Figure output as input, and a serial-section
volume (.h5ebsd made by `orvex generate --slices` and `orvex import`). In
every case the filter's GrainIds, KAM, GROD, GOS, grain colours, boundary
elements and grain table equal the library's (the orvex Python module read
in the same orientation), and in the file's own layout the table equals
`orvex grains --json` and `--csv` row for row.

Scans whose phase values are not 1..n (a .ang whose phases carry the ids 3
and 1, in that order; a .ctf of five phase lines whose points use lines 2
and 5) name each grain's phase by its value.

    pvpython grains_formats_test.py PLUGIN OUTDIR
    (PYTHONPATH: this folder and the build's python folder; ORVEX_TOOL: orvex)
"""
import csv
import json
import os
import re
import subprocess

import numpy as np
from paraview import servermanager, simple
from vtk.util.numpy_support import vtk_to_numpy

import orvex
import orvex_test as t

pv = t.load_plugin()
out = t.output_dir()
tool = os.environ["ORVEX_TOOL"]
COLS, ROWS = 40, 30


def run(*args):
    return subprocess.run([tool] + [str(a) for a in args], check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, universal_newlines=True).stdout


def same(a, b):
    """Equal arrays, NaN equal to NaN."""
    a = np.asarray(a, dtype=np.float64)
    b = np.asarray(b, dtype=np.float64)
    return a.shape == b.shape and bool(np.all((a == b) | (np.isnan(a) & np.isnan(b))))


def arrays(attributes):
    return {attributes.GetArrayName(i): vtk_to_numpy(attributes.GetArray(i))
            for i in range(attributes.GetNumberOfArrays()) if attributes.GetArray(i) is not None}


def table_columns(table):
    columns = {}
    for c in range(table.GetNumberOfColumns()):
        column = table.GetColumn(c)
        if column.IsA("vtkStringArray"):
            columns[table.GetColumnName(c)] = [column.GetValue(i) for i in range(column.GetNumberOfValues())]
        else:
            columns[table.GetColumnName(c)] = vtk_to_numpy(column)
    return columns


def check_grains(what, grains, ref, phase_laue, frame):
    """The filter's three outputs against the module's Grains `ref`."""
    image = servermanager.Fetch(grains, idx=0)
    boundaries = servermanager.Fetch(grains, idx=1)
    table = table_columns(servermanager.Fetch(grains, idx=2))
    points = arrays(image.GetPointData())
    ids = points["GrainIds"]
    t.check(np.array_equal(ids, ref.ids.ravel()), "%s: GrainIds differ from the library's" % what)
    t.check(ids.max() > 5, "%s: only %d grains" % (what, ids.max()))
    for name, want in (("KAM", ref.kam), ("GROD", ref.grod)):
        t.check(same(points[name], want.ravel()), "%s: %s differs from the library's" % (what, name))
    gos = np.concatenate(([np.nan], np.asarray(ref.table["gos_deg"], dtype=np.float64))).astype(np.float32)
    t.check(same(points["GOS"], gos[ids]), "%s: GOS is not the grain's" % what)
    # Each grain in the inverse pole figure colour of its mean orientation
    # under its phase's key, as the module colours those angles; no grain black.
    mean = [np.asarray(ref.table[c], dtype=np.float32) for c in ("phi1_deg", "Phi_deg", "phi2_deg")]
    want = orvex.ipf_colors(*mean, phase=np.asarray(ref.table["phase"], dtype=np.int32), phase_laue=phase_laue,
                            frame=frame, degrees=True)
    want = np.concatenate((np.zeros((1, 3), dtype=np.uint8), want))
    t.check(np.array_equal(points["Grain Orientation Coloring"], want[ids]), "%s: grain colours differ" % what)

    cells = arrays(boundaries.GetCellData())
    b = ref.boundaries
    t.check(boundaries.GetNumberOfCells() == len(b["type"]), "%s: %d boundary cells, the library %d"
            % (what, boundaries.GetNumberOfCells(), len(b["type"])))
    for name, key in (("BoundaryType", "type"), ("GrainA", "grain_a"), ("GrainB", "grain_b"),
                      ("Misorientation", "misorientation")):
        t.check(same(cells[name], b[key]), "%s: boundary %s differs" % (what, name))

    t.check(list(table) == list(ref.table), "%s: table columns %r" % (what, list(table)))
    for name, got in table.items():
        want = ref.table[name]
        if name == "neighbours":
            t.check(got == [" ".join(str(v) for v in n) for n in want], "%s: neighbours differ" % what)
        elif name == "phase_name":
            t.check(got == list(want), "%s: phase names %r, the library %r" % (what, got[:4], list(want)[:4]))
        else:
            t.check(same(got, want), "%s: column %s differs" % (what, name))
    return table


def check_tool(what, path, table):
    """The table against `orvex grains --json --csv` of the file as it lies."""
    sheet = os.path.join(out, "table.csv")
    report = json.loads(run("grains", path, "--json", "--csv", sheet))
    t.check(report["summary"]["grains"] == len(table["id"]), "%s: %d grains, orvex grains %d"
            % (what, len(table["id"]), report["summary"]["grains"]))
    with open(sheet, newline="") as f:
        rows = list(csv.reader(f))
    t.check(rows[0] == list(table), "%s: CSV header %r" % (what, rows[0]))
    t.check(len(rows) == len(table["id"]) + 1, "%s: %d CSV rows" % (what, len(rows) - 1))
    for name, got in table.items():
        column = [row[rows[0].index(name)] for row in rows[1:]]
        if name == "neighbours":
            t.check(got == [" ".join(str(v) for v in n) for n in report["grains"][name]],
                    "%s: JSON neighbours differ" % what)
        elif name == "phase_name":
            t.check(got == report["grains"][name] and got == column, "%s: tool phase names differ" % what)
        else:
            want = np.asarray(report["grains"][name], dtype=np.float64)
            t.check(np.allclose(np.asarray(got, dtype=np.float64), want, rtol=1e-9, atol=1e-9, equal_nan=True),
                    "%s: JSON column %s differs" % (what, name))
            t.check(np.allclose(np.asarray(got, dtype=np.float64), np.asarray(column, dtype=np.float64),
                                rtol=1e-5, atol=1e-6, equal_nan=True), "%s: CSV column %s differs" % (what, name))


# Origins: the source's properties, the module's orientation.
DEFAULT = ({}, "upper-right")
AS_IN_FILE = ({"UpperRight": 0}, "none")
LOWER_LEFT = ({"UpperRight": 0, "LowerLeft": 1}, "lower-left")
UPPER_LEFT = ({"UpperRight": 0, "UpperLeft": 1}, "upper-left")

# file, generate --format, origin, also through the IPF output
CASES = [
    ("scan.ang", "ang", DEFAULT, True), ("scan.ang", "ang", AS_IN_FILE, False), ("scan.ang", "ang", LOWER_LEFT, False),
    ("scan.ctf", "ctf", DEFAULT, False), ("scan.ctf", "ctf", AS_IN_FILE, True), ("scan.ctf", "ctf", UPPER_LEFT, False),
    ("scan.cpr", "cpr", DEFAULT, False), ("scan.cpr", "cpr", AS_IN_FILE, False),
    ("scan.h5oina", "h5oina", DEFAULT, True), ("scan.h5oina", "h5oina", AS_IN_FILE, False),
    ("scan.h5", "edax-h5", DEFAULT, False), ("scan.h5", "edax-h5", AS_IN_FILE, True),
]
made = set()
for name, fmt, (properties, orientation), through_ipf in CASES:
    path = os.path.join(out, name)
    if path not in made:
        run("generate", "--format", fmt, "--cols", COLS, "--rows", ROWS, "--phases", 2, "--seed", 3,
            "--grain-size", 6, "--twins", 0.5, *(["--unindexed"] if fmt in ("ang", "edax-h5") else []), path)
        made.add(path)
    scan = orvex.read(path, orientation=orientation)
    ref = scan.grains()
    frame = "ctf" if scan.columns["Phi1"].max() > 12.6 else "ang"
    reader = simple.OpenDataFile(path)
    for key, value in properties.items():
        reader.SetPropertyWithName(key, value)
    inputs = [("image", reader)] + ([("ipf", pv["InversePoleFigure"](Input=reader))] if through_ipf else [])
    for label, source in inputs:
        what = "%s %s %s" % (name, orientation, label)
        grains = pv["ReconstructGrains"](Input=source)
        grains.UpdatePipeline()
        table = check_grains(what, grains, ref, scan.phase_laue, frame)
        if orientation == "none" and label == "image":
            check_tool(what, path, table)
        simple.Delete(grains)
        if label == "ipf":
            simple.Delete(source)
    simple.Delete(reader)

# A volume of serial sections: ids numbered through the slices, 3D table.
prefix = os.path.join(out, "slices", "slice_")
run("generate", "--slices", 4, "--format", "ang", "--cols", 24, "--rows", 18, "--phases", 2, "--seed", 5,
    "--grain-size", 6, prefix)
volume_path = os.path.join(out, "stack.h5ebsd")
run("import", "--output", volume_path, "--force", "--dir", os.path.dirname(prefix), "--prefix", "slice_",
    "--width", 1, "--first", 0, "--last", 3, "--extension", "ang")
volume = orvex.read_volume(volume_path)
ref = volume.grains()
t.check(ref.ids.ndim == 3 and ref.ids.shape[0] == 4, "volume shape %r" % (ref.ids.shape,))
reader = simple.OpenDataFile(volume_path)
t.check(reader.GetXMLName() == "H5EbsdVolumeReader", "volume opened by %s" % reader.GetXMLName())
for label, source in (("image", reader), ("ipf", pv["InversePoleFigure"](Input=reader))):
    grains = pv["ReconstructGrains"](Input=source)
    grains.UpdatePipeline()
    table = check_grains("volume " + label, grains, ref, volume.phase_laue, "ang")
    t.check("centroid_z_um" in table and "volume_um3" in table, "volume table %r" % list(table))
    faces = servermanager.Fetch(grains, idx=1)
    t.check(faces.GetNumberOfPolys() == faces.GetNumberOfCells() > 0, "volume boundaries are not faces")
    if label == "image":
        check_tool("volume", volume_path, table)
    simple.Delete(grains)


# Phase values that are not 1..n.
def renumber_ang(src, dst, values):
    """The .ang with its '# Phase k' ids and the points' phase column mapped through `values`."""
    lines = []
    with open(src) as f:
        for line in f:
            declared = re.match(r"# Phase (\d+)\s*$", line)
            if declared:
                line = "# Phase %d\n" % values[int(declared.group(1))]
            elif not line.startswith("#"):
                fields = line.split()
                fields[7] = str(values[int(fields[7])])
                line = " ".join(fields) + "\n"
            lines.append(line)
    with open(dst, "w") as f:
        f.writelines(lines)


def spread_ctf(src, dst):
    """The .ctf with five phase lines (Iron, Nickel, Copper, Aluminium,
    Titanium), its Nickel points on line 2 and its Titanium points on line 5."""
    extra = {"Iron": "2.866;2.866;2.866\t90.000;90.000;90.000\tIron\t11\t229",
             "Copper": "3.615;3.615;3.615\t90.000;90.000;90.000\tCopper\t11\t225",
             "Aluminium": "4.050;4.050;4.050\t90.000;90.000;90.000\tAluminium\t11\t225"}
    with open(src) as f:
        lines = f.read().split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("Phases\t"))
    nickel, titanium = lines[start + 1], lines[start + 2]
    lines[start:start + 3] = ["Phases\t5", extra["Iron"], nickel, extra["Copper"], extra["Aluminium"], titanium]
    header = next(i for i, line in enumerate(lines) if line.startswith("Phase\tX"))
    for i in range(header + 1, len(lines)):
        if lines[i]:
            fields = lines[i].split("\t")
            fields[0] = {"0": "0", "1": "2", "2": "5"}[fields[0]]
            lines[i] = "\t".join(fields)
    with open(dst, "w") as f:
        f.write("\n".join(lines))


renumber_ang(os.path.join(out, "scan.ang"), os.path.join(out, "ids31.ang"), {1: 3, 2: 1})
spread_ctf(os.path.join(out, "scan.ctf"), os.path.join(out, "lines25.ctf"))
for name, names_of_values in (("ids31.ang", {3: "Nickel", 1: "Titanium"}),
                              ("lines25.ctf", {2: "Nickel", 5: "Titanium"})):
    path = os.path.join(out, name)
    scan = orvex.read(path, orientation="upper-right")
    ref = scan.grains()
    reader = simple.OpenDataFile(path)
    grains = pv["ReconstructGrains"](Input=reader)
    grains.UpdatePipeline()
    frame = "ang" if name.endswith(".ang") else "ctf"
    table = check_grains(name, grains, ref, scan.phase_laue, frame)
    values = [int(v) for v in table["phase"]]
    t.check(sorted(set(values)) == sorted(names_of_values), "%s: phase values %r" % (name, sorted(set(values))))
    want = [names_of_values[v] for v in values]
    t.check(table["phase_name"] == want, "%s: phase names %r, want %r" % (name, table["phase_name"][:6], want[:6]))
    simple.Delete(grains)
    simple.Delete(reader)
print("grains formats: ok")
