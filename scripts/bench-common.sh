# shellcheck shell=bash
# The parts of scripts/bench that scripts/bench-spread shares: the Release
# build of the benchmark suite, the line that puts the load on record, and
# the processor the suite runs on. Sourced from the repository's root.

# bench_build BUILD_DIR [CMAKE OPTIONS...]: configures a Release build of the
# suite in BUILD_DIR and builds tavix_bench, quietly; its output goes to
# BUILD_DIR/build.log and, when it fails, its end to stderr (the caller then
# says what failed). The options come after the suite's own.
bench_build() {
  local build=$1
  shift
  mkdir -p "$build" || return
  # Every function of the libraries, the floors and the peers' generated code
  # starts on a 64-byte line, so that where the linker happens to place code
  # moves fewer ratios (two binaries differing only in a string once moved a
  # protobuf figure by 25%; scripts/bench-spread measures what placement
  # still moves). The build's parallelism is Ninja's, or
  # CMAKE_BUILD_PARALLEL_LEVEL when the environment sets it.
  {
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVIXRES_BENCH=ON \
      -DTAVIXRES_BUILD_TESTS=OFF -DTAVIXRES_BUILD_TOOLS=OFF \
      -DCMAKE_CXX_FLAGS=-falign-functions=64 "$@" &&
      cmake --build "$build" --target tavix_bench
  } >"$build/build.log" 2>&1 || {
    tail -n 40 "$build/build.log" >&2
    return 1
  }
}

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
    echo "${0##*/}: BENCH_CPU must be the number of one of the $(nproc --all) processors, not '$cpu'" >&2
    return 1
  fi
  echo "$((10#$cpu))"
}
