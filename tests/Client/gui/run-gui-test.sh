#!/usr/bin/env bash
# Plays one XML event file in the real ParaView GUI with the plugin loaded,
# under a private X server: a generated .ang scan is opened by a set-up
# script, then the events drive the panels. Exits with paraview's status
# (0: every event and check passed).
#   run-gui-test.sh ORVEX PLUGIN_DIR OUT_DIR EVENTS.xml
set -euo pipefail
orvex=$1
plugin_dir=$2
out=$3
events=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
"$orvex" generate --format ang --cols 20 --rows 16 "$work/scan.ang" > /dev/null
cat > "$work/setup.py" <<PY
from paraview.simple import OpenDataFile, SetActiveSource
SetActiveSource(OpenDataFile(r"$work/scan.ang"))
PY

export PV_PLUGIN_PATH=$plugin_dir
export XDG_RUNTIME_DIR=$work
# A free display number, searched from a random start so that concurrent
# tests do not race for the same one.
xvfb-run --auto-servernum --server-num=$((100 + RANDOM % 800)) \
  -s '-screen 0 1600x1000x24 -noreset' \
  paraview --dr --script="$work/setup.py" --test-directory="$out" \
  --test-script="$events" --exit
