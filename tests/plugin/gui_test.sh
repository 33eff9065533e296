#!/usr/bin/env bash
# GUI smoke test: the ParaView GUI under Xvfb with the plugin autoloaded plays
# gui_events.xml (ParaView's XML event playback). Passes when the playback
# succeeds (its checks of the representations and Map Scalars included), the
# GUI lists OrvexPlugin 1.0, the file dialog's types include both readers'
# descriptions, and the view picture was written and shows the filter's own
# colours (gui_picture_check.py, in PVPYTHON).
#
#   gui_test.sh PARAVIEW PLUGIN ORVEX OUTDIR PVPYTHON
#
# The picture of the IPF view is OUTDIR/ipf-view.png (the test harness writes
# the view there because the test has no baseline image; that is also why
# paraview itself exits 1).
set -euo pipefail
paraview=$1 plugin=$2 orvex=$3 out=$4 pvpython=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
"$orvex" generate --format ang --cols 80 --rows 60 --phases 2 --seed 2 "$out/scan.ang" >/dev/null
sed "s#@SCAN@#$out/scan.ang#" "$here/gui_events.xml.in" >"$out/events.xml"

export ORVEX_GUI_OUT="$out"
export PV_PLUGIN_PATH
PV_PLUGIN_PATH=$(dirname "$plugin")
status=0
timeout 240 xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" \
  "$paraview" --dr --script="$here/gui_setup.py" --test-directory="$out" \
  --test-script="$out/events.xml" --test-baseline="$out/ipf-view.png" --exit \
  >"$out/paraview.log" 2>&1 || status=$?

fail() { echo "FAILED: $1"; cat "$out/paraview.log"; exit 1; }
grep -q 'Success =  true' "$out/paraview.log" || fail "event playback did not succeed (paraview exit $status)"
grep -q "ImageNotFound" "$out/paraview.log" || [ "$status" -eq 0 ] || fail "paraview exited with $status"
[ -s "$out/ipf-view.png" ] || fail "no picture of the view"
grep -qx "OrvexPlugin 1.0" "$out/plugins.txt" || fail "the GUI did not load OrvexPlugin 1.0: $(cat "$out/plugins.txt")"
grep -qxF "TSL OIM Files (*.ang *.ANG)" "$out/filetypes.txt" || fail "no TSL OIM Files in the file dialog"
grep -qxF "HKL Ctf Data Files (*.ctf *.CTF)" "$out/filetypes.txt" || fail "no HKL Ctf Data Files in the file dialog"
"$pvpython" "$here/gui_picture_check.py" "$plugin" "$out/scan.ang" "$out/ipf-view.png" >"$out/picture.log" 2>&1 ||
  fail "the picture of the view: $(cat "$out/picture.log")"
echo "gui_test: OK ($out/ipf-view.png; $(grep 'gui picture' "$out/picture.log"))"
