# Sourced by run.sh and page-shot.sh: the device simulator with one device of
# each model and a device list that points at it.
#   start_devsim RUN_DIR        starts devsim, sets sim_port and adds its pid to pids
#   write_device_list FILE [TREND]
#                               KDW_Config.ini for the five simulated devices;
#                               TREND=1: the meters log trends (Trend=1)
#   start_xvfb                  a virtual display (sets DISPLAY, adds its pid to pids) of
#                               KDW_XVFB_SCREEN (WxH, default 1280x900)
# The caller keeps `pids` and stops them on exit.

start_devsim() {
  local run=$1 sim_out=$1/devsim.out
  : >"$sim_out"
  "$build/tools/devsim/devsim" --bind 127.0.0.1 --tcp 0 --control 0 \
    --unit 1:8600 --unit 2:8620 --unit 3:7460 --unit 4:7240 --unit 5:7472 >"$sim_out" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    grep -q READY "$sim_out" && break
    sleep 0.1
  done
  sim_port=$(awk '$1 == "TCP" { print $2; exit }' "$sim_out")
  if [ -z "$sim_port" ]; then
    echo "the device simulator did not start:" >&2
    cat "$sim_out" >&2
    exit 1
  fi
}

# CR LF lines, as the program writes them.
write_device_list() {
  local file=$1 logTrends=${2:-0} i=1 entry trend
  {
    printf '[ORVA]\r\nFONT  Size=8\r\nORVA Count=5\r\n'
    for entry in "8600 0" "8620 1" "7460 2" "7240 3" "7472 4"; do
      set -- $entry
      trend=0
      [ "$logTrends" = 1 ] && [ "$2" -ge 2 ] && trend=1
      printf '[Device-%d]\r\n' "$i"
      printf 'Device  Name=KDW%s\r\nDevice    ID=%d\r\nDevice  Type=%d\r\nCom     Type=1\r\n' "$1" "$i" "$2"
      printf 'IP   Address=127.0.0.1\r\nTCP/IP  Port=%d\r\nCOM     Port=%d\r\nCOM Baudrate=12\r\n' "$sim_port" "$i"
      printf 'COM  Databit=1\r\nCOM   Parity=0\r\nCOM     Stop=0\r\nModbus  Mode=0\r\nView    Mode=%d\r\n' "${KDW_VIEW_MODE:-0}"
      printf 'CSV FileName=\r\nFile    Read=0\r\nComm   Cycle=1\r\nCommWaitTime=100\r\nTrend       =%d\r\nFileSaveFlag=0\r\n' "$trend"
      i=$((i + 1))
    done
  } >"$file"
}

start_xvfb() {
  local display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 "${KDW_XVFB_SCREEN:-1280x900}x24" -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
  done
  export DISPLAY=$display
}
