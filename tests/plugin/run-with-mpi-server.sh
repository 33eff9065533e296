#!/usr/bin/env bash
# run-with-mpi-server.sh NPROCS COMMAND...: runs COMMAND as the client of
# `mpirun -np NPROCS pvserver`, both inside a private network namespace (unshare)
# that has only the loopback interface (pvserver listens on every interface), each
# with an X server of their own there. COMMAND finds the port in
# ORVEX_PVSERVER_PORT. Everything started here is stopped again on exit.
set -euo pipefail

# Without the right to make a network namespace, the test is skipped.
if [ -z "${ORVEX_MPI_IN_NETNS:-}" ]; then
  export ORVEX_MPI_IN_NETNS=1
  unshare_args=(--net)
  [ "$(id -u)" -eq 0 ] || unshare_args+=(--map-root-user)
  if ! unshare "${unshare_args[@]}" true 2>/dev/null; then
    echo "SKIPPED: cannot create a network namespace here"
    exit 77
  fi
  exec unshare "${unshare_args[@]}" -- bash "$0" "$@"
fi

nprocs=$1
shift
port=11111
xvfb_pid=""
server_pid=""

cleanup() {
  # pvserver ends when its client disconnects; stop it only when it does not.
  if [ -n "$server_pid" ]; then
    for _ in $(seq 20); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.5
    done
    kill "$server_pid" 2>/dev/null || true
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

ip link set lo up
# Xvfb picks a free display number itself and writes it to the file.
display_file=$(mktemp)
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
display=":$(tr -d '[:space:]' < "$display_file")"
rm -f "$display_file"
env DISPLAY="$display" \
  mpirun --allow-run-as-root --oversubscribe -np "$nprocs" pvserver --server-port="$port" &
server_pid=$!
env DISPLAY="$display" ORVEX_PVSERVER_PORT="$port" "$@"
