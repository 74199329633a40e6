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

# The server picks a free display itself: a number drawn at random could be
# one another run on this machine already holds.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
XVFB=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$WORK/display")"
openbox >/dev/null 2>&1 &
WM=$!
# A busy machine starts openbox slowly: the window must not map before the
# window manager has taken the screen and grabbed its keys.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not start"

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
# (openbox closes the focused window on Alt+F4 by asking it politely.)
# The keys go to whichever window openbox holds focused when they arrive,
# so the close waits until the window is both active and focused. On a busy
# machine openbox now and then drops the first key chord all the same; the
# chord is sent again a few times, and a program that keeps ignoring it fails.
focused() {
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$WIN" ] &&
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$WIN" ]
}
CLOSES=5
for attempt in $(seq "$CLOSES"); do
    for _ in $(seq 50); do
        focused && break
        xdotool windowactivate --sync "$WIN" 2>/dev/null
        sleep 0.1
    done
    focused || fail "the window is not focused: active $(xdotool getactivewindow 2>/dev/null), focus $(xdotool getwindowfocus 2>/dev/null), window $WIN"
    [ "$attempt" -gt 1 ] && echo "the program had not ended: Alt+F4 sent again ($attempt of $CLOSES)"
    xdotool key --clearmodifiers alt+F4
    for _ in $(seq 50); do kill -0 "$APP" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$APP" 2>/dev/null || break
done
kill -0 "$APP" 2>/dev/null && fail "the program did not end after $CLOSES Alt+F4 closes, each waited on 5 s"
wait "$APP"
CODE=$?
APP=""
[ "$CODE" -eq 0 ] || fail "exit code $CODE"
echo "PASS"
