#pragma once

#include "identifyoutput.h"

#include <QList>

// mplayer prints a tag value as it is, so a value with line breaks spreads
// over several output lines, and any of them can look like a line of
// mplayer's own. This puts every value back together, so that the parser
// sees one line per value and a value never passes as mplayer's report:
// - Stream properties: mplayer prints tags, stream names and chapter names
//   while it opens a file, and the file's properties block only after that,
//   beginning with "ID_FILENAME=". A property line, an "ID_FILENAME=" line or
//   a "Starting playback..." line that stands before the last "ID_FILENAME="
//   line of a file's stretch of output continues the value before it. The
//   stretch runs from a "Playing" line to the next one that comes after an
//   "ID_FILENAME=" line.
// - "Clip info:" blocks: each entry is " <name>: <value>", then
//   "ID_CLIP_INFO_NAME<n>=<name>" and "ID_CLIP_INFO_VALUE<n>=<value>" with
//   the value spread over as many lines as in the first copy; the block ends
//   with "ID_CLIP_INFO_N=<count>". Continuation lines are joined to the line
//   they continue, and each name is joined with its value of the same n, in
//   whatever order the two came, into one line for the parser.
// Announcements (a "Playing" line that names one of the pass's files) are
// never joined: they are the walk's to judge.
class TagValueLines
{
public:
    using Line = IdentifyOutput::Line;

    static QList<Line> join(QList<Line> lines);

    static void joinEarlyProperties(QList<Line> &lines);
    static void joinClipInfoBlocks(QList<Line> &lines);
    static void pairClipInfo(QList<Line> &lines);
};
