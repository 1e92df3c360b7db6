#include "playlistfile.h"

#include "datafile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextCodec>

namespace {

// A line of a list file as read: its text (null for a line holding a NUL
// byte), the bytes it came from (null where the file was decoded as a
// whole) and whether the text says what the bytes do.
struct Line
{
    QString text;
    QByteArray bytes;
    bool exact = true;
    bool nul = false;
};

struct Decoded
{
    QList<Line> lines;
    PlaylistFile::Encoding encoding;
    // The file says what it is in (a mark, a header, plain ASCII, UTF-8
    // beyond ASCII): the codec chosen does not change how it reads.
    bool saysEncoding = true;
};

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

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

// Printable ASCII, tabs and line ends: bytes that hold no escape sequence
// and no character beyond ASCII in any encoding a list is kept in.
bool isPlainAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (!((c >= ' ' && c < 0x7F) || c == '\t' || c == '\n' || c == '\r'))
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

// Does the codec read every printable ASCII character, the tab and the
// line feed as themselves? Not so UTF-16, UTF-32 or EBCDIC, and not
// ISO-2022-KR ("\" is "₩" there) or Adobe-Standard-Encoding ("'" is "’"),
// which read most of ASCII as ASCII: no sample of characters tells them apart.
bool readsAscii(QTextCodec *codec)
{
    static const QByteArray every = [] {
        QByteArray bytes;
        for (char c = ' '; c < 0x7F; ++c)
            bytes += c;
        return bytes + "\t\n";
    }();
    return codec->toUnicode(every) == QLatin1String(every);
}

// Is the codec one whose text is ASCII with more to it (bytes beyond 0x7F,
// or escape sequences as in ISO 2022), so that ASCII bytes with control
// characters in them may be its text? Not so UTF-16, UTF-32, UTF-7, BOCU-1,
// HZ or EBCDIC, where letters, digits and the characters of a path are not
// all the ASCII bytes.
bool extendsAscii(QTextCodec *codec)
{
    static const QByteArray letters(" #%./:-_09AZaz~\t\n");
    return codec->toUnicode(letters) == QLatin1String(letters);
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

// The codec plain ASCII lines are read in; what it cannot hold is no ASCII.
QTextCodec *asciiCodec()
{
    static QTextCodec *const codec = [] {
        QTextCodec *ascii = QTextCodec::codecForName("US-ASCII");
        return ascii ? ascii : QTextCodec::codecForName("ISO-8859-1");
    }();
    return codec;
}

QTextCodec *utf8Codec()
{
    return QTextCodec::codecForMib(106);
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

bool writesLineFeedAsByte(QTextCodec *codec)
{
    return codec->fromUnicode(QStringLiteral("\n")) == "\n";
}

// The pieces of bytes between line feeds.
QList<QByteArrayView> splitLines(QByteArrayView bytes)
{
    QList<QByteArrayView> lines;
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', from);
        if (end < 0) {
            lines << bytes.sliced(from);
            return lines;
        }
        lines << bytes.sliced(from, end - from);
        from = end + 1;
    }
}

// One line of a file read line by line, the CR of a CR LF end left out.
// A line holding a NUL byte is data, whatever the codec makes of it. Text
// that the codec would not write as the same bytes (it could not decode
// them, or drops a broken character at the end without a trace) does not
// say what the bytes do; where bytes went missing, it says so.
Line decodeLine(QTextCodec *codec, QByteArrayView view)
{
    if (view.endsWith('\r'))
        view.chop(1);
    Line line;
    line.bytes = view.toByteArray();
    if (view.contains('\0')) {
        line.exact = false;
        line.nul = true;
        return line;
    }
    // A U+FEFF that begins a line is part of its name, not a mark.
    line.text = decodeAll(codec, view.data(), view.size());
    const QByteArray again = codec->fromUnicode(line.text);
    line.exact = again == line.bytes;
    if (!line.exact && line.bytes.startsWith(again) && !line.text.endsWith(QChar::ReplacementCharacter))
        line.text += QChar::ReplacementCharacter;
    return line;
}

// Lines of a codec that writes no line-feed byte (UTF-16, UTF-32, EBCDIC):
// the text is decoded as a whole, and holds no bytes of its lines.
QList<Line> wholeLines(QTextCodec *codec, QByteArrayView body)
{
    QList<Line> lines;
    for (QString &text : decodeAll(codec, body.data(), body.size()).split(QLatin1Char('\n'))) {
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        Line line;
        if (text.contains(QChar(0))) {
            line.exact = false;
            line.nul = true;
        } else {
            line.text = std::move(text);
        }
        lines << line;
    }
    return lines;
}

// The file's lines, decoded. Bytes are split at "\n" before decoding (so a
// broken character stays within its line) where the codec writes a line end
// as that one byte; UTF-16, UTF-32 and the like are decoded first. A file
// that says nothing of its encoding is read as ASCII when it is plain
// ASCII, whatever the chosen codec, and as UTF-8 when it is valid UTF-8
// beyond ASCII: a list written in UTF-8 comes back.
Decoded decodedLines(const QByteArray &bytes, QTextCodec *codec)
{
    Decoded result;
    int markSize = 0;
    if (QTextCodec *marked = markedCodec(bytes, &markSize)) {
        result.encoding.head = bytes.left(markSize);
        const QByteArrayView body = QByteArrayView(bytes).sliced(markSize);
        if (marked->mibEnum() != 106) {
            result.lines = wholeLines(marked, body);
            return result;
        }
        result.encoding.codec = marked->name();
        for (const QByteArrayView line : splitLines(body))
            result.lines << decodeLine(marked, line);
        return result;
    }
    qsizetype headerSize = 0;
    QList<QByteArrayView> lines;
    if (QTextCodec *declared = declaredCodec(bytes, &headerSize)) {
        // The header stays out of the lines even for a codec that does not
        // read ASCII as ASCII (BOCU-1, UTF-16): only what follows it is in
        // the codec.
        result.encoding.head = bytes.left(headerSize);
        if (!bytes.contains('\n'))
            return result;
        codec = declared;
        lines = splitLines(QByteArrayView(bytes).sliced(headerSize));
    } else {
        lines = splitLines(bytes);
        bool plain = true;
        bool ascii = true;
        bool utf8 = true;
        for (const QByteArrayView line : std::as_const(lines)) {
            if (line.contains('\0'))
                continue;
            plain = plain && isPlainAscii(line);
            ascii = ascii && isAscii(line);
            utf8 = utf8 && line.isValidUtf8();
        }
        if (plain)
            codec = asciiCodec();
        else if (utf8 && !(ascii && extendsAscii(codec)))
            codec = utf8Codec();
        result.saysEncoding = plain || (utf8 && !ascii);
    }
    if (!writesLineFeedAsByte(codec)) {
        result.lines = wholeLines(codec, QByteArrayView(bytes).sliced(headerSize));
        return result;
    }
    result.encoding.codec = codec->name();
    result.lines.reserve(lines.size());
    for (const QByteArrayView line : std::as_const(lines))
        result.lines << decodeLine(codec, line);
    return result;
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

// The entry lines of a list file's bytes, in file order: comments, blank
// lines and (for PLS) all but the File lines left out. A line holding a NUL
// byte is one, of no text, where its bytes are kept (M3U read line by
// line); *nulLines counts them all.
QList<Line> entryLines(const QByteArray &bytes, PlaylistFile::Format format, QTextCodec *codec, int *nulLines,
                       PlaylistFile::Encoding *encoding, bool *saysEncoding = nullptr)
{
    Decoded decoded = decodedLines(bytes, codec);
    if (encoding)
        *encoding = decoded.encoding;
    if (saysEncoding)
        *saysEncoding = decoded.saysEncoding;
    QList<Line> result;
    int nul = 0;
    for (Line &line : decoded.lines) {
        if (line.nul) {
            ++nul;
            if (format == PlaylistFile::M3u && !line.bytes.isNull() && !line.bytes.startsWith('#'))
                result << std::move(line);
            continue;
        }
        QString &text = line.text;
        if (format == PlaylistFile::M3u) {
            if (text.startsWith(QLatin1Char('#')))
                continue;
        } else {
            if (!text.startsWith(QLatin1String("File")))
                continue;
            const int eq = text.indexOf(QLatin1Char('='));
            if (eq >= 0)
                text = text.mid(eq + 1);
            line.bytes = QByteArray();
        }
        const QString path = localPath(text);
        if (!path.isNull())
            text = path;
        if (text.trimmed().isEmpty())
            continue;
        result << std::move(line);
    }
    if (nulLines)
        *nulLines = nul;
    return result;
}

bool holdsOnOneLine(const QString &name)
{
    return !name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r'))
        && !name.contains(QChar(0)) && !name.startsWith(QLatin1Char('#')) && !name.trimmed().isEmpty()
        && !name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

// A line of a list to be written: the text to encode, or bytes that go as
// they are; and the text each must read back as.
struct Out
{
    QString line;
    QByteArray bytes;
    QString expected;
    QString expectedOfLine;
    bool nul = false;
    bool mayCarry = false;
    bool mustCarry = false;
    bool carried = false;
};

QByteArray assemble(const QByteArray &head, QTextCodec *body, const QList<Out> &outs)
{
    QByteArray result = head;
    QString run;
    for (const Out &out : outs) {
        if (!out.carried) {
            run += out.line + QLatin1Char('\n');
            continue;
        }
        if (!run.isEmpty()) {
            result += body->fromUnicode(run);
            run.clear();
        }
        // The reader takes a CR before the line feed for part of the line end.
        result += out.bytes + (out.bytes.endsWith('\r') ? "\r\n" : "\n");
    }
    if (!run.isEmpty())
        result += body->fromUnicode(run);
    return result;
}

// Do the bytes read back, with codec chosen, as exactly the lines meant?
// Lines written from text that is not plain ASCII must read so with any
// codec chosen: the file must say what it is in. Bytes carried as they were
// read may read as they did, through the codec chosen.
bool readsBack(const QByteArray &bytes, QTextCodec *codec, const QList<Out> &outs)
{
    bool saysEncoding = true;
    const QList<Line> back = entryLines(bytes, PlaylistFile::M3u, codec, nullptr, nullptr, &saysEncoding);
    if (back.size() != outs.size())
        return false;
    if (!saysEncoding) {
        for (const Out &out : outs) {
            if (!out.carried && !isPlainText(out.line))
                return false;
        }
    }
    for (qsizetype i = 0; i < back.size(); ++i) {
        const Out &out = outs.at(i);
        if (back.at(i).nul != out.nul || (!out.nul && back.at(i).text != (out.carried ? out.expected : out.expectedOfLine))
            || (out.carried && back.at(i).bytes != out.bytes))
            return false;
    }
    return true;
}

struct ReadResult
{
    DataFile::Status status = DataFile::Missing;
    QString error;
    QList<PlaylistFile::Entry> entries;
    PlaylistFile::Encoding encoding;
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
    QList<Line> lines = entryLines(bytes, PlaylistFile::formatOf(path), codec, &nulLines, &result.encoding);
    if (nulLines > 0)
        qWarning("Playlist: %s: %d lines hold a NUL byte and name nothing", qPrintable(path), nulLines);
    const QString listDir = QFileInfo(path).path();
    result.entries.reserve(lines.size());
    for (Line &line : lines) {
        const QString name = line.nul ? QString() : PlaylistFile::resolve(line.text, listDir);
        result.entries.append(PlaylistFile::Entry{std::move(line.text), name, std::move(line.bytes), line.exact});
    }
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
    for (Line &line : entryLines(bytes, format, codec, nulLines, nullptr)) {
        if (!line.nul)
            result << std::move(line.text);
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
    listing.encoding = std::move(list.encoding);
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
    QList<Entry> rows;
    rows.reserve(names.size());
    for (const QString &name : names)
        rows.append(Entry{name, name});
    return write(rows, Encoding(), codec);
}

QByteArray PlaylistFile::write(const QList<Entry> &entries, const Encoding &readAs, QTextCodec *codec)
{
    QList<Out> outs;
    outs.reserve(entries.size());
    bool anyBytes = false;
    for (const Entry &entry : entries) {
        Out out;
        out.expected = entry.text;
        out.bytes = entry.bytes;
        out.nul = entry.text.isNull();
        out.mayCarry = !entry.bytes.isNull();
        if (!out.nul) {
            out.line = lineFor(entry.text);
            // An address with a line end in it reads back with it escaped.
            const QString path = localPath(out.line);
            out.expectedOfLine = path.isNull() ? out.line : path;
        }
        // What was read from a line but cannot be written as one (a CR
        // within it) is not written anew either.
        out.mustCarry = out.mayCarry && (!entry.exact || out.nul || out.expectedOfLine != entry.text);
        anyBytes = anyBytes || out.mayCarry;
        outs << out;
    }

    // Ways to write them, in order: as the list was read, the entries kept
    // from it byte for byte and the rows in its encoding; in the encoding
    // of the rows, with what the codec read right in it too and only what
    // it could not read (a NUL line, bytes it could not decode) as it was;
    // as the list was read, its codec said in the file; in UTF-8 after a
    // mark. The first that reads back as it should.
    struct Form
    {
        QByteArray head;
        QTextCodec *body;
        bool carryAll;
    };
    QList<Form> forms;
    QTextCodec *readBody = anyBytes && !readAs.codec.isEmpty() ? QTextCodec::codecForName(readAs.codec) : nullptr;
    if (readBody)
        forms.append({readAs.head, readBody, true});
    QString text;
    for (const Out &out : std::as_const(outs)) {
        if (!out.mustCarry)
            text += out.line + QLatin1Char('\n');
    }
    const QByteArray inCodec = codec->fromUnicode(text);
    if (isPlainText(text) && readsAscii(codec) && inCodec == text.toLatin1()) {
        forms.append({QByteArray(), codec, false});
    } else if (codec->mibEnum() == 106) {
        // Unmarked: valid UTF-8 beyond ASCII reads as UTF-8 without a mark,
        // and mplayer takes a mark for part of the first name. ASCII with
        // control characters (another reader's codec could take them for
        // its escapes), and a first name that begins with U+FEFF (it would
        // read as a mark), keep the mark.
        if (!isAscii(text.toUtf8()) && !text.startsWith(QChar(0xFEFF)))
            forms.append({QByteArray(), codec, false});
    } else if (writesLineFeedAsByte(codec)) {
        // Said in the file, so that another codec chosen at the next start
        // does not read it; only where the bytes read back as the very same
        // lines (a codec that cannot hold a name would replace it by "?" or
        // drop it). Lines of a codec that writes no line-feed byte (UTF-16,
        // UTF-32, EBCDIC) are no lines to any other reader.
        forms.append({"#EXTENC:" + codec->name() + '\n', codec, false});
    }
    if (readBody && readAs.head.isEmpty())
        forms.append({"#EXTENC:" + readBody->name() + '\n', readBody, true});
    // Marked, so that a reader with another codec chosen reads it right.
    forms.append({QByteArray("\xEF\xBB\xBF"), utf8Codec(), false});
    QByteArray bytes;
    for (const Form &form : std::as_const(forms)) {
        for (Out &out : outs)
            out.carried = form.carryAll ? out.mayCarry : out.mustCarry;
        bytes = assemble(form.head, form.body, outs);
        if (readsBack(bytes, codec, outs))
            break;
    }
    return bytes;
}
