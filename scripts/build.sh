#!/usr/bin/env bash
# Configures and builds the project into build/ (or $KDW_BUILD_DIR).
# Extra arguments go to cmake's configure step. KDW_BUILD_TARGETS="a b"
# builds only those targets (and what they need); default: everything.
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of build jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KDW_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
targets=()
for t in ${KDW_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
