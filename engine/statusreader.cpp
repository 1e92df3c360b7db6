#include "statusreader.h"

#include "announcements.h"

StatusReader::StatusReader() = default;
StatusReader::~StatusReader() = default;

void StatusReader::start(const QList<QByteArray> &runNames)
{
    announcements.reset();
    names.clear();
    longest = 0;
    for (QByteArray name : runNames) {
        // The line splitter ends a line at "\r\n", "\r" and "\n" alike; held
        // lines are joined with "\n".
        name.replace("\r\n", "\n");
        name.replace('\r', '\n');
        longest = qMax(longest, name.size());
        names.append(name);
    }
    announcements = std::make_unique<Announcements>(names);
    last = -1;
    held.clear();
    holding = false;
    afterEmptyLine = true;
}

QList<StatusReader::Line> StatusReader::read(const QList<QByteArray> &lines)
{
    QList<Line> out;
    for (const QByteArray &line : lines)
        take(line, out);
    return out;
}

QList<StatusReader::Line> StatusReader::finish(const QList<QByteArray> &lines)
{
    QList<Line> out = read(lines);
    while (holding)
        decide(true, out);
    return out;
}

void StatusReader::take(const QByteArray &line, QList<Line> &out)
{
    if (holding) {
        held += '\n';
        held += line;
        decide(false, out);
        return;
    }
    const bool mayAnnounce = afterEmptyLine;
    afterEmptyLine = line.isEmpty();
    const qsizetype from
        = names.isEmpty() || !mayAnnounce ? -1 : Announcements::textAt(line.constData(), line.size(), 0);
    if (from < 0) {
        out.append({line, -1});
        return;
    }
    held = line;
    holding = true;
    nameFrom = from;
    decide(false, out);
}

// The name the held lines announce: the one after the last announced first
// (mplayer plays them in order, and from the first again with -loop), then
// any other (shuffle, a step back). -1 while it cannot be told yet, and
// when they announce none.
int StatusReader::announced(bool final, qsizetype &end)
{
    const char *data = held.constData();
    const qsizetype size = held.size();
    const qsizetype available = size - nameFrom;
    const int count = int(names.size());
    const int expected = (last + 1) % count;
    if ((final || available > names.at(expected).size())
        && announcements->announces(expected, data, size, 0, nameFrom, end))
        return expected;
    if (!final && available <= longest)
        return -2;
    for (int k = 1; k < count; ++k) {
        const int index = (expected + k) % count;
        if (announcements->announces(index, data, size, 0, nameFrom, end))
            return index;
    }
    return -1;
}

void StatusReader::decide(bool final, QList<Line> &out)
{
    qsizetype end = 0;
    const int index = announced(final, end);
    if (index == -2)
        return;
    const QByteArray lines = held;
    holding = false;
    held.clear();
    qsizetype restFrom = 0;
    if (index >= 0) {
        last = index;
        out.append({lines.left(end), index});
        restFrom = end;
    } else {
        const qsizetype first = lines.indexOf('\n');
        restFrom = first < 0 ? lines.size() : first;
        out.append({lines.left(restFrom), -1});
    }
    // What followed the announcement (or the line that was none) is read
    // again: it may begin an announcement of its own.
    afterEmptyLine = false;
    if (restFrom >= lines.size())
        return;
    const QList<QByteArray> rest = lines.mid(restFrom + 1).split('\n');
    for (const QByteArray &line : rest)
        take(line, out);
}
