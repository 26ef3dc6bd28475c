# shellcheck shell=bash
# Shared by the scripts and the shell tests: sourced, not run, by a script
# that has set its error mode (set -euo pipefail). What a run shows is the
# same in each: nothing of a step that works, the whole output of one that
# fails, and one message that names the script.
#   fail MESSAGE...
#       says "SCRIPT: MESSAGE" on stderr and exits with 1
#   step TEXT...
#       names the step that follows ("::: TEXT")
#   run_quiet [-a] LOG WHAT COMMAND...
#       runs COMMAND with its output in LOG (appended to it with -a); when it
#       fails, shows LOG, says that WHAT failed and where its log is, and
#       exits with 1
#   quiet COMMAND...
#       run_quiet into $step_log, which the caller sets: one log for each
#       step of a test, read again by the step's checks
#   replace FILE COMMAND...
#       runs COMMAND with its standard output into a new file beside FILE
#       (beside its target, when FILE is a symbolic link) and renames that
#       over FILE once COMMAND has succeeded, with FILE's mode (0644 for a
#       new file); when COMMAND fails, or the script ends or is stopped
#       before the rename, the new file is removed and FILE is as it was. A
#       function given as COMMAND runs without errexit, as any command
#       tested with ||: it fails by its status, so it chains its steps with
#       && or checks them itself
#   remove_at_exit PATH...
#       removes PATH (a file or a directory) when the script ends, however
#       it ends: the script's scratch files
#   at_exit FUNCTION
#       calls FUNCTION when the script ends, however it ends, before the
#       removals (the last registered first)
#   matches GREP-ARGUMENTS...
#       grep over the whole of standard input, which it reads to the end
#       first: the test of a pipeline's output under pipefail, where grep -q
#       stops reading at the first match and its writer dies of SIGPIPE
#   ctest_quiet LOG [CTEST ARGUMENTS...]
#       runs ctest with its output in LOG and shows what ctest_summary keeps
#       of it; returns ctest's status
#   ctest_summary LOG
#       prints ctest's LOG but for the two lines of each test that passed
#       and the dashboard's preamble of ctest -T: the failing tests' whole
#       output and the summary
# A command that fails where the error mode ends the script says which line
# and command it was, but for a script of ours and a subshell ( ... ) or
# $(...), which have said why (with fail, or as a script of ours does).
# HUP, INT and TERM end the script with 129, 130 and 143, after the calls of
# at_exit and the removals of remove_at_exit. Scripts leave the EXIT, ERR and
# signal traps to this file.
[[ -z ${_tavix_lib_sourced:-} ]] || return 0
_tavix_lib_sourced=1

_tavix_lib_name=${0##*/}
_tavix_lib_removed=()
_tavix_lib_calls=()

fail() {
  echo "$_tavix_lib_name: $*" >&2
  exit 1
}

step() { echo "::: $*"; }

run_quiet() {
  local append=
  if [[ $1 == -a ]]; then
    append=1
    shift
  fi
  local log=$1 what=$2
  shift 2
  mkdir -p -- "$(dirname -- "$log")"
  [[ -n $append ]] || : >"$log"
  "$@" >>"$log" 2>&1 || {
    cat -- "$log" >&2
    fail "the $what failed (its output is above, and in $log)"
  }
}

quiet() {
  [[ -n ${step_log:-} ]] || fail "quiet: no step_log is set"
  run_quiet "$step_log" "command '$*'" "$@"
}

remove_at_exit() { _tavix_lib_removed+=("$@"); }

at_exit() { _tavix_lib_calls=("$1" ${_tavix_lib_calls[@]+"${_tavix_lib_calls[@]}"}); }

replace() {
  local file new
  file=$(readlink -f -- "$1") || fail "cannot resolve $1"
  shift
  new=$(mktemp "$(dirname -- "$file")/.${file##*/}.XXXXXX") || fail "cannot write beside $file"
  remove_at_exit "$new"
  "$@" >"$new" || {
    rm -f -- "$new"
    fail "cannot write $file: $* failed"
  }
  if [[ -e $file ]]; then
    chmod --reference="$file" -- "$new" || fail "cannot give $new the mode of $file"
  else
    chmod 644 -- "$new" || fail "cannot give $new its mode"
  fi
  mv -f -- "$new" "$file" || fail "cannot rename $new over $file"
}

matches() {
  local text
  text=$(cat) || return
  grep "$@" <<<"$text"
}

ctest_summary() {
  local passed='^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ (Test|MemCheck) +#[0-9]+: .* Passed +[0-9.]+ sec$'
  local preamble='^Internal ctest changing into directory: |^Cannot find file: .*/DartConfiguration\.tcl$|^   Site: |^   Build name: |^Create new tag: '
  grep -vE "$passed|$preamble" "$1" || true
}

ctest_quiet() {
  local log=$1 status=0
  shift
  mkdir -p -- "$(dirname -- "$log")"
  ctest "$@" >"$log" 2>&1 || status=$?
  ctest_summary "$log"
  return "$status"
}

_tavix_lib_exit() {
  local call
  for call in ${_tavix_lib_calls[@]+"${_tavix_lib_calls[@]}"}; do "$call" || true; done
  _tavix_lib_calls=()
  ((${#_tavix_lib_removed[@]} == 0)) || rm -rf -- "${_tavix_lib_removed[@]}"
  _tavix_lib_removed=()
}

# Reported only by the script's own shell: a failure in a subshell is the
# subshell's status, which the script's line then fails with.
_tavix_lib_error() {
  local status=$1 line=$2 command=$3
  ((BASH_SUBSHELL == 0)) || return 0
  case $command in
    scripts/* | */scripts/* | '('* | *"\$("*) ;;
    *) echo "$_tavix_lib_name: line $line: $command failed (status $status)" >&2 ;;
  esac
  exit "$status"
}

set -E
trap '_tavix_lib_error "$?" "$LINENO" "$BASH_COMMAND"' ERR
trap _tavix_lib_exit EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
