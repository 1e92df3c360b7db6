// Status output of a playback run: the line splitter and the status-line parser.
//
// Properties: the lines do not depend on how the bytes are cut into blocks
// (of at most 1024 bytes, as the process layer delivers them); the position
// of an "A:" line is the number right after "A:" (seconds, m:s or h:m:s), and
// so is that of a "V:" line once the parser reads those; a run's file is
// announced only by its own name (which may hold line breaks), right after
// an empty line, never by a line of the output that merely looks like an
// announcement, however the bytes are cut.
#include "fuzzcheck.h"
#include "linesplitter.h"
#include "statusparser.h"
#include "statusreader.h"

#include <QByteArray>
#include <QList>

namespace {

void splitterIgnoresHowBytesAreCut(const QByteArray &all, FuzzRandom &random)
{
    LineSplitter whole;
    QList<QByteArray> once = whole.feed(all);
    once += whole.flush();

    LineSplitter pieces;
    QList<QByteArray> cut;
    for (qsizetype at = 0; at < all.size();) {
        const qsizetype n = qMin<qsizetype>(1 + random.next(1024), all.size() - at);
        cut += pieces.feed(QByteArrayView(all).sliced(at, n));
        at += n;
    }
    cut += pieces.flush();
    FUZZ_CHECK(once == cut);
    for (const QByteArray &line : once) {
        FUZZ_CHECK(!line.contains('\n') && !line.contains('\r'));
        const StatusParser::Line parsed = StatusParser::parse(line);
        FUZZ_CHECK(parsed.position >= 0);
    }
}

// One status line around a known position, with the rest of the line taken
// from the input.
void positionIsTheNumberAfterTheTag(const QByteArray &all, FuzzRandom &random, const char *tag,
                                    bool onlyWhenRead)
{
    const long long h = random.next(200);
    const long long m = random.next(60);
    const long long s = random.next(60);
    const long long plain = random.next(100000000);
    QByteArray number;
    long long expected = 0;
    switch (random.next(3)) {
    case 0:
        number = QByteArray::number(plain);
        expected = plain;
        break;
    case 1:
        number = QByteArray::number(m) + ':' + QByteArray::number(s).rightJustified(2, '0');
        expected = m * 60 + s;
        break;
    default:
        number = QByteArray::number(h) + ':' + QByteArray::number(m).rightJustified(2, '0') + ':'
            + QByteArray::number(s).rightJustified(2, '0');
        expected = (h * 60 + m) * 60 + s;
        break;
    }
    if (random.next(2))
        number += '.' + QByteArray::number(random.next(10));
    static const char *const leads[] = { "", " ", "\x1b[K", "\x1b[A\r" };
    static const char *const gaps[] = { "", " ", "   ", "\t" };
    static const char *const ends[] = { " ", " (", "\x1b[J", "\t" };
    // The rest as mplayer might print it: anything, once the number has ended.
    QByteArray rest = all.left(200);
    rest.replace('\n', ' ');
    rest.replace('\r', ' ');
    // A line with an "A:" anywhere takes its position from there.
    if (qstrcmp(tag, "V:") == 0)
        rest.replace("A:", "a:");
    const QByteArray line = QByteArray(leads[random.next(4)]) + tag + gaps[random.next(4)] + number
        + ends[random.next(4)] + rest;
    const StatusParser::Line parsed = StatusParser::parse(line);
    if (onlyWhenRead && parsed.kind == StatusParser::Other)
        return;
    FUZZ_CHECK(parsed.kind == StatusParser::Position);
    FUZZ_CHECK(parsed.position == (expected > 0x7fffffff ? 0x7fffffff : expected));
}

QList<StatusReader::Line> readAll(const QList<QByteArray> &names, const QByteArray &output, FuzzRandom &random)
{
    LineSplitter splitter;
    StatusReader reader;
    reader.start(names);
    QList<StatusReader::Line> lines;
    for (qsizetype at = 0; at < output.size();) {
        const qsizetype n = qMin<qsizetype>(1 + random.next(1024), output.size() - at);
        lines += reader.read(splitter.feed(QByteArrayView(output).sliced(at, n)));
        at += n;
    }
    lines += reader.finish(splitter.flush());
    return lines;
}

void onlyTheRunsNamesAreAnnounced(const QByteArray &all, FuzzRandom &random)
{
    // A name from the input, and output lines (tags, other names) that may
    // say "Playing" anything but this name.
    const qsizetype cut = all.isEmpty() ? 0 : qsizetype(random.next(int(qMin<qsizetype>(all.size(), 300))));
    QByteArray name = "/m/" + all.left(cut);
    if (name.contains('.'))
        name.replace('.', '_');
    QByteArray rest = all.mid(cut);
    rest.replace("Playing /m/", "Playing /n/");
    // mplayer's own announcements follow an empty line; the one after a
    // line of text is none.
    const QByteArray output = "Playing " + name + ".\n" + rest + "\nx\nPlaying " + name + ".\n\nPlaying " + name
        + ".\n";
    const QList<StatusReader::Line> lines = readAll({name}, output, random);
    QByteArray shown = name;
    shown.replace("\r\n", "\n");
    shown.replace('\r', '\n');
    QList<int> announced;
    for (const StatusReader::Line &line : lines) {
        if (line.announced >= 0) {
            FUZZ_CHECK(line.announced == 0);
            FUZZ_CHECK(line.bytes == "Playing " + shown + ".");
            announced.append(line.announced);
        }
    }
    FUZZ_CHECK(announced.size() == 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    FuzzRandom random(data, size);
    splitterIgnoresHowBytesAreCut(all, random);
    positionIsTheNumberAfterTheTag(all, random, "A:", false);
    positionIsTheNumberAfterTheTag(all, random, "V:", true);
    onlyTheRunsNamesAreAnnounced(all, random);
    return 0;
}
