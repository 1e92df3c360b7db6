#!/bin/sh
# Installs what is needed, then builds and runs the whole test suite twice:
# a normal build and one with AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer; then runs each fuzz target for 20 s under the same
# sanitizers. Any failure, sanitizer report or fuzz finding fails the run.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
vemba_install_deps $VEMBA_FUZZ_PACKAGES
jobs=$(nproc)

run_suite() {
    dir=$1; shift
    cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 1200
}

echo "== normal build"
run_suite "$top/build-test"

echo "== sanitizer build"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
run_suite "$top/build-asan" -DVEMBA_SANITIZE=ON

echo "== fuzz smoke run"
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVEMBA_FUZZ=ON -DVEMBA_BUILD_TESTS=OFF -DVEMBA_BUILD_BENCH=OFF >/dev/null
cmake --build "$top/build-fuzz" -j"$jobs" --target fuzzers
sh "$top/scripts/fuzz.sh" 20
