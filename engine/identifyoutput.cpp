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
