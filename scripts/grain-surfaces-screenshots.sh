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
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-docs}")
plugin=$(find "$build" -name OrvexPlugin.so -path '*plugins*' | head -1)
orvex=$build/bin/orvex
[ -n "$plugin" ] && [ -x "$orvex" ] || { echo "build the project first ($build)" >&2; exit 1; }
mkdir -p "$out"

work=$(mktemp -d)
xvfb_pid=
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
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

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1000x24 -noreset > /dev/null 2>&1 &
xvfb_pid=$!
sleep 2
export DISPLAY=$display PV_PLUGIN_PATH=$(dirname "$plugin") XDG_RUNTIME_DIR=$work

# shoot NAME SETUP.py: runs the GUI with the set-up script and saves the
# window as NAME.png.
shoot() {
  paraview --dr --script="$2" > "$work/$1.log" 2>&1 &
  local pv=$!
  local window
  window=$(xdotool search --sync --onlyvisible --name "ParaView" | head -1)
  xdotool windowmove "$window" 0 0 windowsize "$window" 1400 980
  sleep 12
  import -window root -crop 1400x980+0+0 +repage "$out/$1.png"
  kill "$pv"
  wait "$pv" 2> /dev/null || true
}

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
