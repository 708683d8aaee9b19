#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test. Graphics and window tests run under a private Xvfb display.
#
# A full run (no arguments for ctest) also builds the fuzz targets with clang and libFuzzer and
# replays each checked-in corpus once, so that build cannot break unseen; ZYL_FUZZ_REPLAY=1
# asks for it on a partial run too, ZYL_FUZZ_REPLAY=0 leaves it out.
set -euo pipefail

usage() {
  cat <<EOF
usage: bash scripts/test.sh [-h|--help] [ctest arguments...]
  Installs what is missing (apt-get), builds everything with AddressSanitizer and
  UndefinedBehaviorSanitizer and runs the tests under a private Xvfb display. Arguments go to ctest
  (for example -L <label regex> or -R <name regex>); relative paths in them are taken from the
  folder test.sh was started in. Works from any folder; ctest's logs stay in the build folder.
environment:
  ZYL_BUILD_DIR  build folder (default: build-test in the checkout; a relative path is taken from
                 the folder test.sh was started in)
  ZYL_JOBS       parallel compile jobs and tests, 1 or more (default: the processor count, here $(nproc))
  ZYL_FUZZ_REPLAY  1 builds the fuzz targets with clang and replays their corpora, 0 leaves it out
                 (default: 1 on a full run, without ctest arguments)
EOF
}
source "$(dirname "$0")/settings.sh"
# (The old name of the build folder setting is still read.)
ZYL_BUILD_DIR=${ZYL_BUILD_DIR:-${ZYL_TEST_BUILD_DIR:-}} zyl_settings test.sh build-test "$@"
cd "$ROOT"
bash scripts/setup.sh

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
# Paths relative to the checkout, so every clone and work tree shares one compiler cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=1

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZYL_SANITIZE=address
cmake --build "$BUILD" -j "$JOBS"

fuzz_status=0
if [ "${ZYL_FUZZ_REPLAY:-$([ $# -eq 0 ] && echo 1 || echo 0)}" = 1 ]; then
  fuzz_started=$SECONDS
  ZYL_JOBS=$JOBS bash fuzz/run-fuzzers.sh --replay || fuzz_status=$?
  echo "fuzz targets built with clang and replayed in $((SECONDS - fuzz_started)) s"
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1:strict_string_checks=1"
# intercept_tls_get_addr=0: LeakSanitizer's own record of the dynamic TLS blocks it sees through
# __tls_get_addr can hold a garbage range ("DTLS 16 at 0x8742-0x1800009844" just before "Tracer
# caught signal 11", with the main thread the only one left), and its tracer dies reading it at
# exit. Without that record the blocks are still scanned, as the heap allocations each thread's
# DTV points to.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# A display of our own for the window tests; the GL tests run headless through EGL.
# Xvfb picks a free display number itself, so a stale lock of an earlier run never gets in the way.
# Without a display the window tests would have nothing to test: the run fails instead.
# -noreset: by default the server resets whenever its last client goes, and a test connecting
# during that is dropped (SDL then quietly takes its offscreen driver instead of X11).
# -r: no key repeats: on a starved machine a key that xdotool types can stay down past the repeat
# delay, and the program then rightly takes a doubled letter ("The riiver remembers.").
if [ -z "${DISPLAY:-}" ]; then
  if ! command -v Xvfb >/dev/null; then
    echo "test.sh: Xvfb is not installed and DISPLAY is not set: the window tests cannot run" >&2
    exit 1
  fi
  displayfile=$(mktemp)
  Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset -r >"$displayfile" 2>/dev/null &
  XVFB_PID=$!
  trap 'kill $XVFB_PID 2>/dev/null || true; rm -f "$displayfile"' EXIT
  for _ in $(seq 300); do [ -s "$displayfile" ] && break; sleep 0.1; done
  if [ -s "$displayfile" ]; then
    export DISPLAY=":$(head -n1 "$displayfile")"
    echo "Xvfb running on $DISPLAY"
  else
    echo "test.sh: Xvfb did not start within 30 s: the window tests cannot run" >&2
    exit 1
  fi
fi

cd "$START"
ctest_status=0
# Each test runs once: a failure fails the run.
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@" || ctest_status=$?
if [ "$fuzz_status" != 0 ]; then
  echo "the fuzz targets failed to build or to replay their corpora (see above)"
  exit "$fuzz_status"
fi
exit "$ctest_status"
