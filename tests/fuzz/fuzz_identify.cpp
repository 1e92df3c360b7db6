// Identification output: the split into lines, the walk and the prefix table.
//
// Properties: no line holds a line end or blanks at either end; the walk
// announces exactly the lines that begin with "Playing"; whole numbers read
// back as the numbers they print.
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

    const QList<IdentifyOutput::Line> lines = IdentifyOutput::split(all, codec);
    int playing = 0;
    MediaInfo info;
    for (const IdentifyOutput::Line &line : lines) {
        FUZZ_CHECK(!line.utf8.contains(QLatin1Char('\n')) && !line.utf8.contains(QLatin1Char('\r')));
        FUZZ_CHECK(line.utf8 == line.utf8.trimmed());
        FUZZ_CHECK(line.text == line.text.trimmed());
        if (IdentifyOutput::kind(line.utf8) == IdentifyOutput::Playing)
            ++playing;
        MediaInfoParser::parse(info, line.utf8, line.text);
    }
    int announced = 0;
    IdentifyOutput::Handlers handlers;
    handlers.playing = [&announced](const QString &) { ++announced; };
    IdentifyOutput::walk(lines, handlers);
    FUZZ_CHECK(announced == playing);

    const int n = int(random.next(0x7fffffff)) - int(random.next(0x7fffffff));
    FUZZ_CHECK(MediaInfoParser::toInt(QString::number(n)) == n);
    FUZZ_CHECK(MediaInfoParser::toInt(QStringLiteral(" %1 ").arg(n)) == n);
    const int seconds = int(random.next(0x7fffffff));
    FUZZ_CHECK(MediaInfoParser::toSeconds(QStringLiteral("%1.%2").arg(seconds).arg(random.next(100))) == seconds);
    return 0;
}
