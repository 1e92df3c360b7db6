#!/bin/sh
# Makes the tagged fixtures of this folder. Run once, by hand, with ffmpeg
# (Debian 12's ffmpeg 5.1); the tests only read the results.
set -e
cd "$(dirname "$0")"
tags() {
    kind=$1
    echo "-metadata title=Title-$kind -metadata artist=Artist-$kind -metadata album=Album-$kind
          -metadata genre=Jazz -metadata date=2021 -metadata track=3 -metadata comment=Comment-$kind"
}
silence="-f lavfi -i anullsrc=channel_layout=mono:sample_rate=8000 -t 3"
picture="-f lavfi -i color=c=blue:s=64x48:r=5 -t 3"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
ff $silence -c:a flac $(tags flac) fixture.flac
ff $silence -c:a aac -b:a 8k $(tags m4a) fixture.m4a
ff $silence -c:a libvorbis -q:a 0 $(tags ogg) fixture.ogg
ff $silence -c:a libopus -b:a 6k $(tags opus) fixture.opus
ff $silence -c:a libmp3lame -b:a 8k -id3v2_version 3 -write_id3v1 0 $(tags id3v2) fixture-id3v2.mp3
ff $silence -c:a libmp3lame -b:a 8k -id3v2_version 3 -write_id3v1 1 $(tags both) fixture-both.mp3
ff $silence $picture -c:a aac -b:a 8k -c:v mpeg4 -b:v 10k $(tags mkv) fixture.mkv
