#!/usr/bin/env bash
# Every fuzz target, the targets sharing the cores for a bounded time in all
# (FUZZ_SECONDS, default 150 s: on two cores about 43 s of fuzzing each); any
# crash, leak, timeout (-timeout=1) or memory out of proportion (-rss_limit_mb,
# -malloc_limit_mb) fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../lib.sh
source scripts/lib.sh
FUZZ_JOBS="${FUZZ_JOBS:-$(nproc)}" scripts/fuzz "${FUZZ_SECONDS:-150}"
