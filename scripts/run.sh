#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the program.
#
# Runs the character-creation program, SerkalaCharacterDemo: the main menu over the animated
# backdrop; "Create New" shows the new character on its platform with the ten-step creation
# window. It keeps its data, log and settings in ~/Documents/SerkalaCharacterCreationDemo (or
# ~/SerkalaCharacterCreationDemo without a documents folder) and reads its media archive
# SerkalaCharacterDemo.data from beside the program. The stand-in for the game's web site
# (tools/webservice) runs beside it on 127.0.0.1 while the program runs. On a desktop the window
# stays until Quit or until it is closed. Where no display exists the program runs for a few
# seconds under a private Xvfb and saves a screenshot of the menu instead, whose path is printed.
set -euo pipefail

usage() {
  cat <<EOF
usage: bash scripts/run.sh [-h|--help] [program arguments...]
  Installs what is missing (apt-get), builds the program without tests or benchmarks and starts
  SerkalaCharacterDemo with the stand-in web site beside it: with a display it opens its window;
  without one it runs a few seconds under a private Xvfb and prints the path of the screenshot of
  its menu. Arguments are handed to the program (--frames N, --screenshot FILE); relative paths in
  them are taken from the folder run.sh was started in. Works from any folder.
environment:
  ZYL_BUILD_DIR  build folder (default: build in the checkout; a relative path is taken from the
                 folder run.sh was started in)
  ZYL_JOBS       parallel compile jobs, 1 or more (default: the processor count, here $(nproc))
  SERKALA_WEB_SITE  the web site the program talks to (default: the stand-in started here)
EOF
}
source "$(dirname "$0")/settings.sh"
zyl_settings run.sh build "$@"

# Arguments naming files are taken from the starting folder; the program runs in the build folder.
args=()
while [ $# -gt 0 ]; do
  args+=("$1")
  if [ "$1" = "--screenshot" ] && [ $# -gt 1 ]; then
    shift
    if [[ "$1" = /* ]]; then args+=("$1"); else args+=("$START/$1"); fi
  fi
  shift
done

cd "$ROOT"
# Without a sound device (no ALSA PCM, no PulseAudio or PipeWire socket) OpenAL Soft plays into its null device.
if [ -z "${ALSOFT_DRIVERS:-}" ] && ! ls /dev/snd/pcm* >/dev/null 2>&1 &&
   [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/pipewire-0" ]; then
  export ALSOFT_DRIVERS=null
fi
bash scripts/setup.sh

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZYL_BUILD_TESTS=OFF -DZYL_BUILD_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS"

PROGRAM="$BUILD/bin/SerkalaCharacterDemo"
# A sanitizer build reports leaks of system libraries (SDL's D-Bus); the project's list skips them.
# (intercept_tls_get_addr=0: see scripts/test.sh.)
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0}

# The stand-in web site on a free port of 127.0.0.1, ended with this script.
pids=()
displayfile=""
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -z "$displayfile" ] || rm -f "$displayfile"
}
trap cleanup EXIT
if [ -z "${SERKALA_WEB_SITE:-}" ] && command -v python3 >/dev/null; then
  mkdir -p "$BUILD/webservice"
  seed=()
  [ -d "$BUILD/fixtures/webservice-seed" ] && seed=(--seed "$BUILD/fixtures/webservice-seed")
  python3 tools/webservice/server.py --port 0 --db "$BUILD/webservice/site.db" "${seed[@]}" \
    >"$BUILD/webservice/server.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q "^listening on " "$BUILD/webservice/server.log" 2>/dev/null && break; sleep 0.1; done
  site=$(sed -n 's/^listening on //p' "$BUILD/webservice/server.log" | head -n1)
  if [ -n "$site" ]; then
    export SERKALA_WEB_SITE="$site"
    echo "Stand-in web site: $site"
  fi
fi

cd "$BUILD"
if [ ${#args[@]} -gt 0 ]; then
  status=0
  "$PROGRAM" "${args[@]}" || status=$?
  exit $status
fi
if [ -n "${DISPLAY:-}" ]; then
  status=0
  "$PROGRAM" || status=$?
  exit $status
fi

echo "No display found: running the program under a private Xvfb and saving a screenshot of its menu."
if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed; nothing can be shown." >&2
  exit 1
fi
displayfile=$(mktemp)
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$displayfile" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
if [ ! -s "$displayfile" ]; then
  echo "Xvfb did not start." >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$displayfile")"
output="$BUILD/menu-frame.png"
rm -f "$output"
# About three seconds of frames at the program's 60 frames per second; a scripted run reports an
# error on stderr instead of waiting at a dialog.
"$PROGRAM" --frames 180 --screenshot "$output"
if [ -f "$output" ]; then
  echo "Screenshot written: $output"
else
  echo "The program wrote no screenshot." >&2
  exit 1
fi
