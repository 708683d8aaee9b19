# Sourced by run.sh and test.sh after they define usage(): the same help, job count and build
# folder for both. zyl_settings <script> <default build folder in the checkout> "$@" sets
#   START  the folder the script was started in (relative user paths are taken from it)
#   ROOT   the checkout
#   JOBS   ZYL_JOBS, checked (default: the processor count)
#   BUILD  ZYL_BUILD_DIR as an absolute path (default: the given folder in the checkout)
# and prints the usage and exits 0 when -h or --help is among the arguments.
zyl_settings() {
  local script=$1 default_build=$2 argument
  shift 2
  for argument in "$@"; do
    case "$argument" in
      -h|--help) usage; exit 0 ;;
    esac
  done
  START=$PWD
  ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  JOBS=${ZYL_JOBS:-$(nproc)}
  if ! [[ "$JOBS" =~ ^[1-9][0-9]*$ ]]; then
    echo "$script: ZYL_JOBS: '$JOBS' is not a whole number of 1 or more" >&2
    exit 2
  fi
  BUILD=${ZYL_BUILD_DIR:-$ROOT/$default_build}
  [[ "$BUILD" = /* ]] || BUILD="$START/$BUILD"
}
