#include "announcements.h"

#include <cstring>

namespace {

bool isBreak(char c)
{
    return c == '\n' || c == '\r';
}

} // namespace

int Announcements::match(const char *data, qsizetype size, qsizetype lineStart, qsizetype from,
                         qsizetype &end)
{
    if (next >= names.size())
        return -1;
    int found = -1;
    if (announces(next, data, size, lineStart, from, end))
        found = next;
    else
        found = later(data, size, from, end);
    if (found >= 0)
        next = found + 1;
    return found;
}

bool Announcements::announces(int index, const char *data, qsizetype size, qsizetype lineStart,
                              qsizetype from, qsizetype &end) const
{
    if (index < 0 || index >= names.size())
        return false;
    return whole(index, data, size, from, end) || cut(index, data, size, lineStart, from, end);
}

// "Playing <name>." and the end of a line or of the output.
bool Announcements::whole(int index, const char *data, qsizetype size, qsizetype from, qsizetype &end) const
{
    const QByteArray &name = names.at(index);
    const qsizetype dot = from + name.size();
    if (dot >= size || data[dot] != '.' || std::memcmp(data + from, name.constData(), size_t(name.size())) != 0)
        return false;
    if (dot + 1 < size && !isBreak(data[dot + 1]))
        return false;
    end = dot + 1;
    return true;
}

// A long announcement that mplayer cut off inside the name.
bool Announcements::cut(int index, const char *data, qsizetype size, qsizetype lineStart, qsizetype from,
                        qsizetype &end) const
{
    const QByteArray &name = names.at(index);
    qsizetype same = 0;
    while (same < name.size() && from + same < size && data[from + same] == name.at(same))
        ++same;
    const qsizetype stop = from + same;
    if (stop - lineStart < cutAnnouncement)
        return false;
    if (stop < size && !isBreak(data[stop]))
        return false;
    end = stop;
    return true;
}

// mplayer announces every name it is given; should it ever pass one over,
// the walk goes on with the one it does announce.
int Announcements::later(const char *data, qsizetype size, qsizetype from, qsizetype &end)
{
    return wholeAmong(data, size, from, next, end);
}

bool Announcements::announcesAny(const char *data, qsizetype size, qsizetype lineStart, qsizetype from)
{
    qsizetype end = 0;
    if (wholeAmong(data, size, from, 0, end) >= 0)
        return true;
    for (int index : std::as_const(longNames)) {
        if (cut(index, data, size, lineStart, from, end))
            return true;
    }
    return false;
}

int Announcements::wholeAmong(const char *data, qsizetype size, qsizetype from, int minIndex, qsizetype &end)
{
    if (!indexed) {
        for (int i = 0; i < names.size(); ++i) {
            const QByteArray &name = names.at(i);
            qsizetype first = 0;
            while (first < name.size() && !isBreak(name.at(first)))
                ++first;
            byFirstLine.insert(name.left(first), i);
            if (name.size() + qsizetype(sizeof "Playing ") > cutAnnouncement)
                longNames.append(i);
        }
        indexed = true;
    }
    qsizetype lineEnd = from;
    while (lineEnd < size && !isBreak(data[lineEnd]))
        ++lineEnd;
    const QByteArray text = QByteArray::fromRawData(data + from, lineEnd - from);
    int best = -1;
    const auto consider = [&](const QByteArray &key) {
        for (auto it = byFirstLine.constFind(key); it != byFirstLine.cend() && it.key() == key; ++it) {
            qsizetype candidateEnd = 0;
            if (it.value() >= minIndex && (best < 0 || it.value() < best)
                && whole(it.value(), data, size, from, candidateEnd)) {
                best = it.value();
                end = candidateEnd;
            }
        }
    };
    consider(text);
    if (text.endsWith('.'))
        consider(text.chopped(1));
    return best;
}
