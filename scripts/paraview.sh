#!/usr/bin/env bash
# Starts the ParaView GUI with the Orvex plugin loaded (needs a display).
# Builds first when the plugin is not built yet; opens out/sample.ang (from
# scripts/demo.sh) when it exists, or the files given as arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
PLUGIN_DIR="$ROOT/build/lib/paraview-5.11/plugins/OrvexPlugin"
if [ ! -f "$PLUGIN_DIR/OrvexPlugin.so" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j "${ORVEX_JOBS:-$(nproc)}"
fi
args=("$@")
if [ ${#args[@]} -eq 0 ] && [ -f out/sample.ang ]; then
  args=("--data=$ROOT/out/sample.ang")
fi
PV_PLUGIN_PATH="$PLUGIN_DIR${PV_PLUGIN_PATH:+:$PV_PLUGIN_PATH}" exec paraview "${args[@]}"
