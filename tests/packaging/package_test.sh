#!/usr/bin/env bash
# Builds the Debian packages (cpack -G DEB), lists each with dpkg-deb -c and
# checks its name, contents, control files and dependencies; runs lintian on
# them and on the -dbgsym packages when it is there (CI installs it), which must report nothing but the
# overridden tag; checks that a build configured with another prefix makes
# packages of the same files; simulates the README's apt-get lines and an
# install from the repository scripts/make-apt-repo writes; extracts the
# packages with dpkg-deb -x into a fresh root, and builds and runs
# examples/consumer and tavix against that root. Nothing is installed.
#   package_test.sh SOURCE_DIR WORK_DIR [CXX_COMPILER]
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
setup "$@"
root="$work/root"

# cpack finds its tools on CMake's system paths as well as on PATH, so a
# PATH reduced to the task's programs (scripts/only-deps) would not show one
# missing: every program its DEB generator looks for must be on PATH.
step "the programs cpack -G DEB looks for"
cmake_root=$(cmake --system-information | sed -n 's/^CMAKE_ROOT "\(.*\)"$/\1/p')
mapfile -t programs < <(sed -n 's/.*find_program([A-Z_]* \(NAMES \)\{0,1\}\([a-z][a-z0-9-]*\).*/\2/p' \
  "$cmake_root/Modules/Internal/CPack/CPackDeb.cmake" | sort -u)
((${#programs[@]} >= 3)) || fail "found no find_program in $cmake_root/Modules/Internal/CPack/CPackDeb.cmake"
for program in "${programs[@]}"; do
  command -v "$program" >/dev/null || fail "cpack -G DEB needs $program, which is not on PATH (scripts/install-deps)"
done
echo "    ${programs[*]}"

step "configure, build and package"
# With debug information, for the -dbgsym packages to hold it.
build_project "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$work/build" && quiet cpack -G DEB)

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib="usr/lib/$multiarch"
version=$(sed -n 's/^#define TAVIXRES_VERSION "\(.*\)"$/\1/p' "$work/build/include/tavixres_version.h")
major=${version%%.*}
declare -A contents=(
  ["libtavixres$major"]="$lib/libtavixres.so.$major $lib/libtavixres.so.$version"
  [libtavixres-dev]="usr/include/tavixres/tavixres.h usr/include/tavixres/tavixres_version.h $lib/libtavixres.so $lib/pkgconfig/tavixres.pc $lib/cmake/tavixres/tavixresConfig.cmake"
  ["libtavixres-json$major"]="$lib/libtavixres-json.so.$major $lib/libtavixres-json.so.$version"
  [libtavixres-json-dev]="usr/include/tavixres/tavixres_json.h $lib/libtavixres-json.so $lib/pkgconfig/tavixres-json.pc $lib/cmake/tavixres/tavixresJsonTargets.cmake"
  [tavix]="usr/bin/tavix usr/share/man/man1/tavix.1.gz"
  ["libtavkernn-standin$major"]="$lib/libtavkernn.so.$major $lib/libtavkernn.so.$version usr/share/lintian/overrides/libtavkernn-standin$major"
  [libtavkernn-standin-dev]="usr/include/tavkernn/tavkernn.h $lib/libtavkernn.so $lib/pkgconfig/tavkernn.pc $lib/cmake/tavkernn/tavkernnConfig.cmake"
)
arch=$(dpkg --print-architecture)
libraries=("libtavixres$major" "libtavixres-json$major" "libtavkernn-standin$major")
binaries=("${libraries[@]}" tavix)
for package in "${!contents[@]}"; do
  deb="$work/build/${package}_${version}_$(dpkg --print-architecture).deb"
  [[ -f "$deb" ]] || fail "no package $package: $(ls "$work/build"/*.deb)"
  step "$package: dpkg-deb -c"
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' | grep -v '/$' | tee "$work/$package.files"
  for file in ${contents[$package]} "usr/share/doc/$package/copyright" "usr/share/doc/$package/changelog.gz"; do
    grep -qx "$file" "$work/$package.files" || fail "$package lacks $file"
  done
  grep -q 'License: Apache-2.0' <(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$package/copyright") ||
    fail "$package: the copyright file does not name the licence"
  dpkg-deb -f "$deb" Package Version Depends Description | sed 's/^/    /'
  [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "$package is not version $version"
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$package/changelog.gz" | gzip -d |
    dpkg-parsechangelog -l - -S Version | grep -qx "$version" || fail "$package: the changelog is not of $version"
  dpkg-deb -f "$deb" Description | sed -n 1p >>"$work/summaries"
  dpkg-deb -x "$deb" "$root"
done
if sort "$work/summaries" | uniq -d | grep .; then fail "two packages have one summary line"; fi
if cat "$work"/*.files | sort | uniq -d | grep .; then fail "a file is in two packages"; fi
[[ $(find "$work/build" -maxdepth 1 -name '*.deb' | wc -l) -eq ${#contents[@]} ]] ||
  fail "unexpected packages: $(find "$work/build" -maxdepth 1 -name '*.deb')"

step "control files: ldconfig by trigger, stripped binaries, their debug symbols"
for package in "${!contents[@]}"; do
  control=$(dpkg-deb -I "$work/build/${package}_${version}_$arch.deb")
  if grep -Eq ' (postinst|postrm|preinst|prerm) ' <<<"$control"; then fail "$package has maintainer scripts"; fi
done
for package in "${libraries[@]}"; do
  dpkg-deb --ctrl-tarfile "$work/build/${package}_${version}_$arch.deb" | tar -xO ./triggers |
    grep -qx 'activate-noawait ldconfig' || fail "$package does not trigger ldconfig"
done
for package in "${binaries[@]}"; do
  ddeb="$work/build/$package-dbgsym_${version}_$arch.ddeb"
  [[ -f "$ddeb" ]] || fail "no $package-dbgsym"
  [[ $(dpkg-deb -c "$ddeb" | awk '$2 != "root/root"' | wc -l) -eq 0 ]] || fail "$package-dbgsym has files not root's"
  dpkg-deb -c "$ddeb" | grep -q "\./usr/share/doc/$package-dbgsym -> $package\$" ||
    fail "$package-dbgsym: usr/share/doc/$package-dbgsym is no link to $package"
done
if file -L "$root"/usr/bin/tavix "$root/$lib"/*.so.* | grep 'not stripped'; then fail "a binary is not stripped"; fi

step "lintian"
if command -v lintian >/dev/null; then
  # Nothing but the overridden tag, which it lists as overridden (O:).
  lintian --fail-on error,warning --show-overrides "$work/build"/*.deb "$work/build"/*.ddeb 2>&1 |
    tee "$work/lintian.log" | grep -v '^running with root privileges' || true
  lintian --fail-on error,warning "$work/build"/*.deb "$work/build"/*.ddeb >/dev/null 2>&1 ||
    fail "lintian found a fault"
  grep -q '^O: libtavkernn-standin1: package-name-doesnt-match-sonames' "$work/lintian.log" ||
    fail "the stand-in's override was not used"
elif [[ -n ${CI:-} ]]; then
  fail "lintian is not installed (scripts/install-deps ci)"
else
  echo "lintian is not installed: left to CI"
fi

step "another prefix, the same packages"
build_project "$work/build-opt" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/opt/tavixres
(cd "$work/build-opt" && quiet cpack -G DEB)
for package in "${!contents[@]}"; do
  diff <(dpkg-deb -c "$work/build-opt/${package}_${version}_$arch.deb" | awk '{print $6}' | sed 's|^\./||' | grep -v '/$') \
    "$work/$package.files" || fail "$package differs when the build's prefix is /opt/tavixres"
done

step "the README's apt-get lines, simulated"
# The lines below "install from files" in README.md; the second installs the
# library beside an engine's kernel, which a status file says is installed.
mapfile -t lines < <(sed -n 's/^\(apt-get install \.\/.*\)$/\1/p' "$src/README.md")
((${#lines[@]} == 2)) || fail "README.md has ${#lines[@]} apt-get install ./ lines, not 2"
status="$work/status"
cp /var/lib/dpkg/status "$status"
for engine in libtavkernn1 libtavkernn-dev; do
  printf '\nPackage: %s\nStatus: install ok installed\nArchitecture: %s\nVersion: 1.0\nMaintainer: engine\nDescription: the engine kernel\n' \
    "$engine" "$arch" >>"$status"
done
simulate() { (cd "$work/build" && apt-get -s -o Dir::State::status="${2:-/var/lib/dpkg/status}" $1); }
# shellcheck disable=SC2086
simulate "${lines[0]#apt-get }" >"$work/apt-standin.log" 2>&1 || { cat "$work/apt-standin.log"; fail "${lines[0]}"; }
for package in "${!contents[@]}"; do
  grep -q "^Inst $package " "$work/apt-standin.log" || fail "${lines[0]} does not install $package"
done
simulate "${lines[1]#apt-get }" "$status" >"$work/apt-engine.log" 2>&1 || { cat "$work/apt-engine.log"; fail "${lines[1]}"; }
if grep '^Inst libtavkernn-standin' "$work/apt-engine.log"; then fail "${lines[1]} installs the stand-in"; fi
grep -q "^Inst libtavixres-dev " "$work/apt-engine.log" || fail "${lines[1]} does not install libtavixres-dev"

step "scripts/make-apt-repo: apt-get install tavix from a file: source, simulated"
quiet "$src/scripts/make-apt-repo" "$work/repo" "$work/build"
apt=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/nonexistent
  -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Get::List-Cleanup=false)
mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
echo "deb [trusted=yes] file:$work/repo ./" >"$work/sources.list"
quiet apt-get "${apt[@]}" update
apt-get "${apt[@]}" -s install tavix >"$work/apt-repo.log" 2>&1 || { cat "$work/apt-repo.log"; fail "apt-get install tavix"; }
for package in tavix "libtavixres$major" "libtavixres-json$major" "libtavkernn-standin$major"; do
  grep -q "^Inst $package " "$work/apt-repo.log" || fail "apt-get install tavix does not install $package"
done

step "dependencies"
depends() { dpkg-deb -f "$work/build/${1}_${version}_$arch.deb" Depends; }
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
consumer_both "$root/usr" "$root/$lib/pkgconfig" "$root/$lib" packaged
echo "package test passed"
