// .m3u and .pls files: reading any bytes, and writing names then reading them.
//
// Properties: no entry read holds a NUL or a line end; names written with
// any codec read back as the same names, in order, with the same codec.
#include "fuzzcheck.h"
#include "playlistfile.h"

#include <QByteArray>
#include <QStringList>
#include <QTextCodec>

namespace {

// What an M3U line can hold as an entry at all.
bool isEntry(const QString &name)
{
    return !name.contains(QChar(0)) && !name.endsWith(QLatin1Char('\r'))
        && !name.startsWith(QLatin1Char('#')) && !name.trimmed().isEmpty();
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
    return 0;
}
