#!/usr/bin/env bash
# Builds the program and runs it against the device simulator.
#
# The simulator serves one device of each model (8600, 8620, 7460, 7240, 7472)
# over Modbus TCP on 127.0.0.1; the program runs from build/run/ with a device
# list (KDW_Config.ini next to the program) that points at it. Without a
# display the program runs under Xvfb for KDW_RUN_SECONDS seconds (default 10)
# and leaves a screenshot in build/run/screenshot.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
build=${KDW_BUILD_DIR:-$root/build}
KDW_BUILD_DIR=$build bash scripts/build.sh >/dev/null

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
write_device_list "$run/KDW_Config.ini"

cd "$run"
if [ -n "${DISPLAY:-}" ] && [ -z "${KDW_FORCE_XVFB:-}" ]; then
  ./kdw
  exit 0
fi

# No display: a virtual one, a timed run and a screenshot.
start_xvfb
./kdw &
kdw_pid=$!
pids=("$kdw_pid" "${pids[@]}")
sleep "${KDW_RUN_SECONDS:-10}"
import -window root "$run/screenshot.png"
kill -TERM "$kdw_pid"
wait "$kdw_pid" || true
echo "screenshot: $run/screenshot.png"
