#!/usr/bin/env bash
# scripts/bench-copies against a fake benchmark: a program linked to a
# library of its own that prints, run by run, the figures of a table. The
# figures over the copies (the table's rows, with the copy of each extreme
# and the spreads, and the copies lines) are checked against those worked
# out by hand, each run against the copy it loaded (found by dladdr), its
# processor mask and its personality; a failed, silent or stopped run, a
# library directory changed during the runs, a binary whose RPATH keeps the
# copies out and the usage errors each end with their status and no figure,
# and the copies are removed however the script ends.
#   bench_copies_test.sh SOURCE_DIR WORK_DIR [CXX_COMPILER]
set -euo pipefail
# shellcheck source=../../scripts/lib.sh
source "$(dirname "$0")/../../scripts/lib.sh"
src=$(cd "$1" && pwd)
rm -rf "$2"
mkdir -p "$2"
work=$(cd "$2" && pwd)
cxx=${3:-c++}
step_log=$work/step.log

step "the fake benchmark"
mkdir "$work/lib" "$work/bin"
cat >"$work/figures.cpp" <<'CPP'
#include <dlfcn.h>
extern "C" const char* fake_library_file() {
  Dl_info info{};
  return dladdr(reinterpret_cast<void*>(&fake_library_file), &info) ? info.dli_fname : "?";
}
CPP
# Each run takes the next line of $FAKE_TABLE (its number kept in
# $FAKE_STATE/count) and prints it with '|' as the line break; "FAIL" ends it
# with status 3, "SLEEP" makes it wait to be stopped, "SH COMMAND" runs
# COMMAND with sh and prints "ratio a 1". Each run logs the library it
# loaded, its processors and its personality.
cat >"$work/fake.cpp" <<'CPP'
#include <sched.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
extern "C" const char* fake_library_file();
int main() {
  const std::string state = std::getenv("FAKE_STATE");
  int count = 0;
  std::ifstream(state + "/count") >> count;
  std::ofstream(state + "/count") << count + 1;
  std::ifstream table(std::getenv("FAKE_TABLE"));
  std::string line;
  for (int i = 0; i <= count; ++i) std::getline(table, line);
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  sched_getaffinity(0, sizeof cpus, &cpus);
  std::string personality;
  std::ifstream("/proc/self/personality") >> personality;
  std::ofstream(state + "/log", std::ios::app)
      << fake_library_file() << ' ' << CPU_COUNT(&cpus) << ' ' << personality << '\n';
  if (line == "FAIL") {
    std::cerr << "fake: told to fail\n";
    return 3;
  }
  if (line.compare(0, 3, "SH ") == 0) {
    if (std::system(line.c_str() + 3) != 0) return 4;
    line = "ratio a 1";
  }
  if (line == "SLEEP") {
    std::ofstream(state + "/sleeping") << getpid() << '\n';
    std::this_thread::sleep_for(std::chrono::seconds(60));
  }
  for (char& c : line)
    if (c == '|') c = '\n';
  std::cout << line << '\n';
}
CPP
quiet "$cxx" -shared -fPIC -Wl,-soname,libfigures.so.1 -o "$work/lib/libfigures.so.1.0" "$work/figures.cpp"
ln -s libfigures.so.1.0 "$work/lib/libfigures.so.1"
ln -s libfigures.so.1 "$work/lib/libfigures.so"
quiet "$cxx" -o "$work/bin/fake" "$work/fake.cpp" -L"$work/lib" -lfigures -ldl \
  -Wl,--enable-new-dtags,-rpath,"$work/lib"
quiet "$cxx" -o "$work/bin/fake-rpath" "$work/fake.cpp" -L"$work/lib" -lfigures -ldl \
  -Wl,--disable-new-dtags,-rpath,"$work/lib"

# run NAME ROUNDS TABLE-LINES... -- ARGUMENTS: scripts/bench-copies with
# ARGUMENTS, BENCH_COPIES_ROUNDS=ROUNDS and the fake reading the table given
# (with $first_path, when set, first in PATH); sets $status, and $out and
# $err (its output), $state (the fake's) and $tmp (its TMPDIR, which must be
# empty after it).
first_path=
run() {
  local name=$1 rounds=$2
  shift 2
  state=$work/$name/state tmp=$work/$name/tmp out=$work/$name/out err=$work/$name/err
  mkdir -p "$state" "$tmp"
  : >"$work/$name/table"
  while [[ $1 != -- ]]; do
    echo "$1" >>"$work/$name/table"
    shift
  done
  shift
  status=0
  PATH=${first_path:+$first_path:}$PATH TMPDIR=$tmp BENCH_COPIES_ROUNDS=$rounds FAKE_STATE=$state \
    FAKE_TABLE=$work/$name/table "$src/scripts/bench-copies" "$@" >"$out" 2>"$err" || status=$?
  [[ -z $(ls -A "$tmp") ]] || fail "$name: the copies were left in $tmp: $(ls -A "$tmp")"
}
# expect_status NAME STATUS MESSAGE: the run ended with STATUS, its last line
# on stderr holds MESSAGE, and it printed no figure.
expect_status() {
  ((status == $2)) || fail "$1: status $status, not $2; stderr: $(cat "$err")"
  tail -n 1 "$err" | matches -qF -- "$3" || fail "$1: its last message is not '$3': $(cat "$err")"
  ! matches -qE '^(copies |Over )' <"$out" || fail "$1: figures printed after a failure: $(cat "$out")"
}

# --- the figures ---------------------------------------------------------------

# Each case: a name, the copies and rounds, and for each copy its rounds'
# figures as "A RATE" (ratio a and rate records/decode); then the table's
# rows expected (the figure, the least and its copy, the median, the
# greatest and its copy, their spread over the median, the widest spread of
# one copy's rounds; blanks squeezed), and the copies lines. Five copies,
# two rounds: the copies' medians of a are 1.1, 2, 0.6, 1.4 and 4, of the
# rate 255, 240, 305, 200 and 260; the rounds of copy 4 spread over 2 of its
# 4, those of copy 3 over 200 of its 200. Four copies, one round: an even
# count, whose median is the mean of the middle two, and no rounds spread.
cases=(
  "five 5 2|1.0 250,1.2 260|2.0 240,2.0 240|0.5 300,0.7 310|1.5 100,1.3 300|3.0 270,5.0 250|a 0.6 (2) 1.4 4 (4) 242.9% 50.0%;records/decode 200 (3) 255 305 (2) 41.2% 100.0%|copies a 0.6 1.4 4;copies records/decode 200 255 305"
  "four 4 1|7 10|1 40|3 20|5 30|a 1 (1) 4 7 (0) 150.0% -;records/decode 10 (0) 25 40 (1) 120.0% -|copies a 1 4 7;copies records/decode 10 25 40"
)
for case in "${cases[@]}"; do
  IFS='|' read -ra part <<<"$case"
  read -r name copies rounds <<<"${part[0]}"
  step "figures over the copies: $name"
  expected=${part[-1]}
  IFS=';' read -ra rows <<<"${part[-2]}"
  # The table in the order of the runs: round by round, copy by copy.
  table=()
  for ((r = 0; r < rounds; r++)); do
    for ((c = 1; c <= copies; c++)); do
      IFS=, read -ra byRound <<<"${part[c]}"
      read -r a rate <<<"${byRound[r]}"
      table+=("noise|ratio a $a|rate records/decode $rate")
    done
  done
  run "$name" "$rounds" "${table[@]}" -- "$copies" "$work/lib" -- "$work/bin/fake"
  ((status == 0)) || fail "$name: status $status: $(cat "$err")"
  got=$(grep '^copies ' "$out" | paste -sd';')
  [[ $got == "$expected" ]] || fail "$name: '$got', not '$expected'; the output: $(cat "$out")"
  for row in "${rows[@]}"; do
    tr -s ' ' <"$out" | matches -qxF -- " $row" || fail "$name: no row '$row': $(cat "$out")"
  done

  # Each run loaded the copy of its turn, never the build's own library:
  # run i the copy i % copies, each copy a directory of its own.
  mapfile -t log <"$state/log"
  ((${#log[@]} == copies * rounds)) || fail "$name: ${#log[@]} runs, not $((copies * rounds))"
  declare -A dirOf=()
  for ((i = 0; i < ${#log[@]}; i++)); do
    read -r file cpus personality <<<"${log[i]}"
    dir=$(dirname "$file")
    [[ $dir != "$work/lib" ]] || fail "$name: run $i loaded the build's own library"
    [[ $dir == "$work/$name/tmp/"* ]] || fail "$name: run $i loaded $file, not a copy"
    c=$((i % copies))
    [[ -z ${dirOf[$c]:-} || ${dirOf[$c]} == "$dir" ]] || fail "$name: copy $c was loaded from ${dirOf[$c]} and $dir"
    dirOf[$c]=$dir
    ((cpus == 1)) || fail "$name: run $i ran on $cpus processors, not one"
    if ! matches -q 'setarch -R is refused' <"$out"; then
      ((0x$personality & 0x0040000)) || fail "$name: run $i ran with randomisation on (personality $personality)"
    fi
  done
  (($(printf '%s\n' "${dirOf[@]}" | sort -u | wc -l) == copies)) || fail "$name: the copies share a directory"
  unset dirOf
done

step "setarch -R refused: said, and the runs go on"
mkdir "$work/refusing"
printf '#!/bin/sh\necho "setarch: failed to set personality to x86_64: Operation not permitted" >&2\nexit 1\n' \
  >"$work/refusing/setarch"
chmod +x "$work/refusing/setarch"
first_path=$work/refusing
run refused 1 "ratio a 1" "ratio a 3" -- 2 "$work/lib" -- "$work/bin/fake"
first_path=
((status == 0)) || fail "refused: status $status: $(cat "$err")"
matches -qF 'setarch -R is refused here (setarch: failed to set personality to x86_64: Operation not permitted)' \
  <"$out" || fail "refused: the refusal is not said: $(cat "$out")"
matches -qx 'copies a 1 2 3' <"$out" || fail "refused: no figures after the refusal: $(cat "$out")"

# --- the failures --------------------------------------------------------------

step "a failed run: status 1, one message, no figure"
run failed 1 "ratio a 1" "ratio a 2" FAIL "ratio a 4" -- 4 "$work/lib" -- "$work/bin/fake"
expect_status failed 1 "copy 2, round 1: $work/bin/fake failed (status 3)"
matches -qF 'fake: told to fail' <"$err" || fail "the run's own message is not shown: $(cat "$err")"
(($(cat "$work/failed/state/count") == 3)) || fail "runs went on after the failed one"

step "a library directory changed during the runs: status 1, no figure"
# Each case: a name, the change a run makes to its copy of the build's
# library directory (LIB), and the end of the message.
changes=(
  "bytes|printf x >>LIB/libfigures.so.1.0|libfigures.so.1.0 is no longer the bytes that were copied"
  "link|ln -sfn libfigures.so.1.0 LIB/libfigures.so|libfigures.so no longer leads where it did"
  "added|cp LIB/libfigures.so.1.0 LIB/libextra.so|its libraries are now libextra.so libfigures.so libfigures.so.1 libfigures.so.1.0, not libfigures.so libfigures.so.1 libfigures.so.1.0"
  "removed|rm LIB/libfigures.so|its libraries are now libfigures.so.1 libfigures.so.1.0, not libfigures.so libfigures.so.1 libfigures.so.1.0"
)
for change in "${changes[@]}"; do
  IFS='|' read -r name edit message <<<"$change"
  lib=$work/$name/lib
  mkdir -p "$work/$name"
  cp -a "$work/lib" "$lib"
  run "$name" 2 "ratio a 1" "SH ${edit//LIB/$lib}" "ratio a 1" "ratio a 1" -- 2 "$lib" -- "$work/bin/fake"
  expect_status "$name" 1 "copy 1, round 1: $lib changed during the run: $message"
  (($(cat "$work/$name/state/count") == 2)) || fail "$name: runs went on after the change"
done

step "a run that prints no figure"
run silent 1 "ratio a 1" "nothing here" -- 2 "$work/lib" -- "$work/bin/fake"
expect_status silent 1 "copy 1, round 1: $work/bin/fake printed no figures"

step "a binary whose RPATH comes before LD_LIBRARY_PATH"
run rpath 1 "ratio a 1" "ratio a 1" -- 2 "$work/lib" -- "$work/bin/fake-rpath"
expect_status rpath 1 "loads libfigures.so.1 from $work/lib/libfigures.so.1, not from the copy"
[[ ! -e $work/rpath/state/count ]] || fail "the binary with an RPATH was run"

step "a command that names no binary, and a directory without libraries"
printf '#!/bin/sh\nexec "%s"\n' "$work/bin/fake" >"$work/bin/wrapper"
chmod +x "$work/bin/wrapper"
run script 1 "ratio a 1" -- 2 "$work/lib" -- "$work/bin/wrapper"
expect_status script 1 "no word of the command is an ELF file"
mkdir "$work/empty"
run empty 1 "ratio a 1" -- 2 "$work/empty" -- "$work/bin/fake"
expect_status empty 1 "$work/empty holds no shared library"

step "usage errors: status 2"
usages=(
  "2 $work/lib $work/bin/fake"
  "1 $work/lib -- $work/bin/fake"
  "2 $work/lib --"
)
for args in "${usages[@]}"; do
  read -ra words <<<"$args"
  run usage 1 -- "${words[@]}"
  ((status == 2)) || fail "bench-copies $args: status $status, not 2: $(cat "$err")"
done
run rounds x -- 2 "$work/lib" -- "$work/bin/fake"
((status == 2)) || fail "BENCH_COPIES_ROUNDS=x: status $status, not 2: $(cat "$err")"

step "stopped during a run: the run stopped too, the copies removed"
mkdir -p "$work/stopped/state" "$work/stopped/tmp"
echo SLEEP >"$work/stopped/table"
TMPDIR=$work/stopped/tmp BENCH_COPIES_ROUNDS=1 FAKE_STATE=$work/stopped/state FAKE_TABLE=$work/stopped/table \
  "$src/scripts/bench-copies" 2 "$work/lib" -- "$work/bin/fake" >"$work/stopped/out" 2>"$work/stopped/err" &
script=$!
for ((i = 0; i < 300; i++)); do
  [[ ! -s $work/stopped/state/sleeping ]] || break
  sleep 0.1
done
[[ -s $work/stopped/state/sleeping ]] || fail "the fake run never started: $(cat "$work/stopped/err")"
fake=$(cat "$work/stopped/state/sleeping")
kill -TERM "$script"
status=0
wait "$script" || status=$?
((status == 143)) || fail "stopped: status $status, not 143: $(cat "$work/stopped/err")"
# Gone, or a zombie until its new parent reaps it.
gone() { [[ ! -e /proc/$1 || $(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) == Z ]]; }
for ((i = 0; i < 100; i++)); do
  ! gone "$fake" || break
  sleep 0.1
done
gone "$fake" || fail "the run (process $fake) was left going"
[[ -z $(ls -A "$work/stopped/tmp") ]] || fail "stopped: the copies were left: $(ls -A "$work/stopped/tmp")"
! matches -q '^copies ' <"$work/stopped/out" || fail "stopped: figures printed"

echo "bench-copies: ${#cases[@]} sets of figures, the failures, ${#changes[@]} changes of the library directory, the usage errors and a stop checked"
