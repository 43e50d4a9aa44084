#!/usr/bin/env bash
# Opt-in: how much of a core the program takes while nothing happens, as a
# trader leaves it: kestrun on a virtual X display (Xvfb) under a window
# manager (openbox), one account linked with "ON", the settings confirmed,
# the quote streaming at the simulated console's slow pace (4 market events
# a second), then left alone. The program's own CPU time (all its threads,
# to the nanosecond: the scheduler's run time in /proc/PID/task/*/schedstat)
# is read before and after SECONDS (default 60) and printed as a share of
# one core. (The user and system ticks of /proc/PID/stat count in steps of
# 10 ms, a third of the figure in a 30 s run.)
#
# The console is the one built into the program (`kestrun --simulator`,
# CONSOLE=builtin, the default), so the figure holds the console's work too;
# or kestrun-sim in a process of its own (CONSOLE=external): then the
# program's figure is the program's alone, and the console's is printed
# beside it.
#
# RUNS=N repeats the whole run N times and prints the median after the runs.
# PERF=FILE records `perf record --call-graph dwarf` of the program during
# the (last) idle window into FILE; WHILE_IDLE=COMMAND runs `COMMAND PID
# SECONDS` in place of the idle wait (perf stat, strace -c -p ...).
# KESTRUN_TIMER_COUNTS=FILE makes the program write what each of its timers
# fired into FILE (an external console's into FILE.sim).
#
# Usage: [CONSOLE=builtin|external] [RUNS=N] scripts/idle-cpu.sh [BUILD_DIR] [SECONDS]
# (needs xvfb, xdotool, x11-utils and openbox, as scripts/try-desktop.sh).
# Both consoles listen on 7496-7498: run it where those ports are free
# (unshare -n gives it a loopback of its own).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
SECONDS_IDLE=${2:-60}
DISPLAY_NUMBER=${DISPLAY_NUMBER:-96}
CONSOLE=${CONSOLE:-builtin}
RUNS=${RUNS:-1}
PERF=${PERF:-}
WHILE_IDLE=${WHILE_IDLE:-}
APP=$BUILD_DIR/app/kestrun
SIM=$BUILD_DIR/kestrun-sim
for tool in Xvfb xdotool xwininfo openbox; do
  command -v "$tool" >/dev/null || { echo "idle-cpu: $tool is missing" >&2; exit 2; }
done
[ -x "$APP" ] || { echo "idle-cpu: build $APP first (make build)" >&2; exit 2; }
case $CONSOLE in
  builtin) ;;
  external) [ -x "$SIM" ] || { echo "idle-cpu: build $SIM first (make build)" >&2; exit 2; } ;;
  *) echo "idle-cpu: CONSOLE is builtin or external" >&2; exit 2 ;;
esac

OUT=$(mktemp -d)
export DISPLAY=:$DISPLAY_NUMBER
Xvfb "$DISPLAY" -screen 0 1600x1000x24 >"$OUT/xvfb.log" 2>&1 &
XVFB=$!
APP_PID=
SIM_PID=
WM=
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
  [ -n "$WM" ] && kill "$WM" 2>/dev/null || true
  kill "$XVFB" 2>/dev/null || true
  rm -rf "$OUT"
}
trap cleanup EXIT
sleep 1
openbox >"$OUT/openbox.log" 2>&1 &
WM=$!
sleep 1
# shellcheck source=lib/desktop.sh
. scripts/lib/desktop.sh

# CPU time of process $1 (all its threads), in nanoseconds.
ticks() { cat /proc/"$1"/task/*/schedstat | awk '{ns += $1} END {printf "%d\n", ns}'; }
share() { python3 -c "print('%.3f' % (100.0 * ($2 - $1) / 1e9 / $3))"; }

# One run: a first session linked and settled, then SECONDS_IDLE left alone.
# Prints "PROGRAM_SHARE [CONSOLE_SHARE]".
one_run() {
  rm -rf "$OUT/home" "$OUT/jts"
  mkdir -p "$OUT/home" "$OUT/jts"
  local args=(--simulator)
  if [ "$CONSOLE" = external ]; then
    # The console's own timers, if counted, go beside the program's.
    KESTRUN_TIMER_COUNTS=${KESTRUN_TIMER_COUNTS:+$KESTRUN_TIMER_COUNTS.sim} "$SIM" >"$OUT/sim.log" 2>&1 &
    SIM_PID=$!
    args=()
    sleep 1
  fi
  KESTRUN_HOME=$OUT/home KESTRUN_JTS_DIR=$OUT/jts "$APP" "${args[@]}" >"$OUT/kestrun.log" 2>&1 &
  APP_PID=$!
  sleep 3
  local session main note settings connect
  session=$(window "Number of IB")
  [ -n "$session" ] || { echo "idle-cpu: no session dialog" >&2; return 1; }
  # One account, then "ON".
  press "$session" Return
  sleep 1
  main=$(window "Multiple IB")
  [ -n "$main" ] || { echo "idle-cpu: no main window" >&2; return 1; }
  click_in "$main" 45 34
  sleep 2
  # Without the built-in console the first connection asks where the
  # console is: kestrun-sim's first port.
  connect=$(window "Connect Parameters for Tws1")
  if [ -n "$connect" ]; then
    press "$connect" Return
    sleep 2
  fi
  sleep 1
  note=$(window "^Registry Init")
  [ -n "$note" ] && press "$note" Return
  sleep 1
  settings=$(window "Ticker Settings")
  if [ -n "$settings" ]; then confirm_settings "$settings" 202703; fi
  # Settled: the quote streams, nothing else happens.
  sleep 10
  local t0 s0 w0 t1 s1 w1
  t0=$(ticks "$APP_PID")
  [ -n "$SIM_PID" ] && s0=$(ticks "$SIM_PID")
  w0=$(date +%s.%N)
  if [ -n "$WHILE_IDLE" ]; then
    $WHILE_IDLE "$APP_PID" "$SECONDS_IDLE" >&2
  elif [ -n "$PERF" ]; then
    perf record -q --call-graph dwarf -F 2000 -p "$APP_PID" -o "$PERF" -- sleep "$SECONDS_IDLE" \
      >/dev/null 2>&1
  else
    sleep "$SECONDS_IDLE"
  fi
  t1=$(ticks "$APP_PID")
  [ -n "$SIM_PID" ] && s1=$(ticks "$SIM_PID")
  w1=$(date +%s.%N)
  local wall
  wall=$(python3 -c "print($w1 - $w0)")
  local line
  line=$(share "$t0" "$t1" "$wall")
  [ -n "$SIM_PID" ] && line="$line $(share "$s0" "$s1" "$wall")"
  kill "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    SIM_PID=
  fi
  echo "$line"
}

results=()
for ((run = 1; run <= RUNS; ++run)); do
  r=$(one_run)
  results+=("$r")
  read -r program console <<<"$r"
  if [ "$CONSOLE" = external ]; then
    echo "idle-cpu: run $run: the program $program % of one core, kestrun-sim $console % (its own process), over $SECONDS_IDLE s"
  else
    echo "idle-cpu: run $run: $program % of one core over $SECONDS_IDLE s (the built-in console included)"
  fi
  sleep 1
done
if [ "$RUNS" -gt 1 ]; then
  printf '%s\n' "${results[@]}" | python3 -c '
import statistics, sys
rows = [list(map(float, l.split())) for l in sys.stdin if l.strip()]
program = statistics.median(r[0] for r in rows)
line = "idle-cpu: median of %d runs: the program %.3f %% of one core" % (len(rows), program)
if len(rows[0]) > 1:
    line += ", kestrun-sim %.3f %%" % statistics.median(r[1] for r in rows)
print(line)'
fi
