# shellcheck shell=bash disable=SC2154
# Shared by the shell tests of tests/packaging (and scripts/ci.d/25-system-kernel.sh):
# sourced, not run, after scripts/lib.sh (fail, step, quiet...), which it sources.
#   setup SOURCE_DIR WORK_DIR [CXX_COMPILER]
#                     sets $src, $cxx and $work, an empty work directory, and
#                     $step_log, the log of each quiet step: $work/step.log
#   build_project DIR [CMAKE ARGUMENTS...]
#                     configures the project in DIR (Release, no tests) and builds it
#   libdir PREFIX LIBRARY
#                     prints the directory of PREFIX that holds libLIBRARY.so.1
#                     (lib, or lib/<multiarch> on Debian: cmake/TavixresLayout.cmake)
#   consumer_both PREFIX_PATH PKG_CONFIG_PATH LIBDIR NAME [SYSROOT]
#                     builds and runs examples/consumer with find_package and
#                     with pkg-config against an installed tree (with
#                     SYSROOT, a tree extracted there whose .pc files name
#                     where it is installed: PKG_CONFIG_SYSROOT_DIR)
# The others expect $src (the source tree), $work and $cxx.
# shellcheck source=../../scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

setup() {
  src=$(cd "$1" && pwd)
  cxx=${3:-c++}
  rm -rf "$2"
  mkdir -p "$2"
  work=$(cd "$2" && pwd)
  step_log=$work/step.log
}

libdir() {
  local found
  found=$(find "$1" -name "lib$2.so.1" -printf '%h\n' -quit)
  [[ -n $found ]] || fail "no lib$2.so.1 under $1"
  echo "$found"
}

build_project() {
  local dir=$1
  shift
  quiet cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" \
    -DTAVIXRES_BUILD_TESTS=OFF "$@"
  quiet cmake --build "$dir"
}

consumer_both() {
  local prefix_path=$1 pc_path=$2 libdir=$3 name=$4 sysroot=${5:-}
  consumer_pc() { env PKG_CONFIG_PATH="$pc_path" ${sysroot:+PKG_CONFIG_SYSROOT_DIR="$sysroot"} pkg-config "$@"; }
  step "$name: the consumer through find_package"
  quiet cmake -S "$src/examples/consumer" -B "$work/consumer-$name" -G Ninja \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix_path"
  quiet cmake --build "$work/consumer-$name"
  quiet "$work/consumer-$name/consumer"

  step "$name: the consumer through pkg-config"
  consumer_pc --exists --print-errors tavixres
  [[ $(consumer_pc --modversion tavixres) == 1.* ]] ||
    fail "pkg-config gives tavixres version $(consumer_pc --modversion tavixres)"
  # shellcheck disable=SC2046
  quiet "$cxx" -std=c++17 "$src/examples/consumer/consumer.cpp" $(consumer_pc --cflags --libs tavixres) \
    -o "$work/consumer-$name-pc"
  # Linked by -L alone, it finds the libraries at run time by LD_LIBRARY_PATH.
  LD_LIBRARY_PATH="$libdir" quiet "$work/consumer-$name-pc"
}
