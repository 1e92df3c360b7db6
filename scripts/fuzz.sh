#!/bin/sh
# Runs the fuzz targets built in build-fuzz (see the README), each for SECONDS
# (default 20), starting from its seed corpus in tests/fuzz/corpus/. New
# inputs go to a temporary folder; an input that crashes a target or breaks a
# property is kept in build-fuzz/findings/. Any finding fails the run.
#
#   sh scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. sh scripts/fuzz.sh 600 playlist
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
[ $# -gt 0 ] && shift
targets=${*:-"identify status playlist config qcopframe clocktable keycodes"}
bin="$top/build-fuzz/tests/fuzz"
findings="$top/build-fuzz/findings"
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=""
for t in $targets; do
    mkdir -p "$work/$t"
    echo "== fuzz_$t, ${seconds}s"
    if ! "$bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$findings/$t-" \
            "$work/$t" "$top/tests/fuzz/corpus/$t" >"$work/$t.log" 2>&1; then
        tail -n 40 "$work/$t.log"
        failed="$failed $t"
    fi
    grep -E '^#[0-9]+.*DONE' "$work/$t.log" || true
done
if [ -n "$failed" ]; then
    echo "fuzz findings in:$failed (inputs in $findings)"
    exit 1
fi
