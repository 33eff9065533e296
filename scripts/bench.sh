#!/usr/bin/env bash
# Reading and colouring speed, one table (see docs/performance.md).
#   bash scripts/bench.sh --grains [--reps N] [--volume N]   (grain reconstruction, its own table)
#   bash scripts/bench.sh [--e2e] [--tools] [--mpi [--mpi-bind none|core] [--mpi-only]] [--reps N] [--rounds K]
#                         [--pin CPU] [--cols C --rows R]
#                         [--mpi-cols C --mpi-rows R --mpi-ranks 1,2,4,8] [--build DIR]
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
# The configuration lists the programs it can build (with the plugin, the
# IPF measurements too); configure first when it has not been, or not since
# the list was added.
list="$build/orvex-speed-programs.txt"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
elif [[ ! -f "$list" ]]; then
  cmake -S "$root" -B "$build" >/dev/null
fi
if [[ ! -f "$list" ]]; then
  echo "bench.sh: $build does not build the benchmarks (Google Benchmark missing or ORVEX_BUILD_BENCHMARKS off)" >&2
  exit 1
fi
mapfile -t targets < "$list"
cmake --build "$build" -j"${ORVEX_JOBS:-6}" --target "${targets[@]}" >/dev/null
python=/usr/bin/python3
[[ -x "$python" ]] || python=python3
# --grains: the grain reconstruction's table instead (scripts/bench_grains.py).
for a in "$@"; do
  if [[ "$a" == "--grains" ]]; then exec "$python" "$root/scripts/bench_grains.py" --build "$build" "$@"; fi
done
exec "$python" "$root/scripts/bench.py" --build "$build" "$@"
