#!/usr/bin/env bash
# Every fuzz target for a bounded time (FUZZ_SECONDS, default 45 s each), two
# at a time on a two-core machine; any crash, leak, timeout (-timeout=1) or
# memory out of proportion (-rss_limit_mb, -malloc_limit_mb) fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
FUZZ_JOBS="${FUZZ_JOBS:-$(nproc)}" scripts/fuzz "${FUZZ_SECONDS:-45}"
