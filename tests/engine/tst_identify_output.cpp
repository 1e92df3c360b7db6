/*
 * Feeds mplayer's identify output through IdentifyOutput::split and IdentifyOutput::walk and
 * checks that each file's lines reach the right name of the pass. Split cuts the raw bytes into
 * lines, decodes tags with a chosen codec, ties "Playing" announcements to the pass's argument
 * bytes and can flag a pass as doubtful. WalkModel stands in for the main window, turning the
 * walk's handler calls into per-name records and rows. Blocks of any size must give the same
 * split, checked through identifyblocks. The last tests cover IdentifyQueue, which merges
 * requested names, cuts them into passes by cost and puts doubtful passes back.
 */
#include "testenv.h"

#include "identifyblocks.h"
#include "identifyoutput.h"
#include "identifyqueue.h"
#include "mediainfo.h"
#include "mediainfoparser.h"

#include <QTextCodec>

namespace {

// Returns the bytes of a recorded output kept with the test data.
QByteArray fixture(const QString &name)
{
    return vembatest::dataBytes(name);
}

// The names as a pass hands them to mplayer.
QList<QByteArray> argumentsOf(const QStringList &names)
{
    // UTF-8 bytes of each name, the form split matches announcements against.
    QList<QByteArray> arguments;
    for (const QString &name : names)
        arguments << name.toUtf8();
    return arguments;
}

// What the main window does with the walk, without the window: the current
// file follows the "Playing" lines, info lines fill its record, and a start
// takes a copy of the record as the row.
struct WalkModel
{
    // The pass's names in order; the playing handler's index points into this list.
    QStringList names;
    // The name last announced; empty until the first announcement.
    QString current;
    // Names whose start line made a row, in the order the rows were made.
    QStringList started;
    // A row is a snapshot of the record taken at the start line; records go on filling afterwards
    // and may exist for names that never get a row.
    QMap<QString, MediaInfo> rows;
    QMap<QString, MediaInfo> records;
    // Every line the walk passes to the echo handler, in order.
    QStringList echoed;

    void run(const QList<IdentifyOutput::Line> &lines)
    {
        IdentifyOutput::Handlers h;
        h.echo = [this](const QString &line) { echoed << line; };
        // The handler gets an index, not text, so the current name is always the one passed in,
        // never what the output printed.
        h.playing = [this](int name) { current = names.at(name); };
        h.started = [this]() {
            // A start with no announced name, or a second start for the name that started last,
            // makes no row; e.g. two start lines after one "Playing /m/f." give one row.
            if (current.isEmpty() || (!started.isEmpty() && started.last() == current))
                return;
            started << current;
            // The record is stored by value, so info lines after the start change records but
            // leave this row as it was.
            rows.insert(current, records[current]);
        };
        h.info = [this](const QString &u, const QString &t) {
            // match gives a negative row for lines the parser does not know; those are dropped.
            const int row = MediaInfoParser::match(u, t);
            if (row >= 0)
                MediaInfoParser::apply(row, records[current], u, t);
        };
        IdentifyOutput::walk(lines, h);
    }

    void run(const QByteArray &raw, QTextCodec *codec = nullptr)
    {
        // With no codec given, split is passed a null codec; the names are turned into argument
        // bytes exactly as a pass hands them over.
        run(IdentifyOutput::split(raw, codec, argumentsOf(names)));
    }
};

// The names of the pass recorded as identify_media.txt; only the first three reach a start line.
const QStringList recordedNames{"/media/card/tone.wav", "/media/card/song.mp3", "/media/card/clip.y4m",
                                "/media/card/random.bin", "/media/card/missing.wav"};

} // namespace

class IdentifyOutputTest : public QObject
{
    Q_OBJECT

private slots:
    void splitsAtEveryLineEnd_data();
    void splitsAtEveryLineEnd();
    void decodesTagsWithTheTagCodec();
    void announcementsFollowTheNamesInOrder_data();
    void announcementsFollowTheNamesInOrder();
    void recordedNamesAndTagsStayWithTheirFile();
    void forgedAnnouncementsMakeThePassDoubtful_data();
    void forgedAnnouncementsMakeThePassDoubtful();
    void recordedPassGivesThreeRows();
    void splitIsTheSameInBlocksOfAnySize_data();
    void splitIsTheSameInBlocksOfAnySize();
    void statusLinesAreNotEchoed();
    void outputBeforeTheFirstAnnouncementDescribesNoName();
    void outputEndingAnywhereStillWalks();
    void queueMergesRequestsAndCutsPasses();
    void queuePutsABatchBackInHalves();
};

// Lines end at \n, \r or \r\n; pieces that are empty are dropped, while a blank piece stays as an
// empty line, and surrounding spaces are trimmed, so " a " becomes "a".
void IdentifyOutputTest::splitsAtEveryLineEnd_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("line feeds") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    QTest::newRow("carriage returns") << QByteArray("A: 1\rA: 2\r") << QStringList{"A: 1", "A: 2"};
    QTest::newRow("both") << QByteArray("a\r\nb") << QStringList{"a", "b"};
    QTest::newRow("empty pieces dropped") << QByteArray("\n\n a \r\r\nb\n\n") << QStringList{"a", "b"};
    QTest::newRow("blank piece kept, stripped") << QByteArray("a\n  \nb") << QStringList{"a", "", "b"};
    QTest::newRow("last line without end") << QByteArray("x\nStarting playb") << QStringList{"x", "Starting playb"};
    QTest::newRow("nothing") << QByteArray() << QStringList{};
    QTest::newRow("UTF-8 character") << QByteArray("Title: caf\xc3\xa9\n") << QStringList{QString::fromUtf8("Title: caf\xc3\xa9")};
}

void IdentifyOutputTest::splitsAtEveryLineEnd()
{
    QFETCH(QByteArray, raw);
    QFETCH(QStringList, lines);
    // UTF-8 is given as the tag codec and no arguments, so no line is taken as an announcement of
    // a name.
    const QList<IdentifyOutput::Line> got = IdentifyOutput::split(raw, QTextCodec::codecForName("UTF-8"), {});
    QStringList utf8;
    for (const IdentifyOutput::Line &line : got) {
        utf8 << line.utf8;
        // With UTF-8 as the tag codec, the decoded text of each line equals its UTF-8 reading.
        QCOMPARE(line.text, line.utf8);
    }
    QCOMPARE(utf8, lines);
}

void IdentifyOutputTest::decodesTagsWithTheTagCodec()
{
    // The tags in this recording are Latin-1 bytes, and decoding them as ISO-8859-1 must give the
    // accented letters checked below.
    const QByteArray raw = fixture(QStringLiteral("identify_latin1.txt"));
    WalkModel model;
    model.names = QStringList{"/media/card/latin.mp3"};
    model.run(raw, QTextCodec::codecForName("ISO-8859-1"));
    QCOMPARE(model.started, QStringList{"/media/card/latin.mp3"});
    const MediaInfo info = model.rows.value("/media/card/latin.mp3");
    QCOMPARE(info.title, QString::fromUtf8("Caf\xc3\xa9"));
    QCOMPARE(info.artist, QString::fromUtf8("Bj\xc3\xb6rk"));
    QCOMPARE(info.track, QStringLiteral("3"));
    QCOMPARE(info.length, 1);
}

void IdentifyOutputTest::announcementsFollowTheNamesInOrder_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("started");
    QTest::addColumn<QList<int>>("lengths");
    QTest::addColumn<QStringList>("videos");

    // mplayer opens each announcement with a line feed of its own.
    const QByteArray start("Starting playback...\n");
    // ID_LENGTH=1 comes between the two announcements, so it belongs to /m/a alone and /m/b keeps
    // 0.
    QTest::newRow("two names") << QByteArray("\nPlaying /m/a.\nID_LENGTH=1\n" + start + "\nPlaying /m/b.\n" + start)
                               << QStringList{"/m/a", "/m/b"} << QStringList{"/m/a", "/m/b"} << QList<int>{1, 0}
                               << QStringList{};
    // A tag value ending in "Playing /etc/hostname." names no file of the pass, so the ID_LENGTH=5
    // after it stays with /m/a.mp3.
    QTest::newRow("a tag that announces another file")
        << QByteArray("\nPlaying /m/a.mp3.\n Title: \nPlaying /etc/hostname.\nID_LENGTH=5\n" + start)
        << QStringList{"/m/a.mp3"} << QStringList{"/m/a.mp3"} << QList<int>{5} << QStringList{};
    // The forged "Playing /m/f.flac." has no empty line before it, so ID_LENGTH=2 still goes to
    // e.flac; only the real announcement, after an empty line, moves on to f.flac and its length
    // 4.
    QTest::newRow("a tag that announces the next file")
        << QByteArray("\nPlaying /m/e.flac.\n title: Eee\nPlaying /m/f.flac.\nX\nID_LENGTH=2\n" + start
                      + "\nPlaying /m/f.flac.\nID_LENGTH=4\n" + start)
        << QStringList{"/m/e.flac", "/m/f.flac"} << QStringList{"/m/e.flac", "/m/f.flac"} << QList<int>{2, 4}
        << QStringList{};
    // The ID_LENGTH=7777 lines sit inside the second name, echoed in its config lookup and
    // announcement, and must not be read as info; the lengths come from the lines after the
    // announcements, 3.00 giving 3 and 5.00 giving 5.
    QTest::newRow("the next file's config lookup")
        << QByteArray("\nPlaying /m/a.flac.\nID_LENGTH=3.00\n" + start
                      + "get_path('b\nID_LENGTH=7777\nx.flac.conf') -> '/h/b\nID_LENGTH=7777\nx.flac.conf'\n"
                        "\nPlaying /m/b\nID_LENGTH=7777\nx.flac.\nID_LENGTH=5.00\n" + start)
        << QStringList{"/m/a.flac", "/m/b\nID_LENGTH=7777\nx.flac"}
        << QStringList{"/m/a.flac", "/m/b\nID_LENGTH=7777\nx.flac"} << QList<int>{3, 5} << QStringList{};
    // ID_VIDEO_FORMAT=H264 appears only inside the second name, in its lookup, announcement,
    // stream and filename lines, so neither file gets a video format.
    QTest::newRow("a video format in the next name")
        << QByteArray("\nPlaying /m/a.flac.\nID_FILENAME=/m/a.flac\n" + start
                      + "get_path('v\nID_VIDEO_FORMAT=H264\nw.flac.conf') -> '/h/v\nID_VIDEO_FORMAT=H264\nw.flac.conf'\n"
                        "\nPlaying /m/v\nID_VIDEO_FORMAT=H264\nw.flac.\n"
                        "STREAM: [file] /m/v\nID_VIDEO_FORMAT=H264\nw.flac\n"
                        "ID_FILENAME=/m/v\nID_VIDEO_FORMAT=H264\nw.flac\n" + start)
        << QStringList{"/m/a.flac", "/m/v\nID_VIDEO_FORMAT=H264\nw.flac"}
        << QStringList{"/m/a.flac", "/m/v\nID_VIDEO_FORMAT=H264\nw.flac"} << QList<int>{0, 0} << QStringList{};
    // The echoed command line holds a forged announcement inside a quoted argument; it starts
    // nothing, /m/x never starts, and /m/a's length comes from its real announcement.
    QTest::newRow("the arguments echoed")
        << QByteArray("CommandLine: '-identify' '-v' '/m/a' '/m/x\n\nPlaying /m/a.\nID_VIDEO_FORMAT=H264'\n"
                      "get_path('a.conf') -> '/h/a.conf'\n\nPlaying /m/a.\nID_LENGTH=1\n" + start)
        << QStringList{"/m/a", "/m/x\n\nPlaying /m/a.\nID_VIDEO_FORMAT=H264"} << QStringList{"/m/a"}
        << QList<int>{1, 0} << QStringList{};
    // The missing file's name holds "Starting playback...", yet only /m/a gets a row, since the
    // start lines inside the name are not taken as starts.
    QTest::newRow("a missing file named with a start")
        << QByteArray("\nPlaying /m/a.\n" + start
                      + "get_path('nothere\nStarting playback...\n.flac.conf') -> '/h/nothere\nStarting playback...\n"
                        ".flac.conf'\n\nPlaying /m/nothere\nStarting playback...\n.flac.\nget_path('sub/') -> '/h/sub/'\n")
        << QStringList{"/m/a", "/m/nothere\nStarting playback...\n.flac"} << QStringList{"/m/a"}
        << QList<int>{0, 0} << QStringList{};
    // A file mplayer cannot play, whose name holds a start line, gets no row.
    QTest::newRow("a file of no media named with a start")
        << QByteArray("\nPlaying /m/junk\nStarting playback...\n.mp3.\n"
                      "STREAM: [file] /m/junk\nStarting playback...\n.mp3\n"
                      "Searching demuxer type for filename /m/junk\nStarting playback...\n.mp3 ext: .mp3\n")
        << QStringList{"/m/junk\nStarting playback...\n.mp3"} << QStringList{} << QList<int>{0} << QStringList{};
    // A line feed inside the name is matched across the line break, and the length after the
    // announcement still lands on that name.
    QTest::newRow("line feed inside the name")
        << QByteArray("\nPlaying /m/new\nline.wav.\nID_LENGTH=2\n" + start)
        << QStringList{"/m/new\nline.wav"} << QStringList{"/m/new\nline.wav"} << QList<int>{2} << QStringList{};
    QTest::newRow("carriage return inside the name")
        << QByteArray("\nPlaying /m/cr\rmid.wav.\n" + start)
        << QStringList{"/m/cr\rmid.wav"} << QStringList{"/m/cr\rmid.wav"} << QList<int>{0} << QStringList{};
    // The name ends with what looks like ID_LENGTH=9; only the real ID_LENGTH=1.00 line after the
    // announcement counts, giving 1.
    QTest::newRow("a name holding an output line")
        << QByteArray("\nPlaying /m/x\nID_LENGTH=9.\nID_LENGTH=1.00\n" + start)
        << QStringList{"/m/x\nID_LENGTH=9"} << QStringList{"/m/x\nID_LENGTH=9"} << QList<int>{1} << QStringList{};
    // The first name holds a whole announcement of the second, yet each name gets its own row.
    QTest::newRow("a name holding an announcement")
        << QByteArray("\nPlaying /m/y\nPlaying /m/z.\n" + start + "\nPlaying /m/z.\n" + start)
        << QStringList{"/m/y\nPlaying /m/z", "/m/z"} << QStringList{"/m/y\nPlaying /m/z", "/m/z"}
        << QList<int>{0, 0} << QStringList{};
    // "Playing /m/b." without an empty line before it is no announcement: /m/b never starts and
    // its ID_LENGTH=6 goes to /m/a.
    QTest::newRow("an announcement without its empty line")
        << QByteArray("\nPlaying /m/a.\nx\nPlaying /m/b.\nID_LENGTH=6\n" + start)
        << QStringList{"/m/a", "/m/b"} << QStringList{"/m/a"} << QList<int>{6, 0} << QStringList{};
    // The name is 3 + 3990 + 4 = 3997 characters; the announcement carries only its first 3061
    // bytes and no closing period, and still stands for the full name.
    const QString longName = QStringLiteral("/m/") + QString(3990, QLatin1Char('d')) + QStringLiteral(".wav");
    QTest::newRow("long name cut by mplayer")
        << QByteArray("\nPlaying " + longName.toUtf8().left(3061) + "\nID_LENGTH=3\n" + start)
        << QStringList{longName} << QStringList{longName} << QList<int>{3} << QStringList{};
    // "/m/ab" begins "/m/abc.wav" but is too short to count as a cut announcement, so nothing
    // starts.
    QTest::newRow("a short beginning is no cut")
        << QByteArray("\nPlaying /m/ab\n" + start) << QStringList{"/m/abc.wav"} << QStringList{} << QList<int>{0}
        << QStringList{};
    // Announcements may skip a name: /m/a is never announced and only /m/b and /m/c start.
    QTest::newRow("a name passed over")
        << QByteArray("\nPlaying /m/b.\n" + start + "\nPlaying /m/c.\n" + start)
        << QStringList{"/m/a", "/m/b", "/m/c"} << QStringList{"/m/b", "/m/c"} << QList<int>{0, 0, 0}
        << QStringList{};
    // Once /m/b is announced the walk does not go back, so the later "Playing /m/a." starts
    // nothing and ID_LENGTH=8 goes to /m/b.
    QTest::newRow("never back to an earlier name")
        << QByteArray("\nPlaying /m/b.\nID_LENGTH=4\n" + start + "\nPlaying /m/a.\nID_LENGTH=8\n" + start)
        << QStringList{"/m/a", "/m/b"} << QStringList{"/m/b"} << QList<int>{0, 8} << QStringList{};
}

void IdentifyOutputTest::announcementsFollowTheNamesInOrder()
{
    QFETCH(QByteArray, raw);
    QFETCH(QStringList, names);
    QFETCH(QStringList, started);
    QFETCH(QList<int>, lengths);
    QFETCH(QStringList, videos);
    WalkModel model;
    model.names = names;
    model.run(raw);
    QCOMPARE(model.started, started);
    QList<int> got;
    QStringList gotVideos;
    for (const QString &name : std::as_const(names)) {
        got << model.records.value(name).length;
        // Comparing against "" counts a null and an empty video format alike as none.
        if (model.records.value(name).videoFormat != QLatin1String(""))
            gotVideos << name;
    }
    QCOMPARE(got, lengths);
    QCOMPARE(gotVideos, videos);
    // Every record must be keyed by a name of the pass: no line makes a record for a file it
    // merely printed, nor for an empty current name.
    for (const QString &key : model.records.keys())
        QVERIFY2(names.contains(key), qPrintable(key));
}

void IdentifyOutputTest::forgedAnnouncementsMakeThePassDoubtful_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("doubtful");

    const QByteArray start("Starting playback...\n");
    // A pass is doubtful when, after an empty line, an announcement of one of its own names comes
    // out of turn; a forged line with no empty line before it leaves the pass usual.
    QTest::newRow("two names") << QByteArray("\nPlaying /m/a.\n" + start + "\nPlaying /m/b.\n" + start)
                               << QStringList{"/m/a", "/m/b"} << false;
    QTest::newRow("a tag announcing the next file within its line")
        << QByteArray("\nPlaying /m/e.\n title: Eee\nPlaying /m/f.\nX\n" + start + "\nPlaying /m/f.\n" + start)
        << QStringList{"/m/e", "/m/f"} << false;
    // Tag values come twice, and the real announcement still follows.
    QTest::newRow("a tag announcing the next file after an empty line")
        << QByteArray("\nPlaying /m/e.\n title: Eee\n\nPlaying /m/f.\nID_LENGTH=7777\n" + start
                      + "ID_CLIP_INFO_VALUE0=Eee\n\nPlaying /m/f.\nID_LENGTH=7777\n" + start + start
                      + "\nPlaying /m/f.\nID_LENGTH=4\n" + start)
        << QStringList{"/m/e", "/m/f"} << true;
    // The chapter name is followed by an empty line and an announcement of /m/n before /m/n's real
    // one, so the pass is doubtful.
    QTest::newRow("a chapter name printed once")
        << QByteArray("\nPlaying /m/m.mkv.\nID_CHAPTER_0_NAME=Chap\n\nPlaying /m/n.\n" + start + start
                      + "\nPlaying /m/n.\n" + start)
        << QStringList{"/m/m.mkv", "/m/n"} << true;
    QTest::newRow("a tag announcing a later file")
        << QByteArray("\nPlaying /m/a.\n title: A\n\nPlaying /m/c.\n" + start + "\nPlaying /m/b.\n" + start
                      + "\nPlaying /m/c.\n" + start)
        << QStringList{"/m/a", "/m/b", "/m/c"} << true;
    QTest::newRow("a tag announcing an earlier file")
        << QByteArray("\nPlaying /m/a.\n" + start + "\nPlaying /m/b.\n title: B\n\nPlaying /m/a.\n" + start)
        << QStringList{"/m/a", "/m/b"} << true;
    // "Playing" lines that name nothing of the pass displace nothing.
    QTest::newRow("words after an empty line")
        << QByteArray("\nPlaying /m/a.\n lyrics: one\n\nPlaying with fire\n" + start + "\nPlaying /m/b.\n" + start)
        << QStringList{"/m/a", "/m/b"} << false;
    // Playlist entries are announced after empty lines, but they are not names of the pass, so
    // nothing is doubtful.
    QTest::newRow("a stream's playlist entries")
        << QByteArray("\nPlaying http://r/x.pls.\n\nPlaying http://r:8000/live.\n" + start
                      + "\nPlaying /m/b.\n" + start)
        << QStringList{"http://r/x.pls", "/m/b"} << false;
    const QByteArray longName = "/m/" + QByteArray(3990, 'd');
    // The 1100-byte line is no beginning of the long name, so it forges nothing.
    QTest::newRow("a long line after an empty line")
        << QByteArray("\nPlaying /m/a.\n title: x\n\nPlaying " + QByteArray(1100, 'y') + "\n" + start
                      + "\nPlaying " + longName.left(3061) + "\n" + start)
        << QStringList{"/m/a", longName} << false;
    // Here the line after the empty line is the first 1100 bytes of the long name, which counts as
    // a cut announcement out of turn, so the pass is doubtful.
    QTest::newRow("a tag forging a cut announcement")
        << QByteArray("\nPlaying /m/a.\n title: x\n\nPlaying " + longName.left(1100) + "\n" + start
                      + "\nPlaying " + longName.left(3061) + "\n" + start)
        << QStringList{"/m/a", longName} << true;
    QTest::newRow("a name holding an announcement")
        << QByteArray("\nPlaying /m/y\n\nPlaying /m/z.\n" + start + "\nPlaying /m/z.\n" + start)
        << QStringList{"/m/y\n\nPlaying /m/z", "/m/z"} << false;
    QTest::newRow("the arguments echoed")
        << QByteArray("CommandLine: '-identify' '/m/a' '/m/x\n\nPlaying /m/a.'\n\nPlaying /m/a.\n" + start
                      + "get_path('a..conf') -> '/h/a..conf'\n"
                        "\nPlaying /m/x\n\nPlaying /m/a..\n" + start)
        << QStringList{"/m/a", "/m/x\n\nPlaying /m/a."} << false;
    QTest::newRow("recorded: names and tags echoing other files' lines")
        << fixture(QStringLiteral("identify_crossing.txt"))
        << QStringList{"a.flac", "b\nID_LENGTH=7777\nx.flac", "e.flac", "f.flac", "v\nID_VIDEO_FORMAT=H264\nw.flac",
                       "g.flac", "c.flac", "nothere\nStarting playback...\n.flac",
                       "junk\nStarting playback...\n.mp3", "t.mp3"}
        << false;
    QTest::newRow("recorded: usual media") << fixture(QStringLiteral("identify_media.txt")) << recordedNames << false;
    QTest::newRow("recorded: forged announcements")
        << fixture(QStringLiteral("identify_forged.txt"))
        << QStringList{"e.flac", "f.flac", "m.mkv", "n.flac", "a.flac"} << true;
}

// A pass that may have taken a forged announcement says so; the quick count
// on the raw bytes lets a usual pass go without the lines.
void IdentifyOutputTest::forgedAnnouncementsMakeThePassDoubtful()
{
    QFETCH(QByteArray, raw);
    QFETCH(QStringList, names);
    QFETCH(bool, doubtful);
    const QList<QByteArray> arguments = argumentsOf(names);
    // got starts opposite to the expected value, so the comparison only passes if split writes it.
    bool got = !doubtful;
    const QList<IdentifyOutput::Line> lines = IdentifyOutput::split(raw, nullptr, arguments, &got);
    QCOMPARE(got, doubtful);

    qsizetype shaped = 0;
    // Counts the lines split tied to a name of the pass.
    for (const IdentifyOutput::Line &line : lines)
        shaped += line.announced >= 0 ? 1 : 0;
    // announcementShapes reads only the raw bytes; it never counts fewer than the lines that were
    // tied to names, and in a doubtful pass it counts more shapes than names.
    const qsizetype shapes = IdentifyOutput::announcementShapes(raw);
    QVERIFY(shapes >= shaped);
    if (doubtful)
        QVERIFY(shapes > names.size());
}

// Recorded from the real mplayer (data/media/record.sh): names and tags that
// echo lines of other files stay with their own file.
void IdentifyOutputTest::recordedNamesAndTagsStayWithTheirFile()
{
    const QString b = QStringLiteral("b\nID_LENGTH=7777\nx.flac");
    const QString v = QStringLiteral("v\nID_VIDEO_FORMAT=H264\nw.flac");
    const QString missing = QStringLiteral("nothere\nStarting playback...\n.flac");
    const QString junk = QStringLiteral("junk\nStarting playback...\n.mp3");
    WalkModel model;
    model.names = QStringList{"a.flac", b, "e.flac", "f.flac", v, "g.flac", "c.flac", missing, junk, "t.mp3"};
    // The tags of this recording are decoded as Latin-1.
    model.run(fixture(QStringLiteral("identify_crossing.txt")), QTextCodec::codecForName("ISO-8859-1"));

    // The missing file and the file with no media are the only names without a row.
    QCOMPARE(model.started, (QStringList{"a.flac", b, "e.flac", "f.flac", v, "g.flac", "c.flac", "t.mp3"}));
    // Expected lengths in the order of model.names; no name gets a video format, though one name
    // holds ID_VIDEO_FORMAT.
    const QList<int> lengths{3, 5, 2, 4, 6, 3, 3, 0, 0, 2};
    for (int i = 0; i < model.names.size(); ++i) {
        const MediaInfo info = model.records.value(model.names.at(i));
        QCOMPARE(info.length, lengths.at(i));
        QCOMPARE(info.videoFormat, QStringLiteral(""));
    }
    // The forged announcement inside e.flac's title stays part of the title, its lines joined with
    // spaces.
    QCOMPARE(model.rows.value("e.flac").title, QStringLiteral("Eee Playing f.flac. X"));
    QCOMPARE(model.rows.value("f.flac").title, QStringLiteral("Fff"));

    // A title that begins with an empty line and a comment holding a
    // " title:" line are values of their own, not the file's title.
    const MediaInfo g = model.rows.value("g.flac");
    QCOMPARE(g.title, QStringLiteral(" ID_FILENAME= title: Spoofed"));
    QCOMPARE(g.comment, QStringLiteral("Nice title: Spoofed2"));

    const MediaInfo c = model.rows.value("c.flac");
    QCOMPARE(c.title, QStringLiteral("L S N C E"));
    // The leading space of the artist value is kept.
    QCOMPARE(c.artist, QStringLiteral(" Right"));
    QCOMPARE(c.album, QStringLiteral("Z W B"));

    const MediaInfo t = model.rows.value("t.mp3");
    QCOMPARE(t.title, QStringLiteral("Song"));
    QCOMPARE(t.artist, QStringLiteral("Singer"));
    QCOMPARE(t.album, QStringLiteral("Record"));
    QCOMPARE(t.year, QStringLiteral("2020"));
    QCOMPARE(t.comment, QStringLiteral("nice"));
    QCOMPARE(t.track, QStringLiteral("7"));
}

void IdentifyOutputTest::splitIsTheSameInBlocksOfAnySize_data()
{
    // Starts from every row of the doubtful-pass table.
    forgedAnnouncementsMakeThePassDoubtful_data();
    // The other recordings are rows of the table above.
    for (const QString &recording : {QStringLiteral("identify_hostile.txt"), QStringLiteral("identify_latin1.txt"),
                                     QStringLiteral("identify_tags.txt")}) {
        const QByteArray raw = fixture(recording);
        // The names after mplayer's eight fixed words, each in quotes, as it
        // echoes its command line.
        const qsizetype at = raw.indexOf("\nCommandLine: ");
        // end points one past the last closing quote, so the slice below runs from inside the
        // first quote to just before the last.
        const qsizetype end = raw.indexOf("'\n", at) + 1;
        // Splitting "-a' '-b" at the quotes gives "-a", " " and "-b"; removing the lone spaces
        // leaves only the quoted words.
        QList<QByteArray> words = raw.mid(at + 15, end - at - 16).split('\'');
        words.removeAll(QByteArray(" "));
        QStringList names;
        for (const QByteArray &word : words.mid(8))
            names << QString::fromUtf8(word);
        QTest::addRow("recorded: %s", qPrintable(recording)) << raw << names << false;
    }
}

// The walk takes each file's stretch as soon as the bytes that decide it
// have come, whatever blocks they come in, and gets the lines the whole
// output gives; a pass of several files is not held whole.
void IdentifyOutputTest::splitIsTheSameInBlocksOfAnySize()
{
    QFETCH(QByteArray, raw);
    QFETCH(QStringList, names);
    QFETCH(bool, doubtful);
    const QList<QByteArray> arguments = argumentsOf(names);
    // A recorded pass of several files; in a doubtful one, stretches may run
    // together.
    const bool several = !doubtful && names.size() > 2 && raw.size() > 8192;
    // Each codec and each block size from identifyblocks is tried in turn.
    for (const char *codec : {"ISO-8859-1", "UTF-8", "UTF-16LE"}) {
        for (const qsizetype block : identifyblocks::blockSizes()) {
            const qsizetype held
                = identifyblocks::checkInBlocks(raw, arguments, QTextCodec::codecForName(codec), block);
            // Stops at the first failure, naming the tag codec it came with.
            if (QTest::currentTestFailed()) {
                qWarning("tags in %s", codec);
                return;
            }
            // For blocks under 1024 bytes, fewer than half of the output's bytes may be held at
            // once.
            if (several && block > 0 && block < 1024)
                QVERIFY2(held < raw.size() / 2, qPrintable(QStringLiteral("%1 of %2").arg(held).arg(raw.size())));
        }
    }
}

void IdentifyOutputTest::recordedPassGivesThreeRows()
{
    WalkModel model;
    model.names = recordedNames;
    model.run(fixture(QStringLiteral("identify_media.txt")));

    QCOMPARE(model.started, (QStringList{"/media/card/tone.wav", "/media/card/song.mp3", "/media/card/clip.y4m"}));

    const MediaInfo wav = model.rows.value("/media/card/tone.wav");
    QCOMPARE(wav.audioCodec, QStringLiteral("pcm"));
    QCOMPARE(wav.audioRate, 8000);
    QCOMPARE(wav.audioChannels, 1);
    QCOMPARE(wav.length, 2);
    QCOMPARE(wav.videoFormat, QStringLiteral(""));
    // The wav had no title tag, so its title must be null, not just empty.
    QVERIFY(wav.title.isNull());

    const MediaInfo mp3 = model.rows.value("/media/card/song.mp3");
    QCOMPARE(mp3.title, QStringLiteral("Song"));
    QCOMPARE(mp3.artist, QStringLiteral("Singer"));
    QCOMPARE(mp3.album, QStringLiteral("Record"));
    QCOMPARE(mp3.year, QStringLiteral("1999"));
    QCOMPARE(mp3.comment, QStringLiteral("nice"));
    QCOMPARE(mp3.track, QStringLiteral("7"));
    QCOMPARE(mp3.genre, QStringLiteral("Rock"));
    QCOMPARE(mp3.audioCodec, QStringLiteral("mpg123"));
    QCOMPARE(mp3.audioChannels, 2);
    QCOMPARE(mp3.audioBitrate, 128000);
    QCOMPARE(mp3.length, 2);

    const MediaInfo clip = model.rows.value("/media/card/clip.y4m");
    QCOMPARE(clip.videoFormat, QStringLiteral("I420"));
    QCOMPARE(clip.videoWidth, 160);
    QCOMPARE(clip.videoHeight, 120);
    QCOMPARE(clip.fps, 25.0f);
    QCOMPARE(clip.aspect, 0);
    QCOMPARE(clip.length, 0);

    // Announced but never started: a record may exist, a row does not.
    QVERIFY(!model.rows.contains("/media/card/random.bin"));
    QVERIFY(!model.rows.contains("/media/card/missing.wav"));
    // The current name stays at the last announced file even though it never started.
    QCOMPARE(model.current, QStringLiteral("/media/card/missing.wav"));
}

void IdentifyOutputTest::statusLinesAreNotEchoed()
{
    WalkModel model;
    model.names = QStringList{"a"};
    // The status line, ended by \r, is neither echoed nor taken as a start; only the announcement
    // and the start line are echoed.
    model.run(QByteArray("\nPlaying a.\nA:  1.0 (01.0) of 2.0\rStarting playback...\n"));
    QCOMPARE(model.echoed, (QStringList{"Playing a.", "Starting playback..."}));
    QCOMPARE(model.started, QStringList{"a"});
}

// mplayer's banner comes before any file: it describes none of the names.
void IdentifyOutputTest::outputBeforeTheFirstAnnouncementDescribesNoName()
{
    QList<IdentifyOutput::Line> lines = IdentifyOutput::split(
        QByteArray("ID_LENGTH=61.7\nStarting playback...\n\nPlaying /m/a.\n"), nullptr, {"/m/a"});
    // The empty line before the announcement yields no line, leaving three.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(IdentifyOutput::kind(lines.at(0)), IdentifyOutput::Info);
    QCOMPARE(IdentifyOutput::kind(lines.at(1)), IdentifyOutput::Started);
    QCOMPARE(IdentifyOutput::kind(lines.at(2)), IdentifyOutput::Playing);
    // announced is the index of the matched argument, here the only one.
    QCOMPARE(lines.at(2).announced, 0);
}

// A child that dies mid-pass leaves its output cut anywhere; the walk makes a
// row exactly for each start line it still holds whole.
void IdentifyOutputTest::outputEndingAnywhereStillWalks()
{
    const QByteArray raw = fixture(QStringLiteral("identify_media.txt"));
    const QByteArray start("Starting playback...");
    // Every length of head is tried, from nothing to the whole output.
    for (qsizetype cut = 0; cut <= raw.size(); ++cut) {
        const QByteArray head = raw.left(cut);
        WalkModel model;
        model.names = recordedNames;
        model.run(head);
        // count looks for the start text without its line end, so a start line cut just before its
        // \n must still make a row.
        QCOMPARE(model.started.size(), int(head.count(start)));
    }
}

// Requests merge name by name; a pass takes names while they fit, at least
// one, and carries what its names were asked for.
void IdentifyOutputTest::queueMergesRequestsAndCutsPasses()
{
    IdentifyQueue queue;
    queue.add({"/m/a", "/m/b"}, IdentifyQueue::Add);
    queue.add({"/m/b", "-x", "/m/c"}, IdentifyQueue::Restore);
    queue.add({"/m/d"}, IdentifyQueue::Play);
    // Repeated names merge into the place of their first request: /m/b appears once.
    QCOMPARE(queue.names(), (QStringList{"/m/a", "/m/b", "-x", "/m/c", "/m/d"}));
    QVERIFY(queue.has(IdentifyQueue::Add) && queue.has(IdentifyQueue::Restore) && queue.has(IdentifyQueue::Play));

    // take(2 * each) fits the first two names, which have the same cost as "/m/a".
    const qsizetype each = IdentifyQueue::cost("/m/a");
    IdentifyQueue::Batch first = queue.take(2 * each);
    QCOMPARE(first.names, (QStringList{"/m/a", "/m/b"}));
    // The batch's asks join what was requested for each of its names: Add for both, Restore for
    // /m/b.
    QCOMPARE(first.asks, IdentifyQueue::Add | IdentifyQueue::Restore);
    QVERIFY(first.playName.isEmpty());
    // has reports only requests of names still waiting; both names asked with Add are taken.
    QVERIFY(!queue.has(IdentifyQueue::Add));

    // A budget below the cost of any name still takes one name.
    IdentifyQueue::Batch second = queue.take(1);
    QCOMPARE(second.names, QStringList{"-x"});
    // A name beginning with "-" is handed over as "./-x", so it is not read as an option.
    QCOMPARE(second.arguments, QList<QByteArray>{"./-x"});

    IdentifyQueue::Batch third = queue.take(1000);
    QCOMPARE(third.names, (QStringList{"/m/c", "/m/d"}));
    // playName is the name asked with Play that the batch carries.
    QCOMPARE(third.playName, QStringLiteral("/m/d"));
    QVERIFY(queue.isEmpty());
    QVERIFY(!queue.has(IdentifyQueue::Restore) && !queue.has(IdentifyQueue::Play));

    // At most so many names, at least one.
    queue.add({"/m/e", "/m/f", "/m/g"}, 0);
    // The second argument caps the number of names.
    QCOMPARE(queue.take(1000, 2).names, (QStringList{"/m/e", "/m/f"}));
    // With a cap of 0 the one remaining name is still taken.
    QCOMPARE(queue.take(1000, 0).names, QStringList{"/m/g"});

    // A name taken already may be asked for again.
    queue.add({"/m/a"}, IdentifyQueue::Add);
    // Only /m/a is waiting now; earlier names were taken, and taking them does not stop a new
    // request.
    QCOMPARE(queue.names(), QStringList{"/m/a"});
}

// A doubtful pass goes back before every waiting name as two passes; each
// name keeps what was asked for it, and only for it.
void IdentifyOutputTest::queuePutsABatchBackInHalves()
{
    IdentifyQueue queue;
    queue.add({"/m/a", "/m/b", "/m/c"}, IdentifyQueue::Restore);
    queue.add({"/m/d", "/m/e"}, IdentifyQueue::Add | IdentifyQueue::Play);
    const IdentifyQueue::Batch batch = queue.take(1000);
    // /m/d and /m/e were both asked with Play; the last of them becomes the batch's playName.
    QCOMPARE(batch.playName, QStringLiteral("/m/e"));
    queue.add({"/m/later"}, IdentifyQueue::Add);

    // Put back from index 0 in halves, the five names come ahead of /m/later as a pass of two and
    // a pass of three.
    queue.putBack(batch, 0, IdentifyQueue::InHalves);
    const IdentifyQueue::Batch first = queue.take(1000);
    QCOMPARE(first.names, (QStringList{"/m/a", "/m/b"}));
    QVERIFY(first.playName.isEmpty());
    // The first half carries neither name asked with Play, so its asks lose Play too.
    QVERIFY(!(first.asks & IdentifyQueue::Play));

    // A half that is doubtful again splits before the other half.
    queue.putBack(first, 0, IdentifyQueue::InHalves);
    // The halved half splits into /m/a and /m/b, both ahead of the other half.
    QCOMPARE(queue.take(1000).names, QStringList{"/m/a"});
    QCOMPARE(queue.take(1000).names, QStringList{"/m/b"});
    const IdentifyQueue::Batch second = queue.take(1000);
    QCOMPARE(second.names, (QStringList{"/m/c", "/m/d", "/m/e"}));
    QCOMPARE(second.playName, QStringLiteral("/m/e"));
    QCOMPARE(queue.take(1000).names, QStringList{"/m/later"});

    // Names after one given up go back together, the played one with them.
    queue.add({"/m/later"}, 0);
    // From index 2 the rest of the batch goes back as one stretch, ahead of /m/later, and a take
    // with room merges them.
    queue.putBack(batch, 2, IdentifyQueue::Together);
    const IdentifyQueue::Batch rest = queue.take(1000);
    QCOMPARE(rest.names, (QStringList{"/m/c", "/m/d", "/m/e", "/m/later"}));
    QCOMPARE(rest.playName, QStringLiteral("/m/e"));

    // A name that held the pass up: the names before it go as a pass that
    // carries it, with what was asked for it; the names after it follow.
    queue.take(1000);
    queue.add({"/m/later"}, 0);
    // /m/e, at index 4, is the name that held the pass up; the names before it come back as one
    // pass carrying it, and heldBy keeps the 3 given.
    queue.putBackAround(batch, 4, 3);
    const IdentifyQueue::Batch before = queue.take(1000);
    QCOMPARE(before.names, (QStringList{"/m/a", "/m/b", "/m/c", "/m/d"}));
    QCOMPARE(before.held, QStringLiteral("/m/e"));
    QCOMPARE(before.heldAsks, int(IdentifyQueue::Add | IdentifyQueue::Play));
    QCOMPARE(before.heldBy, 3);
    // /m/d was also asked with Play, so it is the play name of the names before /m/e.
    QCOMPARE(before.playName, QStringLiteral("/m/d"));
    const IdentifyQueue::Batch after = queue.take(1000);
    QCOMPARE(after.names, QStringList{"/m/later"});
    QVERIFY(after.held.isEmpty());

    // Cancel forgets the halves with the names.
    queue.putBack(batch, 0, IdentifyQueue::InHalves);
    // clear drops the waiting halves together with the names, so the next three names come out as
    // a single pass.
    queue.clear();
    queue.add({"/m/x", "/m/y", "/m/z"}, 0);
    QCOMPARE(queue.take(1000).names.size(), 3);
}

VEMBA_TEST_MAIN_CORE(IdentifyOutputTest)
#include "tst_identify_output.moc"
