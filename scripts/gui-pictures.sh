# Sourced (not run) by the scripts that make the documentation's pictures of
# the ParaView GUI. Needs Xvfb, xdotool and imagemagick's import.
#   gui_pictures_start BUILD_DIR OUT_DIR
#       sets build, out, plugin (the build's own plugin, not a packaged copy),
#       orvex and work (a folder removed at exit), and starts Xvfb for the GUI.
#   shoot NAME SETUP.py [ARRANGE]
#       runs the GUI with the set-up script, then the shell function ARRANGE
#       (if given) on its window, and saves the window as OUT_DIR/NAME.png;
#       with only=" NAME ... " set, other names are skipped.

gui_pictures_start() {
  build=$(realpath "${1:-build}")
  out=$(realpath -m "${2:-docs}")
  plugin=$(find "$build/lib" "$build" -name OrvexPlugin.so -path '*plugins*' 2>/dev/null | head -1)
  orvex=$build/bin/orvex
  [ -n "$plugin" ] && [ -x "$orvex" ] || { echo "build the project first ($build)" >&2; exit 1; }
  mkdir -p "$out"
  work=$(mktemp -d)
  xvfb_pid=
  trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
  local display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1600x1000x24 -noreset > /dev/null 2>&1 &
  xvfb_pid=$!
  sleep 2
  export DISPLAY=$display PV_PLUGIN_PATH=$(dirname "$plugin") XDG_RUNTIME_DIR=$work
}

shoot() {
  if [ -n "${only:-}" ] && [ -n "${only// /}" ] && [[ "$only" != *" $1 "* ]]; then
    return
  fi
  paraview --dr --script="$2" > "$work/$1.log" 2>&1 &
  local pv=$!
  local window
  window=$(xdotool search --sync --onlyvisible --name "ParaView" | head -1)
  xdotool windowmove "$window" 0 0 windowsize "$window" 1400 980
  sleep 10
  if [ -n "${3:-}" ]; then
    "$3"
    sleep 3
  else
    sleep 2
  fi
  import -window root -crop 1400x980+0+0 +repage "$out/$1.png"
  kill "$pv"
  wait "$pv" 2> /dev/null || true
}
