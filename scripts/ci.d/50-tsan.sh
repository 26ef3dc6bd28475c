#!/usr/bin/env bash
# ThreadSanitizer: records that share nothing, used on several threads at once
# with tracing on into a sink that locks (tests/standin/hostile_threads_test.cpp).
# Any race reported fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${TSAN_BUILD:-build/e-tsan}"
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVIXRES_SANITIZE=thread -DTAVIXRES_WERROR=ON >/dev/null
cmake --build "$build" --parallel --target hostile_threads_test
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
"$build/tests/hostile_threads_test" --gtest_repeat=3
