#!/usr/bin/env bash
# Runs a test script serially and then under `mpirun -np NPROCS pvbatch`,
# inside a private network namespace that has only "lo" (the MPI launcher
# listens on the interfaces it finds).
#
#   mpi_pvbatch_test.sh NPROCS PVPYTHON PVBATCH SCRIPT PLUGIN OUTDIR
#
# The serial run gets PLUGIN OUTDIR reference (it writes what the parallel
# run is compared with), the parallel one PLUGIN OUTDIR pvbatch. pvbatch
# renders nothing here, so no X server is needed.
set -euo pipefail

if [ -z "${ORVEX_IN_NETNS:-}" ]; then
  export ORVEX_IN_NETNS=1
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --net -- bash "$0" "$@"
  fi
  exec unshare --net --map-root-user -- bash "$0" "$@"
fi

nprocs=$1 pvpython=$2 pvbatch=$3 script=$4 plugin=$5 outdir=$6
mkdir -p "$outdir"
ip link set lo up
"$pvpython" "$script" "$plugin" "$outdir" reference
mpirun --allow-run-as-root --oversubscribe -np "$nprocs" "$pvbatch" "$script" "$plugin" "$outdir" pvbatch
