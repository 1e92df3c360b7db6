#include "identifyoutput.h"

#include "tagvaluelines.h"

#include <QMultiHash>
#include <QTextCodec>

#include <cstring>

namespace {

bool isBreak(char c)
{
    return c == '\n' || c == '\r';
}

// Finds the announcements of the pass's names in the output, in order.
class Announcements
{
public:
    explicit Announcements(const QList<QByteArray> &names) : names(names) {}

    // The bytes from `from` on follow "Playing " at the start of a line that
    // begins at lineStart. Gives the index of the name they announce and the
    // end of the announcement, or -1.
    int match(const char *data, qsizetype size, qsizetype lineStart, qsizetype from, qsizetype &end)
    {
        if (next >= names.size())
            return -1;
        int found = -1;
        if (whole(next, data, size, from, end) || cut(data, size, lineStart, from, end))
            found = next;
        else
            found = later(data, size, from, end);
        if (found >= 0)
            next = found + 1;
        return found;
    }

private:
    // "Playing <name>." and the end of a line or of the output.
    bool whole(int index, const char *data, qsizetype size, qsizetype from, qsizetype &end) const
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

    // A long announcement that mplayer cut off inside the next name.
    bool cut(const char *data, qsizetype size, qsizetype lineStart, qsizetype from, qsizetype &end) const
    {
        const QByteArray &name = names.at(next);
        qsizetype same = 0;
        while (same < name.size() && from + same < size && data[from + same] == name.at(same))
            ++same;
        const qsizetype stop = from + same;
        if (stop - lineStart < IdentifyOutput::cutAnnouncement)
            return false;
        if (stop < size && !isBreak(data[stop]))
            return false;
        end = stop;
        return true;
    }

    // mplayer announces every name it is given; should it ever pass one over,
    // the walk goes on with the one it does announce.
    int later(const char *data, qsizetype size, qsizetype from, qsizetype &end)
    {
        if (!indexed) {
            for (int i = 0; i < names.size(); ++i) {
                const QByteArray &name = names.at(i);
                qsizetype first = 0;
                while (first < name.size() && !isBreak(name.at(first)))
                    ++first;
                byFirstLine.insert(name.left(first), i);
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
                if (it.value() >= next && (best < 0 || it.value() < best)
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

    const QList<QByteArray> &names;
    int next = 0;
    bool indexed = false;
    QMultiHash<QByteArray, int> byFirstLine;
};

} // namespace

QList<IdentifyOutput::Line> IdentifyOutput::split(const QByteArray &raw, QTextCodec *tagCodec,
                                                  const QList<QByteArray> &names)
{
    static const char playing[] = "Playing ";
    constexpr qsizetype playingSize = sizeof playing - 1;
    Announcements announcements(names);
    QList<Line> lines;
    const char *data = raw.constData();
    const qsizetype size = raw.size();
    qsizetype pos = 0;
    while (pos < size) {
        if (isBreak(data[pos])) {
            ++pos;
            continue;
        }
        qsizetype text = pos;
        while (text < size && (data[text] == ' ' || data[text] == '\t'))
            ++text;
        qsizetype end = pos;
        Line line;
        if (size - text > playingSize && std::memcmp(data + text, playing, playingSize) == 0)
            line.announced = announcements.match(data, size, pos, text + playingSize, end);
        if (line.announced < 0) {
            end = pos;
            while (end < size && !isBreak(data[end]))
                ++end;
        }
        const QByteArray bytes = QByteArray::fromRawData(data + pos, end - pos);
        line.utf8 = QString::fromUtf8(bytes).trimmed();
        line.text = (tagCodec ? tagCodec->toUnicode(bytes) : QString::fromLatin1(bytes)).trimmed();
        lines.append(line);
        pos = end;
    }
    return TagValueLines::join(lines);
}

IdentifyOutput::Kind IdentifyOutput::kind(const Line &line)
{
    if (line.announced >= 0)
        return Playing;
    if (line.utf8.startsWith(QLatin1String("Starting playback...")))
        return Started;
    return Info;
}

void IdentifyOutput::walk(const QList<Line> &lines, const Handlers &handlers)
{
    for (const Line &line : lines) {
        if (handlers.echo && !line.utf8.startsWith(QLatin1String("A:")))
            handlers.echo(line.utf8);
        switch (kind(line)) {
        case Playing:
            if (handlers.playing)
                handlers.playing(line.announced);
            break;
        case Started:
            if (handlers.started)
                handlers.started();
            break;
        case Info:
            if (handlers.info)
                handlers.info(line.utf8, line.text);
            break;
        }
    }
}
