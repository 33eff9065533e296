#!/usr/bin/env bash
# Builds the libFuzzer targets (clang-14, AddressSanitizer + UBSan + libFuzzer)
# in their own build folder and runs each for a fixed time on its seed
# corpus, the inputs it found before and the regression inputs.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     (default 60 s, all targets)
#   scripts/fuzz.sh --coverage [TARGET...]
#       source-based line coverage of the library reached by each target's
#       corpus (a separate build in $ORVEX_FUZZ_BUILD-cov; llvm-cov-14)
#
# Environment: ORVEX_FUZZ_BUILD (build folder, default build-fuzz),
# ORVEX_FUZZ_RUNS (stop a target after this many executions, default
# unlimited), ORVEX_JOBS (build jobs).
# Findings go to $ORVEX_FUZZ_BUILD/artifacts/<target>/; the growing corpus to
# $ORVEX_FUZZ_BUILD/corpus/<target>/. Exit status non-zero when a target found
# a crash, leak, timeout or out-of-memory.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${ORVEX_FUZZ_BUILD:-build-fuzz}
JOBS=${ORVEX_JOBS:-$(nproc)}
RUNS=${ORVEX_FUZZ_RUNS:--1}

if [ "${1:-}" = "--coverage" ]; then
  shift
  COV="$BUILD-cov"
  cmake -S . -B "$COV" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_C_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
    -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
    -DORVEX_FUZZ=ON -DORVEX_BUILD_TESTS=OFF -DORVEX_BUILD_BENCHMARKS=OFF >/dev/null
  mapfile -t AVAILABLE < "$COV/fuzz-targets.txt"
  if [ $# -gt 0 ]; then TARGETS=("$@"); else TARGETS=("${AVAILABLE[@]}"); fi
  cmake --build "$COV" -j "$JOBS" --target "${TARGETS[@]}"
  for t in "${TARGETS[@]}"; do
    dirs=()
    for d in "$BUILD/corpus/$t" "$BUILD/seeds/$t" "tests/fuzz-regressions/$t"; do
      [ -d "$d" ] && dirs+=("$d")
    done
    rm -f "$COV/$t".profraw
    LLVM_PROFILE_FILE="$COV/$t.profraw" "$COV/fuzz/$t" -runs=0 "${dirs[@]}" >/dev/null 2>&1
    llvm-profdata-14 merge -sparse "$COV/$t.profraw" -o "$COV/$t.profdata"
    echo "== $t: line coverage of the library =="
    llvm-cov-14 report "$COV/fuzz/$t" -instr-profile="$COV/$t.profdata" \
      -ignore-filename-regex='(/usr/|fuzz/|H5Support/)' | sed -n '1,2p;/^\(TSL\|HKL\)\/\|^Ebsd/p;$p'
  done
  exit 0
fi

SECONDS_PER_TARGET=${1:-60}
shift || true

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DORVEX_SANITIZE=ON -DORVEX_FUZZ=ON -DORVEX_BUILD_TESTS=OFF -DORVEX_BUILD_BENCHMARKS=OFF >/dev/null
mapfile -t AVAILABLE < "$BUILD/fuzz-targets.txt"
if [ $# -gt 0 ]; then TARGETS=("$@"); else TARGETS=("${AVAILABLE[@]}"); fi
# The HDF5 targets' seed writers (H5VtkFuzzSeeds only where ParaView is found).
SEED_TOOLS=(H5LayoutEncode)
grep -qx H5DataSetReaderFuzz "$BUILD/fuzz-targets.txt" && SEED_TOOLS+=(H5VtkFuzzSeeds)
cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]}" orvex "${SEED_TOOLS[@]}"

# Seeds: small scans from the sample-scan generator and variants of them.
rm -rf "$BUILD/seeds"
ASAN_OPTIONS=detect_leaks=0 python3 fuzz/make_seeds.py "$BUILD/bin/orvex" "$BUILD/seeds"
# HDF5 targets: imported volumes and written data sets, encoded as layouts.
# (Debian's python3, which has h5py for the seeds whose root values lie.)
ASAN_OPTIONS=detect_leaks=0 /usr/bin/python3 fuzz/make_h5_seeds.py "$BUILD/bin/orvex" "$BUILD/fuzz/H5LayoutEncode" "$BUILD/seeds"
if [ -x "$BUILD/fuzz/H5VtkFuzzSeeds" ]; then
  ASAN_OPTIONS=detect_leaks=0 "$BUILD/fuzz/H5VtkFuzzSeeds" "$BUILD/seeds"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
summary=()
for t in "${TARGETS[@]}"; do
  corpus="$BUILD/corpus/$t"
  artifacts="$BUILD/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  dirs=("$corpus" "$BUILD/seeds/$t")
  [ -d "tests/fuzz-regressions/$t" ] && dirs+=("tests/fuzz-regressions/$t")
  dict=()
  case "$t" in
    Ang*) dict=(-dict=fuzz/ang.dict) ;;
    Ctf*) dict=(-dict=fuzz/ctf.dict) ;;
    EbsdValueScanner*) dict=(-dict=fuzz/scanner.dict) ;;
    H5DataSet*|H5Grain*) dict=(-dict=fuzz/h5vtk.dict) ;;
    H5*) dict=(-dict=fuzz/h5ebsd.dict) ;;
  esac
  log="$BUILD/$t.log"
  echo "== $t: ${SECONDS_PER_TARGET} s =="
  if "$BUILD/fuzz/$t" "${dict[@]}" -max_total_time="$SECONDS_PER_TARGET" -runs="$RUNS" \
      -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "${dirs[@]}" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
    tail -n 60 "$log"
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n1)
  line="$t: $result, ${execs:-?} executions, ${rate:-?} exec/s, ${cov:-cov: ?}"
  echo "$line"
  summary+=("$line")
done
echo "== fuzz summary =="
printf '%s\n' "${summary[@]}"
exit $status
