"""The .h5ebsd volume source in pvpython on a stack imported by `orvex
import` whose middle slice ends early: the voxels its file never supplied are
unindexed ("Indexed" 0, IPF colour black, no good voxel by the confidence
index of an .ang), the rest of the layer is as the slice's own source gives
it, and the import's warning names the file and the number of points."""
import os
import subprocess

import orvex_test as t
from paraview import servermanager, simple

COLS, ROWS, SLICES, CUT, KEEP = 12, 8, 3, 1, 30
LAYER = COLS * ROWS
pv = t.load_plugin()
out = t.output_dir()
tool = os.environ["ORVEX_TOOL"]


def cut_after(path, lines):
    """Keeps the header of the scan file and its first `lines` data lines."""
    with open(path) as f:
        text = f.read().splitlines(True)
    if path.endswith(".ang"):
        header = [line for line in text if line.startswith("#")]
    else:
        header = text[:[k for k, line in enumerate(text) if line.startswith("Phase\t")][0] + 1]
    with open(path, "w") as f:
        f.write("".join(header + text[len(header):len(header) + lines]))


def values(data, name):
    array = data.GetPointData().GetArray(name)
    t.check(array is not None, "no array %s in %s" % (name, data.GetClassName()))
    return [array.GetValue(i) for i in range(array.GetNumberOfTuples())]


for fmt in ("ang", "ctf"):
    prefix = os.path.join(out, fmt, "s_")
    subprocess.run([tool, "generate", "--slices", str(SLICES), "--format", fmt, "--cols", str(COLS), "--rows",
                    str(ROWS), "--phases", "2", prefix], check=True, stdout=subprocess.DEVNULL)
    slices = ["%s%d.%s" % (prefix, k, fmt) for k in range(SLICES)]
    cut_after(slices[CUT], KEEP)
    volume = os.path.join(out, "cut_%s.h5ebsd" % fmt)
    imported = subprocess.run([tool, "import", "--force", "--output", volume] + slices, check=True,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, universal_newlines=True)
    t.check("%s: %d of the %d points of the slice were not supplied by the file" % (slices[CUT], LAYER - KEEP, LAYER)
            in imported.stderr, "%s import: %s" % (fmt, imported.stderr))

    # The cut slice through the scan source, as in the file.
    scan = simple.OpenDataFile(slices[CUT])
    scan.UpperRight = 0
    scan.UpdatePipeline()
    scan_indexed = values(servermanager.Fetch(scan), "Indexed")
    t.check(scan_indexed[KEEP:] == [0] * (LAYER - KEEP) and any(scan_indexed[:KEEP]),
            "%s: the scan source's Indexed" % fmt)

    reader = simple.OpenDataFile(volume)
    if fmt == "ang":
        reader.QualityFilters = ["Confidence Index>-0.5"]
    reader.UpdatePipeline()
    data = servermanager.Fetch(reader)
    indexed = values(data, "Indexed")
    t.check(indexed[CUT * LAYER:(CUT + 1) * LAYER] == scan_indexed, "%s: the volume's Indexed of the cut layer" % fmt)
    t.check(all(indexed[:CUT * LAYER]) or fmt == "ctf", "%s: the layers before" % fmt)
    if fmt == "ang":
        good = values(data, "Good Voxels")
        t.check(good[CUT * LAYER + KEEP:(CUT + 1) * LAYER] == [0] * (LAYER - KEEP) and
                all(good[:CUT * LAYER + KEEP]) and all(good[(CUT + 1) * LAYER:]), "ang: Good Voxels")

    ipf = pv["InversePoleFigure"](Input=reader)
    ipf.UpdatePipeline()
    colours = t.colours(servermanager.Fetch(ipf))
    t.check(len(colours) == SLICES * LAYER, "%s: %d colours" % (fmt, len(colours)))
    black = [i for i, c in enumerate(colours) if tuple(c) == (0, 0, 0)]
    t.check(black == [i for i, v in enumerate(indexed) if not v], "%s: black voxels are the unindexed ones" % fmt)
    t.check(set(range(CUT * LAYER + KEEP, (CUT + 1) * LAYER)) <= set(black), "%s: the missing points" % fmt)
    for proxy in (ipf, reader, scan):
        simple.Delete(proxy)
print("volume_unsupplied_test: OK")
