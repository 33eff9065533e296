#!/usr/bin/env bash
# Makes the documentation's pictures of the plugin in the ParaView GUI: the .ang
# reader's panel after opening a generated two-phase scan (cubic and
# hexagonal) with its first picture (the Image Quality map), the inverse
# pole figure of that scan with the IPF panel and the keys of both phases, and
# the inverse pole figure of a Threshold of it on Confidence Index; and a new
# user's grains: a generated fcc nickel scan with annealing twins and
# orientation gradients, Reconstruct Grains with its defaults (the grains in
# their mean-orientation colours, the boundaries by type over them, the grain
# table in a SpreadSheet view), then the same coloured by KAM.
# The pictures are what Show() gives, without display settings of their own (the
# KAM picture: its colour range). Needs a built tree (default build/), Xvfb, xdotool and imagemagick's import.
#   scripts/panel-screenshots.sh [BUILD_DIR] [OUT_DIR] [NAME ...]
# NAMEs (reader-panel ipf-view threshold-ipf-paraview grains-paraview grains-kam reconstruct-grains) make only
# those pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/gui-pictures.sh
gui_pictures_start "${1:-build}" "${2:-docs}"
shift $(($# < 2 ? $# : 2))
only=" $* "
"$orvex" generate --format ang --cols 240 --rows 180 --grain-size 18 --phases 2 "$work/scan.ang" > /dev/null
"$orvex" generate --format ang --cols 240 --rows 180 --grain-size 18 --twins 0.6 --orientation-spread 8 --unindexed \
  "$work/nickel.ang" > /dev/null

# drag X0 Y0 X1 Y1: drags with the left button (a splitter handle).
drag() {
  xdotool mousemove "$1" "$2" mousedown 1
  sleep 0.3
  xdotool mousemove "$3" "$4"
  sleep 0.3
  xdotool mouseup 1
}

# The docks widened and most of their height given to the properties panel.
wide_docks() {
  drag 296 500 560 500
  drag 279 428 279 230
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
shoot reader-panel "$work/reader.py" wide_docks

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
shoot ipf-view "$work/ipf.py" wide_docks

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
shoot threshold-ipf-paraview "$work/threshold.py" wide_docks
# A new user's grains: Reconstruct Grains with its defaults, each output
# shown as Apply shows it (the table in a SpreadSheet view below the map).
grains_setup() {
  cat <<PY
from paraview.simple import *
reader = OpenDataFile(r"$work/nickel.ang")
grains = ReconstructGrains(Input=reader)
view = GetActiveViewOrCreate("RenderView")
shown = Show(grains, view)
lines = Show(OutputPort(grains, 1), view)
lines.SetScalarBarVisibility(view, True)
view.InteractionMode = "2D"
view.OrientationAxesVisibility = 0
layout = GetLayout(view)
layout.SplitVertical(0, 0.64)
sheet = CreateView("SpreadSheetView")
AssignViewToLayout(view=sheet, layout=layout, hint=2)
Show(OutputPort(grains, 2), sheet)
SetActiveView(view)
ResetCamera(view)
view.CameraParallelScale *= 0.72
# The map a little left of the centre: the legend beside it, not over it.
shift = 0.1 * reader.GetDataInformation().GetBounds()[1]
view.CameraFocalPoint = [view.CameraFocalPoint[0] + shift] + list(view.CameraFocalPoint[1:])
view.CameraPosition = [view.CameraPosition[0] + shift] + list(view.CameraPosition[1:])
PY
}
{ grains_setup; echo 'Render(view)'; echo 'SetActiveSource(grains)'; } > "$work/grains.py"
shoot grains-paraview "$work/grains.py" wide_docks
{
  grains_setup
  cat <<PY
ColorBy(shown, ("POINTS", "KAM"))
kam = GetColorTransferFunction("KAM")
kam.ApplyPreset("Viridis (matplotlib)", True)
kam.RescaleTransferFunction(0.0, 0.5)
shown.SetScalarBarVisibility(view, True)
bar = GetScalarBar(kam, view)
bar.Title = "KAM (degrees)"
bar.ComponentTitle = ""
bar.WindowLocation = "Upper Right Corner"
bar.AutomaticLabelFormat = 0
bar.LabelFormat = "%-#.1f"
bar.RangeLabelFormat = "%-#.1f"
Render(view)
SetActiveSource(grains)
PY
} > "$work/kam.py"
shoot grains-kam "$work/kam.py" wide_docks
# The first picture of Reconstruct Grains in pvbatch (no GUI): a two-phase
# .ctf scan with twins, the grains, the boundaries over them, their legend.
if [ "$only" = "  " ] || [[ "$only" == *" reconstruct-grains "* ]]; then
  "$orvex" generate --format ctf --cols 240 --rows 180 --grain-size 18 --phases 2 --twins 0.6 \
    --orientation-spread 4 "$work/two.ctf" > /dev/null
  cat > "$work/first.py" <<PY
from paraview.simple import *
LoadPlugin(r"$plugin", remote=False, ns=globals())
grains = ReconstructGrains(Input=OpenDataFile(r"$work/two.ctf"))
view = CreateRenderView()
view.ViewSize = [900, 700]
view.InteractionMode = "2D"
view.OrientationAxesVisibility = 0
Show(grains, view)
lines = Show(OutputPort(grains, 1), view)
lines.SetScalarBarVisibility(view, True)
ResetCamera(view)
Render(view)
SaveScreenshot(r"$out/reconstruct-grains.png", view, ImageResolution=[900, 700])
PY
  pvbatch "$work/first.py" > "$work/first.log" 2>&1
fi
echo "wrote the pictures in $out"
