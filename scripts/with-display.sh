#!/usr/bin/env bash
# Runs a command inside a private Xvfb display with a window manager, then stops both.
#   bash scripts/with-display.sh [--wm openbox|fluxbox|xfwm4|icewm] [--screen WIDTHxHEIGHT] COMMAND [ARGS...]
# openbox on a 1600x1000 screen unless --wm and --screen say otherwise. Stops with a message when Xvfb or
# the window manager fails to start. The command finds the window manager's process in WINDOW_MANAGER_PID.
set -euo pipefail
wm_name=openbox
screen=1600x1000
while true; do
  case "${1:-}" in
    --wm) wm_name=${2:?with-display: --wm needs a window manager}; shift 2 ;;
    --screen) screen=${2:?with-display: --screen needs WIDTHxHEIGHT}; shift 2 ;;
    *) break ;;
  esac
done
[[ "$screen" =~ ^[0-9]+x[0-9]+$ ]] || { echo "with-display: --screen takes WIDTHxHEIGHT, not $screen" >&2; exit 1; }
fail() { echo "with-display: $*" >&2; exit 1; }
command -v Xvfb >/dev/null || fail "Xvfb is not installed (bash scripts/setup.sh installs it)"
command -v "$wm_name" >/dev/null || fail "the window manager $wm_name is not installed"
command -v xprop >/dev/null || fail "xprop is not installed (bash scripts/setup.sh installs it)"

work=$(mktemp -d /tmp/with-display.XXXXXX)
xvfb="" wm=""
# Ends a process, by force when it has not gone within 3 s (a window manager can hang once its display
# is gone).
end() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 1 30); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
stop() {
  end "$wm"
  end "$xvfb"
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb takes a free display number itself and writes it once it accepts connections, so two runs at
# once never share a display.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do
  [ -n "$(cat "$work/display")" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
number=$(tr -dc 0-9 <"$work/display")
[ -n "$number" ] || fail "Xvfb did not start: $(tail -n 5 "$work/xvfb.log")"
export DISPLAY=":$number"
for _ in $(seq 1 100); do
  xprop -root >/dev/null 2>&1 && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
xprop -root >/dev/null 2>&1 || fail "Xvfb on $DISPLAY does not answer: $(tail -n 5 "$work/xvfb.log")"

# The window manager is ready once it has announced itself on the root window; openbox also runs its
# start-up command only once it manages windows (a window mapped before that may never be exposed).
ready="$work/wm-ready"
start_wm() {
  case "$wm_name" in
    openbox) openbox --startup "touch $ready" >"$work/wm.log" 2>&1 & ;;
    xfwm4) dbus-run-session xfwm4 --compositor=off >"$work/wm.log" 2>&1 & ;;
    *) "$wm_name" >"$work/wm.log" 2>&1 & ;;
  esac
  wm=$!
}
announced() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# A window manager that fails at once (its first connection refused) is started again, twice at most.
tries=1
start_wm
for _ in $(seq 1 100); do
  if ! kill -0 "$wm" 2>/dev/null; then
    wait "$wm" 2>/dev/null || true
    [ "$tries" -lt 3 ] || fail "$wm_name did not start: $(tail -n 5 "$work/wm.log")"
    tries=$((tries + 1))
    sleep 0.2
    start_wm
  fi
  if announced && { [ "$wm_name" != openbox ] || [ -e "$ready" ]; }; then break; fi
  sleep 0.1
done
announced || fail "$wm_name did not take the display $DISPLAY within 10 s"
# The window manager's own process (xfwm4 runs under dbus-run-session), for tests that hold it up.
WINDOW_MANAGER_PID=$(pgrep -n -x "$wm_name" -P "$wm" || echo "$wm")
export WINDOW_MANAGER_PID
"$@"
