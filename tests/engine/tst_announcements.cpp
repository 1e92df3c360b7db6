// One table of announcement shapes, run against every place that tells an
// announcement of mplayer's ("Playing <name>." after an empty line) from a
// line that only looks like one: the playback run's reader, the walk over an
// identification pass's output, its quick count of shapes and the pass's
// live scan while the output arrives. Where a place answers differently by
// design, the row says so in that place's column.

#include "identifyblocks.h"
#include "identifyoutput.h"
#include "identifypass.h"
#include "linesplitter.h"
#include "statusreader.h"
#include "testenv.h"

#include <QObject>

class IdentifyPassTestAccess
{
public:
    static void receive(IdentifyPass &pass, const char *data, qsizetype size)
    {
        pass.received(data, int(size));
    }
    static int current(const IdentifyPass &pass) { return pass.current; }
    static qsizetype currentStart(const IdentifyPass &pass) { return pass.currentStart; }
};

namespace {

// An answer about one line: the index of the name it announces, else "-".
QString answer(int index)
{
    return index >= 0 ? QString::number(index) : QStringLiteral("-");
}

// The reads of a child arrive in blocks of any size.
const QList<qsizetype> blockSizes{1, 2, 7, 1024};

QList<QByteArrayView> blocks(const QByteArray &output, qsizetype size)
{
    QList<QByteArrayView> result;
    for (qsizetype at = 0; at < output.size(); at += size)
        result << QByteArrayView(output).sliced(at, qMin(size, output.size() - at));
    return result;
}

// The lines of a playback run's output as its reader gives them; empty ones
// are left out.
QList<StatusReader::Line> readerLines(const QList<QByteArray> &names, const QByteArray &output, qsizetype block)
{
    LineSplitter splitter;
    StatusReader reader;
    reader.start(names);
    QList<StatusReader::Line> lines;
    for (const QByteArrayView part : blocks(output, block))
        lines += reader.read(splitter.feed(part));
    lines += reader.finish(splitter.flush());
    lines.removeIf([](const StatusReader::Line &line) { return line.bytes.isEmpty(); });
    return lines;
}

IdentifyQueue::Batch batchOf(const QList<QByteArray> &names)
{
    IdentifyQueue::Batch batch;
    for (const QByteArray &name : names) {
        batch.names << QString::fromUtf8(name);
        batch.arguments << name;
    }
    return batch;
}

} // namespace

class AnnouncementsTest : public QObject
{
    Q_OBJECT

private slots:
    void playback();
    void playback_data() { shapes_data(); }
    void identificationWalk();
    void identificationWalk_data() { shapes_data(); }
    void identificationWalkInBlocks();
    void identificationWalkInBlocks_data() { shapes_data(); }
    void identificationCount();
    void identificationCount_data() { shapes_data(); }
    void identificationLiveScan();
    void identificationLiveScan_data() { shapes_data(); }

private:
    static void shapes_data();
};

// Each row: the run's names, the output before the line looked at (ending in
// a line break), the line and what follows it; then each place's answer.
// playback, walk and live: the index of the name the line announces, "-"
// for none; the walk says "out of turn" for a line it takes for no
// announcement that still names a name of the pass (the pass is doubtful).
// count: "counted" when the quick count counts the line as a shape.
//
// By design:
// - playback takes any name of the run, in turn or not (a step back,
//   shuffle, -loop's first file again); identification takes the next name
//   or a later one (mplayer passed one over), never an earlier one.
// - the count knows no names, nor the turn: it counts every "Playing" line
//   after an empty line.
// - the live scan looks at a line once it has ended, and has no "out of
//   turn": what it does not take up is "-".
void AnnouncementsTest::shapes_data()
{
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("playback");
    QTest::addColumn<QString>("walk");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("live");

    const QList<QByteArray> abc{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"};
    const QByteArray start("Starting playback...\n");
    const QByteArray afterA = "\nPlaying /m/a.mp3.\n" + start + "\n";
    const QByteArray longName = "/m/" + QByteArray(3990, 'd') + ".mp3";

    QTest::newRow("in turn") << abc << afterA << QByteArray("Playing /m/b.mp3.\n") << start << "1"
                             << "1" << "counted" << "1";
    QTest::newRow("at the very start of the output")
        << abc << QByteArray() << QByteArray("Playing /m/a.mp3.\n") << start << "0" << "0" << "counted" << "0";
    QTest::newRow("indented") << abc << afterA << QByteArray("  Playing /m/b.mp3.\n") << start << "1" << "1"
                              << "counted" << "1";
    QTest::newRow("out of turn: a later name")
        << abc << afterA << QByteArray("Playing /m/c.mp3.\n") << start << "2" << "2" << "counted" << "2";
    QTest::newRow("out of turn: an earlier name")
        << abc << QByteArray(afterA + "Playing /m/b.mp3.\n" + start + "\n") << QByteArray("Playing /m/a.mp3.\n")
        << start << "0" << "out of turn" << "counted" << "-";
    QTest::newRow("out of turn: the same name again")
        << abc << afterA << QByteArray("Playing /m/a.mp3.\n") << start << "0" << "out of turn" << "counted" << "-";
    QTest::newRow("cut by mplayer")
        << QList<QByteArray>{"/m/a.mp3", longName} << afterA << QByteArray("Playing " + longName.left(3061) + "\n")
        << start << "1" << "1" << "counted" << "1";
    QTest::newRow("out of turn: a later name cut by mplayer")
        << QList<QByteArray>{"/m/a.mp3", "/m/b.mp3", longName} << afterA
        << QByteArray("Playing " + longName.left(3061) + "\n") << start << "2" << "out of turn" << "counted" << "-";
    QTest::newRow("out of turn: a later name holding a line break")
        << QList<QByteArray>{"/m/a.mp3", "/m/b.mp3", "/m/c\nd.mp3"} << afterA << QByteArray("Playing /m/c\nd.mp3.\n")
        << start << "2" << "2" << "counted" << "2";
    QTest::newRow("a short beginning is no cut")
        << QList<QByteArray>{"/m/a.mp3", "/m/bcd.mp3"} << afterA << QByteArray("Playing /m/bc\n") << start << "-"
        << "-" << "counted" << "-";
    QTest::newRow("after a text line") << abc << QByteArray("\nPlaying /m/a.mp3.\n title: x\n")
                                       << QByteArray("Playing /m/b.mp3.\n") << start << "-" << "-" << "-" << "-";
    QTest::newRow("after a status line")
        << abc << QByteArray("\nPlaying /m/a.mp3.\n" + start + "A:   1.0 (01.0) of 3.0 \x1b[J\r")
        << QByteArray("Playing /m/b.mp3.\n") << start << "-" << "-" << "-" << "-";
    QTest::newRow("after a status line and an empty line")
        << abc << QByteArray("\nPlaying /m/a.mp3.\n" + start + "A:   1.0 (01.0) of 3.0 \x1b[J\r\n\n")
        << QByteArray("Playing /m/b.mp3.\n") << start << "1" << "1" << "counted" << "1";
    QTest::newRow("after an empty line, naming nothing of the run")
        << abc << afterA << QByteArray("Playing with fire\n") << start << "-" << "-" << "counted" << "-";
    QTest::newRow("a name of the run with more after it")
        << abc << afterA << QByteArray("Playing /m/b.mp3.x\n") << start << "-" << "-" << "counted" << "-";
    QTest::newRow("a name holding a line break")
        << QList<QByteArray>{"/m/a.mp3", "/m/b\nc.mp3"} << afterA << QByteArray("Playing /m/b\nc.mp3.\n") << start
        << "1" << "1" << "counted" << "1";
    QTest::newRow("a name holding a carriage return")
        << QList<QByteArray>{"/m/a.mp3", "/m/b\rc.mp3"} << afterA << QByteArray("Playing /m/b\rc.mp3.\n") << start
        << "1" << "1" << "counted" << "1";
    QTest::newRow("a name holding an announcement")
        << QList<QByteArray>{"/m/y\n\nPlaying /m/z.mp3", "/m/z.mp3"} << QByteArray()
        << QByteArray("Playing /m/y\n\nPlaying /m/z.mp3.\n") << start << "0" << "0" << "counted" << "0";
    QTest::newRow("the end of the output")
        << abc << afterA << QByteArray("Playing /m/b.mp3.") << QByteArray() << "1" << "1" << "counted" << "-";
}

void AnnouncementsTest::playback()
{
    QFETCH(QList<QByteArray>, names);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, after);
    QFETCH(QString, playback);
    const qsizetype at = readerLines(names, before, before.size() + 1).size();
    for (const qsizetype block : blockSizes) {
        const QList<StatusReader::Line> lines = readerLines(names, before + line + after, block);
        QVERIFY(at < lines.size());
        QCOMPARE(answer(lines.at(at).announced), playback);
    }
}

void AnnouncementsTest::identificationWalk()
{
    QFETCH(QList<QByteArray>, names);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, after);
    QFETCH(QString, walk);
    const qsizetype at = IdentifyOutput::split(before, nullptr, names).size();
    bool doubtful = false;
    const QList<IdentifyOutput::Line> lines = IdentifyOutput::split(before + line + after, nullptr, names, &doubtful);
    QVERIFY(at < lines.size());
    const int announced = lines.at(at).announced;
    QCOMPARE(announced < 0 && doubtful ? QStringLiteral("out of turn") : answer(announced), walk);
}

// The walk while the output arrives answers every line as the walk over the
// whole output does.
void AnnouncementsTest::identificationWalkInBlocks()
{
    QFETCH(QList<QByteArray>, names);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, after);
    for (const qsizetype block : identifyblocks::blockSizes()) {
        identifyblocks::checkInBlocks(before + line + after, names, nullptr, block);
        if (QTest::currentTestFailed())
            return;
    }
    identifyblocks::checkCutAnywhere(before + line + after, names);
}

void AnnouncementsTest::identificationCount()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, after);
    QFETCH(QString, count);
    const qsizetype added = IdentifyOutput::announcementShapes(before + line + after)
                            - IdentifyOutput::announcementShapes(before + after);
    QCOMPARE(added > 0 ? QStringLiteral("counted") : QStringLiteral("-"), count);
}

void AnnouncementsTest::identificationLiveScan()
{
    QFETCH(QList<QByteArray>, names);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, after);
    QFETCH(QString, live);
    const QByteArray output = before + line + after;
    for (const qsizetype block : blockSizes) {
        IdentifyPass pass(batchOf(names));
        for (const QByteArrayView part : blocks(output, block))
            IdentifyPassTestAccess::receive(pass, part.data(), part.size());
        const bool onLine = IdentifyPassTestAccess::currentStart(pass) == before.size();
        QCOMPARE(answer(onLine ? IdentifyPassTestAccess::current(pass) : -1), live);
    }
}

VEMBA_TEST_MAIN_CORE(AnnouncementsTest)
#include "tst_announcements.moc"
