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

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# The simulator: units 1..5, one free TCP port, announced before "READY".
sim_out=$run/devsim.out
: >"$sim_out"
"$build/tools/devsim/devsim" --bind 127.0.0.1 --tcp 0 --control 0 \
  --unit 1:8600 --unit 2:8620 --unit 3:7460 --unit 4:7240 --unit 5:7472 >"$sim_out" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  grep -q READY "$sim_out" && break
  sleep 0.1
done
port=$(awk '$1 == "TCP" { print $2; exit }' "$sim_out")
if [ -z "$port" ]; then
  echo "the device simulator did not start:" >&2
  cat "$sim_out" >&2
  exit 1
fi

# The device list, CR LF lines as the program writes them.
{
  printf '[ORVA]\r\nFONT  Size=8\r\nORVA Count=5\r\n'
  i=1
  for entry in "8600 0" "8620 1" "7460 2" "7240 3" "7472 4"; do
    set -- $entry
    printf '[Device-%d]\r\n' "$i"
    printf 'Device  Name=KDW%s\r\nDevice    ID=%d\r\nDevice  Type=%d\r\nCom     Type=1\r\n' "$1" "$i" "$2"
    printf 'IP   Address=127.0.0.1\r\nTCP/IP  Port=%d\r\nCOM     Port=%d\r\nCOM Baudrate=12\r\n' "$port" "$i"
    printf 'COM  Databit=1\r\nCOM   Parity=0\r\nCOM     Stop=0\r\nModbus  Mode=0\r\nView    Mode=0\r\n'
    printf 'CSV FileName=\r\nFile    Read=0\r\nComm   Cycle=1\r\nCommWaitTime=100\r\nTrend       =0\r\nFileSaveFlag=0\r\n'
    i=$((i + 1))
  done
} >"$run/KDW_Config.ini"

cd "$run"
if [ -n "${DISPLAY:-}" ] && [ -z "${KDW_FORCE_XVFB:-}" ]; then
  ./kdw
  exit 0
fi

# No display: a virtual one, a timed run and a screenshot.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
export DISPLAY=$display
./kdw &
kdw_pid=$!
pids=("$kdw_pid" "${pids[@]}")
sleep "${KDW_RUN_SECONDS:-10}"
import -window root "$run/screenshot.png"
kill -TERM "$kdw_pid"
wait "$kdw_pid" || true
echo "screenshot: $run/screenshot.png"
