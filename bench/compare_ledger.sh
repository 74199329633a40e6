#!/bin/sh
# The busy year's trial balance beside ledger-cli's and hledger's balance
# report of the same postings. Neither tool is a dependency of the program:
# a missing one is left out.
#
#   bench/compare_ledger.sh [build folder] [work folder] [documents lines]
#
# The work folder keeps the company file and the journal between runs
# (delete them to build the year again); the defaults are ./build and
# /tmp/brinmark-ledger, 100 000 documents and 1 000 000 entry lines.
set -eu

build=${1:-build}
work=${2:-/tmp/brinmark-ledger}
documents=${3:-100000}
lines=${4:-1000000}
tool="$build/bench/brinmark_bench_ledger"

if [ ! -x "$tool" ]; then
    echo "no $tool: build the target brinmark_bench_ledger first" >&2
    exit 1
fi
mkdir -p "$work"
company="$work/year.bmk"
journal="$work/year.ledger"
if [ ! -f "$journal" ] || [ ! -f "$company" ]; then
    rm -f "$company" "$journal"
    "$tool" export "$company" "$journal" "$documents" "$lines"
fi

# Wall and user seconds and peak memory of one command, its output dropped.
timed() {
    name=$1
    shift
    if ! command -v "$1" >/dev/null 2>&1 && [ ! -x "$1" ]; then
        printf '%-28s not installed\n' "$name"
        return
    fi
    /usr/bin/time -f "%e %U %M" -o "$work/time.txt" "$@" >"$work/out-$name.txt" 2>&1 || {
        printf '%-28s failed, see %s\n' "$name" "$work/out-$name.txt"
        return
    }
    read -r wall user rss <"$work/time.txt"
    printf '%-28s %8s s wall %8s s user %8s MiB peak\n' "$name" "$wall" "$user" "$((rss / 1024))"
}

echo "$(grep -c '^    ' "$journal") postings in $journal"
timed brinmark "$tool" balance "$company" 1
timed ledger ledger -f "$journal" bal
timed hledger hledger -f "$journal" bal
grep -h "trial balance" "$work/out-brinmark.txt" || true
