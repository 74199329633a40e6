#!/usr/bin/env bash
# The main window under a real X server and window manager (Xvfb and
# openbox): it opens, moves when its title strip is dragged, maximises on a
# double click there and closes with exit code 0. Skipped (code 77) when
# Xvfb, openbox or xdotool is missing.
# Usage: wm_test.sh <program>
set -uo pipefail
PROGRAM="$1"
for tool in Xvfb openbox xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

WORK="$(mktemp -d)"
DISPLAY_NUMBER=$((100 + RANDOM % 800))
export DISPLAY=":$DISPLAY_NUMBER"
cleanup() {
    [ -n "${APP:-}" ] && kill "$APP" 2>/dev/null
    [ -n "${WM:-}" ] && kill "$WM" 2>/dev/null
    [ -n "${XVFB:-}" ] && kill "$XVFB" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
# The program's log goes with the work folder on exit: show it first, it
# holds the reason the window did not open or did not end.
fail() {
    echo "FAIL: $*"
    if [ -s "$WORK/app.log" ]; then
        echo "--- the program's log ---"
        cat "$WORK/app.log"
    fi
    exit 1
}

Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
WM=$!
sleep 1

export TOLMO_DATA_DIR="$WORK/data" XDG_CONFIG_HOME="$WORK/config" QT_QPA_PLATFORM=xcb
# Under the address sanitizer the X keyboard library's own strndup (reading
# the keymap from the server) trips the strict string checks: those reports
# are left to that library, the checks stay on for everything else.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    printf 'interceptor_via_lib:libxkbcommon-x11.so\n' >"$WORK/asan.supp"
    export ASAN_OPTIONS="$ASAN_OPTIONS:suppressions=$WORK/asan.supp"
fi
# A first start makes the company; then the window opens on the journal.
"$PROGRAM" --tab ops >"$WORK/app.log" 2>&1 &
APP=$!

WIN=""
for _ in $(seq 150); do
    WIN=$(xdotool search --onlyvisible --name "Brinmark" 2>/dev/null | head -1)
    [ -n "$WIN" ] && break
    sleep 0.1
done
[ -n "$WIN" ] || fail "the window did not open"
sleep 1.5

geometry() { xdotool getwindowgeometry --shell "$WIN" | tr '\n' ' '; }
eval "$(xdotool getwindowgeometry --shell "$WIN")"
X0=$X; Y0=$Y; W0=$WIDTH
echo "opened at $X0,$Y0 ${WIDTH}x${HEIGHT}"

# Drag the title strip (between the undo button and the search field).
GRAB_X=$((X0 + 130)); GRAB_Y=$((Y0 + 24))
xdotool mousemove "$GRAB_X" "$GRAB_Y" mousedown 1
sleep 0.2
for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((GRAB_X + step * 10)) $((GRAB_Y + step * 6))
    sleep 0.05
done
xdotool mouseup 1
sleep 0.8
eval "$(xdotool getwindowgeometry --shell "$WIN")"
echo "after the drag: $X,$Y"
{ [ "$X" -ne "$X0" ] || [ "$Y" -ne "$Y0" ]; } || fail "the window did not move: $(geometry)"

# A double click on the strip maximises.
xdotool mousemove $((X + 130)) $((Y + 24)) click --repeat 2 --delay 80 1
sleep 1
eval "$(xdotool getwindowgeometry --shell "$WIN")"
echo "after the double click: ${WIDTH}x${HEIGHT}"
[ "$WIDTH" -gt "$W0" ] || fail "the window did not maximise: $(geometry)"

# Closing through the window manager ends the program with 0.
# (openbox closes the active window on Alt+F4 by asking it politely.)
xdotool windowactivate --sync "$WIN" 2>/dev/null
xdotool key --clearmodifiers alt+F4
for _ in $(seq 100); do kill -0 "$APP" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP" 2>/dev/null && fail "the program did not end"
wait "$APP"
CODE=$?
APP=""
[ "$CODE" -eq 0 ] || { cat "$WORK/app.log"; fail "exit code $CODE"; }
echo "PASS"
