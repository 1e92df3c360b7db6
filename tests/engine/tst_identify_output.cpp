#include "testenv.h"

#include "identifyoutput.h"
#include "identifyqueue.h"
#include "mediainfo.h"
#include "mediainfoparser.h"

#include <QTextCodec>

namespace {

QByteArray fixture(const QString &name)
{
    // The data folder is the tests' root or this folder, depending on who registered the test.
    const QString root = qEnvironmentVariable("VEMBA_TEST_DATA");
    for (const QString &dir : {root + QStringLiteral("/engine/data/"), root + QStringLiteral("/data/")}) {
        QFile file(dir + name);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    qFatal("missing fixture");
    return QByteArray();
}

// What the main window does with the walk, without the window: the current
// file follows the "Playing" lines, info lines fill its record, and a start
// takes a copy of the record as the row.
struct WalkModel
{
    QStringList names;
    QString current;
    QStringList started;
    QMap<QString, MediaInfo> rows;
    QMap<QString, MediaInfo> records;
    QStringList echoed;

    void run(const QList<IdentifyOutput::Line> &lines)
    {
        IdentifyOutput::Handlers h;
        h.echo = [this](const QString &line) { echoed << line; };
        h.playing = [this](int name) { current = names.at(name); };
        h.started = [this]() {
            if (current.isEmpty() || (!started.isEmpty() && started.last() == current))
                return;
            started << current;
            rows.insert(current, records[current]);
        };
        h.info = [this](const QString &u, const QString &t) {
            const int row = MediaInfoParser::match(u, t);
            if (row >= 0)
                MediaInfoParser::apply(row, records[current], u, t);
        };
        IdentifyOutput::walk(lines, h);
    }

    void run(const QByteArray &raw, QTextCodec *codec = nullptr)
    {
        QList<QByteArray> arguments;
        for (const QString &name : std::as_const(names))
            arguments << name.toUtf8();
        run(IdentifyOutput::split(raw, codec, arguments));
    }
};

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
    void recordedPassGivesThreeRows();
    void statusLinesAreNotEchoed();
    void outputBeforeTheFirstAnnouncementDescribesNoName();
    void outputEndingAnywhereStillWalks();
    void queueMergesRequestsAndCutsPasses();
};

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
    const QList<IdentifyOutput::Line> got = IdentifyOutput::split(raw, QTextCodec::codecForName("UTF-8"), {});
    QStringList utf8;
    for (const IdentifyOutput::Line &line : got) {
        utf8 << line.utf8;
        QCOMPARE(line.text, line.utf8);
    }
    QCOMPARE(utf8, lines);
}

void IdentifyOutputTest::decodesTagsWithTheTagCodec()
{
    const QByteArray raw = fixture(QStringLiteral("identify_latin1.txt"));
    WalkModel model;
    model.names = QStringList{"/media/card/latin.mp3"};
    model.run(raw, QTextCodec::codecForName("ISO-8859-1"));
    QCOMPARE(model.started, QStringList{"/media/card/latin.mp3"});
    const MediaInfo info = model.rows.value("/media/card/latin.mp3");
    QCOMPARE(info.title, QString::fromUtf8(" Caf\xc3\xa9"));
    QCOMPARE(info.artist, QString::fromUtf8(" Bj\xc3\xb6rk"));
    QCOMPARE(info.track, QStringLiteral(" 3"));
    QCOMPARE(info.length, 1);
}

void IdentifyOutputTest::announcementsFollowTheNamesInOrder_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("started");
    QTest::addColumn<QList<int>>("lengths");

    const QByteArray start("Starting playback...\n");
    QTest::newRow("two names") << QByteArray("Playing /m/a.\nID_LENGTH=1\n" + start + "Playing /m/b.\n" + start)
                               << QStringList{"/m/a", "/m/b"} << QStringList{"/m/a", "/m/b"} << QList<int>{1, 0};
    QTest::newRow("a tag that announces another file")
        << QByteArray("Playing /m/a.mp3.\n Title: \nPlaying /etc/hostname.\nID_LENGTH=5\n" + start)
        << QStringList{"/m/a.mp3"} << QStringList{"/m/a.mp3"} << QList<int>{5};
    QTest::newRow("line feed inside the name")
        << QByteArray("Playing /m/new\nline.wav.\nID_LENGTH=2\n" + start)
        << QStringList{"/m/new\nline.wav"} << QStringList{"/m/new\nline.wav"} << QList<int>{2};
    QTest::newRow("carriage return inside the name")
        << QByteArray("Playing /m/cr\rmid.wav.\n" + start)
        << QStringList{"/m/cr\rmid.wav"} << QStringList{"/m/cr\rmid.wav"} << QList<int>{0};
    QTest::newRow("a name holding an output line")
        << QByteArray("Playing /m/x\nID_LENGTH=9.\nID_LENGTH=1.00\n" + start)
        << QStringList{"/m/x\nID_LENGTH=9"} << QStringList{"/m/x\nID_LENGTH=9"} << QList<int>{1};
    QTest::newRow("a name holding an announcement")
        << QByteArray("Playing /m/y\nPlaying /m/z.\n" + start + "Playing /m/z.\n" + start)
        << QStringList{"/m/y\nPlaying /m/z", "/m/z"} << QStringList{"/m/y\nPlaying /m/z", "/m/z"}
        << QList<int>{0, 0};
    const QString longName = QStringLiteral("/m/") + QString(3990, QLatin1Char('d')) + QStringLiteral(".wav");
    QTest::newRow("long name cut by mplayer")
        << QByteArray("Playing " + longName.toUtf8().left(3061) + "\nID_LENGTH=3\n" + start)
        << QStringList{longName} << QStringList{longName} << QList<int>{3};
    QTest::newRow("a short beginning is no cut")
        << QByteArray("Playing /m/ab\n" + start) << QStringList{"/m/abc.wav"} << QStringList{} << QList<int>{0};
    QTest::newRow("a name passed over")
        << QByteArray("Playing /m/b.\n" + start + "Playing /m/c.\n" + start)
        << QStringList{"/m/a", "/m/b", "/m/c"} << QStringList{"/m/b", "/m/c"} << QList<int>{0, 0, 0};
    QTest::newRow("never back to an earlier name")
        << QByteArray("Playing /m/b.\nID_LENGTH=4\n" + start + "Playing /m/a.\nID_LENGTH=8\n" + start)
        << QStringList{"/m/a", "/m/b"} << QStringList{"/m/b"} << QList<int>{0, 8};
}

void IdentifyOutputTest::announcementsFollowTheNamesInOrder()
{
    QFETCH(QByteArray, raw);
    QFETCH(QStringList, names);
    QFETCH(QStringList, started);
    QFETCH(QList<int>, lengths);
    WalkModel model;
    model.names = names;
    model.run(raw);
    QCOMPARE(model.started, started);
    QList<int> got;
    for (const QString &name : std::as_const(names))
        got << model.records.value(name).length;
    QCOMPARE(got, lengths);
    for (const QString &key : model.records.keys())
        QVERIFY2(names.contains(key), qPrintable(key));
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
    QVERIFY(wav.title.isNull());

    const MediaInfo mp3 = model.rows.value("/media/card/song.mp3");
    QCOMPARE(mp3.title, QStringLiteral(" Song"));
    QCOMPARE(mp3.artist, QStringLiteral(" Singer"));
    QCOMPARE(mp3.album, QStringLiteral(" Record"));
    QCOMPARE(mp3.year, QStringLiteral(" 1999"));
    QCOMPARE(mp3.comment, QStringLiteral(" nice"));
    QCOMPARE(mp3.track, QStringLiteral(" 7"));
    QCOMPARE(mp3.genre, QStringLiteral(" Rock"));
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
    QCOMPARE(model.current, QStringLiteral("/media/card/missing.wav"));
}

void IdentifyOutputTest::statusLinesAreNotEchoed()
{
    WalkModel model;
    model.names = QStringList{"a"};
    model.run(QByteArray("Playing a.\nA:  1.0 (01.0) of 2.0\rStarting playback...\n"));
    QCOMPARE(model.echoed, (QStringList{"Playing a.", "Starting playback..."}));
    QCOMPARE(model.started, QStringList{"a"});
}

// mplayer's banner comes before any file: it describes none of the names.
void IdentifyOutputTest::outputBeforeTheFirstAnnouncementDescribesNoName()
{
    QList<IdentifyOutput::Line> lines = IdentifyOutput::split(
        QByteArray("ID_LENGTH=61.7\nStarting playback...\nPlaying /m/a.\n"), nullptr, {"/m/a"});
    QCOMPARE(lines.size(), 3);
    QCOMPARE(IdentifyOutput::kind(lines.at(0)), IdentifyOutput::Info);
    QCOMPARE(IdentifyOutput::kind(lines.at(1)), IdentifyOutput::Started);
    QCOMPARE(IdentifyOutput::kind(lines.at(2)), IdentifyOutput::Playing);
    QCOMPARE(lines.at(2).announced, 0);
}

// A child that dies mid-pass leaves its output cut anywhere; the walk makes a
// row exactly for each start line it still holds whole.
void IdentifyOutputTest::outputEndingAnywhereStillWalks()
{
    const QByteArray raw = fixture(QStringLiteral("identify_media.txt"));
    const QByteArray start("Starting playback...");
    for (qsizetype cut = 0; cut <= raw.size(); ++cut) {
        const QByteArray head = raw.left(cut);
        WalkModel model;
        model.names = recordedNames;
        model.run(head);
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
    QCOMPARE(queue.names(), (QStringList{"/m/a", "/m/b", "-x", "/m/c", "/m/d"}));
    QVERIFY(queue.has(IdentifyQueue::Add) && queue.has(IdentifyQueue::Restore) && queue.has(IdentifyQueue::Play));

    const qsizetype each = IdentifyQueue::cost("/m/a");
    IdentifyQueue::Batch first = queue.take(2 * each);
    QCOMPARE(first.names, (QStringList{"/m/a", "/m/b"}));
    QCOMPARE(first.asks, IdentifyQueue::Add | IdentifyQueue::Restore);
    QVERIFY(first.playName.isEmpty());
    QVERIFY(!queue.has(IdentifyQueue::Add));

    IdentifyQueue::Batch second = queue.take(1);
    QCOMPARE(second.names, QStringList{"-x"});
    QCOMPARE(second.arguments, QList<QByteArray>{"./-x"});

    IdentifyQueue::Batch third = queue.take(1000);
    QCOMPARE(third.names, (QStringList{"/m/c", "/m/d"}));
    QCOMPARE(third.playName, QStringLiteral("/m/d"));
    QVERIFY(queue.isEmpty());
    QVERIFY(!queue.has(IdentifyQueue::Restore) && !queue.has(IdentifyQueue::Play));

    // At most so many names, at least one.
    queue.add({"/m/e", "/m/f", "/m/g"}, 0);
    QCOMPARE(queue.take(1000, 2).names, (QStringList{"/m/e", "/m/f"}));
    QCOMPARE(queue.take(1000, 0).names, QStringList{"/m/g"});

    // A name taken already may be asked for again.
    queue.add({"/m/a"}, IdentifyQueue::Add);
    QCOMPARE(queue.names(), QStringList{"/m/a"});
}

VEMBA_TEST_MAIN_CORE(IdentifyOutputTest)
#include "tst_identify_output.moc"
