#!/usr/bin/env bash
# Installs what is missing, builds Brinmark and runs every test.
set -euo pipefail
BRINMARK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$BRINMARK_ROOT/scripts/deps.sh"

brinmark_install_missing
brinmark_build "$BRINMARK_ROOT/build"

export QT_QPA_PLATFORM=offscreen
cd "$BRINMARK_ROOT/build"
ctest --output-on-failure -j "$(nproc)" "$@"
