#!/usr/bin/env bash
# Installs what is missing, builds Brinmark and starts it.
# Extra arguments go to the program.
set -euo pipefail
BRINMARK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$BRINMARK_ROOT/scripts/deps.sh"

brinmark_install_missing
brinmark_build "$BRINMARK_ROOT/build" brinmark

exec "$BRINMARK_ROOT/build/src/app/brinmark" "$@"
