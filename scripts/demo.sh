#!/usr/bin/env bash
# The main job on a built-in default: installs the Debian packages, builds
# Orvex (reusing build/ when it exists), writes a sample scan into out/ and
# prints its summary.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${ORVEX_JOBS:-$(nproc)}

bash scripts/install-deps.sh

echo "== build =="
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$JOBS"

ORVEX=build/bin/orvex
SAMPLE=out/sample.ang
mkdir -p out

echo "== sample scan =="
"$ORVEX" generate --format ang --cols 200 --rows 150 --phases 2 --seed 1 "$SAMPLE"

echo "== summary =="
"$ORVEX" info "$SAMPLE"
