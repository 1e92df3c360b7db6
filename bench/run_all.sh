#!/bin/sh
# Builds the benchmarks in Release and runs every one of them in one go (about
# half an hour):
# start-up and idle memory against a minimal Qt 6 window (under Xvfb),
# process throughput and start-and-exit cycles against QProcess, adding 1000
# tagged files (CPU, time, memory; the end of a pass, its heap and RSS; 200
# ID3v2 MP3s; the wait while tags land; the parser), the channel kinds for
# identification output, playback (CPU against mplayer's, a video's against a
# minimal front end, bare and showing the same clock, time-label lag),
# the bus, opening Preferences against a plain dialog of the same fields, a
# folder of 10,000 files (the window's longest wait, identification in it),
# the restore of 2000 and 10,000 entries, and adding and restoring at length
# through the window (200 and 1000 files, 1000 to 10,000 entries, the save),
# documents and requests against the bare command, and the memory a row costs.
#
#   sh bench/run_all.sh [OUTPUT]        (BENCH_DISPLAY=16 by default)
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$top/build-rel}
out=${1:-$build/bench-results.txt}
display=${BENCH_DISPLAY:-16}

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEMBA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target vemba2 bench_floor bench_startup bench_process bench_identify \
    bench_channel bench_playback bench_bus bench_preferences bench_restore bench_bigfolder bench_playlist bench_documents bench_rows >/dev/null

xvfb=
if ! xdpyinfo -display ":$display" >/dev/null 2>&1; then
    Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
fi
trap '[ -n "$xvfb" ] && kill "$xvfb"' EXIT

b=$build/bench
# Each figure is read against the load it was taken at.
load() { echo "   (load $(cut -d' ' -f1-3 /proc/loadavg))"; }
{
    echo "== $(date -u) on $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "== start-up (exec -> mapped, idle RSS)"; load; DISPLAY=":$display" "$b/bench_startup" 11 2000
    echo "== process layer"; load; "$b/bench_process"
    echo "== adding 1000 tagged files"; load; "$b/bench_identify" 1000 5 2>/dev/null
    echo "== channel kinds"; load; "$b/bench_channel" 1000 3
    echo "== playback"; load; "$b/bench_playback" 60 3 3 3 2>/dev/null
    echo "== bus"; load; "$b/bench_bus" 500 3
    echo "== preferences"; load; DISPLAY=":$display" "$b/bench_preferences" 15 2>/dev/null
    echo "== folder of 10,000 files"; load; "$b/bench_bigfolder" 3 10000 2>/dev/null
    echo "== restore"; load; "$b/bench_restore" 5 2000 10000 2>/dev/null
    echo "== adding and restoring at length"; load; "$b/bench_playlist" 2>/dev/null
    echo "== documents and requests through the running program"; load; "$b/bench_documents" 5 2>/dev/null
    echo "== memory a row costs"; load; "$b/bench_rows" 10000 100000 2>/dev/null
    echo "== done $(date -u), load $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$out"
