#!/usr/bin/env bash
# The whole ctest suite under clang with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer (-fno-sanitize-recover=all): any report fails.
#
# The export-list checks are left to the main build: UBSan's vptr checks add
# typeinfo symbols to the libraries' exports.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../lib.sh
source scripts/lib.sh
# The configuration is CMakePresets.json's asan, in a folder of its own.
build="${ASAN_BUILD:-build/e-asan}"
run_quiet "$build/configure.log" configure cmake --preset asan -B "$build"
run_quiet "$build/build.log" build cmake --build "$build" --parallel
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest_quiet "$build/ctest.log" --test-dir "$build" --output-on-failure --parallel "$(nproc)" -E '^exports_'
