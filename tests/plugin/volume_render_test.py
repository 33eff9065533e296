"""scripts/volume_image.py in pvbatch on a small generated stack (docs/paraview.md's
third command): the IPF output has the stack's extent, and the picture is not
blank but shows the clipped volume in many colours (its lit, shaded faces are
not the filter's bytes one for one, so they are not compared exactly)."""
import os
import subprocess
import sys

import orvex_test as t
import volume_image
from paraview.vtk.vtkIOImage import vtkPNGReader

out = t.output_dir()
tool = os.environ["ORVEX_TOOL"]
prefix = os.path.join(out, "stack", "s_")
subprocess.run([tool, "generate", "--slices", "6", "--format", "ctf", "--cols", "30", "--rows", "20",
                "--phases", "2", prefix], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
volume = os.path.join(out, "stack.h5ebsd")
subprocess.run([tool, "import", "--output", volume, "--force", "--z-resolution", "0.5", "--dir",
                os.path.dirname(prefix), "--prefix", "s_", "--width", "1", "--first", "0", "--last", "5",
                "--extension", "ctf"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
png = os.path.join(out, "volume.png")
reader, ipf, view = volume_image.render_volume(sys.argv[1], volume, png, (400, 300))
t.check(ipf.GetDataInformation().GetExtent() == (0, 29, 0, 19, 0, 5), "IPF extent %r"
        % (ipf.GetDataInformation().GetExtent(),))

image = vtkPNGReader()
image.SetFileName(png)
image.Update()
values = image.GetOutput().GetPointData().GetScalars()
pixels = [tuple(int(values.GetComponent(i, c)) for c in range(3)) for i in range(values.GetNumberOfTuples())]
background = pixels[0]
volume_pixels = [p for p in pixels if p != background and p != (255, 255, 255)]
t.check(len(volume_pixels) > 0.15 * len(pixels),
        "only %d of %d pixels show the volume" % (len(volume_pixels), len(pixels)))
distinct = set(volume_pixels)
t.check(len(distinct) > 50, "the volume shows %d colours" % len(distinct))
print("volume_render_test: OK")
