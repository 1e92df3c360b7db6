/*
 * Checks how recorded mplayer identify output and hand-written line lists are split, joined and
 * walked into one MediaInfo record per file. Pass replays a recording the way the main window
 * does. namesOf recovers the file names from mplayer's echoed command line, IdentifyOutput::split
 * turns the bytes into lines, and walk calls the playing, started and info handlers that fill
 * records and starts. The hostile recordings check that tag text holding newlines and lines shaped
 * like mplayer's never reaches the length, video format or file name, and that each file starts
 * once. The joinedLines rows feed TagValueLines::join directly through lines(), which marks
 * announcements the way the split is expected to.
 */
#include "testenv.h"

#include "identifyoutput.h"
#include "mediainfo.h"
#include "mediainfoparser.h"
#include "tagvaluelines.h"

#include <QTextCodec>

namespace {

// The names a recorded pass was given, from mplayer's own echo of its
// command line: the words after the eight fixed ones, each in quotes.
QList<QByteArray> namesOf(const QByteArray &raw)
{
    const qsizetype at = raw.indexOf("\nCommandLine: ");
    // The prefix "\nCommandLine: " is 14 characters, so the text starts at at + 14 and runs to the
    // next newline after it, trimmed of surrounding blanks.
    const QByteArray line = raw.mid(at + 14, raw.indexOf('\n', at + 1) - at - 14).trimmed();
    // mid(1, size - 2) drops the outer quotes, so splitting on the quote character yields the
    // words with a lone " " between each pair; removing those leaves only the words, and the first
    // eight are dropped.
    QList<QByteArray> words = line.mid(1, line.size() - 2).split('\'');
    words.removeAll(QByteArray(" "));
    return words.mid(8);
}

// The walk as the main window runs it: records follow the "Playing" lines,
// and every start is noted with a copy of the record at that moment.
struct Pass
{
    // Keyed by file name; operator[] in the handlers creates an empty record the first time a name
    // is used.
    QMap<QString, MediaInfo> records;
    // One entry per start, in order, pairing the current name with a copy of its record taken
    // then, so info lines that follow never change it.
    QList<QPair<QString, MediaInfo>> starts;

    explicit Pass(const QByteArray &raw, QTextCodec *codec = QTextCodec::codecForName("UTF-8"))
    {
        // The names are needed before the split: the split uses them to tell announcements from
        // text, and the playing handler maps an index back to a name.
        const QList<QByteArray> names = namesOf(raw);
        QString current;
        IdentifyOutput::Handlers h;
        // The handler gets the index of the announced name; every later info line and start is
        // charged to that name until the next announcement.
        h.playing = [&](int name) { current = QString::fromUtf8(names.at(name)); };
        h.started = [&] { starts.append({current, records[current]}); };
        h.info = [&](const QString &u, const QString &t) {
            // A negative row means no parser row handles this property, and the line is dropped.
            const int row = MediaInfoParser::match(u, t);
            if (row >= 0)
                MediaInfoParser::apply(row, records[current], u, t);
        };
        // The whole walk runs inside the constructor, so the handlers' by-reference captures of
        // current and names never outlive those locals.
        IdentifyOutput::walk(IdentifyOutput::split(raw, codec, names), h);
    }
};

// The lines as the split gives them: "Playing <name>." is an announcement
// only for a name the pass was given.
QList<IdentifyOutput::Line> lines(const QStringList &texts, const QStringList &names)
{
    QList<IdentifyOutput::Line> result;
    for (const QString &t : texts) {
        const bool playing = t.startsWith(QLatin1String("Playing ")) && t.endsWith(QLatin1Char('.'));
        // "Playing " is 8 characters and chopped(1) drops the final dot; e.g. with names {"a"},
        // "Playing a." gives 0 and "Playing b." gives -1, so it stays plain text.
        const int announced = playing ? int(names.indexOf(t.mid(8).chopped(1))) : -1;
        // Both copies get the same string, which joinedLines relies on to check that join keeps
        // text and utf8 equal.
        result.append({t, t, announced});
    }
    return result;
}

// Collects each line's utf8 copy so a joined list can be compared with expected strings.
QStringList utf8Of(const QList<IdentifyOutput::Line> &lines)
{
    QStringList texts;
    for (const IdentifyOutput::Line &line : lines)
        texts << line.utf8;
    return texts;
}

} // namespace

class IdentifyTagsTest : public QObject
{
    Q_OBJECT

private slots:
    void recordedFixtureGivesItsTags_data();
    void recordedFixtureGivesItsTags();
    void recordedHostileTagsLeaveTheProperties_data();
    void recordedHostileTagsLeaveTheProperties();
    void hostileFilesStartOnceEach();
    void joinedLines_data();
    void joinedLines();
};

void IdentifyTagsTest::recordedFixtureGivesItsTags_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("tags"); // title, artist, album, year, track, genre, comment
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("codec");

    // Seven values in the order of the tags column; year, track and genre are the same for every
    // fixture, while the rest carry the kind, e.g. "Title-flac".
    auto lavf = [](const char *kind) {
        const QString k = QString::fromLatin1(kind);
        return QStringList{"Title-" + k, "Artist-" + k, "Album-" + k, "2021", "3", "Jazz", "Comment-" + k};
    };
    QTest::newRow("flac: lavf lines") << "fixture.flac" << lavf("flac") << 3 << "ffflac";
    QTest::newRow("m4a: lavf lines") << "fixture.m4a" << lavf("m4a") << 3 << "ffaac";
    QTest::newRow("mkv: names in capitals") << "fixture.mkv" << lavf("mkv") << 3 << "ffaac";
    // ID3v1 as mplayer's own mp3 demuxer prints it, without its blanks.
    QTest::newRow("mp3 with both tags: ID3v1 lines")
        << "fixture-both.mp3"
        << QStringList{"Title-both", "Artist-both", "Album-both", "2021", "3", "Jazz", "Comment-both"} << 3
        << "mpg123";
    // mplayer prints none of these tags: TagLib reads them afterwards.
    const QStringList none{QString(), QString(), QString(), QString(), QString(), QString(), QString()};
    // Empty strings in all seven places: the parser must leave every tag field empty for these
    // files.
    QTest::newRow("ogg: no tags printed") << "fixture.ogg" << none << 3 << "ffvorbis";
    QTest::newRow("opus: no tags printed") << "fixture.opus" << none << 3 << "ffopus";
    QTest::newRow("mp3 with ID3v2: no tags printed") << "fixture-id3v2.mp3" << none << 3 << "mpg123";
}

void IdentifyTagsTest::recordedFixtureGivesItsTags()
{
    QFETCH(QString, file);
    QFETCH(QStringList, tags);
    QFETCH(int, length);
    QFETCH(QString, codec);

    // Every row reads the same recording; seven starts means each of the seven fixtures opened
    // exactly once.
    const Pass pass(vembatest::dataFile(QStringLiteral("identify_tags.txt")));
    QCOMPARE(pass.starts.size(), 7);
    // value() hands back a default MediaInfo for a name with no record, so a missing file shows up
    // as failed comparisons.
    const MediaInfo info = pass.records.value(file);
    // Same order as the tags column, so one comparison covers all seven fields.
    const QStringList actual{info.title, info.artist, info.album, info.year, info.track, info.genre, info.comment};
    QCOMPARE(actual, tags);
    QCOMPARE(info.length, length);
    QCOMPARE(info.audioCodec, codec);
}

void IdentifyTagsTest::recordedHostileTagsLeaveTheProperties_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<int>("length");

    // Title "Evil\nID_LENGTH=9999\nStarting playback...", artist "A\nPlaying /etc/passwd.".
    QTest::newRow("lines after a newline in a lavf tag")
        << "evil.flac" << "Evil ID_LENGTH=9999 Starting playback..." << QString() << 3;
    // A title that repeats mplayer's block lines, block end included.
    QTest::newRow("a title that imitates the clip-info block")
        << "evil2.flac"
        << "a ID_CLIP_INFO_NAME0=title ID_CLIP_INFO_VALUE0=a ID_CLIP_INFO_N=1 ID_VIDEO_FORMAT=H264 ID_LENGTH=9999"
        << "two lines: here" << 3;
    // Ogg: the title only reaches the output as the stream's name.
    QTest::newRow("lines after a newline in a stream name") << "evil.ogg" << QString() << QString() << 3;
    // A chapter name "Chap\nID_LENGTH=9999\nID_VIDEO_FORMAT=H264".
    QTest::newRow("lines after a newline in a chapter name") << "evilch.mkv" << "T" << QString() << 3;
}

void IdentifyTagsTest::recordedHostileTagsLeaveTheProperties()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QFETCH(QString, comment);
    QFETCH(int, length);

    // Whatever the tags hold, the length must stay the file's 3 seconds and no ID_LENGTH=9999 may
    // take effect.
    const Pass pass(vembatest::dataFile(QStringLiteral("identify_hostile.txt")));
    const MediaInfo info = pass.records.value(file);
    QCOMPARE(info.title, title);
    QCOMPARE(info.comment, comment);
    QCOMPARE(info.length, length);
    // An ID_VIDEO_FORMAT line carried inside a tag must not make the file look like a video.
    QCOMPARE(info.videoFormat, QStringLiteral(""));
    // The file name must stay the announced one, not one carried inside a tag.
    QCOMPARE(info.fileName, file);
}

void IdentifyTagsTest::hostileFilesStartOnceEach()
{
    // Each start's copy is taken before any later lines are applied, so it shows what the row held
    // at that moment.
    const Pass pass(vembatest::dataFile(QStringLiteral("identify_hostile.txt")));
    QStringList started;
    for (const auto &start : pass.starts) {
        started << start.first;
        // The row is taken at the start: it must already have the real length.
        QCOMPARE(start.second.length, 3);
    }
    // Exactly one start per file and in playing order: a "Starting playback..." inside a tag must
    // not add another.
    QCOMPARE(started, (QStringList{"evil.flac", "evil2.flac", "evil.ogg", "evilch.mkv"}));
}

void IdentifyTagsTest::joinedLines_data()
{
    // in is the lines as given to join, out is the utf8 copies expected back, one string per
    // resulting line.
    QTest::addColumn<QStringList>("in");
    QTest::addColumn<QStringList>("out");
    // The names the pass was given; a "Playing" line of any other is text.
    QTest::addColumn<QStringList>("names");

    // Only the numbered NAME and VALUE pair becomes one line, joined by a newline; the block's
    // other lines stay as they were.
    QTest::newRow("a well-formed block keeps its lines, each name joined with its value")
        << QStringList{"Playing a.", "Clip info:", "title: T", "ID_CLIP_INFO_NAME0=title", "ID_CLIP_INFO_VALUE0=T",
                       "ID_CLIP_INFO_N=1", "ID_FILENAME=a", "ID_LENGTH=3.00"}
        << QStringList{"Playing a.", "Clip info:", "title: T", "ID_CLIP_INFO_NAME0=title\nID_CLIP_INFO_VALUE0=T",
                       "ID_CLIP_INFO_N=1", "ID_FILENAME=a", "ID_LENGTH=3.00"} << QStringList{"a"};
    // A line that follows a value belongs to it: "two" is appended both to the printed "comment:"
    // line and to the VALUE line.
    QTest::newRow("a value over two lines is one line in both copies")
        << QStringList{"Clip info:", "comment: one", "two", "ID_CLIP_INFO_NAME0=comment",
                       "ID_CLIP_INFO_VALUE0=one", "two", "ID_CLIP_INFO_N=1"}
        << QStringList{"Clip info:", "comment: one\ntwo",
                       "ID_CLIP_INFO_NAME0=comment\nID_CLIP_INFO_VALUE0=one\ntwo", "ID_CLIP_INFO_N=1"} << QStringList{};
    // The value may come first and lines may lie between them; the joined pair sits where the name
    // was, and "other" keeps its place.
    QTest::newRow("value before name, apart")
        << QStringList{"ID_CLIP_INFO_VALUE4=v", "other", "ID_CLIP_INFO_NAME4=genre"}
        << QStringList{"other", "ID_CLIP_INFO_NAME4=genre\nID_CLIP_INFO_VALUE4=v"} << QStringList{};
    // NAME1 pairs with VALUE1 and NAME0 with VALUE0, whatever order they arrive in.
    QTest::newRow("pairs by number, not by order")
        << QStringList{"ID_CLIP_INFO_NAME1=artist", "ID_CLIP_INFO_NAME0=title", "ID_CLIP_INFO_VALUE0=T",
                       "ID_CLIP_INFO_VALUE1=A"}
        << QStringList{"ID_CLIP_INFO_NAME0=title\nID_CLIP_INFO_VALUE0=T",
                       "ID_CLIP_INFO_NAME1=artist\nID_CLIP_INFO_VALUE1=A"} << QStringList{};
    // An announcement ends pairing, so a name and a value on either side of it stay apart.
    QTest::newRow("no pair across files")
        << QStringList{"Playing a.", "ID_CLIP_INFO_NAME0=title", "Playing b.", "ID_CLIP_INFO_VALUE0=T"}
        << QStringList{"Playing a.", "ID_CLIP_INFO_NAME0=title", "Playing b.", "ID_CLIP_INFO_VALUE0=T"} << QStringList{"a", "b"};
    // Lines after ID_AID_0_NAME are continuation until the file's own ID_FILENAME, so the first
    // "Starting playback..." is part of the value and only the second stands alone.
    QTest::newRow("properties before the file's properties block continue the value")
        << QStringList{"Playing a.", "ID_AID_0_NAME=x", "ID_VIDEO_FORMAT=H264", "Starting playback...",
                       "ID_FILENAME=a", "ID_LENGTH=3.00", "Starting playback..."}
        << QStringList{"Playing a.", "ID_AID_0_NAME=x\nID_VIDEO_FORMAT=H264\nStarting playback...",
                       "ID_FILENAME=a", "ID_LENGTH=3.00", "Starting playback..."} << QStringList{"a"};
    // ID_FILENAME=b is not the announced file, so it and the ID_LENGTH after it are continuation;
    // only ID_FILENAME=a ends the value.
    QTest::newRow("an injected ID_FILENAME line is a value too")
        << QStringList{"Playing a.", "ID_AID_0_NAME=x", "ID_FILENAME=b", "ID_LENGTH=1", "ID_FILENAME=a"}
        << QStringList{"Playing a.", "ID_AID_0_NAME=x\nID_FILENAME=b\nID_LENGTH=1", "ID_FILENAME=a"} << QStringList{"a"};
    // Not the announcement of a name the pass was given: the length after it
    // goes with it into one line that no prefix matches.
    QTest::newRow("a Playing line of a name not asked for takes nothing over")
        << QStringList{"Playing a.", "ID_AID_0_NAME=x", "Playing /etc/passwd.", "ID_LENGTH=9", "ID_FILENAME=a"}
        << QStringList{"Playing a.", "ID_AID_0_NAME=x", "Playing /etc/passwd.\nID_LENGTH=9", "ID_FILENAME=a"} << QStringList{"a"};
    // A file that failed to open adds no properties, and nothing is joined across the
    // announcements of a, bad and c.
    QTest::newRow("a file that never opened keeps its lines, the next file its own")
        << QStringList{"Playing bad.", "Failed to recognize file format.", "Playing a.", "ID_FILENAME=a",
                       "ID_LENGTH=2.00", "Starting playback...", "Playing c.", "ID_FILENAME=c", "ID_LENGTH=5.00"}
        << QStringList{"Playing bad.", "Failed to recognize file format.", "Playing a.", "ID_FILENAME=a",
                       "ID_LENGTH=2.00", "Starting playback...", "Playing c.", "ID_FILENAME=c", "ID_LENGTH=5.00"} << QStringList{"bad", "a", "c"};
    // A value that begins with an empty line: its first line is empty in
    // both copies, and the entries after it are still joined.
    QTest::newRow("a value that begins with an empty line")
        << QStringList{"Playing g.", "Clip info:", "title:", "ID_FILENAME=", "title: Spoofed",
                       "ID_CLIP_INFO_NAME0=title", "ID_CLIP_INFO_VALUE0=", "ID_FILENAME=", "title: Spoofed",
                       "comment: Nice", "title: Spoofed2", "ID_CLIP_INFO_NAME1=comment", "ID_CLIP_INFO_VALUE1=Nice",
                       "title: Spoofed2", "ID_CLIP_INFO_N=2", "ID_FILENAME=g", "ID_LENGTH=3.00"}
        << QStringList{"Playing g.", "Clip info:", "title:\nID_FILENAME=\ntitle: Spoofed",
                       "ID_CLIP_INFO_NAME0=title\nID_CLIP_INFO_VALUE0=\nID_FILENAME=\ntitle: Spoofed",
                       "comment: Nice\ntitle: Spoofed2",
                       "ID_CLIP_INFO_NAME1=comment\nID_CLIP_INFO_VALUE1=Nice\ntitle: Spoofed2", "ID_CLIP_INFO_N=2",
                       "ID_FILENAME=g", "ID_LENGTH=3.00"} << QStringList{"g"};
    // The printed "title: T" does not match VALUE0=other, so no later lines are attached and only
    // the numbered pair is joined.
    QTest::newRow("a block that does not follow mplayer's shape is left alone")
        << QStringList{"Clip info:", "title: T", "ID_CLIP_INFO_NAME0=title", "ID_CLIP_INFO_VALUE0=other",
                       "ID_CLIP_INFO_N=1"}
        << QStringList{"Clip info:", "title: T", "ID_CLIP_INFO_NAME0=title\nID_CLIP_INFO_VALUE0=other",
                       "ID_CLIP_INFO_N=1"} << QStringList{};
}

void IdentifyTagsTest::joinedLines()
{
    QFETCH(QStringList, in);
    QFETCH(QStringList, out);
    QFETCH(QStringList, names);
    // Built with lines() so the announced indices match the names column, as the split would give
    // them.
    const QList<IdentifyOutput::Line> joined = TagValueLines::join(lines(in, names));
    QCOMPARE(utf8Of(joined), out);
    // Join must treat both copies alike: every resulting line has the same text and utf8.
    for (const IdentifyOutput::Line &line : joined)
        QCOMPARE(line.text, line.utf8);
}

VEMBA_TEST_MAIN_CORE(IdentifyTagsTest)
#include "tst_identify_tags.moc"
