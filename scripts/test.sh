#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#  1. the whole project with GCC, all CTest tests;
#  2. the headless communication tests and the data file tests (the trend
#     logger's thread among them) once more under ThreadSanitizer;
#  3. a short, bounded smoke run (20 s each, about four minutes in all) of
#     every fuzz target: the reply parsers, the profile reader, the meter
#     settings CSV reader, the relay setting file reader, the report workbook
#     layer, the device list, the history month reader, the alarm database
#     and wave readers, the decoders and page models of what a device sends,
#     the device finder's answers and the month files the trend logger reads
#     back (clang, AddressSanitizer and UndefinedBehaviorSanitizer;
#     memory bounded, so a reader that allocates what a file claims fails),
#     each starting from valid files the build makes, its executions a second
#     listed at the end.
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of build jobs and
# CTEST_PARALLEL_LEVEL the number of tests run at once (default: every core
# for both).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}

echo "== build and test"
KDW_BUILD_DIR=$root/build bash scripts/build.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== communication and data file tests under ThreadSanitizer"
KDW_BUILD_DIR=$root/build-tsan bash scripts/build.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKDW_BUILD_UI=OFF -DKDW_BUILD_BENCH=OFF -DKDW_SANITIZE=thread
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L 'comm|logger'

echo "== fuzz smoke run"
CC=clang CXX=clang++ KDW_BUILD_DIR=$root/build-fuzz bash scripts/build.sh \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKDW_BUILD_UI=OFF -DKDW_BUILD_TESTS=OFF \
  -DKDW_BUILD_BENCH=OFF -DKDW_BUILD_DEVSIM=OFF -DKDW_FUZZ=ON
# The corpus and the files a target makes for its readers go to a memory
# file system where there is one (a target that writes a database or a
# workbook for every input runs several times faster there). Each corpus
# starts from the seed inputs the build made (build-fuzz/tests/comm/fuzz/
# seeds/<target>), copied, so the run adds nothing to them.
fuzztmp=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then fuzztmp=/dev/shm; fi
shopt -s nullglob
rates=()
for f in build-fuzz/tests/comm/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus=$(mktemp -d -p "$fuzztmp")
  scratch=$(mktemp -d -p "$fuzztmp")
  seeds=build-fuzz/tests/comm/fuzz/seeds/$name
  if [ -d "$seeds" ]; then cp -R "$seeds"/. "$corpus"/; fi
  status=0
  TMPDIR=$scratch "$f" -max_total_time=20 -runs=2000000 -timeout=5 -rss_limit_mb=2048 \
    -malloc_limit_mb=1024 "$corpus" >"$scratch.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    echo "$name: $(grep -E '^Done [0-9]+ runs' "$scratch.log")"
    grep -E '^#[0-9]+[[:space:]]+DONE' "$scratch.log" || true
  else
    tail -n 60 "$scratch.log"
  fi
  rates+=("$(printf '%-20s %s' "$name" "$(grep -o 'exec/s: [0-9]*' "$scratch.log" | tail -n 1)")")
  rm -rf "$corpus" "$scratch" "$scratch.log"
  [ "$status" -eq 0 ] || exit "$status"
done
echo "executions a second:"
printf '  %s\n' "${rates[@]}"
echo "== all tests passed"
