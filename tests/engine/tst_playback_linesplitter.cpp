/*
 * Checks LineSplitter, which turns blocks of a child process's output into whole lines: feed takes
 * a block and returns the lines it completes, flush hands back the unfinished tail, and hasRest
 * says whether such a tail is held. A "\r" followed by "\n" is one line end even when the two
 * arrive in separate blocks, so the splitter carries a pending "\r" from one feed to the next, and
 * reset and flush drop it along with any rest. The same recorded output is fed whole, cut at every
 * byte and fed byte by byte, and must always give the same lines.
 */
#include "linesplitter.h"
#include "testenv.h"

#include <QObject>

namespace {

// A stretch of mplayer 1.5's playback output: status lines overwritten with
// "\r" and closed by an escape, a name with a multi-byte character, "\r\n"
// and "\n" line ends, and an unfinished last line.
const QByteArray recorded =
    "MPlayer UNKNOWN-12 (C) 2000-2023 MPlayer Team\n"
    "\n"
    "Playing /tmp/M\xc3\xbcsic/a.wav.\n"
    "Audio only file format detected.\r\n"
    "Starting playback...\n"
    "A:  -0.0 (unknown) of 2.0 (02.0) ??,?% \x1b[J\r"
    "A:   0.0 (00.0) of 2.0 (02.0) ??,?% \x1b[J\r"
    "A:   0.1 (00.0) of 2.0 (02.0) ??,?% \x1b[J\r"
    "A:1101.2 (18:21.2) of 1200.0 (20:00.0)  0.0% \x1b[J\r"
    "\n"
    "\r\r"
    "Exiting... (End of file)\n"
    "tail without end";

// Each "\r", "\n" or "\r\n" closes one line and the escapes stay in the text: the last status
// line's "\r" and the "\n" after it make one end, while the "\r\r" that follows gives the two
// empty lines before "Exiting...".
const QList<QByteArray> expectedLines = {
    "MPlayer UNKNOWN-12 (C) 2000-2023 MPlayer Team",
    "",
    "Playing /tmp/M\xc3\xbcsic/a.wav.",
    "Audio only file format detected.",
    "Starting playback...",
    "A:  -0.0 (unknown) of 2.0 (02.0) ??,?% \x1b[J",
    "A:   0.0 (00.0) of 2.0 (02.0) ??,?% \x1b[J",
    "A:   0.1 (00.0) of 2.0 (02.0) ??,?% \x1b[J",
    "A:1101.2 (18:21.2) of 1200.0 (20:00.0)  0.0% \x1b[J",
    "",
    "",
    "Exiting... (End of file)",
    "tail without end",
};

// Feeds the blocks in order and appends what flush returns, so the unfinished last line is counted
// too.
QList<QByteArray> feedAll(LineSplitter &splitter, const QList<QByteArrayView> &blocks)
{
    QList<QByteArray> lines;
    for (QByteArrayView block : blocks)
        lines += splitter.feed(block);
    lines += splitter.flush();
    return lines;
}

} // namespace

class TestLineSplitter : public QObject
{
    Q_OBJECT

private slots:
    void wholeStreamGivesEveryLine()
    {
        LineSplitter splitter;
        QCOMPARE(feedAll(splitter, {recorded}), expectedLines);
    }

    void sameLinesWhereverOneBlockEnds()
    {
        const QByteArrayView all(recorded);
        // Cuts run from 0 to the full size, so an empty first block and an empty second block are
        // both tried, and some cut falls between each "\r" and its "\n".
        for (qsizetype cut = 0; cut <= all.size(); ++cut) {
            LineSplitter splitter;
            const QList<QByteArray> lines = feedAll(splitter, {all.first(cut), all.sliced(cut)});
            if (lines != expectedLines)
                QFAIL(qPrintable(QStringLiteral("cut at byte %1").arg(cut)));
        }
    }

    void sameLinesFedByteByByte()
    {
        LineSplitter splitter;
        QList<QByteArrayView> blocks;
        for (qsizetype i = 0; i < recorded.size(); ++i)
            blocks.append(QByteArrayView(recorded).sliced(i, 1));
        QCOMPARE(feedAll(splitter, blocks), expectedLines);
    }

    void lineEnds_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("rest");
        QTest::newRow("line feed") << QByteArray("a\nb\n") << QList<QByteArray>{"a", "b"} << QByteArray();
        QTest::newRow("carriage return and line feed")
            << QByteArray("a\r\nb\r\n") << QList<QByteArray>{"a", "b"} << QByteArray();
        QTest::newRow("lone carriage return") << QByteArray("a\rb\r") << QList<QByteArray>{"a", "b"} << QByteArray();
        // Only "\r" then "\n" pairs up; the reverse order closes two lines, the second of them
        // empty.
        QTest::newRow("line feed then carriage return are two ends")
            << QByteArray("a\n\rb\n") << QList<QByteArray>{"a", "", "b"} << QByteArray();
        QTest::newRow("unfinished rest is kept") << QByteArray("a\nbc") << QList<QByteArray>{"a"} << QByteArray("bc");
        QTest::newRow("nothing finished") << QByteArray("abc") << QList<QByteArray>{} << QByteArray("abc");
    }

    void lineEnds()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, rest);
        LineSplitter splitter;
        QCOMPARE(splitter.feed(input), lines);
        QCOMPARE(splitter.hasRest(), !rest.isEmpty());
        // flush returns the rest as its one line, or nothing when no rest is held.
        QCOMPARE(splitter.flush(), rest.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{rest});
        QVERIFY(!splitter.hasRest());
    }

    void resetForgetsTheLastChild()
    {
        LineSplitter splitter;
        splitter.feed("half a li");
        splitter.feed("ne\r");
        splitter.reset();
        // Neither the rest nor the pending "\r" reaches the next child.
        QCOMPARE(splitter.feed("\nnext\n"), (QList<QByteArray>{"", "next"}));
    }

    void flushEndsTheRun()
    {
        LineSplitter splitter;
        splitter.feed("last\r");
        // The "\r" already closed "last", so flush has nothing to give; it still drops the pending
        // "\r", which is why the next "\n" closes an empty line.
        QCOMPARE(splitter.flush(), QList<QByteArray>{});
        QCOMPARE(splitter.feed("\nnew\n"), (QList<QByteArray>{"", "new"}));
    }
};

VEMBA_TEST_MAIN_CORE(TestLineSplitter)
#include "tst_playback_linesplitter.moc"
