#!/usr/bin/env bash
# Opt-in: the shell tried as a person uses it, with real key presses and mouse
# clicks (xdotool) on a virtual X display (Xvfb) under a window manager
# (openbox). Not part of `make test`: a window manager's timing is not a
# test's, so a slow machine may need a longer PAUSE_S.
#
# It starts `kestrun --simulator` with a settings store of its own, proceeds,
# connects, confirms the settings, opens a position on every account, then
# checks that
#   - the status window's wheel, scroll bar, Clear, Hide and Esc work while the
#     main window runs (and while the settings dialog is open over it);
#   - "Window stays on Top" sets and clears the main window's on-top state
#     with the program running and the window where it was;
#   - Enter twice with a position open leaves the program running;
#   - OFF then Enter with a position open leaves the links connected;
#   - every window it opens is wholly on the screen, the window manager's
#     frame included, and the status window leaves the settings dialog above it;
#   - a stop price typed over the exit window's selection moves the stop to
#     that price, and one off the tick grid is refused (nothing moves).
# Screenshots go to OUT (default build/try-desktop/) for a look.
#
# The built-in console listens on 7496-7498; where another program holds
# them, run this in a network namespace of its own:
#   unshare -n sh -c 'ip link set lo up; scripts/try-desktop.sh'
#
# Usage: scripts/try-desktop.sh [BUILD_DIR]   (needs xvfb, xdotool, x11-utils,
# openbox and imagemagick: apt-get install xvfb xdotool x11-utils openbox imagemagick)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
OUT=${OUT:-$BUILD_DIR/try-desktop}
PAUSE_S=${PAUSE_S:-1}
DISPLAY_NUMBER=${DISPLAY_NUMBER:-97}
APP=$BUILD_DIR/app/kestrun

for tool in Xvfb xdotool xprop xwininfo openbox import; do
  command -v "$tool" >/dev/null || { echo "try-desktop: $tool is missing" >&2; exit 2; }
done
[ -x "$APP" ] || { echo "try-desktop: build $APP first (make build)" >&2; exit 2; }

rm -rf "$OUT" && mkdir -p "$OUT/home" "$OUT/jts"
export DISPLAY=:$DISPLAY_NUMBER
Xvfb "$DISPLAY" -screen 0 1600x1000x24 >"$OUT/xvfb.log" 2>&1 &
XVFB=$!
APP_PID=
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "${WM:-}" ] && kill "$WM" 2>/dev/null || true
  kill "$XVFB" 2>/dev/null || true
}
trap cleanup EXIT
sleep 1
openbox >"$OUT/openbox.log" 2>&1 &
WM=$!
sleep 1

failures=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok    $1"; else echo "FAIL  $1"; failures=$((failures + 1)); fi
}
pause() { sleep "$PAUSE_S"; }
# shellcheck source=lib/desktop.sh
. scripts/lib/desktop.sh
running() { kill -0 "$APP_PID" 2>/dev/null; }
shot() { import -window root "$OUT/$1.png"; }
SCREEN_W=1600
SCREEN_H=1000
# Every managed window with its frame (_NET_FRAME_EXTENTS) inside the screen.
frames_on_screen() {
  local w x y width height l r t b
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    read -r l r t b < <(xprop -id "$w" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ',')
    [ -z "${l:-}" ] && continue
    read -r x y < <(origin "$w")
    width=$(width "$w")
    height=$(xwininfo -id "$w" | awk '/Height:/{print $2}')
    if [ $((x - l)) -lt 0 ] || [ $((y - t)) -lt 0 ] || [ $((x + width + r)) -gt $SCREEN_W ] ||
      [ $((y + height + b)) -gt $SCREEN_H ]; then
      echo "      off screen: $(xdotool getwindowname "$w") at $x,$y ${width}x$height" >&2
      return 1
    fi
  done
}
# Window `$1` is stacked above window `$2` (the root's stacking order).
stacked_above() {
  local order
  order=$(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# //p' | tr -d ',')
  local below_at above_at i=0
  for id in $order; do
    [ $((id)) -eq $(($2)) ] && below_at=$i
    [ $((id)) -eq $(($1)) ] && above_at=$i
    i=$((i + 1))
  done
  [ -n "${below_at:-}" ] && [ -n "${above_at:-}" ] && [ "$above_at" -gt "$below_at" ]
}
general_log() { cat "$OUT"/jts/KESTRUN_Log/*.txt 2>/dev/null; }

# The program runs on a clock where it is ten in the morning: after the
# end-of-day time (16:10 by default) every entry would be refused.
MORNING_TZ="KST-$(( (10 - 10#$(date -u +%H) + 24) % 24 ))"
TZ=$MORNING_TZ KESTRUN_HOME=$OUT/home KESTRUN_JTS_DIR=$OUT/jts "$APP" --simulator >"$OUT/kestrun.log" 2>&1 &
APP_PID=$!
sleep 3

# A first run: the session dialog, then the main window.
session=$(window "Number of IB")
check "the session dialog opens" test -n "$session"
press "$session" Return
pause
main=$(window "Multiple IB")
check "Proceed opens the main window" test -n "$main"
# Buttons inside the main window at the default font: ON, OFF, Info, Long Entry.
click_in "$main" 45 34
sleep 3
# The first run's note, then the settings dialog: the simulated console's contract.
note=$(window "^Registry Init")
check "a first run says to check the settings" test -n "$note"
[ -n "$note" ] && press "$note" Return
pause
settings=$(window "Ticker Settings")
check "TWS1's connect opens the settings dialog" test -n "$settings"
status=$(window "IB Status")
check "ON opens the status window" test -n "$status"
shot 1-settings-and-status
if [ -n "$settings" ] && [ -n "$status" ]; then
  check "the settings dialog is above the on-top status window" stacked_above "$settings" "$status"
fi
check "every window is on the screen, frame included (settings)" frames_on_screen

# The status window takes the wheel and its scroll bar while a dialog is up.
click_in "$status" 200 120 5
click_in "$status" 200 120 5
click_in "$status" 534 207
pause
shot 2-status-scrolled
check "the program runs with the settings dialog open" running

if [ -n "$settings" ]; then
  confirm_settings "$settings" 202703
  sleep 3
fi
check "the settings dialog closed" test -z "$(window "Ticker Settings")"

# Long Entry on every account.
click_in "$main" 25 77
sleep 4
shot 3-long
check "the Long Entry filled (the caption says LONG)" bash -c "xdotool getwindowname $main | grep -q LONG"

# The exit window: a stop typed over the selection is sent as typed; one
# off the tick grid is refused and nothing moves.
fill=$(xdotool getwindowname "$main" | sed -n 's/.*Fill: \([0-9.]*\).*/\1/p')
click_in "$main" 415 34
pause
exits=$(window "Stop Limit Exits")
check "S/L Exit opens the exit window" test -n "$exits"
check "every window is on the screen, frame included (exits)" frames_on_screen
if [ -n "$exits" ] && [ -n "$fill" ]; then
  off_grid=$(awk -v f="$fill" 'BEGIN { printf "%.2f", f - 1.30 }')
  click_in "$exits" 169 21
  xdotool key ctrl+a
  xdotool type --delay 50 "$off_grid"
  click_in "$exits" 527 21
  pause
  check "an off-grid stop is refused (nothing moves)" bash -c "! grep -q 'New stop1: 1.30 points' $OUT/jts/KESTRUN_Log/*.txt"
  typed=$(awk -v f="$fill" 'BEGIN { printf "%.2f", f - 1.75 }')
  click_in "$exits" 169 21
  xdotool key ctrl+a
  xdotool type --delay 50 "$typed"
  click_in "$exits" 527 21
  sleep 2
  check "a typed stop moves every stop to that price" bash -c "general_log() { cat $OUT/jts/KESTRUN_Log/*.txt; }; [ \$(general_log | grep -c 'New stop1: 1.75 points from AvgFill') -ge 1 ]"
  shot 3b-stop-typed
  press "$exits" Escape
  pause
fi

# Status window: Clear, Hide, Esc.
status=$(window "IB Status")
if [ -z "$status" ]; then click_in "$main" 212 34; pause; status=$(window "IB Status"); fi
w=$(width "$status")
click_in "$status" $((w - 30)) 14
pause
shot 4-status-cleared
click_in "$status" $((w - 30)) 49
pause
check "Hide hides the status window" test -z "$(window "IB Status")"
click_in "$main" 212 34
pause
status=$(window "IB Status")
press "$status" Escape
pause
check "Esc hides the status window" test -z "$(window "IB Status")"

# On top, and back, with the program running and the window where it was.
read -r x_before y_before < <(origin "$main")
for state in on off; do
  click_in "$main" 25 8
  pause
  xdotool key w
  pause
  if [ $state = on ]; then
    check "on top: _NET_WM_STATE_ABOVE" bash -c "xprop -id $main _NET_WM_STATE | grep -q ABOVE"
  else
    check "not on top any more" bash -c "! xprop -id $main _NET_WM_STATE | grep -q ABOVE"
  fi
  check "the program runs after the on-top toggle ($state)" running
  read -r x_now y_now < <(origin "$main")
  check "the main window stayed where it was ($state)" test "$x_now $y_now" = "$x_before $y_before"
done

# Enter twice with a position open: the question, then No.
press "$main" Return
pause
check "Enter asks before leaving with a position" test -n "$(window "Caution!")"
shot 5-leave-question
xdotool key Return
pause
check "a second Enter leaves the program running" running

# OFF, then Enter: the links stay up.
click_in "$main" 112 34
pause
check "OFF asks with a position open" test -n "$(window "Caution!")"
xdotool key Return
pause
check "Enter keeps the links (the caption still follows the position)" bash -c "xdotool getwindowname $main | grep -q LONG"
shot 6-end

echo "screenshots in $OUT"
[ "$failures" -eq 0 ] && echo "all checks passed" || echo "$failures check(s) failed"
exit $((failures > 0))
