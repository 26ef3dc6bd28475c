# shellcheck shell=bash
# What the timing scripts (scripts/bench, scripts/bench-spread,
# scripts/bench-copies) share besides their build (scripts/bench-build): the
# line that puts the load on record, the processor the suite runs on, and
# the figures over several copies of a build. Sourced from the repository's
# root, after scripts/lib.sh.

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

# bench_over_copies_awk: awk functions, to be put before an awk program that
# fills value[NAME, COPY, ROUND] (COPY 0 to copies - 1, ROUND 1 to rounds,
# both given with -v) and calls over_copies(NAME): the figure NAME over the
# copies, each copy the median of its rounds. It sets lo and hi (the least
# and the greatest copy), loCopy and hiCopy (their copies), mid (the median
# over the copies), present (how many copies have the figure) and noise (the
# widest spread between the rounds of one copy, as a share of its median).
# shellcheck disable=SC2016
bench_over_copies_awk='
# Sorts a[1..n] in place (n is small).
function sort(a, n,    i, j, v) {
  for (i = 2; i <= n; i++) {
    v = a[i]
    for (j = i - 1; j >= 1 && a[j] > v; j--) a[j + 1] = a[j]
    a[j + 1] = v
  }
}
function median(a, n) {
  sort(a, n)
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
function over_copies(key,    c, r, m, v, byCopy, n, spread) {
  n = 0
  noise = 0
  for (c = 0; c < copies; c++) {
    m = 0
    for (r = 1; r <= rounds; r++) if ((key, c, r) in value) v[++m] = value[key, c, r]
    if (m == 0) continue
    byCopy[++n] = median(v, m)
    if (n == 1 || byCopy[n] < lo) { lo = byCopy[n]; loCopy = c }
    if (n == 1 || byCopy[n] > hi) { hi = byCopy[n]; hiCopy = c }
    if (m > 1 && byCopy[n] != 0) {
      spread = (v[m] - v[1]) / byCopy[n]
      if (spread < 0) spread = -spread
      if (spread > noise) noise = spread
    }
  }
  present = n
  mid = median(byCopy, n)
}
'
