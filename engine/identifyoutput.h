#pragma once

#include <QByteArray>

#include "announcements.h"
#include <QList>
#include <QString>

#include <functional>

class QTextCodec;

// The output of an identification pass, as lines. For each name it was
// given mplayer looks up the file's own config file, prints an empty line,
// "Playing <name>.", lines about the file and, once it could open it,
// "Starting playback..."; the walk follows that shape.
//
// A "Playing" line counts only when it announces one of the names the pass
// handed to mplayer, in their order, right after an empty line: tag texts
// and file names are printed as they are, so a line that merely looks like
// an announcement (a title tag holding "Playing /etc/hostname.") is an
// ordinary line. A name that holds a line break is still one name wherever
// mplayer echoes it (its arguments, its config lookup, the announcement,
// the stream and its properties), so no piece of a name is read as a line
// about a file.
class IdentifyOutput
{
public:
    // One output line, stripped, in the two decodings the parser tests.
    // announced is the index of the name a "Playing" line announces, else -1.
    struct Line
    {
        QString utf8;
        QString text;
        int announced = -1;
    };

    enum Kind { Playing, Started, Info };

    struct Handlers
    {
        // Every line but "A:" status lines, before it is handled.
        std::function<void(const QString &line)> echo;
        // A "Playing" line: the index of the name the next lines describe.
        std::function<void(int name)> playing;
        // "Starting playback...": the current name could be opened.
        std::function<void()> started;
        // Any other line.
        std::function<void(const QString &lineUtf8, const QString &lineText)> info;
    };

    // Splits raw output at "\n" and "\r" (mplayer ends its status lines in
    // "\r"), drops empty pieces and decodes each line as UTF-8 and with
    // tagCodec (Latin-1 when null). Splitting the bytes first keeps a
    // character that a read cut in two whole. names are the arguments the
    // pass gave mplayer, as bytes.
    //
    // doubtful, when given, tells whether a line has the shape of an
    // announcement (after an empty line, "Playing ") and announces a name of
    // the pass, yet not in turn. mplayer announces each name once, in order:
    // a pass that went through all its names without such a line holds no
    // forged one, as a forged announcement taken in turn leaves the real one
    // out of turn. A doubtful pass tells nothing sure about which lines are
    // whose. "Playing" lines about other things (a stream's playlist entries,
    // a song's words) leave a pass as it is.
    static QList<Line> split(const QByteArray &raw, QTextCodec *tagCodec,
                             const QList<QByteArray> &names, bool *doubtful = nullptr);

    // How many lines of the output have the shape of an announcement, counted
    // quickly on the raw bytes; never fewer than split() finds. A completed
    // pass with no more of them than names cannot be doubtful.
    static qsizetype announcementShapes(const QByteArray &raw);

    static Kind kind(const Line &line);

    static void walk(const QList<Line> &lines, const Handlers &handlers);
    static void walkLine(const Line &line, const Handlers &handlers);
};
