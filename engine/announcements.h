#pragma once

#include <QByteArray>
#include <QList>
#include <QMultiHash>

// Finds mplayer's announcements ("Playing <name>." right after an empty
// line) of the names a run was given. mplayer prints a name as it is, line
// breaks included, and cuts a message longer than its buffer; tag texts and
// file names may hold lines that only look like announcements. So a
// "Playing" line counts only when it has the shape of mplayer's own and what
// follows it is one of the run's names. Every reader of mplayer's output
// (the playback reader, the walk over a pass's output, its quick count and
// the pass's scan while the output arrives) asks here.
class Announcements
{
public:
    // mplayer cuts a message longer than its buffer; an announcement at least
    // this long that ends early still names the file it began to name.
    static constexpr int cutAnnouncement = 1024;

    // Answers beside a name's index: no announcement, and (for output still
    // arriving) not told yet, as the bytes that decide have not come.
    static constexpr int none = -1;
    static constexpr int needMore = -2;

    enum Output {
        // The output ends where the bytes end, or a line does (the playback
        // reader's held lines).
        Complete,
        // More bytes may follow the ones there are.
        Arriving
    };

    // names: the arguments the run gave mplayer for its files, as bytes. The
    // list must outlive this object.
    explicit Announcements(const QList<QByteArray> &names, Output output = Complete)
        : names(names), output(output)
    {
    }

    // Where the text after "Playing " begins when the line that begins at
    // lineStart opens with it (after blanks) and something follows; else -1.
    static qsizetype textAt(const char *data, qsizetype size, qsizetype lineStart);
    // Does the line that begins at lineStart come right after an empty line
    // (or begin the output), as mplayer's own announcements do.
    static bool followsEmptyLine(const char *data, qsizetype lineStart);
    // textAt() of a line that also follows an empty line: the shape of an
    // announcement, whatever it names.
    static qsizetype shapeAt(const char *data, qsizetype size, qsizetype lineStart);
    // How many lines of the output have that shape, counted quickly.
    static qsizetype countShapes(const char *data, qsizetype size);
    // The same for the shapes whose "Playing " begins in [from, to); the
    // bytes up to size are there to tell them.
    static qsizetype countShapes(const char *data, qsizetype size, qsizetype from, qsizetype to);

    // The bytes from `from` on follow "Playing " at the start of a line that
    // begins at lineStart. Gives the index of the name they announce and the
    // end of the announcement (where the line break after it is, or the
    // output ends), else none; needMore only for arriving output. Names are
    // expected in the order given: the next one first, then a later one.
    int match(const char *data, qsizetype size, qsizetype lineStart, qsizetype from, qsizetype &end);

    // Does the text announce the name of this index, whole or cut.
    bool announces(int index, const char *data, qsizetype size, qsizetype lineStart, qsizetype from,
                   qsizetype &end) const;

    // Does the text announce any of the names, in turn or not, whole or cut:
    // the index of one it announces, none, or (arriving output) needMore.
    int announcedAny(const char *data, qsizetype size, qsizetype lineStart, qsizetype from);

    // Output that was arriving is complete from now on.
    void setOutput(Output complete) { output = complete; }

    // The index the in-order search expects next.
    int expected() const { return next; }
    void expect(int index) { next = index; }

private:
    enum Fit { No, Yes, More };
    Fit fits(int index, const char *data, qsizetype size, qsizetype lineStart, qsizetype from,
             qsizetype &end) const;
    Fit whole(int index, const char *data, qsizetype size, qsizetype from, qsizetype &end) const;
    Fit cut(int index, const char *data, qsizetype size, qsizetype lineStart, qsizetype from,
            qsizetype &end) const;
    // The names whose first line the text after "Playing " may be, each
    // with the end of its announcement, lowest index first, from minIndex
    // on; needMore while a lower one is not told yet.
    int wholeAmong(const char *data, qsizetype size, qsizetype from, int minIndex, qsizetype &end);

    const QList<QByteArray> &names;
    Output output;
    int next = 0;
    bool indexed = false;
    QMultiHash<QByteArray, int> byFirstLine;
    // The names long enough for mplayer to cut their announcement.
    QList<int> longNames;
};
