#!/usr/bin/env bash
# The ParaView GUI as the client of a pvserver, run by server_test.sh in the
# place of pvpython:
#
#   server_test.sh 1 autoload PVSERVER bash gui_server_client.sh PLUGIN OUTDIR
#
# gets PLUGIN OUTDIR PORT (or "builtin": the GUI on its own, under an Xvfb of
# the caller's). The GUI connects at start (--server-url), loads the
# plugin on its side too (PV_PLUGIN_PATH) and runs gui_server_setup.py in its
# own Python, which checks what the user sees in the GUI's own render view
# and writes OUTDIR/gui-server.txt when every check passed. An empty event
# playback ends the GUI. Needs ORVEX_PARAVIEW (the GUI) and ORVEX_TOOL.
set -euo pipefail
plugin=$1 out=$2 port=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
rm -f "$out/gui-server.txt"
"$ORVEX_TOOL" generate --format ang --cols 80 --rows 60 --phases 2 --seed 2 "$out/scan.ang" >/dev/null
printf '<?xml version="1.0" ?>\n<pqevents>\n</pqevents>\n' >"$out/no-events.xml"
export PV_PLUGIN_PATH ORVEX_GUI_OUT="$out"
PV_PLUGIN_PATH=$(dirname "$plugin")
status=0
# PORT "builtin": the GUI on its own, without a server.
server=(--server-url="cs://127.0.0.1:$port")
[ "$port" = builtin ] && server=()
timeout 240 "$ORVEX_PARAVIEW" --dr "${server[@]}" --script="$here/gui_server_setup.py" \
  --test-directory="$out" --test-script="$out/no-events.xml" --exit >"$out/paraview.log" 2>&1 || status=$?
if [ ! -s "$out/gui-server.txt" ]; then
  echo "FAILED: the GUI's checks did not pass (paraview exit $status)"
  cat "$out/gui-python.log" "$out/paraview.log" 2>/dev/null || true
  exit 1
fi
cat "$out/gui-server.txt"
