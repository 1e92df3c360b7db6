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

# ../identify_crossing.txt: names and tags that echo other files' lines.
# Names in the order given to mplayer: a.flac (3 s), then a name holding
# ID_LENGTH=7777 (5 s); e.flac (2 s), whose title announces f.flac (4 s);
# a name holding ID_VIDEO_FORMAT=H264 (6 s); g.flac (3 s), whose title
# begins with an empty line and whose comment holds a " title:" line;
# c.flac (3 s), with control and format characters in its tags; a missing
# file and a file that is no media, both named with "Starting playback...";
# t.mp3 (2 s), an ID3v1 tag padded with blanks.
ff -f lavfi -t 3 -i anullsrc=channel_layout=mono:sample_rate=8000 -c:a flac a.flac
ff -f lavfi -t 5 -i anullsrc=channel_layout=mono:sample_rate=8000 -c:a flac "b${nl}ID_LENGTH=7777${nl}x.flac"
ff -f lavfi -t 2 -i anullsrc=channel_layout=mono:sample_rate=8000 -c:a flac \
    -metadata "title=Eee${nl}Playing f.flac.${nl}X" e.flac
ff -f lavfi -t 4 -i anullsrc=channel_layout=mono:sample_rate=8000 -c:a flac -metadata title=Fff f.flac
ff -f lavfi -t 6 -i anullsrc=channel_layout=mono:sample_rate=8000 -c:a flac "v${nl}ID_VIDEO_FORMAT=H264${nl}w.flac"
ff $silence -c:a flac -metadata "title=${nl}${nl}ID_FILENAME=${nl} title: Spoofed" \
    -metadata "comment=Nice${nl} title: Spoofed2" g.flac
ff $silence -c:a flac -metadata "title=$(printf 'L\342\200\250S\342\200\251N\302\205C\302\233E')" \
    -metadata "artist=$(printf '\342\200\256Right')" -metadata "album=$(printf 'Z\342\200\213W\357\273\277B')" c.flac
yes junk | head -c 5000 > "junk${nl}Starting playback...${nl}.mp3"
frame() { printf '\377\373\220\144'; head -c 413 /dev/zero; }
{ i=0; while [ $i -lt 114 ]; do frame; i=$((i + 1)); done
  printf 'TAG%-30s%-30s%-30s2020%-28s\000\007\021' Song Singer Record nice; } > t.mp3
identify a.flac "b${nl}ID_LENGTH=7777${nl}x.flac" e.flac f.flac "v${nl}ID_VIDEO_FORMAT=H264${nl}w.flac" \
    g.flac c.flac "nothere${nl}Starting playback...${nl}.flac" "junk${nl}Starting playback...${nl}.mp3" t.mp3 \
    > "$here/../identify_crossing.txt"

# ../identify_forged.txt: tag texts that forge a whole announcement of the
# next file, empty line included. In order: e.flac (2 s), whose title
# announces f.flac after an empty line, then f.flac (4 s); m.mkv (3 s), whose
# chapter name (printed once) announces n.flac and its start, then n.flac
# (3 s); a.flac again.
ff -f lavfi -t 2 -i anullsrc=channel_layout=mono:sample_rate=8000 -c:a flac \
    -metadata "title=Eee${nl}${nl}Playing f.flac.${nl}ID_LENGTH=7777${nl}Starting playback...${nl}X" e.flac
printf ';FFMETADATA1\ntitle=M\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Chap\\\n\\\nPlaying n.flac.\\\nStarting playback...\n' \
    > forged.txt
ff $silence -i forged.txt -map 0:a -map_metadata 1 -map_chapters 1 -c:a libvorbis m.mkv
ff $silence -c:a flac -metadata title=Nnn n.flac
identify e.flac f.flac m.mkv n.flac a.flac > "$here/../identify_forged.txt"
