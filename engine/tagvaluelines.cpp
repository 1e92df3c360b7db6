#include "tagvaluelines.h"

#include "mediainfoparser.h"

#include <QMap>
#include <QStringList>

namespace {

using Line = TagValueLines::Line;

bool isPlaying(const Line &line)
{
    return IdentifyOutput::kind(line) == IdentifyOutput::Playing;
}

void appendTo(Line &target, const Line &continuation)
{
    target.utf8 += QLatin1Char('\n') + continuation.utf8;
    target.text += QLatin1Char('\n') + continuation.text;
}

// Appends the lines in [from, to) to the line before from and removes them.
void joinRange(QList<Line> &lines, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i)
        appendTo(lines[from - 1], lines.at(i));
    lines.remove(from, to - from);
}

// The number n of "<prefix><n>=...", or -1.
int numberAfter(const QString &line, const char *prefix)
{
    const QLatin1String p(prefix);
    if (!line.startsWith(QLatin1String("ID_CLIP_INFO_")) || !line.startsWith(p))
        return -1;
    const int equals = line.indexOf(QLatin1Char('='), p.size());
    bool ok = false;
    const int n = equals > p.size() ? line.mid(p.size(), equals - p.size()).toInt(&ok) : -1;
    return ok && n >= 0 ? n : -1;
}

} // namespace

QList<TagValueLines::Line> TagValueLines::join(QList<Line> lines)
{
    // Joined in place: a pass's output is held once more at most.
    joinEarlyProperties(lines);
    joinClipInfoBlocks(lines);
    pairClipInfo(lines);
    return lines;
}

void TagValueLines::joinEarlyProperties(QList<Line> &lines)
{
    QList<Line> out;
    out.reserve(lines.size());
    qsizetype start = 0;
    while (start < lines.size()) {
        // A file's output runs to the next "Playing" line; one without an
        // "ID_FILENAME=" line goes on into the next, since a tag value can
        // hold a "Playing" line too (a file mplayer could not open prints
        // no properties, so nothing of it is joined).
        qsizetype end = start;
        qsizetype lastFileName = -1;
        for (; end < lines.size(); ++end) {
            if (end > start && lastFileName >= 0 && isPlaying(lines.at(end)))
                break;
            if (lines.at(end).utf8.startsWith(QLatin1String("ID_FILENAME=")))
                lastFileName = end;
        }
        for (qsizetype i = start; i < end; ++i) {
            Line &line = lines[i];
            const QString &u = line.utf8;
            const bool early = i > start && i < lastFileName
                && ((u.startsWith(QLatin1String("ID_")) && MediaInfoParser::isProperty(u))
                    || u.startsWith(QLatin1String("Starting playback...")));
            if (!early)
                out.append(std::move(line));
            else if (!isPlaying(out.constLast())) // right after "Playing" there is no value to continue
                appendTo(out.last(), line);
        }
        start = end;
    }
    lines = std::move(out);
}

namespace {

// A text as the split gives it back: every piece between line breaks
// stripped. An earlier line joined to a value's first line was stripped
// before it was joined, so a copy is compared piece by piece.
QString strippedPieces(const QString &text)
{
    QStringList pieces = text.split(QLatin1Char('\n'));
    for (QString &piece : pieces)
        piece = piece.trimmed();
    return pieces.join(QLatin1Char('\n'));
}

// The entry of number n whose human copy starts at human, taken at its name
// line candidate: true when the value line follows with the human copy's
// first value line and the same continuation lines after it.
bool entryFits(const QList<Line> &lines, qsizetype human, qsizetype name, const QString &valueMarker)
{
    const qsizetype continuations = name - human - 1;
    const qsizetype value = name + 1;
    if (value + continuations >= lines.size() || !lines.at(value).utf8.startsWith(valueMarker))
        return false;
    const QString &nameLine = lines.at(name).utf8;
    const QString &valueLine = lines.at(value).utf8;
    const QString key = nameLine.mid(nameLine.indexOf(QLatin1Char('=')) + 1);
    const QString first = valueLine.mid(valueLine.indexOf(QLatin1Char('=')) + 1);
    if (lines.at(human).utf8 != strippedPieces(key + QStringLiteral(": ") + first))
        return false;
    // An announcement ends the file's output: no value takes it in, so a
    // file's stretch is joined alike whether the next one has come or not.
    for (qsizetype i = 1; i <= continuations; ++i) {
        if (isPlaying(lines.at(value + i)) || lines.at(value + i).utf8 != lines.at(human + i).utf8)
            return false;
    }
    return true;
}

// The name line of entry n, or -1. A value can itself hold lines that look
// like the entry's name and value lines; the last candidate whose copy
// matches is the real one, since what follows the real copy is mplayer's.
qsizetype nameLineOf(const QList<Line> &lines, qsizetype human, int n)
{
    const QString nameMarker = QStringLiteral("ID_CLIP_INFO_NAME%1=").arg(n);
    const QString valueMarker = QStringLiteral("ID_CLIP_INFO_VALUE%1=").arg(n);
    qsizetype found = -1;
    // Tag values are printed before the properties block; an
    // "ID_FILENAME=" line inside one was joined to it already.
    for (qsizetype i = human + 1; i < lines.size(); ++i) {
        const QString &u = lines.at(i).utf8;
        if (isPlaying(lines.at(i)) || u.startsWith(QLatin1String("ID_FILENAME=")))
            break;
        if (u.startsWith(nameMarker) && entryFits(lines, human, i, valueMarker))
            found = i;
    }
    return found;
}

} // namespace

void TagValueLines::joinClipInfoBlocks(QList<Line> &lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).utf8 != QLatin1String("Clip info:"))
            continue;
        qsizetype at = i + 1;
        for (int n = 0; at < lines.size(); ++n) {
            if (isPlaying(lines.at(at)) || lines.at(at).utf8 == QStringLiteral("ID_CLIP_INFO_N=%1").arg(n))
                break;
            const qsizetype human = at;
            const qsizetype name = nameLineOf(lines, human, n);
            // A block that does not follow mplayer's shape is left as it is.
            if (name < 0)
                break;
            const qsizetype continuations = name - human - 1;
            joinRange(lines, human + 1, name);
            const qsizetype value = human + 2;
            joinRange(lines, value + 1, value + 1 + continuations);
            at = value + 1;
        }
        i = at - 1;
    }
}

void TagValueLines::pairClipInfo(QList<Line> &lines)
{
    QMap<int, qsizetype> names;
    QMap<int, qsizetype> values;
    QList<bool> merged(lines.size(), false);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isPlaying(lines.at(i))) {
            names.clear();
            values.clear();
            continue;
        }
        const QString &u = lines.at(i).utf8;
        const int nameOf = numberAfter(u, "ID_CLIP_INFO_NAME");
        const int valueOf = nameOf < 0 ? numberAfter(u, "ID_CLIP_INFO_VALUE") : -1;
        if (nameOf >= 0 && values.contains(nameOf)) {
            const qsizetype v = values.take(nameOf);
            Line pair = lines.at(i);
            appendTo(pair, lines.at(v));
            lines[i] = pair;
            merged[v] = true;
        } else if (valueOf >= 0 && names.contains(valueOf)) {
            const qsizetype n = names.take(valueOf);
            Line pair = lines.at(n);
            appendTo(pair, lines.at(i));
            lines[i] = pair;
            merged[n] = true;
        } else if (nameOf >= 0) {
            names.insert(nameOf, i);
        } else if (valueOf >= 0) {
            values.insert(valueOf, i);
        }
    }
    qsizetype kept = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (merged.at(i))
            continue;
        if (kept != i)
            lines[kept] = std::move(lines[i]);
        ++kept;
    }
    lines.resize(kept);
}
