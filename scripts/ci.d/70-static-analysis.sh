#!/usr/bin/env bash
# clang-tidy (.clang-tidy: bugprone, cert, performance, clang-analyzer) and
# cppcheck over src/, show/, fields/, walk/, json/, kernel/ and tools/, with
# the compile commands of a Debug build; any finding fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../lib.sh
source scripts/lib.sh
# A configuration of its own: clang-tidy cannot read the link-time
# optimisation flags that GCC's optimised builds carry.
build="${STATIC_BUILD:-build/static}"
out="$build/static-analysis"
mkdir -p "$out"
# The headers the build writes: the identification text's build stamp is
# written once the library's objects are built. Quiet unless it fails.
run_quiet "$out/build.log" configure \
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
run_quiet -a "$out/build.log" build cmake --build "$build" --parallel -- src/stamp/tavixres_built.h

# The compile commands of the sources analysed, and nothing else (tests are
# GoogleTest code, checked by the compilers' warnings).
python3 - "$build/compile_commands.json" "$out/compile_commands.json" "$PWD" <<'PY'
import json, os, sys
source, target, root = sys.argv[1:]
keep = [e for e in json.load(open(source))
        if any(e["file"].startswith(os.path.join(root, d) + "/") for d in ("src", "show", "fields", "walk", "json", "kernel", "tools"))
        and "/tests/" not in e["file"]]
json.dump(keep, open(target, "w"), indent=1)
for e in keep:
    print(os.path.relpath(e["file"], root))
PY
mapfile -t files < <(python3 -c 'import json,sys; [print(e["file"]) for e in json.load(open(sys.argv[1]))]' \
  "$out/compile_commands.json")

echo "static analysis: clang-tidy over ${#files[@]} sources"
printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -n 1 clang-tidy -p "$out" --quiet >"$out/clang-tidy.log" 2>&1 || {
  grep -E 'warning:|error:' -A3 "$out/clang-tidy.log" >&2 || cat "$out/clang-tidy.log" >&2
  fail "clang-tidy found faults (its whole output: $out/clang-tidy.log)"
}

# tavkRequire does not return: cppcheck is told so, as the compiler is by its
# [[noreturn]].
cat >"$out/tavkernn.cfg" <<'CFG'
<?xml version="1.0"?>
<def format="2">
  <function name="tavkRequire"><noreturn>true</noreturn></function>
</def>
CFG
echo "static analysis: cppcheck"
cppcheck --project="$out/compile_commands.json" --library="$out/tavkernn.cfg" --std=c++17 \
  --enable=warning,performance,portability --inline-suppr --quiet --error-exitcode=1 \
  --suppress=missingIncludeSystem --cppcheck-build-dir="$out" 2>&1
echo "static analysis: clean"
