#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test. Graphics and window tests run under a private Xvfb display.
#
# A full run (no arguments for ctest) also builds the fuzz targets with clang and libFuzzer and
# replays each checked-in corpus once, so that build cannot break unseen; ZYL_FUZZ_REPLAY=1
# asks for it on a partial run too, ZYL_FUZZ_REPLAY=0 leaves it out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

BUILD=${ZYL_TEST_BUILD_DIR:-build-test}
JOBS=${ZYL_JOBS:-$(nproc)}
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
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# A display of our own for the window tests; the GL tests run headless through EGL.
# Xvfb picks a free display number itself, so a stale lock of an earlier run never gets in the way.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  displayfile=$(mktemp)
  Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$displayfile" 2>/dev/null &
  XVFB_PID=$!
  trap 'kill $XVFB_PID 2>/dev/null || true; rm -f "$displayfile"' EXIT
  for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
  if [ -s "$displayfile" ]; then
    export DISPLAY=":$(head -n1 "$displayfile")"
    echo "Xvfb running on $DISPLAY"
  else
    echo "Xvfb did not start: window tests will be skipped"
  fi
fi

cd "$BUILD"
ctest_status=0
ctest --output-on-failure -j "$JOBS" "$@" || ctest_status=$?
if [ "$fuzz_status" != 0 ]; then
  echo "the fuzz targets failed to build or to replay their corpora (see above)"
  exit "$fuzz_status"
fi
exit "$ctest_status"
