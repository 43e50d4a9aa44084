# Sourced by the scripts that drive the program on a virtual X display
# (try-desktop.sh, idle-cpu.sh): finding windows and clicking in them with
# xdotool, and the first run's settings dialog.

window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
origin() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}'; }
width() { xwininfo -id "$1" | awk '/Width:/{print $2}'; }
# A click at (X, Y) inside a window's client area, with BUTTON (default 1).
click_in() {
  local x0 y0
  read -r x0 y0 < <(origin "$1")
  xdotool mousemove $((x0 + $2)) $((y0 + $3)) click "${4:-1}"
}
press() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true; xdotool key "$2"; }

# The settings dialog SETTINGS confirmed with EXPIRY as the contract month,
# and the first run's "Please restart application now" box after it.
confirm_settings() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
  # "Expiry (YYYYMM)", the fourth field of the first group.
  click_in "$1" 211 133
  xdotool key ctrl+a
  xdotool type --delay 50 "$2"
  press "$1" Return
  sleep 2
  local restart
  restart=$(window "One-off Registry Init")
  if [ -n "$restart" ]; then press "$restart" Return; fi
}
