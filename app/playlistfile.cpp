#include "playlistfile.h"

#include "datafile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextCodec>

namespace {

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

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

// The text of bytes that are valid UTF-8 as a whole, else a null string.
QString strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    return decoder.hasError() ? QString() : text;
}

// Does the codec read printable ASCII as ASCII? Not so UTF-16, UTF-32 or EBCDIC.
bool readsAscii(QTextCodec *codec)
{
    static const QByteArray sample(" #%./:-_09AZaz~\t\n");
    return codec->toUnicode(sample) == QLatin1String(sample);
}

// Text whose ASCII bytes every codec that reads ASCII reads the same way:
// printable characters, tabs and line feeds only (no escape sequences).
bool isPlainText(const QString &text)
{
    for (const QChar c : text) {
        if (!((c >= QLatin1Char(' ') && c.unicode() < 0x7F) || c == QLatin1Char('\n') || c == QLatin1Char('\t')))
            return false;
    }
    return true;
}

// The codec an "#EXTENC:" first line names; null without one or for an
// unknown name. The line is ASCII whatever the codec, so it is found in the
// bytes; *headerSize is its length with its line feed.
QTextCodec *declaredCodec(const QByteArray &bytes, qsizetype *headerSize)
{
    const qsizetype end = bytes.indexOf('\n');
    const QByteArray first = bytes.left(end);
    if (!first.startsWith("#EXTENC:"))
        return nullptr;
    QTextCodec *codec = QTextCodec::codecForName(first.mid(8).trimmed());
    if (codec)
        *headerSize = end < 0 ? bytes.size() : end + 1;
    return codec;
}

// The file's lines, decoded. Bytes are split at "\n" before decoding (so a
// broken character stays within its line) where the codec writes a line end
// as that one byte; UTF-16, UTF-32 and the like are decoded first. A file
// that says nothing of its encoding and is valid UTF-8 beyond ASCII is read
// as UTF-8: whatever the chosen codec, a list written in UTF-8 comes back.
QStringList decodedLines(const QByteArray &bytes, QTextCodec *codec)
{
    int markSize = 0;
    if (QTextCodec *marked = markedCodec(bytes, &markSize))
        return decodeAll(marked, bytes.constData() + markSize, bytes.size() - markSize)
            .split(QLatin1Char('\n'));
    qsizetype headerSize = 0;
    QStringList lines;
    if (QTextCodec *declared = declaredCodec(bytes, &headerSize)) {
        // The header stays a comment even for a codec that does not read
        // ASCII as ASCII (BOCU-1, UTF-16): only what follows it is in the codec.
        lines << QString::fromLatin1(bytes.left(bytes.indexOf('\n')));
        if (!bytes.contains('\n'))
            return lines;
        codec = declared;
    } else if ((!isAscii(bytes) || !readsAscii(codec)) && !strictUtf8(bytes).isNull()) {
        codec = QTextCodec::codecForName("UTF-8");
    }
    const QByteArray body = bytes.mid(headerSize);
    if (codec->fromUnicode(QStringLiteral("\n")) != "\n")
        return lines + decodeAll(codec, body.constData(), body.size()).split(QLatin1Char('\n'));
    for (const QByteArray &line : body.split('\n')) {
        // A NUL byte marks the line as data, whatever the codec makes of it.
        // A U+FEFF that begins a line is part of its name, not a mark.
        lines << (line.contains('\0') ? QString(QChar(0)) : decodeAll(codec, line.constData(), line.size()));
    }
    return lines;
}

// The path a local "file://" address names, its escapes decoded; a null
// string for any other text, a remote host or escapes that are no UTF-8 name.
QString localPath(const QString &line)
{
    if (!line.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return QString();
    QString rest = line.mid(7);
    if (rest.startsWith(QLatin1String("localhost/"), Qt::CaseInsensitive))
        rest = rest.mid(9);
    if (!rest.startsWith(QLatin1Char('/')))
        return QString();
    const QString path = strictUtf8(QByteArray::fromPercentEncoding(rest.toUtf8()));
    return path.contains(QChar(0)) ? QString() : path;
}

bool holdsOnOneLine(const QString &name)
{
    return !name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r'))
        && !name.contains(QChar(0)) && !name.startsWith(QLatin1Char('#')) && !name.trimmed().isEmpty()
        && !name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

struct ReadResult
{
    DataFile::Status status = DataFile::Missing;
    QString error;
    QList<PlaylistFile::Entry> entries;
};

ReadResult readList(const QString &path, QTextCodec *codec, qint64 bound)
{
    ReadResult result;
    const DataFile::Contents contents = DataFile::read(path, bound);
    result.status = contents.status;
    result.error = contents.error;
    if (contents.status == DataFile::NotRegular)
        qWarning("Playlist: %s is not a regular file; read as missing", qPrintable(path));
    if (!contents.ok())
        return result;
    QByteArray bytes = contents.bytes;
    if (contents.status == DataFile::Cut) {
        qWarning("Playlist: %s is larger than %lld bytes; only its start is read", qPrintable(path),
                 bound);
        // The last line is cut too: it names nothing.
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
    }
    int nulLines = 0;
    const QStringList raw = PlaylistFile::entries(bytes, PlaylistFile::formatOf(path), codec, &nulLines);
    if (nulLines > 0)
        qWarning("Playlist: %s: %d lines hold a NUL byte and are skipped", qPrintable(path), nulLines);
    const QString listDir = QFileInfo(path).path();
    for (const QString &entry : raw)
        result.entries.append(PlaylistFile::Entry{entry, PlaylistFile::resolve(entry, listDir)});
    return result;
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
        const QString path = localPath(text);
        if (!path.isNull())
            text = path;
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
    const ReadResult list = readList(path, codec, maxReadBytes);
    if (ok)
        *ok = list.status == DataFile::Read || list.status == DataFile::Cut;
    QStringList names;
    for (const Entry &entry : list.entries) {
        if (!entry.name.isNull())
            names << entry.name;
    }
    return names;
}

PlaylistFile::Listing PlaylistFile::readEntries(const QString &path, QTextCodec *codec, qint64 maxBytes)
{
    ReadResult list = readList(path, codec, maxBytes);
    Listing listing;
    listing.entries = std::move(list.entries);
    switch (list.status) {
    case DataFile::Read:
        listing.state = Listing::Whole;
        break;
    case DataFile::Cut:
        listing.state = Listing::Cut;
        break;
    case DataFile::Missing:
        listing.state = Listing::Missing;
        break;
    case DataFile::NotRegular:
    case DataFile::Failed:
        listing.state = Listing::Unreadable;
        listing.error = list.error;
        break;
    }
    return listing;
}

QString PlaylistFile::lineFor(const QString &name)
{
    if (holdsOnOneLine(name))
        return name;
    if (name.startsWith(QLatin1Char('/')))
        return QStringLiteral("file://") + QString::fromLatin1(name.toUtf8().toPercentEncoding("/"));
    // An address cannot hold a line end anyway; escaped, it stays one entry.
    QString line = name;
    line.replace(QLatin1Char('\r'), QLatin1String("%0D"));
    line.replace(QLatin1Char('\n'), QLatin1String("%0A"));
    line.replace(QChar(0), QLatin1String("%00"));
    return line;
}

QByteArray PlaylistFile::write(const QStringList &names, QTextCodec *codec)
{
    QString text;
    for (const QString &name : names)
        text += lineFor(name) + QLatin1Char('\n');
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Marked, so that a reader with another codec chosen reads it right.
    const QByteArray utf8 = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    const QByteArray inCodec = codec->fromUnicode(text);
    if (isPlainText(text) && readsAscii(codec) && inCodec == text.toLatin1())
        return inCodec;
    // Unmarked: valid UTF-8 beyond ASCII reads as UTF-8 without a mark, and
    // mplayer takes a mark for part of the first name. ASCII with control
    // characters (another reader's codec could take them for its escapes),
    // and a first name that begins with U+FEFF (it would read as a mark),
    // keep the mark.
    if (codec->mibEnum() == 106) {
        const QByteArray unmarked = text.toUtf8();
        return isAscii(unmarked) || text.startsWith(QChar(0xFEFF)) ? utf8 : unmarked;
    }
    // Lines of a codec that writes no line-feed byte (UTF-16, UTF-32,
    // EBCDIC) are no lines to any other reader.
    if (codec->fromUnicode(QStringLiteral("\n")) != "\n")
        return utf8;
    // Said in the file, so that another codec chosen at the next start does
    // not read it; only where the bytes read back as the very same lines (a
    // codec that cannot hold a name would replace it by "?" or drop it).
    const QByteArray declared = "#EXTENC:" + codec->name() + '\n' + inCodec;
    if (decodedLines(declared, codec).mid(1) == lines)
        return declared;
    return utf8;
}
