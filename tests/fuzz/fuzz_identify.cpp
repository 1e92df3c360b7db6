// Identification output: the split into lines, the walk and the prefix table.
//
// Properties: no line has blanks at either end of its UTF-8 pieces (a tag value
// that spread over several lines comes back as one line, its pieces joined by
// line breaks, and a name may hold a line break); the walk
// announces only names the pass was given, each at most once and in their
// order, and exactly the lines the split marked as announcements; whole
// numbers read back as the numbers they print.
#include "fuzzcheck.h"
#include "identifyoutput.h"
#include "mediainfo.h"
#include "mediainfoparser.h"

#include <QByteArray>
#include <QTextCodec>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    static QTextCodec *const tagCodecs[] = { QTextCodec::codecForName("ISO-8859-1"),
                                             QTextCodec::codecForName("UTF-8"),
                                             QTextCodec::codecForName("Shift_JIS"),
                                             QTextCodec::codecForName("UTF-16LE") };
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    FuzzRandom random(data, size);
    QTextCodec *codec = tagCodecs[random.next(4)];

    // The pass's names: what the output itself announces, some left out, so
    // that both real announcements and look-alikes reach the walk.
    QList<QByteArray> names;
    for (qsizetype at = all.indexOf("Playing "); at >= 0; at = all.indexOf("Playing ", at + 1)) {
        const qsizetype end = all.indexOf(".\n", at);
        if (end < 0)
            break;
        if (random.next(4) != 0)
            names << all.mid(at + 8, end - at - 8);
    }

    const QList<IdentifyOutput::Line> lines = IdentifyOutput::split(all, codec, names);
    int marked = 0;
    MediaInfo info;
    for (const IdentifyOutput::Line &line : lines) {
        // A joined line is its stripped pieces with a line break between them
        // (the tag codec's decoding, UTF-16 say, can hold breaks of its own).
        // An announcement is a requested name, which may hold anything.
        for (const QString &piece : line.utf8.split(QLatin1Char('\n')))
            FUZZ_CHECK(line.announced >= 0 || piece == piece.trimmed());
        FUZZ_CHECK(line.text == line.text.trimmed() || line.text.contains(QLatin1Char('\n')));
        FUZZ_CHECK(line.announced >= -1 && line.announced < names.size());
        if (line.announced >= 0) {
            FUZZ_CHECK(IdentifyOutput::kind(line) == IdentifyOutput::Playing);
            ++marked;
        }
        MediaInfoParser::parse(info, line.utf8, line.text);
    }
    int announced = 0;
    int last = -1;
    IdentifyOutput::Handlers handlers;
    handlers.playing = [&](int name) {
        FUZZ_CHECK(name > last && name < names.size());
        last = name;
        ++announced;
    };
    IdentifyOutput::walk(lines, handlers);
    FUZZ_CHECK(announced == marked);

    const int n = int(random.next(0x7fffffff)) - int(random.next(0x7fffffff));
    FUZZ_CHECK(MediaInfoParser::toInt(QString::number(n)) == n);
    FUZZ_CHECK(MediaInfoParser::toInt(QStringLiteral(" %1 ").arg(n)) == n);
    const int seconds = int(random.next(0x7fffffff));
    FUZZ_CHECK(MediaInfoParser::toSeconds(QStringLiteral("%1.%2").arg(seconds).arg(random.next(100))) == seconds);
    return 0;
}
