#!/usr/bin/env bash
# The whole ctest suite of the normal build (build/ci, made by scripts/test)
# under valgrind memcheck: an invalid access, a use of an uninitialised value
# or a definite or indirect leak makes the test fail (--error-exitcode).
# Test programs that replace operator new keep their own (nouserintercepts);
# valgrind still sees the malloc underneath. The export-list, load-time,
# kernel-header and doc-example checks, the torture harness, the test of
# scripts/bench-copies and the install test are scripts, not programs of ours, and the gdb printers' test runs gdb:
# valgrind would watch only the shell, Python or gdb running them. The first-count programs replace malloc itself to
# refuse it, which valgrind's allocator takes the place of.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../lib.sh
source scripts/lib.sh
build="${VALGRIND_BUILD:-build/ci}"
[[ -f "$build/CTestTestfile.cmake" ]] || scripts/test "$build"
ctest_quiet "$build/memcheck.log" --test-dir "$build" -T memcheck --parallel "$(nproc)" --output-on-failure \
  -E '^(exports_|no_load_time_work$|kernel_headers|doc_examples\.|tavix_torture$|bench_copies$|gdb_printers$|rep_counts_first_count\.)' -LE install \
  --overwrite MemoryCheckCommand="$(command -v valgrind)" \
  --overwrite "MemoryCheckCommandOptions=--error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect --track-origins=yes --quiet --soname-synonyms=somalloc=nouserintercepts"
