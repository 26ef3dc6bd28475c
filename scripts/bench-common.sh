# shellcheck shell=bash
# What scripts/bench and scripts/bench-spread share besides their build
# (scripts/bench-build): the line that puts the load on record, and the
# processor the suite runs on. Sourced from the repository's root, after
# scripts/lib.sh.

# bench_load: the date and the load average, which go on record with the
# figures because on a shared machine the load moves them more than most
# changes do.
bench_load() {
  echo "$(date -u '+%Y-%m-%d %H:%M:%S UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc --all) processors"
}

# bench_cpu: the processor the suite runs on: BENCH_CPU when the environment
# sets it, else the last of those this process may run on (so that
# `taskset -c 0-12 scripts/bench` builds on 0 to 12 and times on 12).
bench_cpu() {
  local cpu=${BENCH_CPU:-}
  if [[ -z $cpu ]]; then
    cpu=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
    cpu=${cpu##*[,-]}
  fi
  if [[ ! $cpu =~ ^[0-9]+$ ]] || ((10#$cpu >= $(nproc --all))); then
    fail "BENCH_CPU must be the number of one of the $(nproc --all) processors, not '$cpu'"
  fi
  echo "$((10#$cpu))"
}
