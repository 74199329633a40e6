#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and the address and
# undefined-behaviour sanitizers in a folder of their own, and replays each
# target's checked-in corpus once: a reader that no longer compiles under
# clang, or a seed that now crashes, fails here. It fuzzes nothing new;
# scripts/sanitize.sh does that.
#
#   scripts/fuzz_corpus.sh
#
# Environment: BRINMARK_FUZZ_DIR (default build-fuzz), JOBS (default: every core).
set -euo pipefail
BRINMARK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$BRINMARK_ROOT/scripts/deps.sh"

# clang is not among what the program needs; the fuzzing runtime comes apart.
brinmark_install_missing clang libclang-rt-14-dev

build="$BRINMARK_ROOT/${BRINMARK_FUZZ_DIR:-build-fuzz}"
jobs=${JOBS:-$(nproc)}
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$BRINMARK_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DBRINMARK_LIBFUZZER=ON >/dev/null
fi
cmake --build "$build" -j "$jobs" --target brinmark_fuzzers
cd "$build"
ctest --output-on-failure -j "$jobs" -R '^fuzz_.*_corpus$'
