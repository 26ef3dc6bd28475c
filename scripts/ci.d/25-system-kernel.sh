#!/usr/bin/env bash
# The library built against a kernel found on the system, not one built
# beside it (TAVIXRES_KERNEL=system): the stand-in kernel is configured and
# installed alone into a prefix, the library is built against it with its
# whole suite run, installed into a second prefix and packaged without the
# stand-in, and examples/consumer is built against both prefixes with
# find_package and with pkg-config. Last, a kernel other than the stand-in,
# written for the tests (tests/foreign-kernel: other item encoding, texts,
# exceptions and allocator, no CMake package or tavkernn.pc) and found by
# TAVKERNN_ROOT: the parts that need the stand-in are left out, the library
# compiles against that kernel's headers and uses nothing but its interface,
# and the tests that need only the kernel's interface run against it.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../../tests/packaging/common.sh
source tests/packaging/common.sh
setup . "${SYSTEM_BUILD:-build/e-system}" "${CXX:-c++}"
kernel="$work/kernel-prefix"
library="$work/library-prefix"
configure() { quiet cmake -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
  -DTAVIXRES_WERROR=ON "$@"; }

step "the stand-in kernel alone, with the Rep counts the tests read, installed into $kernel"
configure -S kernel -B "$work/kernel" -DTAVKERNN_REP_COUNTS=ON
quiet cmake --build "$work/kernel" --parallel
quiet cmake --install "$work/kernel" --prefix "$kernel"

step "the library against it, with its whole suite"
configure -S . -B "$work/library" -DTAVIXRES_KERNEL=system -DCMAKE_PREFIX_PATH="$kernel"
grep -q 'stand-in kernel found on the system' "$work/step.log" || fail "the stand-in was not recognised"
quiet cmake --build "$work/library" --parallel
[[ ! -e "$work/library/lib/libtavkernn.so.1" ]] || fail "the system build built the stand-in"
ctest_quiet "$work/ctest.log" --test-dir "$work/library" --output-on-failure --parallel "$(nproc)" ||
  fail "the suite failed against the installed kernel (its log: $work/ctest.log)"
quiet cmake --install "$work/library" --prefix "$library"
"$library/bin/tavix" decode examples/sample.tav | cmp - examples/sample.txt ||
  fail "the installed tavix does not run against the installed kernel"
if find "$library" -name 'libtavkernn*' -o -name tavkernn -o -name tavkernn.pc | grep .; then
  fail "the library installed a kernel's file"
fi

step "the Debian packages hold none of the stand-in"
(cd "$work/library" && quiet cpack -G DEB)
for deb in "$work/library"/*.deb; do
  if dpkg-deb -c "$deb" | grep -E 'tavkernn(\.so|\.pc|/)'; then fail "${deb##*/} holds a kernel's file"; fi
done
if compgen -G "$work/library/libtavkernn*.deb"; then fail "a stand-in package was made"; fi

klib=$(libdir "$kernel" tavkernn)
llib=$(libdir "$library" tavixres)
consumer_both "$kernel;$library" "$klib/pkgconfig:$llib/pkgconfig" "$klib:$llib" system
PKG_CONFIG_PATH="$klib/pkgconfig:$llib/pkgconfig" pkg-config --print-requires tavixres | matches -qx tavkernn ||
  fail "tavixres.pc does not require tavkernn"

step "a kernel that is not the stand-in (tests/foreign-kernel), found by TAVKERNN_ROOT"
other="$work/other-kernel"
configure -S tests/foreign-kernel -B "$work/foreign-kernel"
quiet cmake --build "$work/foreign-kernel" --parallel
quiet cmake --install "$work/foreign-kernel" --prefix "$other"
olib=$(libdir "$other" tavkernn)
configure -S . -B "$work/other" -DTAVIXRES_KERNEL=system -DTAVKERNN_ROOT="$other"
grep -q 'tavix left out' "$work/step.log" || fail "the configure did not say that tavix is left out"
quiet cmake --build "$work/other" --parallel
# Every kernel symbol the library takes is one this kernel defines: nothing
# that the stand-in alone offers.
symbols() { nm -D "$1" "$2" | awk '{ print $NF }' | sort -u; }
needed=$(symbols --undefined-only "$work/other/lib/libtavixres.so.1" | grep -E '^_Z.*(Tav|tavk)')
missing=$(comm -23 <(echo "$needed") <(symbols --defined-only "$other/lib/libtavkernn.so.1"))
[[ -z "$missing" ]] || fail "libtavixres needs kernel symbols the other kernel lacks: $missing"
echo "libtavixres takes $(wc -l <<<"$needed") symbols from the other kernel"
ctest_quiet "$work/ctest-other.log" --test-dir "$work/other" --output-on-failure --parallel "$(nproc)" ||
  fail "the interface tests failed against the other kernel (its log: $work/ctest-other.log)"
quiet cmake --install "$work/other" --prefix "$work/other-library"
ollib=$(libdir "$work/other-library" tavixres)
consumer_both "$work/other-library" "$ollib/pkgconfig" "$olib:$ollib" other
echo "system kernel: clean"
