/*
 * Tests how player output is read, in three layers. StatusParser::parse sorts one line into
 * Playing, Starting, Position or Other and pulls out a file name or a count of whole seconds, and
 * StatusParser::clean strips terminal escapes and outer blanks. LineSplitter rebuilds lines from
 * byte blocks cut at any point. StatusReader, after start is given a run's names, tags each joined
 * line with the index of the name it announces. Bytes go through the splitter's feed and flush
 * into the reader's read and finish, in that order, and every test is data-driven.
 */
#include "linesplitter.h"
#include "statusparser.h"
#include "statusreader.h"
#include "testenv.h"

#include <QObject>

// Registers the enum with Qt's metatype system so it can serve as a QTest column type and be
// fetched with QFETCH.
Q_DECLARE_METATYPE(StatusParser::Kind)

class TestStatusParser : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a raw line with the expected kind, name and position; name stays a null
    // QString and position stays 0 unless the kind carries them.
    void lines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<StatusParser::Kind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("position");

        QTest::newRow("playing") << QByteArray("Playing /mnt/card/a.mp3.") << StatusParser::Playing
                                 << QStringLiteral("/mnt/card/a.mp3") << 0;
        // Only the single closing dot is dropped: "x.." yields "x.", so a name that itself ends in
        // a dot survives.
        QTest::newRow("playing, only the last dot goes")
            << QByteArray("Playing x..") << StatusParser::Playing << QStringLiteral("x.") << 0;
        QTest::newRow("playing nothing") << QByteArray("Playing .") << StatusParser::Playing << QString() << 0;
        QTest::newRow("playing, blanks around")
            << QByteArray("  Playing   /a b.wav.  ") << StatusParser::Playing << QStringLiteral("/a b.wav") << 0;
        // The name bytes are decoded as UTF-8, as the expected QStringLiteral with its two
        // non-ASCII characters shows.
        QTest::newRow("playing, UTF-8 name")
            << QByteArray("Playing /M\xc3\xbcsik/\xe2\x82\xac.ogg.") << StatusParser::Playing
            << QStringLiteral("/M\u00fcsik/\u20ac.ogg") << 0;
        QTest::newRow("starting") << QByteArray("Starting playback...") << StatusParser::Starting << QString() << 0;
        QTest::newRow("starting after an escape")
            << QByteArray("\x1b[J\x1b[2KStarting playback...") << StatusParser::Starting << QString() << 0;
        // A cut "Starting playback..." is Other, so the whole text is needed for Starting.
        QTest::newRow("starting, cut") << QByteArray("Starting playb") << StatusParser::Other << QString() << 0;
        QTest::newRow("prefixes are case-sensitive")
            << QByteArray("playing a.wav.") << StatusParser::Other << QString() << 0;

        // Seconds are truncated, not rounded: 65.9 gives 65.
        QTest::newRow("audio status")
            << QByteArray("A:   65.9 (01:05.8) of 180.0 (03:00.0)  1.2% \x1b[J") << StatusParser::Position
            << QString() << 65;
        QTest::newRow("audio status, escape first")
            << QByteArray("\x1b[J A:   7.5 (07.5) of 9.0 (09.0) ??,?%") << StatusParser::Position << QString() << 7;
        QTest::newRow("negative zero at the start")
            << QByteArray("A:  -0.0 (unknown) of 2.0 (02.0) ??,?% \x1b[J") << StatusParser::Position << QString() << 0;
        // Once the number has four digits before the point, mplayer leaves no blank after the
        // colon, so parsing must not depend on one.
        QTest::newRow("past 1000 s there is no blank")
            << QByteArray("A:1101.2 (18:21.2) of 1200.0 (20:00.0)  0.0% \x1b[J") << StatusParser::Position
            << QString() << 1101;
        QTest::newRow("escape right after the number")
            << QByteArray("A:1234.5\x1b[J") << StatusParser::Position << QString() << 1234;
        QTest::newRow("no blank after the colon") << QByteArray("A:5.3") << StatusParser::Position << QString() << 5;
        // Colon parts combine as hours, minutes, seconds: 1*3600 + 2*60 + 3.7 = 3723.7, truncated
        // to 3723.
        QTest::newRow("h:m:s") << QByteArray("A: 1:02:03.7") << StatusParser::Position << QString() << 3723;
        QTest::newRow("m:s") << QByteArray("A: 2:05.9 of 3:00") << StatusParser::Position << QString() << 125;
        // Minutes are not capped at 59: 75*60 + 0 = 4500.
        QTest::newRow("minutes past 60 in m:s")
            << QByteArray("A: 75:00.0") << StatusParser::Position << QString() << 4500;
        // More than three colon parts yield position 0 while the kind stays Position.
        QTest::newRow("four parts read as nothing")
            << QByteArray("A: 1:2:3:4") << StatusParser::Position << QString() << 0;
        QTest::newRow("no number") << QByteArray("A: abc") << StatusParser::Position << QString() << 0;
        QTest::newRow("only the prefix") << QByteArray("A:") << StatusParser::Position << QString() << 0;
        // A part that does not read counts as 0: "x:30" gives 0*60 + 30 = 30.
        QTest::newRow("a part that does not read")
            << QByteArray("A: x:30") << StatusParser::Position << QString() << 30;
        // An out-of-range number saturates at the int maximum instead of wrapping.
        QTest::newRow("huge number is capped")
            << QByteArray("A: 99999999999999999999999") << StatusParser::Position << QString() << 0x7fffffff;
        QTest::newRow("video status") << QByteArray("A:   1.2 V:   1.2 A-V:  0.000 ct:  0.000   3/  3 ??% ??% ??,?% 0 0 \x1b[J")
                                      << StatusParser::Position << QString() << 1;

        // A status that starts with "V:" and has no "A:" is still a Position.
        QTest::newRow("video only, as mplayer writes it")
            << QByteArray("V:   2.9   0/   0  0%  0%  0.0% 0 0 \x1b[J") << StatusParser::Position << QString() << 2;
        QTest::newRow("video only, escape first")
            << QByteArray("\x1b[J V:  65.0 1625/1625  1%  2%  0.0% 0 0") << StatusParser::Position << QString() << 65;
        QTest::newRow("video only, past 1000 s")
            << QByteArray("V:1101.2 27530/27530  0%  0%  0.0% 0 0 \x1b[J") << StatusParser::Position << QString() << 1101;
        // Only "V:" itself marks a status; the "VIDEO:" and "VO:" header lines stay Other.
        QTest::newRow("the video header is no status")
            << QByteArray("VIDEO:  [I420]  160x120  0bpp  25.000 fps    0.0 kbps ( 0.0 kbyte/s)")
            << StatusParser::Other << QString() << 0;
        QTest::newRow("the video output line is no status")
            << QByteArray("VO: [null] 160x120 => 160x120 Planar I420 ") << StatusParser::Other << QString() << 0;

        QTest::newRow("other") << QByteArray("Audio only file format detected.") << StatusParser::Other
                               << QString() << 0;
        // Empty input, and input made only of an escape, are Other.
        QTest::newRow("empty") << QByteArray() << StatusParser::Other << QString() << 0;
        QTest::newRow("only an escape") << QByteArray("\x1b[J") << StatusParser::Other << QString() << 0;
    }

    // For every kind other than Position the parsed text must hold no ESC byte, so parse cleans
    // the text it returns for those kinds; Position rows are not checked for this.
    void lines()
    {
        QFETCH(QByteArray, line);
        QFETCH(StatusParser::Kind, kind);
        QFETCH(QString, name);
        QFETCH(int, position);
        const StatusParser::Line parsed = StatusParser::parse(line);
        QCOMPARE(parsed.kind, kind);
        QCOMPARE(parsed.name, name);
        QCOMPARE(parsed.position, position);
        if (kind != StatusParser::Position)
            QVERIFY(!parsed.text.contains(QChar(0x1b)));
    }

    // Covers CSI sequences (ESC, '[', parameters, final byte), two-byte escapes, a lone ESC at the
    // end and a CSI cut before its final byte, with blanks trimmed at both ends.
    void cleanStripsEscapesAndBlanks_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("cleaned");
        QTest::newRow("erase to end") << QByteArray("A: 1.0 \x1b[J") << QByteArray("A: 1.0");
        QTest::newRow("colour") << QByteArray("\x1b[1;31mred\x1b[0m text ") << QByteArray("red text");
        // The literal is split so the 7 is not swallowed into the \x1b hex escape; ESC 7 is
        // removed as a two-byte sequence.
        QTest::newRow("two-character escape") << QByteArray("\x1b" "7saved") << QByteArray("saved");
        QTest::newRow("escape at the very end") << QByteArray("text\x1b") << QByteArray("text");
        // A CSI with no final byte before the end drops everything from the ESC on.
        QTest::newRow("unfinished CSI") << QByteArray("text\x1b[1") << QByteArray("text");
    }

    void cleanStripsEscapesAndBlanks()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, cleaned);
        QCOMPARE(StatusParser::clean(line), cleaned);
    }

    // A block of at most 1024 bytes may end anywhere; joined by the splitter,
    // every kind of line is still found.
    void linesCutAcrossBlocksAreFound_data()
    {
        QTest::addColumn<int>("cut");
        // Each value ends the first block at that offset; for example cut 27 stops just before the
        // first line feed, and cut 20 falls inside the file name.
        for (int cut : {1, 5, 9, 20, 27, 40, 44, 60, 75, 88, 100})
            QTest::newRow(qPrintable(QString::number(cut))) << cut;
    }

    void linesCutAcrossBlocksAreFound()
    {
        QFETCH(int, cut);
        // Text lines end in \n and status lines in \r; the splitter must treat both as line ends
        // to give four lines.
        const QByteArray stream = "Playing /mnt/card/long.mp3.\n"
                                  "Starting playback...\n"
                                  "A:   0.1 (00.0) of 2.0 (02.0) ??,?% \x1b[J\r"
                                  "A:1101.2 (18:21.2) of 1200.0 (20:00.0)  0.0% \x1b[J\r";
        LineSplitter splitter;
        // feed returns only finished lines and keeps the rest for the next call; no flush is
        // needed because the stream ends in \r.
        QList<QByteArray> lines = splitter.feed(QByteArrayView(stream).first(cut));
        lines += splitter.feed(QByteArrayView(stream).sliced(cut));
        QCOMPARE(lines.size(), 4);
        const StatusParser::Line playing = StatusParser::parse(lines.at(0));
        QCOMPARE(playing.kind, StatusParser::Playing);
        QCOMPARE(playing.name, QStringLiteral("/mnt/card/long.mp3"));
        QCOMPARE(StatusParser::parse(lines.at(1)).kind, StatusParser::Starting);
        // 0.1 seconds truncates to 0.
        QCOMPARE(StatusParser::parse(lines.at(2)).position, 0);
        QCOMPARE(StatusParser::parse(lines.at(3)).position, 1101);
    }

    // Which lines of a run's output announce which of its names: output as
    // mplayer prints it, cut into blocks of every size; each expected line is
    // "index|text" of a line that names a file, or "-|text" of any other.
    void announcements_data()
    {
        QTest::addColumn<QList<QByteArray>>("names");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("expected");

        // The name is 3 + 3993 = 3996 bytes; the output prints only its first 3061 bytes with no
        // closing dot, yet the row still expects index 0.
        const QByteArray longName = "/m/" + QByteArray(3993, 'd');
        const QByteArray cutAt = longName.left(3061);
        QTest::newRow("two files in order")
            << QList<QByteArray>{"/m/a.mp3", "/m/b.mp3"}
            << QByteArray("Playing /m/a.mp3.\nStarting playback...\nA:   1.0 \x1b[J\r\n\n\nPlaying /m/b.mp3.\n")
            << QStringList{"0|Playing /m/a.mp3.", "-|Starting playback...", "-|A:   1.0 \x1b[J",
                           "1|Playing /m/b.mp3."};
        // A Playing line for a name not in the list, here a URL inside a title, is marked "-".
        QTest::newRow("a title holding an announcement of another file")
            << QList<QByteArray>{"/m/a.mp3", "/m/b.mp3"}
            << QByteArray("Playing /m/a.mp3.\n Title: Eee\nPlaying http://127.0.0.1:18765/x.\nStarting playback...\n")
            << QStringList{"0|Playing /m/a.mp3.", "-| Title: Eee", "-|Playing http://127.0.0.1:18765/x.",
                           "-|Starting playback..."};
        // The second file's name after a Title line, before the first file has started, is marked
        // "-"; only the same text after the blank line gets index 1.
        QTest::newRow("a tag announcing the next file by its name")
            << QList<QByteArray>{"/m/a.mp3", "/m/b.mp3"}
            << QByteArray("Playing /m/a.mp3.\n Title: x\nPlaying /m/b.mp3.\nStarting playback...\n\nPlaying /m/b.mp3.\n")
            << QStringList{"0|Playing /m/a.mp3.", "-| Title: x", "-|Playing /m/b.mp3.", "-|Starting playback...",
                           "1|Playing /m/b.mp3."};
        // The reader joins lines to match a name holding a line feed, so the two output lines
        // become one entry for index 1 rather than an entry for index 0.
        QTest::newRow("a name spanning lines after a line of text")
            << QList<QByteArray>{"/m/a.mp3", "/m/x\nPlaying /m/a.mp3"}
            << QByteArray("Playing /m/x\nPlaying /m/a.mp3.\nStarting playback...\n")
            << QStringList{"1|Playing /m/x\nPlaying /m/a.mp3.", "-|Starting playback..."};
        QTest::newRow("a line feed in the name")
            << QList<QByteArray>{"/m/lf\nname.mp3", "/m/b.mp3"}
            << QByteArray("Playing /m/lf\nname.mp3.\nStarting playback...\n")
            << QStringList{"0|Playing /m/lf\nname.mp3.", "-|Starting playback..."};
        // A CR and a CR LF inside the name both come back as \n in the joined bytes.
        QTest::newRow("a carriage return and CR LF in the name")
            << QList<QByteArray>{"/m/cr\rmid\r\nname.mp3"}
            << QByteArray("Playing /m/cr\rmid\r\nname.mp3.\nStarting playback...\n")
            << QStringList{"0|Playing /m/cr\nmid\nname.mp3.", "-|Starting playback..."};
        // "Playing /m/lf." matches name 1 exactly and is not taken as the first line of name 0.
        QTest::newRow("the first line of a name with a line feed is no announcement")
            << QList<QByteArray>{"/m/lf\nname.mp3", "/m/lf"}
            << QByteArray("Playing /m/lf.\nStarting playback...\n")
            << QStringList{"1|Playing /m/lf.", "-|Starting playback..."};
        QTest::newRow("a name cut by mplayer")
            << QList<QByteArray>{longName, "/m/b.mp3"}
            << QByteArray("Playing " + cutAt + "\nAudio only file format detected.\n" + QByteArray(1000, 'x')
                          + "\nStarting playback...\n")
            << QStringList{"0|Playing " + QString::fromLatin1(cutAt), "-|Audio only file format detected.",
                           "-|" + QString(1000, QLatin1Char('x')), "-|Starting playback..."};
        // Unlike the long name, a partial "/m/ab" of "/m/abc.mp3" is not taken as a cut
        // announcement.
        QTest::newRow("a short name cut is none")
            << QList<QByteArray>{"/m/abc.mp3"} << QByteArray("Playing /m/ab\nStarting playback...\n")
            << QStringList{"-|Playing /m/ab", "-|Starting playback..."};
        // Names can be announced again and in any order; each announcement gets the index of the
        // name it matches.
        QTest::newRow("repeat: the first file again")
            << QList<QByteArray>{"/m/a.mp3", "/m/b.mp3"}
            << QByteArray("Playing /m/a.mp3.\n\nPlaying /m/b.mp3.\n\nPlaying /m/a.mp3.\n")
            << QStringList{"0|Playing /m/a.mp3.", "1|Playing /m/b.mp3.", "0|Playing /m/a.mp3."};
        QTest::newRow("a step back")
            << QList<QByteArray>{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}
            << QByteArray("Playing /m/b.mp3.\n\nPlaying /m/a.mp3.\n")
            << QStringList{"1|Playing /m/b.mp3.", "0|Playing /m/a.mp3."};
        QTest::newRow("an announcement that ends the output")
            << QList<QByteArray>{"/m/a.mp3"} << QByteArray("Playing /m/a.mp3.")
            << QStringList{"0|Playing /m/a.mp3."};
        // An unknown name and an unfinished status line reach the reader through finish and are
        // marked "-".
        QTest::newRow("an unknown name at the end of the output")
            << QList<QByteArray>{"/m/a.mp3"} << QByteArray("Playing /m/zz.\nA: 1.0")
            << QStringList{"-|Playing /m/zz.", "-|A: 1.0"};
    }

    // Each row is run with blocks of 1, 7, 1024 bytes and the whole output, so the result must not
    // depend on where blocks end; each round uses a fresh splitter and reader, and start comes
    // before any read.
    void announcements()
    {
        QFETCH(QList<QByteArray>, names);
        QFETCH(QByteArray, output);
        QFETCH(QStringList, expected);
        for (const qsizetype block : {qsizetype(1), qsizetype(7), qsizetype(1024), output.size()}) {
            LineSplitter splitter;
            StatusReader reader;
            reader.start(names);
            QList<StatusReader::Line> lines;
            for (qsizetype at = 0; at < output.size(); at += block)
                lines += reader.read(splitter.feed(QByteArrayView(output).sliced(at, qMin(block, output.size() - at))));
            // flush hands over the unterminated tail, such as the closing announcement in the row
            // with no final line feed, so finish can settle it.
            lines += reader.finish(splitter.flush());
            QStringList got;
            for (const StatusReader::Line &line : std::as_const(lines)) {
                // Blank lines between files come out as entries with no bytes; they are dropped
                // because the expected lists leave them out.
                if (line.bytes.isEmpty())
                    continue;
                // A negative index means the line announces no listed name; the bytes are shown as
                // Latin-1.
                got << (line.announced < 0 ? QStringLiteral("-") : QString::number(line.announced))
                           + QLatin1Char('|') + QString::fromLatin1(line.bytes);
            }
            QCOMPARE(got, expected);
        }
    }
};

VEMBA_TEST_MAIN_CORE(TestStatusParser)
#include "tst_playback_statusparser.moc"
