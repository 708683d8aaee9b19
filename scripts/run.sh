#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the program.
#
# Until the character-creation program exists this runs the engine's sample application, which
# draws its first real frame: a lit, textured cube in a 320 x 240 window through the Direct3D 9
# renderer plug-in. On a desktop the window stays until it is closed. Where no display exists the
# sample runs for a few seconds under a private Xvfb and saves a screenshot instead, whose path is
# printed.
set -euo pipefail

usage() {
  cat <<EOF
usage: bash scripts/run.sh [-h|--help] [sample arguments...]
  Installs what is missing (apt-get), builds the program without tests or benchmarks and starts it.
  Until the character-creation program exists it runs the engine's sample, zyl-sample: with a
  display it opens its window; without one it runs a few seconds under a private Xvfb and prints
  the path of the screenshot it saved. Arguments are handed to zyl-sample (see its --help:
  --timed | --window [--frames N] [--screenshot FILE]); relative paths in them are taken from the
  folder run.sh was started in. The sample's log, Sample.log, is written into the build folder.
  Works from any folder.
environment:
  ZYL_BUILD_DIR  build folder (default: build in the checkout; a relative path is taken from the
                 folder run.sh was started in)
  ZYL_JOBS       parallel compile jobs, 1 or more (default: the processor count, here $(nproc))
EOF
}
source "$(dirname "$0")/settings.sh"
zyl_settings run.sh build "$@"

# Arguments naming files are taken from the starting folder; the sample runs in the build folder.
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

SAMPLE="$BUILD/bin/zyl-sample"
# A sanitizer build reports leaks of system libraries (SDL's D-Bus); the project's list skips them.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0}
cd "$BUILD"
if [ ${#args[@]} -gt 0 ]; then
  exec "$SAMPLE" "${args[@]}"
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$SAMPLE" --window
fi

echo "No display found: running the sample under a private Xvfb and saving a screenshot."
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
output="$BUILD/sample-frame.png"
rm -f "$output"
# About three seconds of frames at the sample's 60 frames per second.
"$SAMPLE" --frames 180 --screenshot "$output"
if [ -f "$output" ]; then
  echo "Screenshot written: $output"
else
  echo "The sample wrote no screenshot." >&2
  exit 1
fi
