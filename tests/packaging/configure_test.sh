#!/usr/bin/env bash
# Configurations the project refuses, each with one message that says why:
# a static build, an unknown kernel mode, and a system kernel that is not there.
#   configure_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
setup "$@"

# refused NAME EXPECTED ARGS...: the configure fails and says EXPECTED.
refused() {
  local name=$1 expected=$2
  shift 2
  if env -u TAVKERNN_ROOT cmake -S "$src" -B "$work/$name" -G Ninja -DTAVIXRES_BUILD_TESTS=OFF \
    -DTAVIXRES_BUILD_TOOLS=OFF "$@" >"$work/$name.log" 2>&1; then
    fail "$name: the configure succeeded"
  fi
  grep -qF -- "$expected" <(tr -s ' \n' ' ' <"$work/$name.log") ||
    { cat "$work/$name.log" >&2; fail "$name: no message '$expected'"; }
  echo "$name: refused with '$expected'"
}
refused static "tavixres is one shared library" -DBUILD_SHARED_LIBS=OFF
refused mode "TAVIXRES_KERNEL is 'builtin': it is bundled or system" -DTAVIXRES_KERNEL=builtin
refused no-kernel "no kernel found. It looked for the CMake package tavkernn" \
  -DTAVIXRES_KERNEL=system -DTAVKERNN_ROOT="$work/nowhere" -DCMAKE_PREFIX_PATH="$work/nowhere"
grep -q 'TAVKERNN_ROOT' "$work/no-kernel.log" || fail "no-kernel: the message does not say how to point at it"
