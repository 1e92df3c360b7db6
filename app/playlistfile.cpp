#include "playlistfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>

PlaylistFile::Format PlaylistFile::formatOf(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("pls"), Qt::CaseInsensitive) == 0
        ? Pls : M3u;
}

QTextCodec *PlaylistFile::codecFor(const QString &name)
{
    QTextCodec *codec = name.isEmpty() ? nullptr : QTextCodec::codecForName(name.toLatin1());
    return codec ? codec : QTextCodec::codecForLocale();
}

bool PlaylistFile::isStreamAddress(const QString &name)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(name).hasMatch();
}

QStringList PlaylistFile::entries(const QByteArray &bytes, Format format, QTextCodec *codec)
{
    QStringList result;
    const QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        QString text = codec->toUnicode(line);
        if (format == M3u) {
            if (text.startsWith(QLatin1Char('#')))
                continue;
        } else {
            if (!text.startsWith(QLatin1String("File")))
                continue;
            const int eq = text.indexOf(QLatin1Char('='));
            if (eq >= 0)
                text = text.mid(eq + 1);
        }
        if (text.trimmed().isEmpty())
            continue;
        result << text;
    }
    return result;
}

QString PlaylistFile::resolve(const QString &entry, const QString &listDir)
{
    if (isStreamAddress(entry))
        return entry;
    QFileInfo direct(entry);
    if (direct.exists())
        return direct.absoluteFilePath();
    QFileInfo beside(listDir + QLatin1Char('/') + entry);
    if (beside.exists())
        return beside.absoluteFilePath();
    return QString();
}

QStringList PlaylistFile::read(const QString &path, QTextCodec *codec, bool *ok)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    if (!opened)
        return {};
    const QStringList raw = entries(file.readAll(), formatOf(path), codec);
    const QString listDir = QFileInfo(path).path();
    QStringList names;
    for (const QString &entry : raw) {
        const QString name = resolve(entry, listDir);
        if (!name.isNull())
            names << name;
    }
    return names;
}

QByteArray PlaylistFile::write(const QStringList &names, QTextCodec *codec)
{
    QString text;
    for (const QString &name : names)
        text += name + QLatin1Char('\n');
    return codec->fromUnicode(text);
}
