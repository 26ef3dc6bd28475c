#!/usr/bin/env bash
# Builds the Debian packages (cpack -G DEB), lists each with dpkg-deb -c and
# checks its name, contents and dependencies, extracts them all with
# dpkg-deb -x into a fresh root, and builds and runs examples/consumer and
# tavix against that root. Needs no root: nothing is installed with dpkg.
#   package_test.sh SOURCE_DIR WORK_DIR [CXX_COMPILER]
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
setup "$@"
root="$work/root"

step "configure, build and package"
build_project "$work/build"
(cd "$work/build" && quiet cpack -G DEB)

version=$(sed -n 's/^#define TAVIXRES_VERSION "\(.*\)"$/\1/p' "$work/build/include/tavixres_version.h")
major=${version%%.*}
declare -A contents=(
  ["libtavixres$major"]="usr/lib/libtavixres.so.$major usr/lib/libtavixres.so.$version"
  [libtavixres-dev]="usr/include/tavixres/tavixres.h usr/include/tavixres/tavixres_version.h usr/lib/libtavixres.so usr/lib/pkgconfig/tavixres.pc usr/lib/cmake/tavixres/tavixresConfig.cmake"
  ["libtavixres-json$major"]="usr/lib/libtavixres-json.so.$major usr/lib/libtavixres-json.so.$version"
  [libtavixres-json-dev]="usr/include/tavixres/tavixres_json.h usr/lib/libtavixres-json.so usr/lib/pkgconfig/tavixres-json.pc usr/lib/cmake/tavixres/tavixresJsonTargets.cmake"
  [tavix]="usr/bin/tavix usr/share/man/man1/tavix.1.gz"
  ["libtavkernn-standin$major"]="usr/lib/libtavkernn.so.$major usr/lib/libtavkernn.so.$version"
  [libtavkernn-standin-dev]="usr/include/tavkernn/tavkernn.h usr/lib/libtavkernn.so usr/lib/pkgconfig/tavkernn.pc usr/lib/cmake/tavkernn/tavkernnConfig.cmake"
)
for package in "${!contents[@]}"; do
  deb="$work/build/${package}_${version}_$(dpkg --print-architecture).deb"
  [[ -f "$deb" ]] || fail "no package $package: $(ls "$work/build"/*.deb)"
  step "$package: dpkg-deb -c"
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' | grep -v '/$' | tee "$work/$package.files"
  for file in ${contents[$package]} "usr/share/doc/$package/copyright"; do
    grep -qx "$file" "$work/$package.files" || fail "$package lacks $file"
  done
  grep -q 'License: Apache-2.0' <(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$package/copyright") ||
    fail "$package: the copyright file does not name the licence"
  dpkg-deb -f "$deb" Package Version Depends | sed 's/^/    /'
  [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "$package is not version $version"
  dpkg-deb -x "$deb" "$root"
done
if cat "$work"/*.files | sort | uniq -d | grep .; then fail "a file is in two packages"; fi
[[ $(find "$work/build" -maxdepth 1 -name '*.deb' | wc -l) -eq ${#contents[@]} ]] ||
  fail "unexpected packages: $(find "$work/build" -maxdepth 1 -name '*.deb')"

step "dependencies"
depends() { dpkg-deb -f "$work/build/${1}_${version}_$(dpkg --print-architecture).deb" Depends; }
depends libtavixres-dev | grep -qF "libtavixres$major (= $version)" ||
  fail "libtavixres-dev does not depend on exactly libtavixres$major $version"
depends tavix | grep -qF "libtavixres$major (= $version)" || fail "tavix does not depend on libtavixres$major"
depends tavix | grep -qF "libtavixres-json$major (= $version)" ||
  fail "tavix does not depend on libtavixres-json$major"
depends libtavixres-json-dev | grep -qF "libtavixres-json$major (= $version)" ||
  fail "libtavixres-json-dev does not depend on exactly libtavixres-json$major $version"
depends libtavixres-json-dev | grep -qF "libtavixres-dev (= $version)" ||
  fail "libtavixres-json-dev does not depend on libtavixres-dev"
# dpkg-shlibdeps: the C++ runtime the libraries and the tool are linked with.
for package in "libtavixres$major" "libtavixres-json$major" tavix "libtavkernn-standin$major"; do
  depends "$package" | grep -q 'libstdc++6 (>=' || fail "$package: no shared-library dependencies"
done
depends "libtavixres$major" | grep -q 'libtavkernn-standin1' || fail "libtavixres$major: no kernel"

step "the extracted root serves tavix and the consumer"
"$root/usr/bin/tavix" decode "$src/examples/sample.tav" | cmp - "$src/examples/sample.txt"
MANWIDTH=80 man -l "$root/usr/share/man/man1/tavix.1.gz" | grep -q 'tavix' || fail "the man page does not render"
consumer_both "$root/usr" "$root/usr/lib/pkgconfig" "$root/usr/lib" packaged
echo "package test passed"
