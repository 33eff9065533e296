#!/usr/bin/env bash
# Builds Orvex from scratch and runs every test twice: once in a normal build
# (with the ParaView plugin and its tests in the real host), once with
# AddressSanitizer and UndefinedBehaviorSanitizer (C++ tests only).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${ORVEX_JOBS:-$(nproc)}
elapsed() { echo "($((SECONDS / 60)) min $((SECONDS % 60)) s so far)"; }

bash scripts/install-deps.sh

echo "== normal build =="
rm -rf build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$JOBS"
(cd build && ctest --output-on-failure -j "$JOBS" --timeout 900)

echo "== sanitizer build (ASan + UBSan) == $(elapsed)"
rm -rf build-asan
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=ON -DORVEX_BUILD_BENCHMARKS=OFF
cmake --build build-asan -j "$JOBS"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j "$JOBS" --timeout 900 -LE host)

echo "== fuzz smoke run (libFuzzer, a few seconds per target) == $(elapsed)"
bash scripts/fuzz.sh "${ORVEX_FUZZ_SECONDS:-5}"
echo "== all tests passed == $(elapsed)"
