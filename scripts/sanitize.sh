#!/usr/bin/env bash
# Builds Brinmark with clang's address and undefined-behaviour sanitizers in
# its own folder, runs every test, then fuzzes each fuzz target for a while.
# Exits non-zero when a test fails, a sanitizer reports, a fuzz target finds
# a crash, or a run touched the checked-in corpus.
#
#   scripts/sanitize.sh [seconds per fuzz target, default 240] [ctest -R pattern]
#
# Environment: BRINMARK_SANITIZE_DIR (default build-sanitize), JOBS (default 4),
# TARGETS (build only these, space-separated; the pattern then picks the tests),
# FUZZ_JOBS (fuzz targets run at once, default 1; each keeps its own log and
# the summary comes in the targets' order).
# Findings of the fuzzers land in <build>/fuzz-findings; the corpus in the
# repository is only read.
set -u
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-240}
pattern=${2:-}
build=${BRINMARK_SANITIZE_DIR:-build-sanitize}
jobs=${JOBS:-4}
status=0

# A sanitizer report ends the process with an error, whatever the check: no
# report may pass as a warning on stderr. Leak checks stay off: Qt keeps its
# globals until exit on purpose, and so do the fuzz entry points.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

corpus_before=$(git status --porcelain -- fuzz/corpus 2>/dev/null)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DBRINMARK_LIBFUZZER=ON >/dev/null || exit 1
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" ${TARGETS:+--target $TARGETS} || exit 1

echo "== tests"
if [ -n "$pattern" ]; then
    (cd "$build" && ctest -j "$jobs" --output-on-failure -R "$pattern") || status=1
else
    (cd "$build" && ctest -j "$jobs" --output-on-failure) || status=1
fi

fuzz_jobs=${FUZZ_JOBS:-1}
echo "== fuzzing, ${seconds}s per target, $fuzz_jobs at a time"
findings="$root/$build/fuzz-findings"
mkdir -p "$findings"

# Fuzzes one target; its summary line(s) go to <name>.summary and a finding
# leaves <name>.failed, so parallel runs report in order afterwards.
fuzz_target() {
    local target=$1 name=${1#fuzz_}
    local summary="$findings/$name.summary"
    rm -f "$summary" "$findings/$name.failed"
    if [ ! -x "$build/fuzz/$target" ]; then
        echo "$target: not built" >"$summary"
        touch "$findings/$name.failed"
        return
    fi
    # New inputs go to a scratch copy of the corpus, never into fuzz/corpus.
    local scratch="$root/$build/fuzz-work/$name"
    rm -rf "$scratch"
    mkdir -p "$scratch"
    cp -r "fuzz/corpus/$name/." "$scratch/" 2>/dev/null
    local log="$findings/$name.log"
    if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
        -artifact_prefix="$findings/$name-" "$scratch" >"$log" 2>&1; then
        echo "$target: $(grep -E '^(#[0-9]+|Done)' "$log" | tail -1)" >"$summary"
    else
        touch "$findings/$name.failed"
        {
            echo "$target: FOUND A PROBLEM, see $log"
            grep -E 'ERROR: |runtime error|SUMMARY|Test unit written' "$log" | head -5
        } >"$summary"
    fi
}

targets=()
for source in fuzz/fuzz_*.cpp; do
    target=$(basename "$source" .cpp)
    if [ -n "$pattern" ] && ! [[ "$target" =~ $pattern ]]; then
        continue
    fi
    targets+=("$target")
done
running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$fuzz_jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
    fuzz_target "$target" &
    running=$((running + 1))
done
wait
for target in "${targets[@]}"; do
    name=${target#fuzz_}
    cat "$findings/$name.summary" 2>/dev/null || echo "$target: no summary"
    if [ -e "$findings/$name.failed" ] || [ ! -e "$findings/$name.summary" ]; then
        status=1
    fi
done

if [ "$(git status --porcelain -- fuzz/corpus 2>/dev/null)" != "$corpus_before" ]; then
    echo "The checked-in corpus was changed by the run."
    status=1
fi
exit $status
