#!/usr/bin/env bash
# Builds the program and runs it against the device simulator.
#
# The simulator serves one device of each model (8600, 8620, 7460, 7240, 7472)
# over Modbus TCP on 127.0.0.1; the program runs from build/run/ with a device
# list (KDW_Config.ini next to the program) that points at it and logs trends
# for the three meters. Without a display the program runs under Xvfb for
# KDW_RUN_SECONDS seconds (default 20) with the 7460's Status All page open,
# and leaves a picture of its window in build/run/screenshot.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
build=${KDW_BUILD_DIR:-$root/build}

headless=
if [ -z "${DISPLAY:-}" ] || [ -n "${KDW_FORCE_XVFB:-}" ]; then headless=1; fi
# Only what this script runs: the program and the simulator (and, without a
# display, the page picture tool); the build shows its progress.
targets="kdw devsim"
[ -n "$headless" ] && targets="$targets pageshot"
echo "building $targets into $build ..."
KDW_BUILD_DIR=$build KDW_BUILD_TARGETS=$targets bash scripts/build.sh

run=$build/run
mkdir -p "$run"
cp -f "$build/app/kdw" "$run/kdw"
# the calibration report's template, in the folder the program runs in
cp -f "$root/res/orva 시험성적서.xlsx" "$run/"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

source "$root/scripts/sim-env.sh"
start_devsim "$run"
write_device_list "$run/KDW_Config.ini" 1

cd "$run"
if [ -z "$headless" ]; then
  ./kdw
  exit 0
fi

# No display: a virtual one, the program's main window with the 7460's
# Status All page (device 3) open, and a picture once it shows live values.
start_xvfb
seconds=${KDW_RUN_SECONDS:-20}
echo "running for $seconds s under Xvfb with the 7460's Status All page open ..."
KDW_SHOT_MAX=1 "$build/tools/pageshot/pageshot" "$run" 17 3 "$run/screenshot.png" $((seconds * 1000)) 0
echo "screenshot: $run/screenshot.png"
