#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the program.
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

# Until the character-creation program exists this runs the engine's sample application.
exec "$BUILD/bin/ZylSample" "$@"
