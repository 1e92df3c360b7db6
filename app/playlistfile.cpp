#include "playlistfile.h"

#include "datafile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>

namespace {

// Tens of thousands of entries; a binary file named .m3u is cut here
// instead of being read and resolved whole.
constexpr qint64 maxFileSize = 4 * 1024 * 1024;

// The codec a byte-order mark at the start names, and the mark's length.
QTextCodec *markedCodec(const QByteArray &bytes, int *markSize)
{
    static const struct { const char *mark; int size; const char *codec; } marks[] = {
        { "\xEF\xBB\xBF", 3, "UTF-8" },
        { "\xFF\xFE\x00\x00", 4, "UTF-32LE" },
        { "\x00\x00\xFE\xFF", 4, "UTF-32BE" },
        { "\xFF\xFE", 2, "UTF-16LE" },
        { "\xFE\xFF", 2, "UTF-16BE" },
    };
    for (const auto &m : marks) {
        if (bytes.startsWith(QByteArray::fromRawData(m.mark, m.size))) {
            *markSize = m.size;
            return QTextCodec::codecForName(m.codec);
        }
    }
    *markSize = 0;
    return nullptr;
}

// Whole text, decoded as it is: a U+FEFF after the mark is a character.
QString decodeAll(QTextCodec *codec, const char *data, qsizetype size)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return codec->toUnicode(data, int(size), &state);
}

// The file's lines, decoded. Bytes are split at "\n" before decoding (so a
// broken character stays within its line) where the codec writes a line end
// as that one byte; UTF-16, UTF-32 and the like are decoded first.
QStringList decodedLines(const QByteArray &bytes, QTextCodec *codec)
{
    int markSize = 0;
    if (QTextCodec *marked = markedCodec(bytes, &markSize))
        return decodeAll(marked, bytes.constData() + markSize, bytes.size() - markSize)
            .split(QLatin1Char('\n'));
    if (codec->fromUnicode(QStringLiteral("\n")) != "\n")
        return decodeAll(codec, bytes.constData(), bytes.size()).split(QLatin1Char('\n'));
    QStringList lines;
    for (const QByteArray &line : bytes.split('\n')) {
        // A NUL byte marks the line as data, whatever the codec makes of it.
        lines << (line.contains('\0') ? QString(QChar(0)) : codec->toUnicode(line));
    }
    return lines;
}

} // namespace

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

QStringList PlaylistFile::entries(const QByteArray &bytes, Format format, QTextCodec *codec,
                                  int *nulLines)
{
    QStringList result;
    int skipped = 0;
    for (QString text : decodedLines(bytes, codec)) {
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        if (text.contains(QChar(0))) {
            ++skipped;
            continue;
        }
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
    if (nulLines)
        *nulLines = skipped;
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
    const DataFile::Contents contents = DataFile::read(path, maxFileSize);
    if (ok)
        *ok = contents.ok();
    if (contents.status == DataFile::NotRegular)
        qWarning("Playlist: %s is not a regular file; read as missing", qPrintable(path));
    if (!contents.ok())
        return {};
    if (contents.status == DataFile::Cut)
        qWarning("Playlist: %s is larger than %lld bytes; only its start is read", qPrintable(path),
                 maxFileSize);
    int nulLines = 0;
    const QStringList raw = entries(contents.bytes, formatOf(path), codec, &nulLines);
    if (nulLines > 0)
        qWarning("Playlist: %s: %d lines hold a NUL byte and are skipped", qPrintable(path), nulLines);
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
    // The chosen codec only when its bytes read back as the very same lines:
    // one that cannot hold a name would replace it by "?" or drop it.
    const QByteArray inCodec = codec->fromUnicode(text);
    const QByteArray utf8 = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    if (decodedLines(inCodec, codec) == decodedLines(utf8, codec))
        return inCodec;
    return utf8;
}
