#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ (or $KDW_BUILD_DIR), the benchmarks left out, and runs
# every CTest test under them.
# Undefined behaviour stops the test that meets it; LeakSanitizer ignores only
# the leaks the system font and D-Bus libraries keep on purpose
# (scripts/lsan.supp).
# Compiler: CC/CXX as usual (GCC by default). Extra arguments go to ctest,
# e.g. -R test_app. CMAKE_BUILD_PARALLEL_LEVEL sets the number of build jobs
# and CTEST_PARALLEL_LEVEL the number of tests run at once (default: every
# core for both).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KDW_BUILD_DIR:-$root/build-asan}
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
KDW_BUILD_DIR=$build bash "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKDW_BUILD_BENCH=OFF -DKDW_SANITIZE=address,undefined \
  -DCMAKE_C_FLAGS=-fno-sanitize-recover=undefined \
  -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=undefined

echo "== every test under the sanitizers"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
echo "== sanitizer run clean"
