#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Reads one line of mplayer's playback output (a whole line, as the line
// splitter gives it). The line may carry terminal escape sequences, which
// mplayer puts around its status line; they never count as text.
class StatusParser
{
public:
    enum Kind {
        Other,    // any other line
        Playing,  // "Playing NAME.": mplayer opens NAME next
        Starting, // "Starting playback...": the announced file has started
        Position  // "A: ..." or, without audio, "V: ...": the status with the position
    };

    struct Line
    {
        Kind kind = Other;
        // The cleaned line, decoded as UTF-8; left empty for Position lines,
        // which come thousands of times a second and are never shown.
        QString text;
        // Playing: the announced name, without the final ".".
        QString name;
        // Position: whole seconds, never below 0.
        int position = 0;
    };

    static Line parse(QByteArrayView line);
    // The line without escape sequences and without white space at both ends.
    static QByteArray clean(QByteArrayView line);
    // The number right after "A:" in a cleaned status line, or after "V:"
    // when it has no "A:": seconds, m:s or h:m:s; the fraction of the seconds
    // is dropped. 0 when it does not read.
    static int position(QByteArrayView statusLine);
};
