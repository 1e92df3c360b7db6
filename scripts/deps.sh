#!/bin/sh
# Installs what building, running and testing vemba2 needs on Debian 12.
# Sourced by run.sh and test.sh; works as root and through sudo.
set -e

VEMBA_PACKAGES="cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools \
libqt6core5compat6-dev qt6-svg-dev libqt6svg6 libgl-dev libtag1-dev mplayer ffmpeg sudo"
# Only the test command's fuzz pass needs these: clang, and libFuzzer's runtime.
VEMBA_FUZZ_PACKAGES="clang libclang-rt-14-dev"

vemba_install_deps() {
    missing=""
    for p in $VEMBA_PACKAGES "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    as_root=""
    [ "$(id -u)" -eq 0 ] || as_root="sudo"
    echo "Installing:$missing"
    $as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends $missing
}
