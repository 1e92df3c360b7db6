#pragma once

#include <QByteArray>
#include <QList>
#include <QMultiHash>

// Finds mplayer's announcements ("Playing <name>.") of the names a run was
// given. mplayer prints a name as it is, line breaks included, and cuts a
// message longer than its buffer; tag texts and file names may hold lines
// that only look like announcements. So a "Playing" line counts only when
// what follows it is one of the run's names.
class Announcements
{
public:
    // mplayer cuts a message longer than its buffer; an announcement at least
    // this long that ends early still names the file it began to name.
    static constexpr int cutAnnouncement = 1024;

    // names: the arguments the run gave mplayer for its files, as bytes. The
    // list must outlive this object.
    explicit Announcements(const QList<QByteArray> &names) : names(names) {}

    // The bytes from `from` on follow "Playing " at the start of a line that
    // begins at lineStart. Gives the index of the name they announce and the
    // end of the announcement, or -1. Names are expected in the order given:
    // the next one first, then a later one.
    int match(const char *data, qsizetype size, qsizetype lineStart, qsizetype from, qsizetype &end);

    // Does the text announce the name of this index, whole or cut.
    bool announces(int index, const char *data, qsizetype size, qsizetype lineStart, qsizetype from,
                   qsizetype &end) const;

    // Does the text announce any of the names, in turn or not, whole or cut.
    bool announcesAny(const char *data, qsizetype size, qsizetype lineStart, qsizetype from);

    // The index the in-order search expects next.
    int expected() const { return next; }
    void expect(int index) { next = index; }

private:
    bool whole(int index, const char *data, qsizetype size, qsizetype from, qsizetype &end) const;
    bool cut(int index, const char *data, qsizetype size, qsizetype lineStart, qsizetype from,
             qsizetype &end) const;
    int later(const char *data, qsizetype size, qsizetype from, qsizetype &end);
    // The names whose first line the text after "Playing " may be, each
    // with the end of its announcement, lowest index first, from minIndex on.
    int wholeAmong(const char *data, qsizetype size, qsizetype from, int minIndex, qsizetype &end);

    const QList<QByteArray> &names;
    int next = 0;
    bool indexed = false;
    QMultiHash<QByteArray, int> byFirstLine;
    // The names long enough for mplayer to cut their announcement.
    QList<int> longNames;
};
