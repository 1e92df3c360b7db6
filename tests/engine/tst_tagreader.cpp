#include "testenv.h"

#include "tagreader.h"
#include "testmedia.h"

#include <QSignalSpy>
#include <QThread>

namespace {

QString media(const QString &name)
{
    return vembatest::dataPath(QStringLiteral("media/") + name);
}

} // namespace

class TagReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void readsTheFilesOwnTags_data();
    void readsTheFilesOwnTags();
    void whatItCannotOpenIsNotOpened_data();
    void whatItCannotOpenIsNotOpened();
    void onlyFormsHoldingMoreThanMplayerPrintsAreRead_data();
    void onlyFormsHoldingMoreThanMplayerPrintsAreRead();
    void textsAreUnicode();
    void resultsArriveOnTheReceiversThreadInBatches();

private:
    QTemporaryDir dir;
};

void TagReaderTest::readsTheFilesOwnTags_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::newRow("Ogg Vorbis") << "fixture.ogg" << "ogg";
    QTest::newRow("Opus") << "fixture.opus" << "opus";
    QTest::newRow("MP3 with ID3v2") << "fixture-id3v2.mp3" << "id3v2";
    QTest::newRow("MP3 with both tags: ID3v2 wins") << "fixture-both.mp3" << "both";
    QTest::newRow("FLAC") << "fixture.flac" << "flac";
    QTest::newRow("M4A") << "fixture.m4a" << "m4a";
}

void TagReaderTest::readsTheFilesOwnTags()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    const TagReader::Result r = TagReader::readFile(media(file));
    QVERIFY(r.opened);
    QCOMPARE(r.tags.title, "Title-" + kind);
    QCOMPARE(r.tags.artist, "Artist-" + kind);
    QCOMPARE(r.tags.album, "Album-" + kind);
    QCOMPARE(r.tags.comment, "Comment-" + kind);
    QCOMPARE(r.tags.genre, QStringLiteral("Jazz"));
    QCOMPARE(r.tags.year, QStringLiteral("2021"));
    QCOMPARE(r.tags.track, QStringLiteral("3"));
}

void TagReaderTest::whatItCannotOpenIsNotOpened_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("stream address") << "http://localhost:1/fixture.mp3";
    QTest::newRow("missing file") << dir.filePath("missing.flac");
    QTest::newRow("folder") << dir.path();
    QTest::newRow("pipe") << "/dev/stdin";
    QTest::newRow("junk named .ogg") << dir.filePath("junk.ogg");
}

void TagReaderTest::whatItCannotOpenIsNotOpened()
{
    QFETCH(QString, name);
    QVERIFY(testmedia::writeRandom(dir.filePath("junk.ogg")));
    const TagReader::Result r = TagReader::readFile(name);
    QCOMPARE(r.name, name);
    QVERIFY(!r.opened);
    QVERIFY(r.tags.title.isNull());
}

void TagReaderTest::onlyFormsHoldingMoreThanMplayerPrintsAreRead_data()
{
    using testmedia::le32;
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");
    const QByteArray wav = testmedia::wavBytes(1);
    QByteArray id3 = testmedia::id3v2Bytes({{"TIT2", "Song"}});
    QByteArray tagged = wav + "id3 " + le32(quint32(id3.size())) + id3 + QByteArray(id3.size() % 2, '\0');
    tagged.replace(4, 4, le32(quint32(tagged.size() - 8)));
    testmedia::Id3v1 id3v1;
    id3v1.title = "Song";
    QTest::newRow("WAV without tag chunks") << "wav" << wav << QString();
    QTest::newRow("WAV with an ID3 chunk") << "wav" << tagged << "Song";
    QTest::newRow("MP3 with only ID3v1, which mplayer prints") << "mp3" << testmedia::mp3Bytes(id3v1, 10) << QString();
    QTest::newRow("MP3 with ID3v2") << "mp3" << testmedia::id3v2Bytes({{"TIT2", "Song"}}) + testmedia::mp3Frames(10)
                                    << "Song";
    QTest::newRow("MP3 with ID3v2 and ID3v1") << "mp3"
        << testmedia::id3v2Bytes({{"TIT2", "Song"}}) + testmedia::mp3Bytes(id3v1, 10) << "Song";
    QTest::newRow("YUV4MPEG video") << "y4m" << testmedia::y4mBytes(2) << QString();
}

void TagReaderTest::onlyFormsHoldingMoreThanMplayerPrintsAreRead()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);
    const QString name = dir.filePath(QStringLiteral("form.") + suffix);
    QVERIFY(testmedia::writeFile(name, bytes));
    const TagReader::Result r = TagReader::readFile(name);
    QCOMPARE(r.opened, !title.isEmpty());
    QCOMPARE(r.tags.title, title);
}

void TagReaderTest::textsAreUnicode()
{
    const QString name = dir.filePath("unicode.mp3");
    QVERIFY(testmedia::writeMp3Id3v2(name, {{"TIT2", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"}, {"TPE1", "\xff\xfe"}}));
    const TagReader::Result r = TagReader::readFile(name);
    QVERIFY(r.opened);
    QCOMPARE(r.tags.title, QString::fromUtf8("caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"));
    QVERIFY(!r.tags.artist.contains(QLatin1Char('\0')));
}

void TagReaderTest::resultsArriveOnTheReceiversThreadInBatches()
{
    QStringList names;
    for (int i = 0; i < 100; ++i)
        names << media(i % 2 ? QStringLiteral("fixture.ogg") : QStringLiteral("fixture-id3v2.mp3"));
    names << QStringLiteral("http://localhost:1/x.mp3");

    TagReader reader;
    QList<TagReader::Result> received;
    bool onThisThread = true;
    connect(&reader, &TagReader::tagsRead, this, [&](const QList<TagReader::Result> &batch) {
        onThisThread = onThisThread && QThread::currentThread() == thread();
        QVERIFY(batch.size() <= TagReader::batchSize);
        received += batch;
    });
    reader.read(names.mid(0, 50));
    reader.read(names.mid(50));
    QVERIFY(QTest::qWaitFor([&] { return received.size() == names.size(); }, vembatest::LongWait));
    QVERIFY(onThisThread);
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(received.at(i).name, names.at(i));
    QVERIFY(received.at(1).opened);
    QCOMPARE(received.at(1).tags.title, QStringLiteral("Title-ogg"));
    QVERIFY(!received.last().opened);
}

VEMBA_TEST_MAIN_CORE(TagReaderTest)
#include "tst_tagreader.moc"
