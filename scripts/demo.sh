#!/usr/bin/env bash
# The main job on a built-in default: installs the Debian packages, builds
# Orvex (reusing build/ when it exists), writes a two-phase sample scan
# (cubic nickel, hexagonal titanium, unindexed points at grain boundaries)
# into out/, writes its IPF map with the key of each Laue group through
# `orvex ipf` (out/ipf-map.png), then opens it in ParaView (pvbatch with the
# Orvex plugin), applies Inverse Pole Figure, shows "Orientation Coloring" as
# direct RGB colours and saves out/ipf.png; it prints both paths, the
# ParaView picture's last.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${ORVEX_JOBS:-$(nproc)}

bash scripts/install-deps.sh

echo "== build =="
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$JOBS"

ORVEX=build/bin/orvex
SAMPLE=out/sample.ang
PLUGIN=build/lib/paraview-5.11/plugins/OrvexPlugin/OrvexPlugin.so
mkdir -p out

echo "== sample scan =="
"$ORVEX" generate --format ang --cols 200 --rows 150 --phases 2 --unindexed --seed 1 "$SAMPLE"

echo "== summary =="
"$ORVEX" info "$SAMPLE"

echo "== IPF map and keys (orvex ipf) =="
"$ORVEX" ipf "$SAMPLE" out/ipf-map.png --key
echo "$ROOT/out/ipf-map.png"

echo "== inverse pole figure in ParaView =="
if [ ! -f "$PLUGIN" ]; then
  echo "demo: the ParaView plugin was not built (is paraview-dev installed?)" >&2
  exit 1
fi
# This VTK renders through GLX only: without a display, a private X server.
RENDER=()
if [ -z "${DISPLAY:-}" ]; then
  RENDER=(xvfb-run -a -s "-screen 0 1600x1000x24 -noreset")
fi
"${RENDER[@]}" pvbatch scripts/ipf_image.py "$ROOT/$PLUGIN" "$ROOT/$SAMPLE" "$ROOT/out/ipf.png" >/dev/null
echo "$ROOT/out/ipf.png"
