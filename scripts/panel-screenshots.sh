#!/usr/bin/env bash
# Makes the documentation's pictures of the plugin in the ParaView GUI: the .ang
# reader's panel after opening a generated two-phase scan (cubic and
# hexagonal) with its first picture (the Image Quality map), the inverse
# pole figure of that scan with the IPF panel and the keys of both phases, and
# the inverse pole figure of a Threshold of it on Confidence Index.
# Both pictures are what Show() gives, without display settings of their own. Needs a built tree
# (default build/), Xvfb, xdotool and imagemagick's import.
#   scripts/panel-screenshots.sh [BUILD_DIR] [OUT_DIR]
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
"$orvex" generate --format ang --cols 240 --rows 180 --grain-size 18 --phases 2 "$work/scan.ang" > /dev/null

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1000x24 -noreset > /dev/null 2>&1 &
xvfb_pid=$!
sleep 2
export DISPLAY=$display PV_PLUGIN_PATH=$(dirname "$plugin") XDG_RUNTIME_DIR=$work

# drag X0 Y0 X1 Y1: drags with the left button (a splitter handle).
drag() {
  xdotool mousemove "$1" "$2" mousedown 1
  sleep 0.3
  xdotool mousemove "$3" "$4"
  sleep 0.3
  xdotool mouseup 1
}

# shoot NAME SETUP.py: runs the GUI with the set-up script and saves the
# window as NAME.png.
shoot() {
  paraview --dr --script="$2" > "$work/$1.log" 2>&1 &
  local pv=$!
  local window
  window=$(xdotool search --sync --onlyvisible --name "ParaView" | head -1)
  xdotool windowmove "$window" 0 0 windowsize "$window" 1400 980
  sleep 10
  # Widen the docks and give the properties panel most of their height.
  drag 296 500 560 500
  drag 279 428 279 230
  sleep 3
  import -window root -crop 1400x980+0+0 +repage "$out/$1.png"
  kill "$pv"
  wait "$pv" 2> /dev/null || true
}

cat > "$work/reader.py" <<PY
from paraview.simple import *
reader = OpenDataFile(r"$work/scan.ang")
reader.UpdatePipeline()
Show(reader)
view = GetActiveView()
view.InteractionMode = "2D"
view.OrientationAxesVisibility = 0
ResetCamera()
Render()
SetActiveSource(reader)
PY
shoot reader-panel "$work/reader.py"

cat > "$work/ipf.py" <<PY
from paraview.simple import *
reader = OpenDataFile(r"$work/scan.ang")
ipf = InversePoleFigure(Input=reader)
display = Show(ipf)
view = GetActiveView()
view.InteractionMode = "2D"
view.OrientationAxesVisibility = 0
ResetCamera()
Render()
SetActiveSource(ipf)
PY
shoot ipf-view "$work/ipf.py"

# A user's path: the points of good confidence in their IPF colours.
cat > "$work/threshold.py" <<PY
from paraview.simple import *
reader = OpenDataFile(r"$work/scan.ang")
good = Threshold(Input=reader, Scalars=["POINTS", "Confidence Index"], LowerThreshold=0.1, UpperThreshold=1e30)
ipf = InversePoleFigure(Input=good)
display = Show(ipf)
view = GetActiveView()
view.InteractionMode = "2D"
view.OrientationAxesVisibility = 0
ResetCamera()
Render()
SetActiveSource(ipf)
PY
shoot threshold-ipf-paraview "$work/threshold.py"
echo "wrote $out/reader-panel.png $out/ipf-view.png $out/threshold-ipf-paraview.png"
