#!/bin/sh
# Installs what is needed, builds vemba2 and starts it. Files named after
# the command are handed to the player as documents.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
vemba_install_deps
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DVEMBA_BUILD_TESTS=OFF -DVEMBA_BUILD_BENCH=OFF >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target vemba2 qcop
exec "$top/build/app/vemba2" "$@"
