#pragma once

#include "announcements.h"
#include "identifyoutput.h"

#include <QByteArray>
#include <QList>

#include <functional>

class QTextCodec;

// An identification pass's output, split and walked while it arrives. A
// file's stretch of output (from its announcement to the next one after its
// "ID_FILENAME=" line; see TagValueLines) is split into lines, its tag
// values joined and the lines the walk keeps staged as soon as the bytes
// that decide it have come; then its bytes and its other lines go. So a
// pass holds about one file's output at a time, not all of it, and at the
// child's exit only the last stretch is left. What is staged is walked in
// order once the pass's end says the walk counts: a doubtful pass touches
// no record. The same output gives the same lines whether it comes at once
// or in blocks of any size.
class IdentifyWalk
{
public:
    using Line = IdentifyOutput::Line;
    // Whether a line about a file is worth staging: one that tells nothing
    // need not wait for the pass's end.
    using Keep = std::function<bool(const Line &line)>;

    // names: the arguments the pass gave mplayer, as bytes; the list must
    // outlive the walk. tagCodec as for IdentifyOutput::split. Announcements
    // and "Starting playback..." lines are always staged, other lines when
    // keep says so; without keep every line is.
    IdentifyWalk(const QList<QByteArray> &names, QTextCodec *tagCodec, Keep keep = Keep());

    void append(const char *data, qsizetype size);
    void append(const QByteArray &data);
    // Splits the lines that begin before walkable, an offset into the whole
    // output, and walks the stretches that are told and end at or before
    // it. Output from there on may still be taken back by truncate().
    void advance(qsizetype walkable);
    // The output ends here, no earlier than the last walkable offset: what
    // came after it is dropped as though it never came.
    void truncate(qsizetype size);
    // The output is complete: the rest is split and walked.
    void finish();
    bool isFinished() const { return finished; }

    // The bytes not walked yet (after a short stretch of walked ones that
    // tells what the next line follows), the offset of the first of them in
    // the whole output, and the whole output's size.
    const QByteArray &pending() const { return bytes; }
    qsizetype base() const { return offset; }
    qsizetype size() const { return offset + bytes.size(); }

    // The staged lines, in order, and walked through the handlers as
    // IdentifyOutput::walk walks lines.
    QList<Line> staged() const;
    qsizetype stagedCount() const { return kept.size(); }
    void walkStaged(const IdentifyOutput::Handlers &handlers) const;

    // As IdentifyOutput::split tells of the output so far.
    bool doubtful() const { return state.doubtful; }
    // The index of the name the last announcement names, else -1.
    int lastAnnounced() const { return state.lastAnnounced; }
    // IdentifyOutput::announcementShapes of the output, once it is complete.
    qsizetype announcementShapes() const;

private:
    // What the split knows at a line's start besides the bytes.
    struct State
    {
        int expected = 0;
        // The names mplayer may echo there, where they span lines.
        QList<QByteArray> echoes;
        bool announced = false;
        bool doubtful = false;
        int lastAnnounced = -1;
    };
    struct Stretch
    {
        QList<Line> lines;
        // Where the stretch ends in the whole output, and the split's state there.
        qsizetype end = 0;
        State atEnd;
    };

    bool splitLine();
    void take(Line &&line, qsizetype lineStart, const State &before);
    void stage(QList<Line> &&lines);
    void unpack(const std::function<void(Line &&line)> &take) const;
    void dropTo(qsizetype end);
    void echoesAround(int current);
    qsizetype lineEnd(qsizetype lineStart, qsizetype searchFrom) const;
    qsizetype commandLineEnd(qsizetype from) const;
    qsizetype pastEcho(qsizetype lineStart, qsizetype lineEnd) const;
    int quoted(qsizetype at, const QByteArray &name) const;
    State current() const;
    void restore(const State &saved);

    const QList<QByteArray> &names;
    QTextCodec *codec;
    Keep keep;
    bool asciiShared = true;
    Announcements announcements;
    bool arriving = true;
    bool finished = false;

    QByteArray bytes;
    qsizetype offset = 0;
    // In bytes: the next line to split; no break before searched in it;
    // announcement shapes before counted are counted.
    qsizetype pos = 0;
    qsizetype searched = 0;
    qsizetype counted = 0;
    qsizetype shapes = 0;

    State state;
    // The stretch being split, and whether it has its "ID_FILENAME=" line.
    QList<Line> stretch;
    bool namesFile = false;
    // Stretches told but not walked yet.
    QList<Stretch> ready;
    // The end of what was walked and the split's state there.
    qsizetype walkedEnd = 0;
    State walked;

    // What is staged is kept packed: a file's few lines wait for the pass's
    // end, and a thousand files' worth of small strings would hold the heap
    // in pieces long after. Each line's UTF-8 text, one after the other, and
    // its text in the tag codec only where that differs.
    struct Staged
    {
        int utf8Size = 0;
        int textSize = -1;
        int announced = -1;
    };
    QList<Staged> kept;
    QByteArray keptUtf8;
    QString keptTexts;
};
