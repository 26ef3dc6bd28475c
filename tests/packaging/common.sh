# shellcheck shell=bash disable=SC2154
# Shared by the shell tests of tests/packaging: sourced, not run.
#   fail MESSAGE      ends the test with MESSAGE
#   step TEXT         names the step that follows
#   quiet COMMAND...  runs COMMAND, and shows its output only when it fails
#   consumer_both PREFIX_PATH PKG_CONFIG_PATH LIBDIR NAME
#                     builds and runs examples/consumer with find_package and
#                     with pkg-config against an installed tree
# Expects $src (the source tree), $work (an empty work directory) and $cxx.
fail() { echo "${0##*/}: $*" >&2; exit 1; }
step() { echo "::: $*"; }
quiet() {
  local log="$work/step.log"
  "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "failed: $*"; }
}

consumer_both() {
  local prefix_path=$1 pc_path=$2 libdir=$3 name=$4
  step "$name: the consumer through find_package"
  quiet cmake -S "$src/examples/consumer" -B "$work/consumer-$name" -G Ninja \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix_path"
  quiet cmake --build "$work/consumer-$name"
  quiet "$work/consumer-$name/consumer"

  step "$name: the consumer through pkg-config"
  PKG_CONFIG_PATH="$pc_path" pkg-config --exists --print-errors tavixres
  [[ $(PKG_CONFIG_PATH="$pc_path" pkg-config --modversion tavixres) == 1.* ]] ||
    fail "pkg-config gives tavixres version $(PKG_CONFIG_PATH="$pc_path" pkg-config --modversion tavixres)"
  # shellcheck disable=SC2046
  quiet "$cxx" -std=c++17 "$src/examples/consumer/consumer.cpp" \
    $(PKG_CONFIG_PATH="$pc_path" pkg-config --cflags --libs tavixres) -o "$work/consumer-$name-pc"
  # Linked by -L alone, it finds the libraries at run time by LD_LIBRARY_PATH.
  LD_LIBRARY_PATH="$libdir" quiet "$work/consumer-$name-pc"
}
