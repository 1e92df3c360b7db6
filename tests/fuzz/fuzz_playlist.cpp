// .m3u and .pls files: reading any bytes, and writing names then reading them.
//
// Properties: no entry read holds a NUL or a line end; names written with
// any codec read back as the same names, in order, with the same codec or
// another; names come back from the saved playlist as written: a path,
// whatever it holds (line ends, a leading "#", percent signs, a
// "file:" look), comes back as itself, and any name as one entry in its
// place, never as pieces; the entries of a list read line by line, written
// back with a row after them, read back as the same entries, each in its
// place, those the codec could not read (a NUL line, bytes it could not
// decode) from the very same bytes.
#include "fuzzcheck.h"
#include "playlistfile.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextCodec>

namespace {

// What an M3U line holds as it is (the writer escapes anything else).
bool isEntry(const QString &name)
{
    return !name.contains(QChar(0)) && !name.contains(QLatin1Char('\r'))
        && !name.startsWith(QLatin1Char('#')) && !name.trimmed().isEmpty()
        && !name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    static QTextCodec *const codecs[] = {
        QTextCodec::codecForName("UTF-8"),     QTextCodec::codecForName("ISO-8859-1"),
        QTextCodec::codecForName("UTF-16LE"),  QTextCodec::codecForName("UTF-16"),
        QTextCodec::codecForName("UTF-32BE"),  QTextCodec::codecForName("Shift_JIS"),
        QTextCodec::codecForName("KOI8-R"),    QTextCodec::codecForName("IBM037"),
        QTextCodec::codecForName("ISO-2022-JP"), QTextCodec::codecForName("GB18030"),
    };
    constexpr unsigned codecCount = sizeof codecs / sizeof codecs[0];
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    FuzzRandom random(data, size);
    QTextCodec *codec = codecs[random.next(codecCount)];

    for (PlaylistFile::Format format : { PlaylistFile::M3u, PlaylistFile::Pls }) {
        int nulLines = 0;
        const QStringList read = PlaylistFile::entries(all, format, codec, &nulLines);
        FUZZ_CHECK(nulLines >= 0);
        for (const QString &entry : read) {
            FUZZ_CHECK(!entry.contains(QChar(0)));
            FUZZ_CHECK(!entry.contains(QLatin1Char('\n')));
        }
    }

    QStringList names;
    for (const QString &line : QString::fromUtf8(all).split(QLatin1Char('\n'))) {
        if (isEntry(line))
            names << line;
    }
    const QByteArray written = PlaylistFile::write(names, codec);
    FUZZ_CHECK(PlaylistFile::entries(written, PlaylistFile::M3u, codec) == names);
    FUZZ_CHECK(PlaylistFile::entries(written, PlaylistFile::M3u, codecs[random.next(codecCount)]) == names);

    // Names as rows hold them: paths and addresses cut from the input at
    // a byte no name needs, with line ends and everything else inside.
    QStringList rows;
    for (const QString &piece : QString::fromUtf8(all).split(QChar(0x01))) {
        if (piece.contains(QChar(0)))
            continue;
        if (random.next(2) == 0)
            rows << QLatin1Char('/') + piece;
        else if (!piece.trimmed().isEmpty())
            rows << QStringLiteral("http://h/") + piece;
    }
    const QStringList back = PlaylistFile::entries(PlaylistFile::write(rows, codec), PlaylistFile::M3u,
                                                   codecs[random.next(codecCount)]);
    FUZZ_CHECK(back.size() == rows.size());
    for (int i = 0; i < rows.size() && i < back.size(); ++i) {
        const QString &row = rows.at(i);
        const bool lineEnd = row.contains(QLatin1Char('\n')) || row.contains(QLatin1Char('\r'));
        if (row.startsWith(QLatin1Char('/')) || !lineEnd)
            FUZZ_CHECK(back.at(i) == row);
        else
            FUZZ_CHECK(!back.at(i).contains(QLatin1Char('\n')) && !back.at(i).contains(QLatin1Char('\r')));
    }

    // The entries of a list as read, kept and written back after a row.
    // Reading says what it skips; here that is every other input.
    static const QtMessageHandler quiet = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    Q_UNUSED(quiet);
    static QTemporaryDir dir;
    const QString list = dir.path() + QStringLiteral("/fuzz.m3u");
    const auto readBack = [&](const QByteArray &bytes) {
        QFile file(list);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
        file.close();
        return PlaylistFile::readEntries(list, codec);
    };
    const PlaylistFile::Listing listing = readBack(all);
    if (!listing.encoding.codec.isEmpty()) {
        QList<PlaylistFile::Entry> kept = listing.entries;
        for (const PlaylistFile::Entry &entry : std::as_const(kept)) {
            FUZZ_CHECK(!entry.bytes.isNull());
            FUZZ_CHECK(entry.text.isNull() == entry.bytes.contains('\0'));
        }
        const QString row = QStringLiteral("/fuzz/row.wav");
        kept.append(PlaylistFile::Entry{row, row});
        const QList<PlaylistFile::Entry> back = readBack(PlaylistFile::write(kept, listing.encoding, codec)).entries;
        FUZZ_CHECK(back.size() == kept.size());
        for (qsizetype i = 0; i < back.size() && i < kept.size(); ++i) {
            FUZZ_CHECK(back.at(i).text == kept.at(i).text && back.at(i).text.isNull() == kept.at(i).text.isNull());
            if (!kept.at(i).exact)
                FUZZ_CHECK(back.at(i).bytes == kept.at(i).bytes);
        }
    }
    return 0;
}
