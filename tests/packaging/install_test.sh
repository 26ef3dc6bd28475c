#!/usr/bin/env bash
# Configures, builds and installs the project into a temporary prefix, then
# checks the installed tree (its files by component, the kernel's headers and
# the library's apart) and builds and runs examples/consumer against it: once
# through find_package and once through pkg-config; last, builds it with the
# project as a subproject, which must bring neither tests, nor the tool, nor
# install rules along, and needs neither CLI11 nor nlohmann_json.
#   install_test.sh SOURCE_DIR WORK_DIR [CXX_COMPILER]
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
setup "$@"
prefix="$work/prefix"

step "configure, build and install into $prefix"
build_project "$work/build"
quiet cmake --install "$work/build" --prefix "$prefix"

step "the installed tree"
libdir=$(dirname "$(find "$prefix" -name libtavixres.so.1.0.0 -print -quit)")
for lib in tavixres tavixres-json tavkernn; do
  [[ -f "$libdir/lib$lib.so.1.0.0" ]] || fail "missing lib$lib.so.1.0.0"
  [[ $(readlink "$libdir/lib$lib.so.1") == "lib$lib.so.1.0.0" ]] || fail "no lib$lib.so.1 link"
  [[ $(readlink "$libdir/lib$lib.so") == "lib$lib.so.1" ]] || fail "no lib$lib.so link"
  objdump -p "$libdir/lib$lib.so.1.0.0" | matches -q "SONAME *lib$lib.so.1$" || fail "lib$lib: wrong SONAME"
done
# The kernel's interface headers are the kernel's, the rest of include/ the
# library's, with the generated version header; no name is in both.
mapfile -t kernel_headers < <(cd "$src" && ls kernel/*.h)
for header in "${kernel_headers[@]}"; do
  [[ -f "$prefix/include/tavkernn/${header##*/}" ]] || fail "missing kernel header ${header##*/}"
  [[ ! -e "$prefix/include/tavixres/${header##*/}" ]] || fail "${header##*/} installed twice"
done
for header in "$src"/include/*.h "$src"/json/tavixres_json.h tavixres_version.h; do
  name=${header##*/}
  [[ -f "$prefix/include/tavixres/$name" || -f "$prefix/include/tavkernn/$name" ]] ||
    fail "missing header $name"
done
# Each of the kernel's headers compiles on its own, with the kernel's alone.
for header in "$prefix"/include/tavkernn/*.h; do
  echo "#include \"${header##*/}\"" |
    quiet "$cxx" -std=c++17 -fsyntax-only -Wall -Wextra -I"$prefix/include/tavkernn" -x c++ -
done
"$prefix/bin/tavix" --version | matches -q '^@(#)tavixres ' || fail "installed tavix does not run"
"$prefix/bin/tavix" decode "$src/examples/sample.tav" | cmp - "$src/examples/sample.txt"
[[ -f "$prefix/share/man/man1/tavix.1" ]] || fail "no man page"

step "one component at a time"
# Each list names its prefix PREFIX: the gdb printers' directory holds the
# path of the library, prefix and all.
for component in Runtime Development Json JsonDevelopment Tools StandinRuntime StandinDevelopment; do
  quiet cmake --install "$work/build" --prefix "$work/only-$component" --component "$component"
  (cd "$work/only-$component" && find . ! -type d | sed "s|$work/only-$component/|PREFIX/|" | sort) \
    >"$work/$component.files"
done
[[ $(sed 's|.*/||' "$work/Runtime.files" | tr '\n' ' ') == "libtavixres.so.1 libtavixres.so.1.0.0 " ]] ||
  fail "the Runtime component installs more than the library: $(cat "$work/Runtime.files")"
[[ $(sed 's|.*/||' "$work/StandinRuntime.files" | tr '\n' ' ') == "libtavkernn.so.1 libtavkernn.so.1.0.0 " ]] ||
  fail "the StandinRuntime component: $(cat "$work/StandinRuntime.files")"
grep -q '/libtavixres.so$' "$work/Development.files" || fail "Development lacks libtavixres.so"
grep -q '/tavixres.pc$' "$work/Development.files" || fail "Development lacks tavixres.pc"
grep -q '/tavixresConfig.cmake$' "$work/Development.files" || fail "Development lacks the package"
[[ $(sed 's|.*/||' "$work/Json.files" | tr '\n' ' ') == "libtavixres-json.so.1 libtavixres-json.so.1.0.0 " ]] ||
  fail "the Json component: $(cat "$work/Json.files")"
for file in /tavixres_json.h /libtavixres-json.so /tavixres-json.pc /tavixresJsonTargets.cmake; do
  grep -q "$file\$" "$work/JsonDevelopment.files" || fail "JsonDevelopment lacks $file"
done
# The JSON form's header needs the library's headers and no nlohmann_json.
echo '#include "tavixres_json.h"' |
  quiet "$cxx" -std=c++17 -fsyntax-only -Wall -Wextra -I"$prefix/include/tavixres" \
    -I"$prefix/include/tavkernn" -x c++ -
if grep -q nlohmann "$prefix/include/tavixres/tavixres_json.h"; then fail "tavixres_json.h names nlohmann"; fi
grep -q 'bin/tavix$' "$work/Tools.files" || fail "Tools lacks tavix"
grep -q 'man1/tavix.1$' "$work/Tools.files" || fail "Tools lacks tavix.1"
# Together the components are the whole install.
(cd "$prefix" && find . ! -type d | sed "s|$prefix/|PREFIX/|" | sort) >"$work/whole-install"
cat "$work"/{Runtime,Development,Json,JsonDevelopment,Tools,StandinRuntime,StandinDevelopment}.files |
  sort >"$work/components"
diff <(sort -u "$work/components") "$work/whole-install" || fail "the components do not make up the install"
if uniq -d "$work/components" | grep .; then fail "a file is in two components"; fi

consumer_both "$prefix" "$libdir/pkgconfig" "$libdir" installed

step "a version of another major is refused"
if cmake -S "$src/examples/consumer" -B "$work/consumer-v2" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" -DTAVIXRES_WANTED_VERSION=2.0 >/dev/null 2>&1; then
  fail "find_package(tavixres 2.0) accepted version 1"
fi

step "consumer with tavixres as a subproject, without CLI11, nlohmann_json or GoogleTest"
quiet cmake -S "$src/examples/consumer" -B "$work/consumer-sub" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DTAVIXRES_SOURCE_DIR="$src" -DCMAKE_INSTALL_PREFIX="$work/sub-prefix" \
  -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
quiet cmake --build "$work/consumer-sub"
quiet "$work/consumer-sub/consumer"
if ctest --test-dir "$work/consumer-sub" -N | matches -q 'Test *#'; then
  fail "the subproject brought its tests along"
fi
[[ ! -e "$work/consumer-sub/tavixres/tools" ]] || fail "the subproject brought tavix along"
quiet cmake --install "$work/consumer-sub"
if [[ -e "$work/sub-prefix" ]]; then
  find "$work/sub-prefix"
  fail "the subproject brought its install rules along"
fi
echo "install test passed"
