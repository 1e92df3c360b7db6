#include "identifyoutput.h"

#include "announcements.h"
#include "tagvaluelines.h"

#include <QTextCodec>

#include <cstring>

namespace {

bool isBreak(char c)
{
    return c == '\n' || c == '\r';
}

// The name without its folder, as mplayer names a file's own config file.
QByteArray baseOf(const QByteArray &name)
{
    return name.mid(name.lastIndexOf('/') + 1);
}

bool spansLines(const QByteArray &text)
{
    return text.contains('\n') || text.contains('\r');
}

bool isAscii(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (uchar(data[i]) >= 0x80)
            return false;
    }
    return true;
}

// Does the codec read ASCII as ASCII, so that an ASCII line decodes the
// same both ways and one decoding can stand for both.
bool readsAsciiAsAscii(QTextCodec *codec)
{
    if (!codec)
        return true;
    QByteArray all;
    for (int c = 1; c < 0x80; ++c)
        all += char(c);
    return codec->toUnicode(all) == QString::fromLatin1(all);
}

// Lines of the output as mplayer wrote them. mplayer echoes the file it is
// on and, in its config file lookup, the next one, each unchanged: a name
// that holds a line break stays within the line that echoes it, so no piece
// of a name passes for a line of mplayer's own.
class LineScanner
{
public:
    LineScanner(const char *data, qsizetype size, const QList<QByteArray> &names)
        : data(data), size(size), names(names), announcements(names)
    {
        echoesAround(-1);
    }

    // The end of the line that begins at lineStart, past every echoed name
    // in it.
    qsizetype lineEnd(qsizetype lineStart) const
    {
        qsizetype end = lineStart;
        for (;;) {
            while (end < size && !isBreak(data[end]))
                ++end;
            if (end >= size)
                return end;
            const qsizetype past = pastEcho(lineStart, end);
            if (past <= end)
                return end;
            end = past;
        }
    }

    // "CommandLine:" and every argument quoted, names included, on one line.
    qsizetype commandLineEnd(qsizetype from) const
    {
        qsizetype at = from;
        int name = 0;
        for (;;) {
            if (name < names.size() && quoted(at, names.at(name))) {
                at += names.at(name).size() + 3;
                ++name;
                continue;
            }
            // The fixed words come before the names and hold no quote.
            if (name == 0 && at + 1 < size && data[at] == ' ' && data[at + 1] == '\'') {
                qsizetype close = at + 2;
                while (close < size && data[close] != '\'' && !isBreak(data[close]))
                    ++close;
                if (close < size && data[close] == '\'') {
                    at = close + 1;
                    continue;
                }
            }
            break;
        }
        return lineEnd(at);
    }

    // A line at lineStart with the shape of an announcement, its text
    // beginning at from: the index of the name, the end in end; else -1.
    // outOfTurn tells of one that announces a name of the pass, yet not in
    // turn.
    int announcement(qsizetype lineStart, qsizetype from, qsizetype &end, bool &outOfTurn)
    {
        outOfTurn = false;
        const int found = announcements.match(data, size, lineStart, from, end);
        if (found >= 0)
            echoesAround(found);
        else
            outOfTurn = announcements.announcesAny(data, size, lineStart, from);
        return found;
    }

    bool anyAnnounced() const { return announced; }

private:
    bool quoted(qsizetype at, const QByteArray &name) const
    {
        const qsizetype length = name.size() + 3;
        return at + length <= size && data[at] == ' ' && data[at + 1] == '\''
            && std::memcmp(data + at + 2, name.constData(), size_t(name.size())) == 0
            && data[at + length - 1] == '\'';
    }

    // The names mplayer may echo now: the current file's, whole and without
    // its folder, and the next file's, whose config file it looks up before
    // announcing it. Only names that span lines need the care.
    void echoesAround(int current)
    {
        announced = announced || current >= 0;
        echoes.clear();
        for (int index : {current, current + 1}) {
            if (index < 0 || index >= names.size())
                continue;
            const QByteArray &name = names.at(index);
            for (const QByteArray &echo : {name, baseOf(name)}) {
                if (spansLines(echo) && !echoes.contains(echo))
                    echoes.append(echo);
            }
        }
    }

    // The end of an echoed name whose first line ends the line at lineEnd.
    qsizetype pastEcho(qsizetype lineStart, qsizetype lineEnd) const
    {
        for (const QByteArray &echo : echoes) {
            qsizetype first = 0;
            while (!isBreak(echo.at(first)))
                ++first;
            const qsizetype start = lineEnd - first;
            if (start >= lineStart && start + echo.size() <= size
                && std::memcmp(data + start, echo.constData(), size_t(echo.size())) == 0)
                return start + echo.size();
        }
        return lineEnd;
    }

    const char *data;
    qsizetype size;
    const QList<QByteArray> &names;
    Announcements announcements;
    QList<QByteArray> echoes;
    bool announced = false;
};

} // namespace

qsizetype IdentifyOutput::announcementShapes(const QByteArray &raw)
{
    return Announcements::countShapes(raw.constData(), raw.size());
}

QList<IdentifyOutput::Line> IdentifyOutput::split(const QByteArray &raw, QTextCodec *tagCodec,
                                                  const QList<QByteArray> &names, bool *doubtful)
{
    if (doubtful)
        *doubtful = false;
    static const char commandLine[] = "CommandLine:";
    constexpr qsizetype commandLineSize = sizeof commandLine - 1;
    QList<Line> lines;
    const char *data = raw.constData();
    const qsizetype size = raw.size();
    const bool asciiShared = readsAsciiAsAscii(tagCodec);
    LineScanner scanner(data, size, names);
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
        const qsizetype from = Announcements::shapeAt(data, size, pos);
        if (from >= 0) {
            bool outOfTurn = false;
            line.announced = scanner.announcement(pos, from, end, outOfTurn);
            if (doubtful && outOfTurn)
                *doubtful = true;
        }
        if (line.announced < 0) {
            // mplayer repeats its arguments before it turns to the first file.
            if (!scanner.anyAnnounced() && size - text >= commandLineSize
                && std::memcmp(data + text, commandLine, commandLineSize) == 0)
                end = scanner.commandLineEnd(text + commandLineSize);
            else
                end = scanner.lineEnd(pos);
        }
        const QByteArray bytes = QByteArray::fromRawData(data + pos, end - pos);
        line.utf8 = QString::fromUtf8(bytes).trimmed();
        // Most lines are ASCII: the two decodings are one text, held once.
        if (asciiShared && isAscii(bytes.constData(), bytes.size()))
            line.text = line.utf8;
        else
            line.text = (tagCodec ? tagCodec->toUnicode(bytes) : QString::fromLatin1(bytes)).trimmed();
        lines.append(std::move(line));
        pos = end;
    }
    return TagValueLines::join(std::move(lines));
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
