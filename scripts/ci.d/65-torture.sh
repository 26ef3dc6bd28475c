#!/usr/bin/env bash
# The torture harness for a bounded number of runs (TORTURE_RUNS, default
# 3000; about a minute and a half on two cores) on a Release tavix, after the
# kept cases: any invariant broken in any run fails, with the seed and the
# command that reproduces it. TORTURE_SEED fixes the seed; by default it comes
# from the clock, so each CI run tries other runs. As root, as CI runs it:
# 67-as-user.sh runs the harness as a user.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../lib.sh
source scripts/lib.sh
scripts/torture --runs "${TORTURE_RUNS:-3000}" --jobs "${TORTURE_JOBS:-2}" --quiet \
  ${TORTURE_SEED:+--seed "$TORTURE_SEED"}
