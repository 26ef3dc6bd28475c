# shellcheck shell=bash
# Shared by the scripts: sourced, not run. What a run shows is the same in
# each: nothing of a step that works, the whole output of one that fails.
#   run_quiet LOG WHAT COMMAND...
#       runs COMMAND with its output in LOG; when it fails, shows LOG, says
#       that WHAT failed and where its log is, and exits with 1
#   ctest_quiet LOG [CTEST ARGUMENTS...]
#       runs ctest with its output in LOG and shows what ctest_summary keeps
#       of it; returns ctest's status
#   ctest_summary LOG
#       prints ctest's LOG but for the two lines of each test that passed
#       and the dashboard's preamble of ctest -T: the failing tests' whole
#       output and the summary
run_quiet() {
  local log=$1 what=$2
  shift 2
  "$@" >"$log" 2>&1 || {
    cat "$log" >&2
    echo "${0##*/}: the $what failed (its output is above, and in $log)" >&2
    exit 1
  }
}

ctest_summary() {
  local passed='^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ (Test|MemCheck) +#[0-9]+: .* Passed +[0-9.]+ sec$'
  local preamble='^Internal ctest changing into directory: |^Cannot find file: .*/DartConfiguration\.tcl$|^   Site: |^   Build name: |^Create new tag: '
  grep -vE "$passed|$preamble" "$1" || true
}

ctest_quiet() {
  local log=$1 status=0
  shift
  ctest "$@" >"$log" 2>&1 || status=$?
  ctest_summary "$log"
  return "$status"
}
