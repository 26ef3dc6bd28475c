#!/usr/bin/env bash
# Configures, builds and installs the project into a temporary prefix, then
# builds and runs examples/consumer against the installed tree: once through
# find_package and once through pkg-config; last, builds it with the project
# as a subproject, which must bring neither tests nor install rules along.
#   install_test.sh SOURCE_DIR WORK_DIR [CXX_COMPILER]
set -euo pipefail
src=$(cd "$1" && pwd)
work=$2
cxx=${3:-c++}
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
step() { echo "::: $*"; }

step "configure, build and install into $prefix"
cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER="$cxx" -DTAVIXRES_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/build" >/dev/null
cmake --install "$work/build" --prefix "$prefix" >/dev/null

step "the installed tree"
libdir=$(dirname "$(find "$prefix" -name libtavixres.so.1.0.0 -print -quit)")
for lib in tavixres tavkernn; do
  [[ -f "$libdir/lib$lib.so.1.0.0" ]] || { echo "missing lib$lib.so.1.0.0"; exit 1; }
  [[ $(readlink "$libdir/lib$lib.so.1") == "lib$lib.so.1.0.0" ]] || { echo "no lib$lib.so.1 link"; exit 1; }
  [[ $(readlink "$libdir/lib$lib.so") == "lib$lib.so.1" ]] || { echo "no lib$lib.so link"; exit 1; }
  objdump -p "$libdir/lib$lib.so.1.0.0" | grep -q "SONAME *lib$lib.so.1$" || { echo "lib$lib: wrong SONAME"; exit 1; }
done
for header in "$src"/include/*.h "$src"/kernel/*.h; do
  [[ -f "$prefix/include/tavixres/$(basename "$header")" ]] || { echo "missing header $(basename "$header")"; exit 1; }
done
"$prefix/bin/tavix" --version | grep -q '^@(#)tavixres ' || { echo "installed tavix does not run"; exit 1; }
"$prefix/bin/tavix" decode "$src/examples/sample.tav" | cmp - "$src/examples/sample.txt"

step "consumer through find_package"
cmake -S "$src/examples/consumer" -B "$work/consumer-cmake" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer-cmake" >/dev/null
"$work/consumer-cmake/consumer"

step "a version of another major is refused"
if cmake -S "$src/examples/consumer" -B "$work/consumer-v2" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" -DTAVIXRES_WANTED_VERSION=2.0 >/dev/null 2>&1; then
  echo "find_package(tavixres 2.0) accepted version 1"
  exit 1
fi

step "consumer through pkg-config"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
pkg-config --exists --print-errors tavixres
[[ $(pkg-config --modversion tavixres) == 1.* ]]
# shellcheck disable=SC2046
"$cxx" -std=c++17 "$src/examples/consumer/consumer.cpp" $(pkg-config --cflags --libs tavixres) \
  -o "$work/consumer-pc"
LD_LIBRARY_PATH="$libdir" "$work/consumer-pc"

step "consumer with tavixres as a subproject"
cmake -S "$src/examples/consumer" -B "$work/consumer-sub" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DTAVIXRES_SOURCE_DIR="$src" -DTAVIXRES_BUILD_TOOLS=OFF -DCMAKE_INSTALL_PREFIX="$work/sub-prefix" >/dev/null
cmake --build "$work/consumer-sub" >/dev/null
"$work/consumer-sub/consumer" >/dev/null 2>&1
if ctest --test-dir "$work/consumer-sub" -N | grep -q 'Test *#'; then
  echo "the subproject brought its tests along"
  exit 1
fi
cmake --install "$work/consumer-sub" >/dev/null
if [[ -e "$work/sub-prefix" ]]; then
  echo "the subproject brought its install rules along:"
  find "$work/sub-prefix"
  exit 1
fi
echo "install test passed"
