#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs them, several at a time.
#
#   fuzz/run-fuzzers.sh [seconds per target (600)] [targets at once (4)] [target ...]
#   fuzz/run-fuzzers.sh --replay [target ...]
#
# Each target starts from a copy of its checked-in corpus (fuzz/corpus/<target>) in
# build-fuzz/corpus/<target>, so what it learns never touches the checkout. A crash, leak,
# time-out, sanitizer report or allocation over 256 MiB stops that target; its input is left
# in build-fuzz/artifacts/ and its log in build-fuzz/logs/<target>.log. Fix the reader, then
# copy the input into fuzz/corpus/<target>/ so every replay under CTest keeps checking it.
#
# --replay builds the targets (and only what they link) and runs each once over its checked-in
# corpus, all at once, without fuzzing: the test run uses it so the clang build cannot break
# unseen. ZYL_FUZZ_BUILD_DIR names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
REPLAY=0
if [ "${1:-}" = "--replay" ]; then
  REPLAY=1
  shift
  SECONDS_EACH=0
  AT_ONCE=$(nproc)
else
  SECONDS_EACH=${1:-600}
  AT_ONCE=${2:-4}
  shift $(( $# > 2 ? 2 : $# ))
fi

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
out=$PWD/${ZYL_FUZZ_BUILD_DIR:-build-fuzz}
CC=clang-14 CXX=clang++-14 cmake -S . -B "$out" -G Ninja -DZYL_FUZZ=ON -DZYL_BUILD_TESTS=OFF \
  -DZYL_BUILD_BENCH=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
cmake --build "$out" -j "${ZYL_JOBS:-6}" --target "${targets[@]}"

mkdir -p "$out/artifacts" "$out/logs"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
failed=0
run() {
  local t=$1
  if [ "$REPLAY" = 1 ]; then
    # The corpus by its absolute path: some targets change their working folder.
    if "$out/bin/$t" -runs=0 -rss_limit_mb=2048 -malloc_limit_mb=256 -timeout=60 \
        "$PWD/fuzz/corpus/$t" >"$out/logs/$t.log" 2>&1; then
      return 0
    fi
    echo "$t: replaying its corpus FAILED:"
    tail -n 40 "$out/logs/$t.log"
    return 1
  fi
  mkdir -p "$out/corpus/$t"
  cp -n fuzz/corpus/"$t"/* "$out/corpus/$t/" 2>/dev/null || true
  if "$out/bin/$t" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -malloc_limit_mb=256 -timeout=30 \
      -close_fd_mask=1 -artifact_prefix="$out/artifacts/$t-" "$out/corpus/$t" >"$out/logs/$t.log" 2>&1; then
    echo "$t: clean ($(grep -E '^Done' "$out/logs/$t.log" | tail -1))"
  else
    echo "$t: FAILED, see $out/logs/$t.log"
    return 1
  fi
}
running=0
for t in "${targets[@]}"; do
  run "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$AT_ONCE" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
if [ "$REPLAY" = 1 ] && [ "$failed" = 0 ]; then
  echo "replayed the corpora of ${#targets[@]} fuzz targets"
fi
exit $failed
