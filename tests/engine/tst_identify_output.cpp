#include "testenv.h"

#include "identifyoutput.h"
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
    QString current;
    QStringList started;
    QMap<QString, MediaInfo> rows;
    QMap<QString, MediaInfo> records;
    QStringList echoed;

    void run(const QList<IdentifyOutput::Line> &lines)
    {
        IdentifyOutput::Handlers h;
        h.echo = [this](const QString &line) { echoed << line; };
        h.playing = [this](const QString &name) { current = name; };
        h.started = [this]() {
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
};

} // namespace

class IdentifyOutputTest : public QObject
{
    Q_OBJECT

private slots:
    void splitsAtEveryLineEnd_data();
    void splitsAtEveryLineEnd();
    void decodesTagsWithTheTagCodec();
    void pairsDecodedTextsByPosition();
    void announcedName_data();
    void announcedName();
    void recordedPassGivesThreeRows();
    void statusLinesAreNotEchoed();
    void outputWithoutPlayingLineDescribesTheCurrentFile();
    void outputEndingAnywhereStillWalks();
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
    const QList<IdentifyOutput::Line> got = IdentifyOutput::split(raw, QTextCodec::codecForName("UTF-8"));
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
    model.run(IdentifyOutput::split(raw, QTextCodec::codecForName("ISO-8859-1")));
    QCOMPARE(model.started, QStringList{"/media/card/latin.mp3"});
    const MediaInfo info = model.rows.value("/media/card/latin.mp3");
    QCOMPARE(info.title, QString::fromUtf8(" Caf\xc3\xa9"));
    QCOMPARE(info.artist, QString::fromUtf8(" Bj\xc3\xb6rk"));
    QCOMPARE(info.track, QStringLiteral(" 3"));
    QCOMPARE(info.length, 1);
}

void IdentifyOutputTest::pairsDecodedTextsByPosition()
{
    const QList<IdentifyOutput::Line> lines = IdentifyOutput::split(
        QStringLiteral("a\n\nb\rc\n"), QStringLiteral(" A \nB\n"));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0).utf8, QStringLiteral("a"));
    QCOMPARE(lines.at(0).text, QStringLiteral("A"));
    QCOMPARE(lines.at(1).text, QStringLiteral("B"));
    QCOMPARE(lines.at(2).utf8, QStringLiteral("c"));
    QVERIFY(lines.at(2).text.isEmpty());
}

void IdentifyOutputTest::announcedName_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::newRow("file") << "Playing /mnt/card/a.mp3." << "/mnt/card/a.mp3";
    QTest::newRow("nothing") << "Playing ." << "";
    QTest::newRow("one dot only") << "Playing x.." << "x.";
    QTest::newRow("no dot") << "Playing   http://host/s  " << "http://host/s";
}

void IdentifyOutputTest::announcedName()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QCOMPARE(IdentifyOutput::kind(line), IdentifyOutput::Playing);
    QCOMPARE(IdentifyOutput::announcedName(line), name);
}

void IdentifyOutputTest::recordedPassGivesThreeRows()
{
    WalkModel model;
    model.run(IdentifyOutput::split(fixture(QStringLiteral("identify_media.txt")), nullptr));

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
    model.run(IdentifyOutput::split(QByteArray("Playing a.\nA:  1.0 (01.0) of 2.0\rStarting playback...\n"), nullptr));
    QCOMPARE(model.echoed, (QStringList{"Playing a.", "Starting playback..."}));
    QCOMPARE(model.started, QStringList{"a"});
}

void IdentifyOutputTest::outputWithoutPlayingLineDescribesTheCurrentFile()
{
    WalkModel model;
    model.current = QStringLiteral("/media/x.ogg");
    model.run(IdentifyOutput::split(QByteArray("ID_LENGTH=61.7\nStarting playback...\n"), nullptr));
    QCOMPARE(model.started, QStringList{"/media/x.ogg"});
    QCOMPARE(model.rows.value("/media/x.ogg").length, 61);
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
        model.run(IdentifyOutput::split(head, nullptr));
        QCOMPARE(model.started.size(), int(head.count(start)));
    }
}

VEMBA_TEST_MAIN_CORE(IdentifyOutputTest)
#include "tst_identify_output.moc"
