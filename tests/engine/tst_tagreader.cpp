/*
 * Checks TagReader two ways: readFile reads one name at once, and read() emits tagsRead later with
 * Results in batches. Each Result carries the name it was given, whether the file was opened, the
 * tags read from it, and replacesPrinted. Fixtures come from the test data folder, or are written
 * into the shared temporary folder before each read. Tests whose files ffmpeg must write are
 * skipped when ffmpeg is absent.
 */
#include "testenv.h"

#include "ffmpegmedia.h"
#include "tagreader.h"
#include "testmedia.h"

#include <QSignalSpy>
#include <QThread>

namespace {

// Resolves a fixture under the media/ folder of the test data path.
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
    void anMp3sRicherTagIsReadAndItsId3v1Never_data();
    void anMp3sRicherTagIsReadAndItsId3v1Never();
    void theLengthIsReadWhereTheHeaderLacksIt_data();
    void theLengthIsReadWhereTheHeaderLacksIt();
    void resultsArriveOnTheReceiversThreadInBatches();

private:
    // Shared by every test function; fixed names such as junk.ogg, form.<suffix>, tags.mp3 and
    // tone.wv are overwritten row after row.
    QTemporaryDir dir;
};

// Each fixture carries the tags Title-<kind>, Artist-<kind>, Album-<kind> and Comment-<kind>, so
// the kind column names the expected texts.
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
    // All six fixtures share the same genre, year and track number and a length of 3 seconds.
    QCOMPARE(r.tags.genre, QStringLiteral("Jazz"));
    QCOMPARE(r.tags.year, QStringLiteral("2021"));
    QCOMPARE(r.tags.track, QStringLiteral("3"));
    QCOMPARE(r.tags.length, 3);
    // Only an MP3 with an ID3v1 tag has fields mplayer printed.
    QCOMPARE(r.replacesPrinted, kind == QLatin1String("both"));
}

void TagReaderTest::whatItCannotOpenIsNotOpened_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("stream address") << "http://localhost:1/fixture.mp3";
    // Nothing ever creates missing.flac, so this path stays absent.
    QTest::newRow("missing file") << dir.filePath("missing.flac");
    QTest::newRow("folder") << dir.path();
    QTest::newRow("pipe") << "/dev/stdin";
    // Only this row's file exists on disk: random bytes under an .ogg suffix.
    QTest::newRow("junk named .ogg") << dir.filePath("junk.ogg");
}

void TagReaderTest::whatItCannotOpenIsNotOpened()
{
    QFETCH(QString, name);
    // Written in every row so that the junk row finds it; the other rows never read it.
    QVERIFY(testmedia::writeRandom(dir.filePath("junk.ogg")));
    const TagReader::Result r = TagReader::readFile(name);
    QCOMPARE(r.name, name);
    QVERIFY(!r.opened);
    // A null title, not merely an empty one, shows no tag was filled in.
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
    // Appends an "id3 " chunk to the WAV: its id, its payload size as little-endian 32 bits, the
    // payload, then one zero pad byte when the size is odd, since RIFF chunks stay word aligned.
    QByteArray tagged = wav + "id3 " + le32(quint32(id3.size())) + id3 + QByteArray(id3.size() % 2, '\0');
    // The RIFF size field at offset 4 counts everything after itself and the "RIFF" id; for a
    // 100-byte file it becomes 92.
    tagged.replace(4, 4, le32(quint32(tagged.size() - 8)));
    testmedia::Id3v1 id3v1;
    id3v1.title = "Song";
    // An empty expected title marks a form the reader leaves unopened.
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
    // Opened exactly when the row expects a title.
    QCOMPARE(r.opened, !title.isEmpty());
    QCOMPARE(r.tags.title, title);
}

void TagReaderTest::textsAreUnicode()
{
    const QString name = dir.filePath("unicode.mp3");
    // The artist holds two raw bytes only; however they decode, no NUL character may reach the
    // artist text.
    QVERIFY(testmedia::writeMp3Id3v2(name, {{"TIT2", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"}, {"TPE1", "\xff\xfe"}}));
    const TagReader::Result r = TagReader::readFile(name);
    QVERIFY(r.opened);
    QCOMPARE(r.tags.title, QString::fromUtf8("caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"));
    QVERIFY(!r.tags.artist.contains(QLatin1Char('\0')));
}

void TagReaderTest::anMp3sRicherTagIsReadAndItsId3v1Never_data()
{
    QTest::addColumn<bool>("id3v2");
    QTest::addColumn<bool>("id3v1");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QByteArray>("id3v1Title");
    QTest::addColumn<QString>("readTitle");
    QTest::addColumn<QString>("readAlbum");

    // Too long for ID3v1's 30-byte title field, so only the ID3v2 tag can hold all of it.
    const QString longTitle = QStringLiteral("A title that is longer than thirty characters, 55 long.");
    const QString unicode = QStringLiteral("Caf\u00e9 \u00dcn\u00efcode Stra\u00dfe \u2013 \u6771\u4eac");
    QTest::newRow("55 characters in both tags: the ID3v2's whole text")
        << true << true << longTitle << "Album" << QByteArray() << longTitle << "Album";
    QTest::newRow("Latin-1 ID3v1 beside a UTF-16 ID3v2: the ID3v2's text")
        << true << true << unicode << QString() << QByteArray("Caf\xe9 v1") << unicode << QString();
    QTest::newRow("ID3v2 alone") << true << false << longTitle << "Album" << QByteArray() << longTitle << "Album";
    // TagLib would read the ID3v1 album as Latin-1; it stays mplayer's.
    QTest::newRow("an album only in the ID3v1 tag is not read")
        << true << true << longTitle << QString() << QByteArray() << longTitle << QString();
}

void TagReaderTest::anMp3sRicherTagIsReadAndItsId3v1Never()
{
    QFETCH(bool, id3v2);
    QFETCH(bool, id3v1);
    QFETCH(QString, title);
    QFETCH(QString, album);
    QFETCH(QByteArray, id3v1Title);
    QFETCH(QString, readTitle);
    QFETCH(QString, readAlbum);
    if (!ffmpegmedia::available())
        QSKIP("ffmpeg, which writes these files, is not installed");
    const QString name = dir.filePath(QStringLiteral("tags.mp3"));
    QList<QPair<QString, QString>> tags{{"title", title}, {"artist", "Artist"}};
    if (!album.isEmpty())
        tags.append({"album", album});
    QVERIFY(ffmpegmedia::writeMp3(name, tags, id3v2, id3v1));
    if (!id3v1Title.isEmpty())
        QVERIFY(ffmpegmedia::setId3v1Title(name, id3v1Title));
    if (album.isEmpty() && id3v1Title.isEmpty()) {
        // An album only the ID3v1 tag has.
        QFile file(name);
        // ID3v1 is the file's last 128 bytes; offset 63 skips "TAG", the 30-byte title and the
        // 30-byte artist, landing on the album field.
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(file.size() - 128 + 63));
        QVERIFY(file.write("Album-v1") == 8);
    }
    const TagReader::Result r = TagReader::readFile(name);
    QVERIFY(r.opened);
    // replacesPrinted follows only whether an ID3v1 tag was written.
    QCOMPARE(r.replacesPrinted, id3v1);
    QCOMPARE(r.tags.title, readTitle);
    QCOMPARE(r.tags.artist, QStringLiteral("Artist"));
    QCOMPARE(r.tags.album, readAlbum);
    QCOMPARE(r.tags.length, 3);
}

void TagReaderTest::theLengthIsReadWhereTheHeaderLacksIt_data()
{
    QTest::addColumn<bool>("toPipe");
    QTest::addColumn<QByteArray>("tail");
    testmedia::Id3v1 v1;
    v1.title = "Song";
    // Built with a frame count of 0 and appended as a tail after the WavPack stream.
    const QByteArray id3v1 = testmedia::mp3Bytes(v1, 0);
    // An APEv2 footer of an empty tag: 32 bytes, no items.
    const QByteArray ape = QByteArray("APETAGEX") + testmedia::le32(2000) + testmedia::le32(32)
                           + testmedia::le32(0) + testmedia::le32(0) + QByteArray(8, '\0');
    QTest::newRow("WavPack written to a file") << false << QByteArray();
    QTest::newRow("WavPack written to a pipe") << true << QByteArray();
    QTest::newRow("piped, an ID3v1 tag after it") << true << id3v1;
    QTest::newRow("piped, APE and ID3v1 tags after it") << true << ape + id3v1;
}

void TagReaderTest::theLengthIsReadWhereTheHeaderLacksIt()
{
    QFETCH(bool, toPipe);
    QFETCH(QByteArray, tail);
    if (!ffmpegmedia::available())
        QSKIP("ffmpeg, which writes these files, is not installed");
    const QString name = dir.filePath(QStringLiteral("tone.wv"));
    // The row's toPipe flag picks whether ffmpeg writes the WavPack stream through a pipe or
    // straight to the file.
    QVERIFY(ffmpegmedia::run({"-c:a", "wavpack", "-f", "wv"}, name, toPipe));
    QFile file(name);
    QVERIFY(file.open(QIODevice::Append));
    // An empty tail writes 0 bytes, which still equals its size.
    QCOMPARE(file.write(tail), tail.size());
    file.close();
    const TagReader::Result r = TagReader::readFile(name);
    QVERIFY(r.opened);
    // Even with an ID3v1 tail, a WavPack file never has replacesPrinted set.
    QVERIFY(!r.replacesPrinted);
    QCOMPARE(r.tags.length, 3);
}

void TagReaderTest::resultsArriveOnTheReceiversThreadInBatches()
{
    // Even indexes are the MP3 fixture and odd ones the Ogg fixture, 100 in all; the URL on port 1
    // makes 101, so index 1 is Ogg and the last name cannot be opened.
    QStringList names;
    for (int i = 0; i < 100; ++i)
        names << media(i % 2 ? QStringLiteral("fixture.ogg") : QStringLiteral("fixture-id3v2.mp3"));
    names << QStringLiteral("http://localhost:1/x.mp3");

    TagReader reader;
    QList<TagReader::Result> received;
    bool onThisThread = true;
    // Every batch is checked for its thread and its size, then appended in arrival order, so the
    // order check below sees both read() calls as one sequence.
    connect(&reader, &TagReader::tagsRead, this, [&](const QList<TagReader::Result> &batch) {
        onThisThread = onThisThread && QThread::currentThread() == thread();
        QVERIFY(batch.size() <= TagReader::batchSize);
        received += batch;
    });
    // Two requests of 50 and 51 names; results must come back in request order across both calls.
    reader.read(names.mid(0, 50));
    reader.read(names.mid(50));
    // Waits up to LongWait until all 101 results have arrived, failing if fewer come.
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
