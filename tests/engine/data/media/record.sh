#!/bin/sh
# Records mplayer's identification output that the parser tests read:
# ../identify_tags.txt for the fixtures of this folder, and
# ../identify_hostile.txt for files whose tags hold line breaks followed by
# lines that look like mplayer's own (made in a temporary folder, not kept).
# Run once, by hand, with Debian 12's mplayer 1.5 and ffmpeg 5.1.
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/mp"
printf 'ao=null\nvo=null\n' > "$work/mp/config"
export MPLAYER_HOME="$work/mp"
identify() { mplayer -identify -v -frames 0 -vo null -ao null "$@" 2>/dev/null </dev/null | sed "s|$work/mp|/home/user/.mplayer|g"; }

cd "$here"
identify fixture.flac fixture.m4a fixture.ogg fixture.opus fixture-id3v2.mp3 fixture-both.mp3 fixture.mkv \
    > ../identify_tags.txt

cd "$work"
silence="-f lavfi -t 3 -i anullsrc=channel_layout=mono:sample_rate=8000"
ff() { ffmpeg -hide_banner -loglevel error -y "$@" </dev/null; }
nl='
'
ff $silence -c:a flac -metadata "title=Evil${nl}ID_LENGTH=9999${nl}Starting playback..." \
    -metadata "artist=A${nl}Title: forged" evil.flac
ff $silence -c:a flac \
    -metadata "title=a${nl}ID_CLIP_INFO_NAME0=title${nl}ID_CLIP_INFO_VALUE0=a${nl}ID_CLIP_INFO_N=1${nl}ID_VIDEO_FORMAT=H264${nl}ID_LENGTH=9999" \
    -metadata "comment=two${nl}lines: here" evil2.flac
ff $silence -c:a libvorbis -metadata "title=Evil${nl}ID_VIDEO_FORMAT=H264${nl}ID_LENGTH=9999" evil.ogg
printf ';FFMETADATA1\ntitle=T\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Chap\\\nID_LENGTH=9999\\\nID_VIDEO_FORMAT=H264\n' \
    > chapters.txt
ff $silence -i chapters.txt -map 0:a -map_metadata 1 -map_chapters 1 -c:a libvorbis evilch.mkv
identify evil.flac evil2.flac evil.ogg evilch.mkv > "$here/../identify_hostile.txt"
