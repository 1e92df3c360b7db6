/*
 * Recognizes mplayer's "Playing <name>." announcements in raw output bytes and tells which of a
 * run's names each one names. Static helpers judge the shape of a line (blanks, "Playing ", an
 * empty line or the output's start before it) and count such lines. match() follows the names in
 * turn through the expected index, and announcedAny() searches them all. Each name is tried first
 * whole, ending in a dot, then as cut off at the message limit; for arriving output, an answer
 * that rests on bytes not yet there comes back as More or needMore.
 */
#include "announcements.h"

#include <QByteArrayMatcher>

#include <cstring>

namespace {

bool isBreak(char c)
{
    return c == '\n' || c == '\r';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

const char playing[] = "Playing ";
constexpr qsizetype playingSize = sizeof playing - 1;

} // namespace

qsizetype Announcements::textAt(const char *data, qsizetype size, qsizetype lineStart)
{
    // Leading blanks are skipped, and the strict > demands a byte after "Playing ": "  Playing x"
    // gives 10, a line that ends right after "Playing " gives -1.
    qsizetype text = lineStart;
    while (text < size && isBlank(data[text]))
        ++text;
    if (size - text > playingSize && std::memcmp(data + text, playing, playingSize) == 0)
        return text + playingSize;
    return -1;
}

// mplayer opens its announcement with a line feed of its own: the line
// before it is empty. A tag value printed in the middle of a line about the
// file has no such line before its own "Playing" text.
bool Announcements::followsEmptyLine(const char *data, qsizetype lineStart)
{
    qsizetype feeds = 0;
    qsizetype at = lineStart;
    // Walks back over the run of CR and LF bytes, counting only LFs, so CRLF counts once:
    // "a\r\n\r\nPlaying" has two feeds and passes, "a\r\nPlaying" fails.
    while (at > 0 && isBreak(data[at - 1])) {
        --at;
        if (data[at] == '\n')
            ++feeds;
    }
    return at == 0 || feeds >= 2;
}

qsizetype Announcements::shapeAt(const char *data, qsizetype size, qsizetype lineStart)
{
    const qsizetype text = textAt(data, size, lineStart);
    return text >= 0 && followsEmptyLine(data, lineStart) ? text : -1;
}

qsizetype Announcements::countShapes(const char *data, qsizetype size)
{
    return countShapes(data, size, 0, size);
}

qsizetype Announcements::countShapes(const char *data, qsizetype size, qsizetype from, qsizetype to)
{
    static const QByteArrayMatcher word(QByteArray::fromRawData(playing, playingSize));
    qsizetype count = 0;
    for (qsizetype at = word.indexIn(data, size, from); at >= 0 && at < to; at = word.indexIn(data, size, at + 1)) {
        qsizetype lineStart = at;
        // Blanks may come before the word, but the hit counts only when a line break or the
        // output's start precedes them, so "Playing " inside a line is skipped.
        while (lineStart > 0 && isBlank(data[lineStart - 1]))
            --lineStart;
        if ((lineStart == 0 || isBreak(data[lineStart - 1])) && shapeAt(data, size, lineStart) >= 0)
            ++count;
    }
    return count;
}

// mplayer announces every name it is given; should it ever pass one over,
// the search goes on with the one it does announce.
int Announcements::match(const char *data, qsizetype size, qsizetype lineStart, qsizetype from,
                         qsizetype &end)
{
    if (next >= names.size())
        return none;
    const Fit inTurn = fits(next, data, size, lineStart, from, end);
    if (inTurn == More)
        return needMore;
    // A later name is looked for only when the expected one fails, and only whole; next then moves
    // past the find, so skipped names are not expected again, while none or needMore leave it as
    // it is.
    const int found = inTurn == Yes ? next : wholeAmong(data, size, from, next, end);
    if (found >= 0)
        next = found + 1;
    return found;
}

bool Announcements::announces(int index, const char *data, qsizetype size, qsizetype lineStart,
                              qsizetype from, qsizetype &end) const
{
    return fits(index, data, size, lineStart, from, end) == Yes;
}

Announcements::Fit Announcements::fits(int index, const char *data, qsizetype size, qsizetype lineStart,
                                       qsizetype from, qsizetype &end) const
{
    if (index < 0 || index >= names.size())
        return No;
    const Fit asWhole = whole(index, data, size, from, end);
    return asWhole != No ? asWhole : cut(index, data, size, lineStart, from, end);
}

// "Playing <name>." and the end of a line or of the output. Arriving output
// tells only once the byte after the dot is there.
Announcements::Fit Announcements::whole(int index, const char *data, qsizetype size, qsizetype from,
                                        qsizetype &end) const
{
    const QByteArray &name = names.at(index);
    // Where the period must sit: name "a.wav" with from 8 puts it at 13, and a Yes gives end 14.
    const qsizetype dot = from + name.size();
    // With the byte after the dot still to come, only the bytes already there are compared; a
    // mismatch or a byte other than '.' at dot is No already.
    if (output == Arriving && dot + 1 >= size) {
        const qsizetype there = qMin(size - from, name.size());
        if (std::memcmp(data + from, name.constData(), size_t(there)) != 0 || (dot < size && data[dot] != '.'))
            return No;
        return More;
    }
    if (dot >= size || data[dot] != '.' || std::memcmp(data + from, name.constData(), size_t(name.size())) != 0)
        return No;
    if (dot + 1 < size && !isBreak(data[dot + 1]))
        return No;
    end = dot + 1;
    return Yes;
}

// A long announcement that mplayer cut off inside the name.
Announcements::Fit Announcements::cut(int index, const char *data, qsizetype size, qsizetype lineStart,
                                      qsizetype from, qsizetype &end) const
{
    const QByteArray &name = names.at(index);
    qsizetype same = 0;
    while (same < name.size() && from + same < size && data[from + same] == name.at(same))
        ++same;
    const qsizetype stop = from + same;
    if (stop == size && output == Arriving)
        return More;
    // The line must reach cutAnnouncement bytes from lineStart to the stop: with lineStart 0, a
    // stop at 1024 passes and 1023 fails.
    if (stop - lineStart < cutAnnouncement)
        return No;
    if (stop < size && !isBreak(data[stop]))
        return No;
    end = stop;
    return Yes;
}

int Announcements::announcedAny(const char *data, qsizetype size, qsizetype lineStart, qsizetype from)
{
    qsizetype end = 0;
    // Called first also because it fills longNames on its first call. A whole match, or needMore
    // from it, is answered without trying cuts.
    const int found = wholeAmong(data, size, from, 0, end);
    if (found != none)
        return found;
    bool untold = false;
    for (int index : std::as_const(longNames)) {
        const Fit fit = cut(index, data, size, lineStart, from, end);
        if (fit == Yes)
            return index;
        untold = untold || fit == More;
    }
    return untold ? needMore : none;
}

int Announcements::wholeAmong(const char *data, qsizetype size, qsizetype from, int minIndex, qsizetype &end)
{
    // Built once, on the first call, from the names there are then: each keyed by its bytes up to
    // its first CR or LF, and names of 1016 bytes or more listed as long enough to be cut.
    if (!indexed) {
        for (int i = 0; i < names.size(); ++i) {
            const QByteArray &name = names.at(i);
            qsizetype first = 0;
            while (first < name.size() && !isBreak(name.at(first)))
                ++first;
            byFirstLine.insert(name.left(first), i);
            if (name.size() + qsizetype(sizeof playing) > cutAnnouncement)
                longNames.append(i);
        }
        indexed = true;
    }
    qsizetype lineEnd = from;
    while (lineEnd < size && !isBreak(data[lineEnd]))
        ++lineEnd;
    // The first line of what is announced has not ended yet.
    if (output == Arriving && lineEnd == size)
        return needMore;
    const QByteArray text = QByteArray::fromRawData(data + from, lineEnd - from);
    int best = none;
    int untold = none;
    // Keeps the lowest index from minIndex on that whole() accepts, and apart from it the lowest
    // still waiting for bytes; indexes at or above a found best are skipped.
    const auto consider = [&](const QByteArray &key) {
        for (auto it = byFirstLine.constFind(key); it != byFirstLine.cend() && it.key() == key; ++it) {
            const int index = it.value();
            if (index < minIndex || (best >= 0 && index >= best))
                continue;
            qsizetype candidateEnd = 0;
            const Fit fit = whole(index, data, size, from, candidateEnd);
            if (fit == Yes) {
                best = index;
                end = candidateEnd;
            } else if (fit == More && (untold < 0 || index < untold)) {
                untold = index;
            }
        }
    };
    consider(text);
    // A one-line name shows with its closing dot: "Playing x.wav." gives text "x.wav." and key
    // "x.wav" on the second try; a name with line breaks matches its first line on the first.
    if (text.endsWith('.'))
        consider(text.chopped(1));
    // An undecided lower index outranks a found higher one, so the answer waits rather than pick
    // the later name.
    if (untold >= 0 && (best < 0 || untold < best))
        return needMore;
    return best;
}
