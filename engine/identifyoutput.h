#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QTextCodec;

// The output of a finished identification pass, as lines. For each file
// mplayer prints "Playing <name>.", lines about the file and, once it could
// open it, "Starting playback..."; the walk follows that shape.
class IdentifyOutput
{
public:
    // One output line, stripped, in the two decodings the parser tests.
    struct Line
    {
        QString utf8;
        QString text;
    };

    enum Kind { Playing, Started, Info };

    struct Handlers
    {
        // Every line but "A:" status lines, before it is handled.
        std::function<void(const QString &line)> echo;
        // A "Playing" line: the file the next lines describe.
        std::function<void(const QString &name)> playing;
        // "Starting playback...": the current file could be opened.
        std::function<void()> started;
        // Any other line.
        std::function<void(const QString &lineUtf8, const QString &lineText)> info;
    };

    // Splits raw output at "\n" and "\r" (mplayer ends its status lines in
    // "\r"), drops empty pieces and decodes each line as UTF-8 and with
    // tagCodec (Latin-1 when null). Splitting the bytes first keeps a
    // character that a read cut in two whole.
    static QList<Line> split(const QByteArray &raw, QTextCodec *tagCodec);
    // The same for output that was decoded already: the pieces are paired by
    // position, a piece without a partner gets an empty one.
    static QList<Line> split(const QString &utf8, const QString &text);

    static Kind kind(const QString &line);
    // The name a "Playing" line announces: the rest after "Playing",
    // stripped, without one final ".".
    static QString announcedName(const QString &line);

    static void walk(const QList<Line> &lines, const Handlers &handlers);
};
