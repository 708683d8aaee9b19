#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs them, several at a time.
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
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
all_targets=()
for dir in fuzz/corpus/*/; do all_targets+=("$(basename "$dir")"); done

# Fuzzing time of a default run: with the build it fits in 30 minutes.
BUDGET=1500
usage() {
  cat <<EOF
usage: bash fuzz/run-fuzzers.sh [options] [target...]
  Builds the fuzz targets with clang-14 and libFuzzer in build-fuzz/ and runs each on a copy of its
  corpus; without targets it runs all ${#all_targets[@]} (the folders of fuzz/corpus/). Prints a line
  when each target starts and when it ends; exits 1 when any target failed.
options:
  --seconds N   fuzzing time per target, 1 to 86400 (default: ${BUDGET} s of fuzzing in all, shared
                among the targets, at least 10 s each, so a default run fits in 30 minutes)
  --jobs N      targets fuzzed at once, 1 to 64 (default 4)
  --max-len N   largest input libFuzzer makes, in bytes, 1 to 16777216 (default: libFuzzer's own)
  --replay      build, then run each target once over its checked-in corpus, without fuzzing
  -h, --help    this text
environment:
  ZYL_FUZZ_BUILD_DIR  the build folder, in the checkout (default build-fuzz)
  ZYL_JOBS      parallel compile jobs, 1 or more (default: the processor count, here $(nproc))
Logs go to build-fuzz/logs/<target>.log, failing inputs to build-fuzz/artifacts/.
EOF
}
fail_usage() {
  echo "run-fuzzers.sh: $1" >&2
  usage >&2
  exit 2
}
number() {  # name value min max
  [[ "$2" =~ ^[0-9]+$ ]] && [ ${#2} -le 9 ] && [ "$2" -ge "$3" ] && [ "$2" -le "$4" ] ||
    { echo "run-fuzzers.sh: $1: '$2' is not a whole number from $3 to $4" >&2; exit 2; }
}

REPLAY=0
SECONDS_EACH=""
AT_ONCE=4
MAX_LEN=""
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --replay) REPLAY=1; shift ;;
    --seconds|--jobs|--max-len)
      [ $# -ge 2 ] || fail_usage "$1 needs a value"
      case "$1" in
        --seconds) number --seconds "$2" 1 86400; SECONDS_EACH=$2 ;;
        --jobs) number --jobs "$2" 1 64; AT_ONCE=$2 ;;
        --max-len) number --max-len "$2" 1 16777216; MAX_LEN=$2 ;;
      esac
      shift 2 ;;
    -*) fail_usage "unknown option '$1'" ;;
    *)
      [ -d "fuzz/corpus/$1" ] || { echo "run-fuzzers.sh: no fuzz target '$1' (known: ${all_targets[*]})" >&2; exit 2; }
      targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
JOBS=${ZYL_JOBS:-$(nproc)}
number ZYL_JOBS "$JOBS" 1 1024
if [ "$REPLAY" = 1 ]; then
  SECONDS_EACH=0
  AT_ONCE=$(nproc)
elif [ -z "$SECONDS_EACH" ]; then
  SECONDS_EACH=$(( BUDGET * AT_ONCE / ${#targets[@]} ))
  [ "$SECONDS_EACH" -ge 10 ] || SECONDS_EACH=10
  [ "$SECONDS_EACH" -le 600 ] || SECONDS_EACH=600
fi

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
out=$ROOT/${ZYL_FUZZ_BUILD_DIR:-build-fuzz}
echo "Building ${#targets[@]} fuzz targets in $out/"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$out" -G Ninja -DZYL_FUZZ=ON -DZYL_BUILD_TESTS=OFF \
  -DZYL_BUILD_BENCH=OFF >/dev/null
cmake --build "$out" -j "$JOBS" --target "${targets[@]}"

mkdir -p "$out/artifacts" "$out/logs"
# (intercept_tls_get_addr=0: see scripts/test.sh.)
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0"
extra=()
[ -z "$MAX_LEN" ] || extra+=("-max_len=$MAX_LEN")
[ "$REPLAY" = 1 ] || echo "Fuzzing ${#targets[@]} targets for ${SECONDS_EACH} s each, ${AT_ONCE} at once"
failed=0
run() {
  local t=$1
  if [ "$REPLAY" = 1 ]; then
    # The corpus by its absolute path: some targets change their working folder.
    # Mended: without a prefix a slow input's record ("slow-unit-…") landed in the folder the
    # replay was started in, the checkout itself; it goes beside the fuzzing run's findings.
    if "$out/bin/$t" -runs=0 -rss_limit_mb=2048 -malloc_limit_mb=256 -timeout=60 \
        -artifact_prefix="$out/artifacts/$t-" "$ROOT/fuzz/corpus/$t" >"$out/logs/$t.log" 2>&1; then
      return 0
    fi
    echo "$t: replaying its corpus FAILED:"
    tail -n 40 "$out/logs/$t.log"
    return 1
  fi
  mkdir -p "$out/corpus/$t"
  cp -n fuzz/corpus/"$t"/* "$out/corpus/$t/" 2>/dev/null || true
  echo "$t: started"
  if "$out/bin/$t" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -malloc_limit_mb=256 -timeout=30 \
      -close_fd_mask=1 "${extra[@]}" -artifact_prefix="$out/artifacts/$t-" "$out/corpus/$t" >"$out/logs/$t.log" 2>&1; then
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
