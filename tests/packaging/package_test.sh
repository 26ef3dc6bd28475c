#!/usr/bin/env bash
# Builds the Debian packages (cpack -G DEB, which must print no warning),
# lists each with dpkg-deb -c and checks its name, contents, control files
# and dependencies; runs lintian on them and on the -dbgsym packages when it
# is there (CI installs it), which must report nothing but the overridden
# tag; checks which builds make -dbgsym packages, and that a Release build
# configured with another prefix, from a checkout made with umask 0002, makes
# packages of the same files, stripped, without -dbgsym packages and as clean
# to lintian; simulates the README's
# apt-get lines and an install from the repository scripts/make-apt-repo
# writes, whose apt-get update has no Err: line; extracts the packages with
# dpkg-deb -x into a fresh root, checks the flags pkg-config reads from their
# .pc files, and builds and runs examples/consumer and tavix against that
# root. Nothing is installed.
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

# package DIR: cpack -G DEB in the build directory DIR, which must not warn.
package() {
  (cd "$1" && quiet cpack -G DEB)
  if grep -i 'warning' "$work/step.log"; then fail "cpack warned in $1"; fi
}

# lintian_clean DIR: the packages of DIR, .ddeb files included, have nothing
# but the overridden tag, which lintian lists as overridden (O:).
lintian_clean() {
  local packages=("$1"/*.deb)
  compgen -G "$1/*.ddeb" >/dev/null && packages+=("$1"/*.ddeb)
  lintian --fail-on error,warning --show-overrides "${packages[@]}" 2>&1 |
    tee "$1/lintian.log" | grep -v '^running with root privileges' || true
  lintian --fail-on error,warning "${packages[@]}" >/dev/null 2>&1 || fail "lintian found a fault in $1"
  grep -q '^O: libtavkernn-standin1: package-name-doesnt-match-sonames' "$1/lintian.log" ||
    fail "the stand-in's override was not used in $1"
}
have_lintian() {
  command -v lintian >/dev/null && return 0
  [[ -z ${CI:-} ]] || fail "lintian is not installed (scripts/install-deps ci)"
  echo "lintian is not installed: left to CI"
  return 1
}

step "which builds make -dbgsym packages: those with debug information"
# The build type's flags, the flags given, and whether CPack makes a -dbgsym
# package of libtavixres1 (and else strips the binaries as it stages them).
cases=(
  "Release||OFF"
  "MinSizeRel||OFF"
  "RelWithDebInfo||ON"
  "Debug||ON"
  "Release|-g|ON"
  "Release|-ggdb3|ON"
  "Release|-gdwarf-4 -O2|ON"
  "Release|-g -g0|OFF"
  "RelWithDebInfo|-g0|ON"
  "Release|-gno-column-info|OFF"
)
for case in "${cases[@]}"; do
  IFS='|' read -r type flags expected <<<"$case"
  quiet cmake -S "$src" -B "$work/flags" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DTAVIXRES_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE="$type" -DCMAKE_CXX_FLAGS="$flags"
  dbgsym=OFF strip=OFF
  grep -qx 'set(CPACK_DEBIAN_RUNTIME_DEBUGINFO_PACKAGE "ON")' "$work/flags/CPackConfig.cmake" && dbgsym=ON
  grep -qx 'set(CPACK_STRIP_FILES "ON")' "$work/flags/CPackConfig.cmake" && strip=ON
  [[ $dbgsym == "$expected" && $strip != "$dbgsym" ]] ||
    fail "$type with '$flags': -dbgsym packages $dbgsym and stripped when staged $strip; expected $expected"
  echo "    $type, flags '$flags': -dbgsym packages $expected"
done

step "configure, build and package"
# With debug information, for the -dbgsym packages to hold it.
build_project "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
package "$work/build"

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
    dpkg-parsechangelog -l - -S Version | matches -qx "$version" || fail "$package: the changelog is not of $version"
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
    matches -qx 'activate-noawait ldconfig' || fail "$package does not trigger ldconfig"
done
for package in "${binaries[@]}"; do
  ddeb="$work/build/$package-dbgsym_${version}_$arch.ddeb"
  [[ -f "$ddeb" ]] || fail "no $package-dbgsym"
  [[ $(dpkg-deb -c "$ddeb" | awk '$2 != "root/root"' | wc -l) -eq 0 ]] || fail "$package-dbgsym has files not root's"
  dpkg-deb -c "$ddeb" | matches -q "\./usr/share/doc/$package-dbgsym -> $package\$" ||
    fail "$package-dbgsym: usr/share/doc/$package-dbgsym is no link to $package"
done
if file -L "$root"/usr/bin/tavix "$root/$lib"/*.so.* | grep 'not stripped'; then fail "a binary is not stripped"; fi

step "lintian"
if have_lintian; then lintian_clean "$work/build"; fi

step "Release, another prefix, umask 0002: the same packages, stripped, and no -dbgsym package"
# From a checkout and with a build whose files are group-writable, as a user
# whose umask is 0002 has them: the packages' modes are Debian's all the same.
mkdir "$work/src-0002"
tar -C "$src" --exclude=./build --exclude=./.git -cf - . |
  (umask 0002 && tar -C "$work/src-0002" -xf - --no-same-permissions)
chmod -R g+w "$work/src-0002"
(
  umask 0002
  src="$work/src-0002" build_project "$work/build-opt" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/opt/tavixres
  package "$work/build-opt"
)
# The CMake packages' files of the targets are named for the build type.
config_files() { sed 's/Targets-[a-z]*\.cmake$/Targets-TYPE.cmake/' "$@"; }
for package in "${!contents[@]}"; do
  deb="$work/build-opt/${package}_${version}_$arch.deb"
  diff <(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' | grep -v '/$' | config_files) \
    <(config_files "$work/$package.files") || fail "$package differs when the build's prefix is /opt/tavixres"
  dpkg-deb -x "$deb" "$work/root-opt"
done
if compgen -G "$work/build-opt/*.ddeb"; then fail "a Release build made -dbgsym packages"; fi
if file -L "$work/root-opt/usr/bin/tavix" "$work/root-opt/$lib"/*.so.* | grep 'not stripped'; then
  fail "a binary of the Release build is not stripped"
fi
if have_lintian; then lintian_clean "$work/build-opt"; fi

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
# The descriptions' translations apt asks for by default (this machine's
# configuration may ask for none).
apt=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/nonexistent
  -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Get::List-Cleanup=false
  -o Acquire::Languages=en)
mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
echo "deb [trusted=yes] file:$work/repo ./" >"$work/sources.list"
quiet apt-get "${apt[@]}" update
# apt prints Err: for each index it asks for and does not find.
if grep -E '^(Err|W|E):' "$work/step.log"; then fail "apt-get update from the repository printed Err:, W: or E: lines"; fi
apt-get "${apt[@]}" -s install tavix >"$work/apt-repo.log" 2>&1 || { cat "$work/apt-repo.log"; fail "apt-get install tavix"; }
for package in tavix "libtavixres$major" "libtavixres-json$major" "libtavkernn-standin$major"; do
  grep -q "^Inst $package " "$work/apt-repo.log" || fail "apt-get install tavix does not install $package"
done

step "dependencies"
depends() { dpkg-deb -f "$work/build/${1}_${version}_$arch.deb" Depends; }
depends libtavixres-dev | matches -qF "libtavixres$major (= $version)" ||
  fail "libtavixres-dev does not depend on exactly libtavixres$major $version"
depends tavix | matches -qF "libtavixres$major (= $version)" || fail "tavix does not depend on libtavixres$major"
depends tavix | matches -qF "libtavixres-json$major (= $version)" ||
  fail "tavix does not depend on libtavixres-json$major"
depends libtavixres-json-dev | matches -qF "libtavixres-json$major (= $version)" ||
  fail "libtavixres-json-dev does not depend on exactly libtavixres-json$major $version"
depends libtavixres-json-dev | matches -qF "libtavixres-dev (= $version)" ||
  fail "libtavixres-json-dev does not depend on libtavixres-dev"
# dpkg-shlibdeps: the C++ runtime the libraries and the tool are linked with.
for package in "libtavixres$major" "libtavixres-json$major" tavix "libtavkernn-standin$major"; do
  depends "$package" | matches -q 'libstdc++6 (>=' || fail "$package: no shared-library dependencies"
done
depends "libtavixres$major" | matches -q 'libtavkernn-standin1' || fail "libtavixres$major: no kernel"

step "pkg-config on the packages' .pc files: plain /usr paths"
# As a user of the installed packages reads them: the system's pkg-config,
# which drops the loader's directories from -L, on the .pc files alone.
declare -A flags=(
  [tavixres]="-I/usr/include/tavixres -I/usr/include/tavkernn -ltavixres -ltavkernn"
  [tavixres-json]="-I/usr/include/tavixres -I/usr/include/tavkernn -ltavixres-json -ltavixres -ltavkernn"
  [tavkernn]="-I/usr/include/tavkernn -ltavkernn"
)
for module in "${!flags[@]}"; do
  read -r got <<<"$(PKG_CONFIG_LIBDIR="$root/$lib/pkgconfig" pkg-config --cflags --libs "$module")"
  echo "    $module: $got"
  [[ $got != *..* && " $got " != *" -L/usr/lib/$multiarch "* ]] || fail "$module.pc gives $got"
  [[ $got == "${flags[$module]}" ]] || fail "$module.pc gives '$got', not '${flags[$module]}'"
  libdir=$(PKG_CONFIG_LIBDIR="$root/$lib/pkgconfig" pkg-config --variable=libdir "$module")
  [[ $libdir == "/$lib" ]] || fail "$module.pc: its libdir is $libdir, not /$lib"
done

step "the extracted root serves tavix and the consumer"
"$root/usr/bin/tavix" decode "$src/examples/sample.tav" | cmp - "$src/examples/sample.txt"
MANWIDTH=80 man -l "$root/usr/share/man/man1/tavix.1.gz" | matches -q 'tavix' || fail "the man page does not render"
consumer_both "$root/usr" "$root/$lib/pkgconfig" "$root/$lib" packaged "$root"
echo "package test passed"
