#include "identifyoutput.h"

#include "tagvaluelines.h"

#include <QRegularExpression>
#include <QTextCodec>

QList<IdentifyOutput::Line> IdentifyOutput::split(const QByteArray &raw, QTextCodec *tagCodec)
{
    QList<Line> lines;
    const char *data = raw.constData();
    const qsizetype size = raw.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && data[i] != '\n' && data[i] != '\r')
            continue;
        if (i > start) {
            const QByteArray bytes = QByteArray::fromRawData(data + start, i - start);
            Line line;
            line.utf8 = QString::fromUtf8(bytes).trimmed();
            line.text = (tagCodec ? tagCodec->toUnicode(bytes) : QString::fromLatin1(bytes)).trimmed();
            lines.append(line);
        }
        start = i + 1;
    }
    return TagValueLines::join(lines);
}

QList<IdentifyOutput::Line> IdentifyOutput::split(const QString &utf8, const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]"));
    const QStringList utf8Pieces = utf8.split(breaks, Qt::SkipEmptyParts);
    const QStringList textPieces = text.split(breaks, Qt::SkipEmptyParts);
    QList<Line> lines;
    lines.reserve(utf8Pieces.size());
    for (qsizetype i = 0; i < utf8Pieces.size(); ++i) {
        Line line;
        line.utf8 = utf8Pieces.at(i).trimmed();
        line.text = i < textPieces.size() ? textPieces.at(i).trimmed() : QString();
        lines.append(line);
    }
    return TagValueLines::join(lines);
}

IdentifyOutput::Kind IdentifyOutput::kind(const QString &line)
{
    if (line.startsWith(QLatin1String("Playing")))
        return Playing;
    if (line.startsWith(QLatin1String("Starting playback...")))
        return Started;
    return Info;
}

QString IdentifyOutput::announcedName(const QString &line)
{
    QString name = line.mid(7).trimmed();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

void IdentifyOutput::walk(const QList<Line> &lines, const Handlers &handlers)
{
    for (const Line &line : lines) {
        if (handlers.echo && !line.utf8.startsWith(QLatin1String("A:")))
            handlers.echo(line.utf8);
        switch (kind(line.utf8)) {
        case Playing:
            if (handlers.playing)
                handlers.playing(announcedName(line.utf8));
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
