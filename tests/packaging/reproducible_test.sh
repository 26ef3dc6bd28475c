#!/usr/bin/env bash
# Two builds of libtavixres with one SOURCE_DATE_EPOCH, in two directories and
# with debug information, give byte-identical libraries; the identification text carries that time,
# and it is taken when the library is linked, not when it is configured.
#   reproducible_test.sh SOURCE_DIR WORK_DIR [CXX_COMPILER]
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
setup "$@"

epoch=1700000000
built="built 2023-11-14 22:13:20 UTC"
for dir in a b; do
  # Each configured at another time: the configure's time must not count.
  quiet env SOURCE_DATE_EPOCH=$((epoch + 86400 * $(printf '%d' "'$dir"))) \
    cmake -S "$src" -B "$work/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$cxx" -DTAVIXRES_BUILD_TESTS=OFF -DTAVIXRES_BUILD_TOOLS=OFF \
    -DTAVIXRES_INSTALL=OFF
  quiet env SOURCE_DATE_EPOCH=$epoch cmake --build "$work/$dir" --target tavixres
done
a="$work/a/lib/libtavixres.so.1.0.0"
b="$work/b/lib/libtavixres.so.1.0.0"
cmp "$a" "$b" || fail "the two libraries differ"
cmp "$work"/{a,b}/lib/libtavkernn.so.1.0.0 || fail "the two stand-in kernels differ"
grep -aq -- "$built" "$a" || fail "the identification text does not say '$built'"

# An object built again stamps the library anew when it is linked again.
find "$work/a" -name 'tavkent.cpp.o' -delete
quiet env SOURCE_DATE_EPOCH=$((epoch + 60)) cmake --build "$work/a" --target tavixres
grep -aq -- "built 2023-11-14 22:14:20 UTC" "$a" ||
  fail "the relinked library kept its old build time: $(strings "$a" | grep '@(#)')"
echo "reproducible: identical libraries, $built"
