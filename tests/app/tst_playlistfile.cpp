#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>

#include "playlistfile.h"
#include "testenv.h"

// Reading and writing playlist files without any window.
class TestPlaylistFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void entries_data();
    void entries();
    void read_data();
    void read();
    void readMissingFile();
    void write_data();
    void write();
    void writeThenReadKeepsEveryName();
    void encodingFollowsTheCodec();
    void streamAddress_data();
    void streamAddress();

private:
    QString fixture(const QString &text) const;
    void writeFile(const QString &path, const QByteArray &bytes);

    QTemporaryDir dir;
    QString music;
    QString longPath;
};

void TestPlaylistFile::initTestCase()
{
    QVERIFY(dir.isValid());
    music = dir.path() + QStringLiteral("/music");
    QVERIFY(QDir().mkpath(music + QStringLiteral("/sub")));
    writeFile(music + QStringLiteral("/a.mp3"), "a");
    writeFile(music + QStringLiteral("/song.mp3"), "s");
    writeFile(music + QStringLiteral("/with space.mp3"), "w");
    writeFile(music + QStringLiteral("/-x.mp3"), "x");
    writeFile(music + QStringLiteral("/top.mp3"), "t");
    writeFile(dir.path() + QStringLiteral("/top.mp3"), "t");
    // Three folders and a file of 200 bytes each: a path of more than 600 bytes.
    const QString part = QString(100, QChar(0x00e4));
    QString folder = music;
    for (int i = 0; i < 3; ++i)
        folder += QLatin1Char('/') + part;
    QVERIFY(QDir().mkpath(folder));
    longPath = folder + QLatin1Char('/') + QString(96, QChar(0x00fc)) + QStringLiteral(".mp3");
    QVERIFY(longPath.toUtf8().size() > 600);
    writeFile(longPath, "l");
    QVERIFY(QDir::setCurrent(dir.path()));
}

void TestPlaylistFile::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString TestPlaylistFile::fixture(const QString &text) const
{
    QString out = text;
    out.replace(QStringLiteral("$LONG"), longPath);
    out.replace(QStringLiteral("$M"), music);
    out.replace(QStringLiteral("$D"), dir.path());
    return out;
}

void TestPlaylistFile::entries_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("expected");

    const int m3u = PlaylistFile::M3u;
    const int pls = PlaylistFile::Pls;
    QTest::newRow("extended m3u")
        << QByteArray("#EXTM3U\n#EXTINF:123,Some title\n/music/a.mp3\n") << m3u
        << QStringList{"/music/a.mp3"};
    QTest::newRow("cr lf ends")
        << QByteArray("a.mp3\r\nb.mp3\r\n") << m3u << QStringList{"a.mp3", "b.mp3"};
    QTest::newRow("blank lines add nothing")
        << QByteArray("\n\na.mp3\n \n\r\n\n") << m3u << QStringList{"a.mp3"};
    QTest::newRow("last line without line feed")
        << QByteArray("a.mp3\nb.mp3") << m3u << QStringList{"a.mp3", "b.mp3"};
    QTest::newRow("a 600-byte line stays whole")
        << QByteArray(600, 'x') << m3u << QStringList{QString(600, QLatin1Char('x'))};
    QTest::newRow("stream address")
        << QByteArray("http://host:8000/live?x=1,2\n") << m3u
        << QStringList{"http://host:8000/live?x=1,2"};
    QTest::newRow("pls")
        << QByteArray("[playlist]\nFile1=/music/a.mp3\nTitle1=A\nLength1=200\nNumberOfEntries=1\n")
        << pls << QStringList{"/music/a.mp3"};
    QTest::newRow("pls numbers with gaps, in line order")
        << QByteArray("[playlist]\nFile3=c.mp3\nFile1=a.mp3\nFile7=\n") << pls
        << QStringList{"c.mp3", "a.mp3"};
    QTest::newRow("pls line without equals sign")
        << QByteArray("File2\n") << pls << QStringList{"File2"};
    QTest::newRow("pls only File lines, case-sensitive")
        << QByteArray("file1=a.mp3\nFile2=b=c.mp3\r\n") << pls << QStringList{"b=c.mp3"};
    QTest::newRow("pls keeps # entries")
        << QByteArray("File1=#1.mp3\n") << pls << QStringList{"#1.mp3"};
}

void TestPlaylistFile::entries()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);
    QFETCH(QStringList, expected);
    QCOMPARE(PlaylistFile::entries(bytes, PlaylistFile::Format(format),
                                   QTextCodec::codecForName("UTF-8")),
             expected);
}

void TestPlaylistFile::read_data()
{
    QTest::addColumn<QString>("listName");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("absolute, relative, missing")
        << "music/l1.m3u" << "#EXTM3U\n$M/a.mp3\nsong.mp3\nmissing.mp3\n/nowhere/x.mp3\n"
        << QStringList{"$M/a.mp3", "$M/song.mp3"};
    QTest::newRow("cr lf entries resolve")
        << "music/l2.m3u" << "a.mp3\r\nwith space.mp3\r\n"
        << QStringList{"$M/a.mp3", "$M/with space.mp3"};
    QTest::newRow("working folder first")
        << "music/l3.m3u" << "top.mp3\nmusic/a.mp3\n"
        << QStringList{"$D/top.mp3", "$M/a.mp3"};
    QTest::newRow("a folder counts as existing")
        << "music/l4.m3u" << "sub\n" << QStringList{"$M/sub"};
    QTest::newRow("600-byte utf-8 path")
        << "music/l5.m3u" << "$LONG\n" << QStringList{"$LONG"};
    QTest::newRow("blank lines never name the folder")
        << "music/l6.m3u" << "\n\na.mp3\n\n" << QStringList{"$M/a.mp3"};
    QTest::newRow("stream address kept")
        << "music/l7.m3u" << "#EXTINF:-1,Radio\nhttp://radio.example:8000/stream\nmms://x/y\n"
        << QStringList{"http://radio.example:8000/stream", "mms://x/y"};
    QTest::newRow("pls with gaps and a missing entry")
        << "music/l8.pls"
        << "[playlist]\r\nFile1=a.mp3\r\nTitle1=A\r\nFile3=gone.mp3\r\nFile4=song.mp3\r\nNumberOfEntries=3\r\n"
        << QStringList{"$M/a.mp3", "$M/song.mp3"};
    QTest::newRow("a name starting with a dash becomes a path")
        << "music/l9.m3u" << "-x.mp3\n" << QStringList{"$M/-x.mp3"};
}

void TestPlaylistFile::read()
{
    QFETCH(QString, listName);
    QFETCH(QString, content);
    QFETCH(QStringList, expected);
    const QString path = dir.path() + QLatin1Char('/') + listName;
    writeFile(path, fixture(content).toUtf8());
    QStringList want;
    for (const QString &e : expected)
        want << fixture(e);
    bool ok = false;
    QCOMPARE(PlaylistFile::read(path, QTextCodec::codecForName("UTF-8"), &ok), want);
    QVERIFY(ok);
}

void TestPlaylistFile::readMissingFile()
{
    bool ok = true;
    QVERIFY(PlaylistFile::read(dir.path() + QStringLiteral("/none.m3u"),
                               QTextCodec::codecForName("UTF-8"), &ok).isEmpty());
    QVERIFY(!ok);
}

void TestPlaylistFile::write_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QStringList{} << QByteArray();
    QTest::newRow("three rows in order")
        << QStringList{"/m/b.mp3", "http://h/s", "/m/a.mp3"}
        << QByteArray("/m/b.mp3\nhttp://h/s\n/m/a.mp3\n");
}

void TestPlaylistFile::write()
{
    QFETCH(QStringList, names);
    QFETCH(QByteArray, bytes);
    QCOMPARE(PlaylistFile::write(names, QTextCodec::codecForName("UTF-8")), bytes);
}

void TestPlaylistFile::writeThenReadKeepsEveryName()
{
    const QStringList names{music + QStringLiteral("/a.mp3"), longPath,
                            QStringLiteral("http://h:1/a,b"), music + QStringLiteral("/with space.mp3")};
    const QString path = music + QStringLiteral("/round.m3u");
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    writeFile(path, PlaylistFile::write(names, utf8));
    QCOMPARE(PlaylistFile::read(path, utf8), names);
}

void TestPlaylistFile::encodingFollowsTheCodec()
{
    QTextCodec *latin1 = PlaylistFile::codecFor(QStringLiteral("ISO-8859-1"));
    QCOMPARE(latin1->name(), QByteArray("ISO-8859-1"));
    QCOMPARE(PlaylistFile::write({QStringLiteral("/m/\u00e9")}, latin1), QByteArray("/m/\xe9\n"));
    QCOMPARE(PlaylistFile::entries("/m/\xe9\n", PlaylistFile::M3u, latin1),
             QStringList{QStringLiteral("/m/\u00e9")});
    QCOMPARE(PlaylistFile::codecFor(QStringLiteral("no-such-codec")), QTextCodec::codecForLocale());
}

void TestPlaylistFile::streamAddress_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("address");
    QTest::newRow("http") << "http://host/x.mp3" << true;
    QTest::newRow("upper case scheme") << "HTTP://host/x.mp3" << true;
    QTest::newRow("mms") << "mms://host/x" << true;
    QTest::newRow("rtsp with plus") << "rtsp+tcp://h/x" << true;
    QTest::newRow("absolute path") << "/music/http://x" << false;
    QTest::newRow("relative path") << "a.mp3" << false;
    QTest::newRow("colon without slashes") << "c:x" << false;
    QTest::newRow("dash") << "-vo" << false;
}

void TestPlaylistFile::streamAddress()
{
    QFETCH(QString, name);
    QFETCH(bool, address);
    QCOMPARE(PlaylistFile::isStreamAddress(name), address);
}

VEMBA_TEST_MAIN_CORE(TestPlaylistFile)
#include "tst_playlistfile.moc"
