"""A hexagonal .ang scan in pvbatch: OpenDataFile opens it as its square
image (the header properties say HexGrid and give both column counts), the
Inverse Pole Figure colours every pixel as it colours the same image written
out as a square scan by hand here (each square point the nearest point of its
own row, found by distance), for the default scan origin and for none, and
the picture shows the scan with the aspect of the sample."""
import os
import subprocess
import sys

import ipf_image
import orvex_test as t
from paraview import servermanager, simple
from paraview.vtk.vtkIOImage import vtkPNGReader

out = t.output_dir()
ODD, EVEN, ROWS = 41, 40, 30
hex_scan = os.path.join(out, "hex.ang")
subprocess.run([os.environ["ORVEX_TOOL"], "generate", "--format", "ang", "--grid", "hex",
                "--cols", str(ODD), "--rows", str(ROWS), "--phases", "2", "--seed", "5", hex_scan],
               check=True, stdout=subprocess.DEVNULL)

# The square image written out by hand: its header steps (XSTEP / 2, YSTEP),
# every point's values those of the nearest file point of its row.
with open(hex_scan) as f:
    lines = f.read().splitlines()
header = [l for l in lines if l.startswith("#")]
points = [l.split() for l in lines if not l.startswith("#")]
t.check(len(points) == (ROWS + 1) // 2 * ODD + ROWS // 2 * EVEN, "points of the hexagonal file")
rows, k = [], 0
for r in range(ROWS):
    n = EVEN if r % 2 else ODD
    rows.append(points[k:k + n])
    k += n
WIDTH = max(2 * ODD - 1, 2 * EVEN)
XSTEP, YSTEP = 0.5, 0.433013
square_lines = []
for line in header:
    key = line[1:].split(":")[0].strip()
    if key == "GRID":
        line = "# GRID: SqrGrid"
    elif key == "XSTEP":
        line = "# XSTEP: %.6f" % (XSTEP / 2)
    elif key in ("NCOLS_ODD", "NCOLS_EVEN"):
        line = "# %s: %d" % (key, WIDTH)
    square_lines.append(line)
for r in range(ROWS):
    shift = 0.5 if r % 2 else 0.0
    for i in range(WIDTH):
        x = i * XSTEP / 2
        distances = [abs((j + shift) * XSTEP - x) for j in range(len(rows[r]))]
        best = distances.index(min(distances))  # the first of equals: the left one
        values = list(rows[r][best])
        values[3], values[4] = "%.5f" % x, "%.5f" % (r * YSTEP)
        square_lines.append(" ".join(values))
square_scan = os.path.join(out, "square.ang")
with open(square_scan, "w") as f:
    f.write("\n".join(square_lines) + "\n")

pv = t.load_plugin()
hex_reader = simple.OpenDataFile(hex_scan)
t.check(hex_reader is not None and hex_reader.GetXMLName() == "AngReader", "OpenDataFile took the hexagonal scan")
hex_reader.UpdatePipelineInformation()
t.check(str(t.property_value(hex_reader, "Grid")).startswith("HexGrid"), "Grid property")
t.check(t.property_value(hex_reader, "NumOddCols") == ODD, "NumOddCols")
t.check(t.property_value(hex_reader, "NumEvenCols") == EVEN, "NumEvenCols")
t.check(t.property_value(hex_reader, "NumRows") == ROWS, "NumRows")
square_reader = simple.OpenDataFile(square_scan)

for origin in ("UpperRight", "none"):
    for reader in (hex_reader, square_reader):
        reader.UpperRight = 1 if origin == "UpperRight" else 0
    hex_ipf = pv["InversePoleFigure"](Input=hex_reader)
    square_ipf = pv["InversePoleFigure"](Input=square_reader)
    hex_ipf.UpdatePipeline()
    square_ipf.UpdatePipeline()
    info = hex_ipf.GetDataInformation()
    t.check(info.GetExtent() == (0, WIDTH - 1, 0, ROWS - 1, 0, 0), "IPF extent %r" % (info.GetExtent(),))
    image = servermanager.Fetch(hex_ipf)
    spacing = image.GetSpacing()
    t.check(abs(spacing[0] - XSTEP / 2) < 1e-6 and abs(spacing[1] - YSTEP) < 1e-6, "spacing %r" % (spacing,))
    got = t.colours(image)
    want = t.colours(servermanager.Fetch(square_ipf))
    t.check(len(set(got)) > 5, origin + ": the scan's grains give several colours")
    t.check(got == want, "%s: %d of %d pixels differ from the square image's"
            % (origin, sum(1 for a, b in zip(got, want) if a != b), len(got)))
    simple.Delete(hex_ipf)
    simple.Delete(square_ipf)

# The picture: the scan fills a box of the sample's aspect.
png = os.path.join(out, "hex-ipf.png")
_, ipf, view = ipf_image.render_ipf(sys.argv[1], hex_scan, png, (900, 700))
bounds = ipf.GetDataInformation().GetBounds()
aspect = (bounds[1] - bounds[0]) / (bounds[3] - bounds[2])
t.check(abs(aspect - (WIDTH - 1) * XSTEP / 2 / ((ROWS - 1) * YSTEP)) < 1e-3, "aspect %g" % aspect)
png_reader = vtkPNGReader()
png_reader.SetFileName(png)
png_reader.Update()
pixels = png_reader.GetOutput().GetPointData().GetScalars()
background = tuple(pixels.GetTuple(0))
shown = sum(1 for p in range(pixels.GetNumberOfTuples()) if tuple(pixels.GetTuple(p)) != background)
t.check(shown > 0.2 * pixels.GetNumberOfTuples(), "only %d pixels show the scan" % shown)
print("hexgrid_host_test: OK")
