#!/usr/bin/env bash
# Takes a screenshot of every tab and sub-view of the window catalogue and of
# every backstage page, offscreen and several at a time, into the folder $1
# (default build/screens). Fails when a run fails or QML gives a warning.
# Usage: scripts/screenshots.sh [folder] [width height]
# BRINMARK_PROGRAM names the program (default build/src/app/brinmark) and JOBS
# how many run at once (default 3). With SHOTS=0 each view is opened as a
# smoke test instead (loaded, drawn and settled without a warning) and no
# picture is taken.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${1:-$ROOT/build/screens}"
WIDTH="${2:-1280}"
HEIGHT="${3:-800}"
PROGRAM="${BRINMARK_PROGRAM:-$ROOT/build/src/app/brinmark}"
mkdir -p "$OUT"

# An offscreen screen of the size asked for.
SCREEN="$OUT/screen.json"
cat > "$SCREEN" <<JSON
{ "synchronousWindowSystemEvents": false, "windowFrameMargins": false,
  "screens": [ { "name": "s", "x": 0, "y": 0, "width": $WIDTH, "height": $HEIGHT,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }
JSON

# The view keys: "tab.sub" of the catalogue and "file.page" of the backstage.
KEYS=$(python3 - "$ROOT/qml/Navigation.qml" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
views = text[text.index("readonly property var views"):text.index("readonly property var ribbons")]
keys, tab = [], None
for line in views.splitlines():
    m = re.match(r"^        (\w+): \{\s*$", line)
    if m:
        tab = m.group(1)
        continue
    m = re.match(r"^            (\w+): \{", line)
    if m and tab:
        keys.append(f"{tab}.{m.group(1)}")
stage = text[text.index("readonly property var backstage"):]
stage = stage[:stage.index("]")]
keys += ["file." + k for k in re.findall(r'key: "(\w+)"', stage) if k != "exit"]
print("\n".join(keys))
PY
)

# A fresh data folder, so that the shots show the first start's company.
DATA="$(mktemp -d)"
trap 'rm -rf "$DATA"' EXIT
export TOLMO_DATA_DIR="$DATA" XDG_CONFIG_HOME="$DATA/config"
"$PROGRAM" -platform "offscreen:configfile=$SCREEN" --smoke-test >/dev/null

shoot() {
    local key="$1"
    local log
    local look=(--screenshot "$OUT/$key.png")
    if [ "${SHOTS:-1}" = 0 ]; then look=(--smoke-test); fi
    log=$("$PROGRAM" -platform "offscreen:configfile=$SCREEN" --tab "$key" "${look[@]}" 2>&1) || {
        echo "FAILED $key: $log"; return 1; }
    if grep -q "qrc:/" <<<"$log"; then
        echo "WARNING $key: $log"
        return 1
    fi
}
export -f shoot
export PROGRAM SCREEN OUT SHOTS
COUNT=$(wc -l <<<"$KEYS")
echo "$KEYS" | xargs -P "${JOBS:-3}" -I{} bash -c 'shoot "$@"' _ {}
if [ "${SHOTS:-1}" = 0 ]; then
    echo "Smoke tests of $COUNT views"
else
    echo "Screenshots of $COUNT views in $OUT"
fi
