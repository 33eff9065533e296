#!/usr/bin/env bash
# Runs a pvpython client script against pvserver on loopback, inside a private
# network namespace that has only "lo" (pvserver listens on every interface
# and has no bind option), with an Xvfb of its own.
#
#   server_test.sh NPROCS LOAD PVSERVER PVPYTHON CLIENT.py PLUGIN OUTDIR
#
# NPROCS > 1 runs the server as "mpirun -np NPROCS pvserver". LOAD is
# "autoload" (the server loads the plugin from PV_PLUGIN_PATH) or "client"
# (the client loads it with LoadPlugin(..., remote=True)). The client gets
# PLUGIN OUTDIR PORT as arguments.
set -euo pipefail

if [ -z "${ORVEX_IN_NETNS:-}" ]; then
  export ORVEX_IN_NETNS=1
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --net -- bash "$0" "$@"
  fi
  exec unshare --net --map-root-user -- bash "$0" "$@"
fi

nprocs=$1 load=$2 pvserver=$3 pvpython=$4 client=$5 plugin=$6 outdir=$7
mkdir -p "$outdir"
ip link set lo up

# A display number no other X server on this machine holds.
display=$((200 + $$ % 700))
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
  display=$((display + 1))
done
Xvfb ":${display}" -noreset -nolisten tcp -screen 0 1600x1000x24 >"$outdir/xvfb.log" 2>&1 &
xvfb=$!
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X${display}" ] && break
  sleep 0.1
done
export DISPLAY=":${display}"
if [ "$load" = autoload ]; then
  export PV_PLUGIN_PATH
  PV_PLUGIN_PATH=$(dirname "$plugin")
fi

port=11111
log="$outdir/pvserver.log"
if [ "$nprocs" -gt 1 ]; then
  mpirun --allow-run-as-root --oversubscribe -np "$nprocs" "$pvserver" --server-port=$port >"$log" 2>&1 &
else
  "$pvserver" --server-port=$port >"$log" 2>&1 &
fi
server=$!
for _ in $(seq 300); do
  grep -q "Accepting connection" "$log" 2>/dev/null && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "FAILED: pvserver did not start"; cat "$log"; exit 1
  fi
  sleep 0.1
done

status=0
env -u PV_PLUGIN_PATH "$pvpython" "$client" "$plugin" "$outdir" "$port" || status=$?
# pvserver exits when its client disconnects.
for _ in $(seq 100); do
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$server" 2>/dev/null; then
  # A client that never connected leaves pvserver waiting for good.
  echo "FAILED: pvserver still running after its client ended"; cat "$log"
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=""
  exit 1
fi
server_status=0
wait "$server" || server_status=$?
server=""
if [ "$server_status" -ne 0 ]; then
  echo "FAILED: pvserver exited with $server_status"; cat "$log"
  status=1
fi
exit "$status"
