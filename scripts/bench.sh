#!/usr/bin/env bash
# Reading and colouring speed, one table (see README "Performance").
#   bash scripts/bench.sh [--e2e] [--reps N] [--cols C --rows R] [--build DIR]
# Builds the benchmark programs into build/ (Release when configured here)
# and runs scripts/bench.py with the system Python, where Debian's numpy and
# pandas live. Reports figures; it never fails on a missed goal.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
args=("$@")
for ((i = 0; i < ${#args[@]}; ++i)); do
  if [[ "${args[i]}" == "--build" ]]; then build="${args[i + 1]}"; fi
done
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
targets=(orvex orvex_speed)
if cmake --build "$build" --target help 2>/dev/null | grep -q orvex_speed_vtk; then
  targets+=(orvex_speed_vtk OrvexPlugin)
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null
python=/usr/bin/python3
[[ -x "$python" ]] || python=python3
exec "$python" "$root/scripts/bench.py" --build "$build" "$@"
