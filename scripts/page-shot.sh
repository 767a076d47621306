#!/usr/bin/env bash
# A picture of one page of the program against the device simulator, for
# looking at a page's layout and captions:
#
#   bash scripts/page-shot.sh VIEWTYPE DEVICE [OUT.png]
#
# DEVICE is the tree's device number: 1 8600, 2 8620, 3 7460, 4 7240, 5 7472.
# The page opens at the size the tree gives it (700 x 550 or what its controls need; KDW_SHOT_MAX=1
# maximises it) in a 1280 x 880 main window under Xvfb and is
# pictured after KDW_SHOT_WAIT_MS (default 4000) ms of polling, with its tab
# KDW_SHOT_TAB (from 0, default 0) shown; KDW_SHOT_CLICK=CAPTION clicks the
# page's push button of that caption 1.5 s after it opened, KDW_SHOT_CELL=
# ID,ROW,COL that cell of its grid of that id. KDW_VIEW_MODE=1
# puts the devices in the Simple view mode; KDW_SHOT_ACCESS=1 or 2 sets the
# AccessLevel first (the factory sheets, 37 and 43, need it). KDW_SHOT_FEEDER=N
# opens a feeder page on feeder N (0: the 7240's input). KDW_SHOT_SIM=
# "CMD;CMD..." sends control commands to the simulator before the program
# starts (e.g. "freeze on;set 3 input 2548 10"). KDW_SHOT_SIZE=WxH sizes the
# main window ("open": the size it opens with on the screen); KDW_SHOT_PAGE=WxH
# sizes the page's frame after it opened; KDW_XVFB_SCREEN=WxH
# sizes the screen (default 1280x900) and KDW_SHOT_SCREEN=1 pictures all of
# it; KDW_SHOT_FOCUS=N moves the keyboard focus N places along the
# page's Tab chain; KDW_SHOT_CASCADE=N opens N - 1 other pages first and
# chooses Window > Cascade; KDW_SHOT_FONT=N sets the grids' font size first;
# KDW_SHOT_TABS="2,0,1" shows those tabs in turn after the page opened;
# KDW_SHOT_ICONS=N minimises N other pages and chooses Window > Arrange Icons.
# KDW_SHOT_HISTORY (see tools/pageshot/main.cpp) searches the Historical
# Trend view (49) over the Trend folder prepared in build/run/shot.
# KDW_SHOT_DIALOG=NAME opens a dialog over the window and pictures the whole
# screen (see tools/pageshot/main.cpp for the names). KDW_SHOT_WM=1 runs a
# window manager (openbox, which scripts/install-deps.sh does not install:
# apt-get install --no-install-recommends openbox) on the virtual display, so
# that the windows get their title bars and borders as on a desktop.
# Default OUT: build/run/page-<VIEWTYPE>.png
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
[ $# -ge 2 ] || { sed -n 2,33p "$0"; exit 2; }
build=${KDW_BUILD_DIR:-$root/build}
echo "building pageshot devsim into $build ..."
KDW_BUILD_DIR=$build KDW_BUILD_TARGETS="pageshot devsim" bash scripts/build.sh
run=$build/run
mkdir -p "$run/shot"
out=$(realpath -m "${3:-$run/page-$1.png}")

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

source "$root/scripts/sim-env.sh"
start_devsim "$run/shot"
write_device_list "$run/shot/KDW_Config.ini"
if [ -n "${KDW_SHOT_SIM:-}" ]; then
  control=$(awk '$1 == "CONTROL" { print $2; exit }' "$run/shot/devsim.out")
  exec 3<>"/dev/tcp/127.0.0.1/$control"
  IFS=';' read -ra commands <<<"$KDW_SHOT_SIM"
  for c in "${commands[@]}"; do
    printf '%s\n' "$c" >&3
    read -r answer <&3
    echo "devsim: $c -> $answer"
  done
  exec 3<&-
fi
start_xvfb
if [ "${KDW_SHOT_WM:-0}" = 1 ]; then
  command -v openbox >/dev/null || { echo "KDW_SHOT_WM=1 needs openbox (apt-get install --no-install-recommends openbox)" >&2; exit 1; }
  openbox >/dev/null 2>&1 &
  pids+=($!)
  # until the window manager has taken the display (at most 10 s)
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
fi
(cd "$run/shot" && "$build/tools/pageshot/pageshot" "$run/shot" "$1" "$2" "$out" "${KDW_SHOT_WAIT_MS:-4000}" "${KDW_SHOT_TAB:-0}")
echo "picture: $out"
