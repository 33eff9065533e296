#!/usr/bin/env bash
# Makes the documentation's pictures of grain surfaces in the ParaView GUI: a
# generated volume (orvex generate --slices, orvex import) through Reconstruct
# Grains with its defaults, its Grain Surfaces coloured by block; and the grain
# file that orvex grains --write-grains writes from the same volume, opened
# with one grain and three of its neighbours chosen, through Crystal Interface
# Coloring. Needs a built tree (default build/), Xvfb, xdotool and
# imagemagick's import.
#   scripts/grain-surfaces-screenshots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/gui-pictures.sh
gui_pictures_start "${1:-build}" "${2:-docs}"
"$orvex" generate --slices 40 --format ang --cols 64 --rows 64 --grain-size 16 --seed 3 "$work/slice_" > /dev/null
"$orvex" import --output "$work/volume.h5ebsd" --dir "$work" --prefix slice_ --width 2 --first 0 --last 39 \
  > /dev/null
"$orvex" grains "$work/volume.h5ebsd" --write-grains "$work/grains.h5ti" > /dev/null
# An inner grain with many neighbours: the one of most neighbours among those off the volume's edge.
grain=$("$orvex" grains "$work/volume.h5ebsd" --json | python3 -c '
import json, sys
t = json.load(sys.stdin)["grains"]
inner = [k for k in range(len(t["id"])) if not t["edge"][k]] or range(len(t["id"]))
print(t["id"][max(inner, key=lambda k: len(t["neighbours"][k]))])')

cat > "$work/surfaces.py" <<PY
from paraview.simple import *
volume = OpenDataFile(r"$work/volume.h5ebsd")
volume.OutputLayout = "Image"
grains = ReconstructGrains(Input=volume)
surfaces = Show(OutputPort(grains, 3))
# Each grain in one of twelve colours by its block (as the GUI's vtkBlockColors choice).
surfaces.ColorArrayName = ["FIELD", "vtkBlockColors"]
lut = GetColorTransferFunction("vtkBlockColors")
lut.InterpretValuesAsCategories = 1
lut.AnnotationsInitialized = 1
lut.Annotations = [str(v) for k in range(12) for v in (k, k)]
lut.IndexedColors = [0.65, 0.81, 0.89, 0.12, 0.47, 0.71, 0.70, 0.87, 0.54, 0.20, 0.63, 0.17, 0.98, 0.60, 0.60,
                     0.89, 0.10, 0.11, 0.99, 0.75, 0.44, 1.00, 0.50, 0.00, 0.79, 0.70, 0.84, 0.42, 0.24, 0.60,
                     1.00, 1.00, 0.60, 0.69, 0.35, 0.16]
surfaces.LookupTable = lut
view = GetActiveView()
view.CameraPosition = [90, -60, 80]
view.CameraFocalPoint = [16, 16, 10]
view.CameraViewUp = [0, 0, 1]
ResetCamera()
Render()
SetActiveSource(grains)
PY
shoot grain-surfaces "$work/surfaces.py"

cat > "$work/interface.py" <<PY
from paraview.simple import *
grains = OpenDataFile(r"$work/grains.h5ti")
grains.GrainId = $grain
grains.UpdatePipelineInformation()
# Three of its neighbours, so that the grain itself stays in sight.
grains.SelectedNeighborList = [int(v) for v in grains.GetProperty("NeighborList")][:3]
coloured = CrystalInterfaceColoring(Input=grains)
display = Show(coloured)
ColorBy(display, ("CELLS", "Interface_Coloring"))
display.MapScalars = 0
view = GetActiveView()
view.CameraPosition = [90, -60, 80]
view.CameraViewUp = [0, 0, 1]
ResetCamera()
Render()
SetActiveSource(grains)
PY
shoot grain-interface-coloring "$work/interface.py"
echo "wrote $out/grain-surfaces.png $out/grain-interface-coloring.png (grain $grain and three neighbours)"
