#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the program.
#
# Runs the character-creation program, SerkalaCharacterDemo: the main menu over the animated
# backdrop; "Create New" shows the new character on its platform with the ten-step creation
# window. It keeps its data, log and settings in ~/Documents/SerkalaCharacterCreationDemo (or
# ~/SerkalaCharacterCreationDemo without a documents folder) and reads its media archive
# SerkalaCharacterDemo.data from beside the program. On a desktop the window stays until Quit or
# until it is closed. Where no display exists the program runs for a few seconds under a private
# Xvfb and saves a screenshot of the menu instead, whose path is printed. Arguments are passed to
# the program (SerkalaCharacterDemo [--frames N] [--screenshot FILE]).
set -euo pipefail
cd "$(dirname "$0")/.."
# Without a sound device (no ALSA PCM, no PulseAudio or PipeWire socket) OpenAL Soft plays into its null device.
if [ -z "${ALSOFT_DRIVERS:-}" ] && ! ls /dev/snd/pcm* >/dev/null 2>&1 &&
   [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/pipewire-0" ]; then
  export ALSOFT_DRIVERS=null
fi
bash scripts/setup.sh

BUILD=${ZYL_BUILD_DIR:-build}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZYL_BUILD_TESTS=OFF
cmake --build "$BUILD" -j "$(nproc)"

PROGRAM="$PWD/$BUILD/bin/SerkalaCharacterDemo"
# A sanitizer build reports leaks of system libraries (SDL's D-Bus); the project's list skips them.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
if [ $# -gt 0 ]; then
  exec "$PROGRAM" "$@"
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$PROGRAM"
fi

echo "No display found: running the program under a private Xvfb and saving a screenshot of its menu."
if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed; nothing can be shown." >&2
  exit 1
fi
displayfile=$(mktemp)
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$displayfile" 2>/dev/null &
XVFB_PID=$!
trap 'kill $XVFB_PID 2>/dev/null || true; rm -f "$displayfile"' EXIT
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
if [ ! -s "$displayfile" ]; then
  echo "Xvfb did not start." >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$displayfile")"
output="$PWD/$BUILD/menu-frame.png"
rm -f "$output"
# About three seconds of frames at the program's 60 frames per second; a scripted run reports an
# error on stderr instead of waiting at a dialog.
(cd "$BUILD" && "$PROGRAM" --frames 180 --screenshot "$output")
if [ -f "$output" ]; then
  echo "Screenshot written: $output"
else
  echo "The program wrote no screenshot." >&2
  exit 1
fi
