/*
 * Checks that PlaylistFile turns raw M3U and PLS bytes into entries, reads lists from disk, and
 * writes name lists back as bytes in the chosen codec. The tests cover line splitting, NUL lines,
 * file addresses, byte-order marks and "#EXTENC:" lines, bounded reads, and round trips through
 * real files. initTestCase builds a temporary tree of small media files, makes its root the
 * working folder, and sets the fields that fixture uses to expand placeholders in rows. Each slot
 * ending in "_data" fills the rows for the slot of the same name. Every test depends on that
 * shared tree, and the plain-ASCII test also reuses files that its first row created.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>


#include "charsetchooser.h"
#include "playlistfile.h"
#include "testenv.h"
#include "testfiles.h"
#include "testmedia.h"

// Reading and writing playlist files without any window.
class TestPlaylistFile : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs initTestCase before any other slot, so every test below can rely on the folders
    // and files it creates.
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
    void namesTheCodecCannotHoldSurvive_data();
    void namesTheCodecCannotHoldSurvive();
    void byteOrderMarkDecidesTheEncoding_data();
    void byteOrderMarkDecidesTheEncoding();
    void binaryFileIsBoundedAndGivesNoNulName();
    void aCutListIsNeverTakenAsWhole_data();
    void aCutListIsNeverTakenAsWhole();
    void aLongListIsReadWhole();
    void everyOfferedCodecReadsBackItsNames_data();
    void everyOfferedCodecReadsBackItsNames();
    void mplayerReadsEveryEntryOfAUtf8List();
    void pathsThatAreNotFilesReadAsMissing_data();
    void pathsThatAreNotFilesReadAsMissing();
    void streamAddress_data();
    void streamAddress();
    void namesComeBackAsWritten_data();
    void namesComeBackAsWritten();
    void codecChangedBetweenRuns_data();
    void codecChangedBetweenRuns();
    void everyEntryIsKeptWithWhatItResolvedTo();
    void keptEntriesGoBackAsTheyWereRead_data();
    void keptEntriesGoBackAsTheyWereRead();
    void plainAsciiReadsAsAsciiWhateverTheCodec_data();
    void plainAsciiReadsAsAsciiWhateverTheCodec();

private:
    // Expands "$LONG", "$M" and "$D" in row text to the long path, the music folder and the
    // temporary root, so rows can be written without knowing where the temporary folder lies.
    QString fixture(const QString &text) const;
    // Creates or truncates a file with the given bytes; the file is closed when the local QFile
    // goes out of scope.
    void writeFile(const QString &path, const QByteArray &bytes);

    // The root of every file the tests make; QTemporaryDir removes it when the test object is
    // destroyed.
    QTemporaryDir dir;
    // The folder that relative names in most list files resolve against, since the lists are
    // written inside it.
    QString music;
    // An existing file whose UTF-8 path is longer than 600 bytes, used to show that long names are
    // neither cut nor split.
    QString longPath;
};

// Builds the shared tree; a failed QVERIFY here aborts the whole test case, since the other tests
// cannot run without it.
void TestPlaylistFile::initTestCase()
{
    QVERIFY(dir.isValid());
    music = dir.path() + QStringLiteral("/music");
    // mkpath creates both "music" and "music/sub"; the empty "sub" folder backs the row where a
    // folder counts as an existing entry.
    QVERIFY(QDir().mkpath(music + QStringLiteral("/sub")));
    writeFile(music + QStringLiteral("/a.mp3"), "a");
    writeFile(music + QStringLiteral("/song.mp3"), "s");
    writeFile(music + QStringLiteral("/with space.mp3"), "w");
    // A name that begins with a dash, used to check that read gives it back as a full path rather
    // than as the bare name.
    writeFile(music + QStringLiteral("/-x.mp3"), "x");
    writeFile(music + QStringLiteral("/top.mp3"), "t");
    // A second top.mp3, this one in the working folder, so the read row "working folder first" can
    // tell which of the two was chosen.
    writeFile(dir.path() + QStringLiteral("/top.mp3"), "t");
    // Three folders and a file of 200 bytes each: a path of more than 600 bytes.
    const QString part = QString(100, QChar(0x00e4));
    // Each folder part is 100 copies of U+00E4, two bytes each in UTF-8, so 200 bytes per folder
    // and 600 bytes for the three.
    QString folder = music;
    for (int i = 0; i < 3; ++i)
        folder += QLatin1Char('/') + part;
    QVERIFY(QDir().mkpath(folder));
    // The file name is 96 copies of U+00FC (192 bytes) plus ".mp3", which adds 196 bytes on top of
    // the 600 bytes of folders and the music prefix.
    longPath = folder + QLatin1Char('/') + QString(96, QChar(0x00fc)) + QStringLiteral(".mp3");
    QVERIFY(longPath.toUtf8().size() > 600);
    writeFile(longPath, "l");
    // Relative names are tried against the working folder too, so the working folder must be the
    // temporary root for the "$D/top.mp3" expectation to hold.
    QVERIFY(QDir::setCurrent(dir.path()));
}

// QVERIFY returns from this helper only, so a failed open is recorded as a failure while the
// calling test carries on.
void TestPlaylistFile::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// "$LONG" is replaced first. Each later replace also scans the text that earlier ones inserted.
// Example: "$M/a.mp3" becomes the music folder followed by "/a.mp3".
QString TestPlaylistFile::fixture(const QString &text) const
{
    QString out = text;
    out.replace(QStringLiteral("$LONG"), longPath);
    out.replace(QStringLiteral("$M"), music);
    out.replace(QStringLiteral("$D"), dir.path());
    return out;
}

// Each row is raw file bytes, the format as an int, and the exact list that entries must return
// when decoding with UTF-8.
void TestPlaylistFile::entries_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("expected");

    const int m3u = PlaylistFile::M3u;
    const int pls = PlaylistFile::Pls;
    // Comment lines starting with "#", including the "#EXTINF" title line, give no entry; only the
    // path line does.
    QTest::newRow("extended m3u")
        << QByteArray("#EXTM3U\n#EXTINF:123,Some title\n/music/a.mp3\n") << m3u
        << QStringList{"/music/a.mp3"};
    QTest::newRow("cr lf ends")
        << QByteArray("a.mp3\r\nb.mp3\r\n") << m3u << QStringList{"a.mp3", "b.mp3"};
    // A line of a single space and a bare CR LF count as blank, as do empty lines, so only "a.mp3"
    // is left.
    QTest::newRow("blank lines add nothing")
        << QByteArray("\n\na.mp3\n \n\r\n\n") << m3u << QStringList{"a.mp3"};
    QTest::newRow("last line without line feed")
        << QByteArray("a.mp3\nb.mp3") << m3u << QStringList{"a.mp3", "b.mp3"};
    // A single 600-byte line with no line feed comes back as one entry, which shows there is no
    // line-length limit near that size.
    QTest::newRow("a 600-byte line stays whole")
        << QByteArray(600, 'x') << m3u << QStringList{QString(600, QLatin1Char('x'))};
    // The comma in the address is not taken as an "#EXTINF"-style separator; the whole address is
    // one entry.
    QTest::newRow("stream address")
        << QByteArray("http://host:8000/live?x=1,2\n") << m3u
        << QStringList{"http://host:8000/live?x=1,2"};
    QTest::newRow("pls")
        << QByteArray("[playlist]\nFile1=/music/a.mp3\nTitle1=A\nLength1=200\nNumberOfEntries=1\n")
        << pls << QStringList{"/music/a.mp3"};
    // PLS entries keep the order of their lines, not their numbers, and the empty "File7=" gives
    // nothing.
    QTest::newRow("pls numbers with gaps, in line order")
        << QByteArray("[playlist]\nFile3=c.mp3\nFile1=a.mp3\nFile7=\n") << pls
        << QStringList{"c.mp3", "a.mp3"};
    // In PLS mode a line with no "=" is still taken whole as a name.
    QTest::newRow("pls line without equals sign")
        << QByteArray("File2\n") << pls << QStringList{"File2"};
    // Only keys spelled exactly "File" count, the value runs from the first "=" on, and the
    // trailing CR is dropped.
    QTest::newRow("pls only File lines, case-sensitive")
        << QByteArray("file1=a.mp3\nFile2=b=c.mp3\r\n") << pls << QStringList{"b=c.mp3"};
    // In PLS a leading "#" is part of the name, not a comment.
    QTest::newRow("pls keeps # entries")
        << QByteArray("File1=#1.mp3\n") << pls << QStringList{"#1.mp3"};
    // The explicit length of 26 keeps the embedded NULs: "a.mp3", NUL, "/etc/passwd" and a line
    // feed make 18 bytes, "b.mp3" and a line feed make 6, and a lone NUL line makes 2.
    QTest::newRow("a line with a NUL is skipped")
        << QByteArray("a.mp3\0/etc/passwd\nb.mp3\n\0\n", 26) << m3u << QStringList{"b.mp3"};
    // "file" addresses with no host or with "localhost", with the scheme in any case, decode their
    // percent escapes into a local path, including %0A into a line feed inside the name.
    QTest::newRow("a local file address is its path")
        << QByteArray("file:///m/a%20b.mp3\nFILE://localhost/m/%C3%A9.mp3\nfile:///m/lf%0Ax.mp3\n") << m3u
        << QStringList{"/m/a b.mp3", QStringLiteral("/m/\u00e9.mp3"), "/m/lf\nx.mp3"};
    // A file address naming another host, an escape that decodes to invalid UTF-8 (%FF), or one
    // that decodes to NUL (%00) cannot name a local path, so the text is kept unchanged.
    QTest::newRow("file addresses that name no local path stay as they are")
        << QByteArray("file://host/m/a.mp3\nfile:///m/%FF.mp3\nfile:///m/%00.mp3\n") << m3u
        << QStringList{"file://host/m/a.mp3", "file:///m/%FF.mp3", "file:///m/%00.mp3"};
    // Percent escapes are decoded only in file addresses; in plain paths and stream addresses they
    // stay literal.
    QTest::newRow("percent escapes elsewhere are names")
        << QByteArray("/m/a%20b.mp3\nhttp://h/a%20b\n") << m3u << QStringList{"/m/a%20b.mp3", "http://h/a%20b"};
    // Length 25 keeps the NUL: "File1=a", NUL, ".mp3" and a line feed make 13 bytes, and
    // "File2=b.mp3" with its line feed makes 12.
    QTest::newRow("pls line with a NUL is skipped")
        << QByteArray("File1=a\0.mp3\nFile2=b.mp3\n", 25) << pls << QStringList{"b.mp3"};
}

// The format column is stored as an int and cast back to PlaylistFile::Format here, so rows can
// use the enum values directly.
void TestPlaylistFile::entries()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);
    QFETCH(QStringList, expected);
    QCOMPARE(PlaylistFile::entries(bytes, PlaylistFile::Format(format),
                                   QTextCodec::codecForName("UTF-8")),
             expected);
}

// Each row names a list file under the temporary root, its content with placeholders, and the
// existing files or addresses that read must return, in order.
void TestPlaylistFile::read_data()
{
    QTest::addColumn<QString>("listName");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("expected");

    // Relative names resolve against the list's own folder; "missing.mp3" and the absolute
    // "/nowhere/x.mp3" do not exist and are dropped.
    QTest::newRow("absolute, relative, missing")
        << "music/l1.m3u" << "#EXTM3U\n$M/a.mp3\nsong.mp3\nmissing.mp3\n/nowhere/x.mp3\n"
        << QStringList{"$M/a.mp3", "$M/song.mp3"};
    // CR LF endings must be stripped before resolving, or "a.mp3\r" would not match the file on
    // disk.
    QTest::newRow("cr lf entries resolve")
        << "music/l2.m3u" << "a.mp3\r\nwith space.mp3\r\n"
        << QStringList{"$M/a.mp3", "$M/with space.mp3"};
    // top.mp3 exists both in the working folder and beside the list; the working folder wins.
    // "music/a.mp3" resolves only from the working folder.
    QTest::newRow("working folder first")
        << "music/l3.m3u" << "top.mp3\nmusic/a.mp3\n"
        << QStringList{"$D/top.mp3", "$M/a.mp3"};
    // An existing folder is accepted like a file and comes back as its full path.
    QTest::newRow("a folder counts as existing")
        << "music/l4.m3u" << "sub\n" << QStringList{"$M/sub"};
    // The UTF-8 content holds the 600-plus-byte path, which must resolve intact.
    QTest::newRow("600-byte utf-8 path")
        << "music/l5.m3u" << "$LONG\n" << QStringList{"$LONG"};
    // An empty line resolved against the list's folder would name the folder itself; blank lines
    // must give nothing instead.
    QTest::newRow("blank lines never name the folder")
        << "music/l6.m3u" << "\n\na.mp3\n\n" << QStringList{"$M/a.mp3"};
    // Stream addresses are kept without any existence check, and the "#EXTINF" line before them is
    // skipped.
    QTest::newRow("stream address kept")
        << "music/l7.m3u" << "#EXTINF:-1,Radio\nhttp://radio.example:8000/stream\nmms://x/y\n"
        << QStringList{"http://radio.example:8000/stream", "mms://x/y"};
    // A .pls list with CR LF ends and a numbering gap: the missing gone.mp3 is dropped and the
    // others resolve beside the list.
    QTest::newRow("pls with gaps and a missing entry")
        << "music/l8.pls"
        << "[playlist]\r\nFile1=a.mp3\r\nTitle1=A\r\nFile3=gone.mp3\r\nFile4=song.mp3\r\nNumberOfEntries=3\r\n"
        << QStringList{"$M/a.mp3", "$M/song.mp3"};
    // The dash-leading name comes back as the full path inside music rather than as the bare
    // "-x.mp3".
    QTest::newRow("a name starting with a dash becomes a path")
        << "music/l9.m3u" << "-x.mp3\n" << QStringList{"$M/-x.mp3"};
}

// Expected names go through fixture as well, so the comparison is between absolute paths in the
// current temporary folder.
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
    // ok must be set to true when the list file itself could be read, even when some entries were
    // dropped.
    QVERIFY(ok);
}

// ok starts true so that the test shows read sets it to false for a list that does not exist.
void TestPlaylistFile::readMissingFile()
{
    bool ok = true;
    QVERIFY(PlaylistFile::read(dir.path() + QStringLiteral("/none.m3u"),
                               QTextCodec::codecForName("UTF-8"), &ok).isEmpty());
    QVERIFY(!ok);
}

// Each row is a list of names and the exact bytes write must produce with UTF-8 chosen.
void TestPlaylistFile::write_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("bytes");
    // An empty list gives empty bytes: no mark, no header, no line feed.
    QTest::newRow("empty") << QStringList{} << QByteArray();
    QTest::newRow("three rows in order")
        << QStringList{"/m/b.mp3", "http://h/s", "/m/a.mp3"}
        << QByteArray("/m/b.mp3\nhttp://h/s\n/m/a.mp3\n");
    // With UTF-8 chosen, a non-ASCII name is written as UTF-8 with no byte-order mark.
    QTest::newRow("non-ASCII without a mark") << QStringList{QStringLiteral("/m/\u00e9")}
                                              << QByteArray("/m/\xC3\xA9\n");
    // A name of ASCII bytes that holds the escape byte 0x1B still gets a UTF-8 byte-order mark in
    // front.
    QTest::newRow("ASCII with an escape keeps a mark") << QStringList{"/m/\x1b$B.wav"}
                                                     << QByteArray("\xEF\xBB\xBF/m/\x1b$B.wav\n");
    // A first name that itself begins with U+FEFF is written after a mark of its own, giving two
    // EF BB BF runs, so that a reader that strips one mark still finds the character.
    QTest::newRow("a first name that begins with U+FEFF after a mark")
        << QStringList{QStringLiteral("\ufeff/m/\u00e9")} << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF/m/\xC3\xA9\n");
    // A line feed inside a path would split the entry, so that path is written as a file address
    // with %0A, while the next name stays a plain path.
    QTest::newRow("a line feed in a path") << QStringList{"/m/lf\nname.mp3", "/m/b.mp3"}
                                           << QByteArray("file:///m/lf%0Aname.mp3\n/m/b.mp3\n");
    // A trailing carriage return would be stripped as part of a CR LF end, so it too goes as a
    // file address with %0D.
    QTest::newRow("a carriage return at the end") << QStringList{"/m/cr\r"}
                                                  << QByteArray("file:///m/cr%0D\n");
    // A stream address is not turned into a file address; its CR and LF are percent-escaped in
    // place, keeping it on one line.
    QTest::newRow("a line end in an address stays one line") << QStringList{"http://h/a\r\nb"}
                                                             << QByteArray("http://h/a%0D%0Ab\n");
    // "file:" followed by a single slash is written unchanged, since nothing in it needs escaping.
    QTest::newRow("a path that reads as a file address") << QStringList{"file:/x"}
                                                         << QByteArray("file:/x\n");
}

// Compares bytes only; these rows do not need the names to exist on disk.
void TestPlaylistFile::write()
{
    QFETCH(QStringList, names);
    QFETCH(QByteArray, bytes);
    QCOMPARE(PlaylistFile::write(names, QTextCodec::codecForName("UTF-8")), bytes);
}

// The names include the long path, an address with a comma and a name with a space, and all are
// written beside the existing files so that read keeps each one, in order.
void TestPlaylistFile::writeThenReadKeepsEveryName()
{
    const QStringList names{music + QStringLiteral("/a.mp3"), longPath,
                            QStringLiteral("http://h:1/a,b"), music + QStringLiteral("/with space.mp3")};
    const QString path = music + QStringLiteral("/round.m3u");
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    writeFile(path, PlaylistFile::write(names, utf8));
    QCOMPARE(PlaylistFile::read(path, utf8), names);
}

// Shows that the codec drives both write and entries, and that codecFor falls back to the locale
// codec for an unknown name.
void TestPlaylistFile::encodingFollowsTheCodec()
{
    QTextCodec *latin1 = PlaylistFile::codecFor(QStringLiteral("ISO-8859-1"));
    QCOMPARE(latin1->name(), QByteArray("ISO-8859-1"));
    // A non-ASCII name in Latin-1 gets an "#EXTENC:ISO-8859-1" line, then the single byte 0xE9 for
    // é.
    QCOMPARE(PlaylistFile::write({QStringLiteral("/m/\u00e9")}, latin1), QByteArray("#EXTENC:ISO-8859-1\n/m/\xe9\n"));
    // An ASCII-only list reads the same in any codec, so no encoding line is written.
    QCOMPARE(PlaylistFile::write({QStringLiteral("/m/e")}, latin1), QByteArray("/m/e\n"));
    QCOMPARE(PlaylistFile::entries("/m/\xe9\n", PlaylistFile::M3u, latin1),
             QStringList{QStringLiteral("/m/\u00e9")});
    // An unknown codec name gives the locale codec, so codecFor never hands back null for these
    // names.
    QCOMPARE(PlaylistFile::codecFor(QStringLiteral("no-such-codec")), QTextCodec::codecForLocale());
}

// Rows pair a codec with names, plus the form the output must take when that codec cannot, or can
// only with a declaration, carry the names as its own bytes.
void TestPlaylistFile::namesTheCodecCannotHoldSurvive_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QStringList>("names");
    // "plain": the codec's bytes as they are; "declared": in the codec after
    // an "#EXTENC:" line; "utf-8": UTF-8 after a byte-order mark.
    QTest::addColumn<QString>("form");

    // Greek letters and the euro sign, which neither Latin-1 nor KOI8-R can encode.
    const QString greek = QStringLiteral("/m/\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u20ac.wav");
    const QString cafe = QStringLiteral("/m/caf\u00e9.wav");
    const QStringList three{QStringLiteral("/m/a.wav"), cafe, QStringLiteral("/m/c.wav")};
    // ASCII-only names in Latin-1 need no declaration, so the bytes are plain.
    QTest::newRow("latin-1, ASCII only") << QByteArray("ISO-8859-1") << QStringList{"/m/a.wav"} << "plain";
    QTest::newRow("latin-1 holds café") << QByteArray("ISO-8859-1") << three << "declared";
    // One name the codec cannot hold moves the whole file to UTF-8 with a mark, not just that
    // line.
    QTest::newRow("latin-1 cannot hold Greek and €")
        << QByteArray("ISO-8859-1") << QStringList{QStringLiteral("/m/a.wav"), greek} << "utf-8";
    // In Latin-1 these three characters encode to EF BB BF, the UTF-8 mark, so the file must carry
    // an "#EXTENC" line before them.
    QTest::newRow("latin-1 name that looks like a mark")
        << QByteArray("ISO-8859-1") << QStringList{QStringLiteral("\u00ef\u00bb\u00bfx.wav")} << "declared";
    QTest::newRow("koi8-r holds Cyrillic")
        << QByteArray("KOI8-R") << QStringList{QStringLiteral("/m/\u041c\u0443\u0437\u044b\u043a\u0430.mp3")}
        << "declared";
    // KOI8-R has no Greek letters, so the file goes as UTF-8 with a mark.
    QTest::newRow("koi8-r cannot hold Greek") << QByteArray("KOI8-R") << QStringList{greek} << "utf-8";
    QTest::newRow("utf-8, ASCII only") << QByteArray("UTF-8") << QStringList{"/m/a.wav"} << "plain";
    // With UTF-8 chosen, names beyond ASCII still come out plain, with no mark.
    QTest::newRow("utf-8 beyond ASCII") << QByteArray("UTF-8") << three << "plain";
    // UTF-16 and UTF-32 are never written as themselves here; every entry goes as UTF-8 after a
    // mark.
    QTest::newRow("utf-16le, every entry") << QByteArray("UTF-16LE") << three << "utf-8";
    QTest::newRow("utf-16be, Greek") << QByteArray("UTF-16BE") << QStringList{greek, cafe} << "utf-8";
    QTest::newRow("utf-32, every entry") << QByteArray("UTF-32") << three << "utf-8";
    // With IBM037 chosen even ASCII-only names go as UTF-8 with a mark.
    QTest::newRow("ebcdic line ends") << QByteArray("IBM037") << QStringList{"/m/a.wav", "/m/b.wav"} << "utf-8";
    QTest::newRow("ebcdic cannot hold Greek") << QByteArray("IBM037") << QStringList{"/m/a.wav", greek} << "utf-8";
    // The escape byte forces a mark even when UTF-8 itself is chosen.
    QTest::newRow("utf-8, ASCII with an escape") << QByteArray("UTF-8") << QStringList{"/m/\x1b$B.wav"} << "utf-8";
    // A first name starting with U+FEFF forces a mark so that the character survives a reader that
    // strips one.
    QTest::newRow("utf-8 name starting with U+FEFF")
        << QByteArray("UTF-8") << QStringList{QStringLiteral("\ufeffx.wav"), cafe} << "utf-8";
    // Codecs that read most of ASCII otherwise than ASCII say so in the file.
    QTest::newRow("Adobe-Standard-Encoding, an apostrophe")
        << QByteArray("Adobe-Standard-Encoding") << QStringList{"/m/Don't Stop.wav"} << "declared";
    // Even plain ASCII is declared for Adobe-Standard-Encoding, since that codec reads some ASCII
    // bytes as other characters.
    QTest::newRow("Adobe-Standard-Encoding, plain ASCII")
        << QByteArray("Adobe-Standard-Encoding") << QStringList{"/m/a.wav"} << "declared";
    // With ISO-2022-KR chosen, a backslash name goes as UTF-8 with a mark.
    QTest::newRow("ISO-2022-KR, a backslash") << QByteArray("ISO-2022-KR") << QStringList{"/m/back\\slash.wav"} << "utf-8";
    // U+FEFF at the start of a later name is harmless, since only a mark at the very start of the
    // file could be stripped, so the output stays plain.
    QTest::newRow("utf-8, a later name starting with U+FEFF")
        << QByteArray("UTF-8") << QStringList{cafe, QStringLiteral("\ufeff/m/\u03bb.wav")} << "plain";
}

void TestPlaylistFile::namesTheCodecCannotHoldSurvive()
{
    QFETCH(QByteArray, codec);
    QFETCH(QStringList, names);
    QFETCH(QString, form);
    QTextCodec *chosen = QTextCodec::codecForName(codec);
    // Fails with the codec's name when the Qt build does not provide that codec.
    QVERIFY2(chosen, codec.constData());
    const QByteArray bytes = PlaylistFile::write(names, chosen);
    // The body each form must contain: every name followed by a line feed, the last one included.
    const QString text = names.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // "plain" means the codec's bytes alone; "declared" puts "#EXTENC:" and the codec's own name
    // first; anything else means a UTF-8 mark followed by UTF-8.
    if (form == QLatin1String("plain"))
        QCOMPARE(bytes, chosen->fromUnicode(text));
    else if (form == QLatin1String("declared"))
        QCOMPARE(bytes, "#EXTENC:" + chosen->name() + '\n' + chosen->fromUnicode(text));
    else
        QCOMPARE(bytes, "\xEF\xBB\xBF" + text.toUtf8());
    // Read back with the same setting: every name, unchanged, in order; and
    // with a setting whose escapes are ASCII bytes.
    QCOMPARE(PlaylistFile::entries(bytes, PlaylistFile::M3u, chosen), names);
    // Reading the same bytes with ISO-2022-JP chosen must also give every name back, so the mark
    // or the declaration, not the setting, decides the encoding.
    QCOMPARE(PlaylistFile::entries(bytes, PlaylistFile::M3u, QTextCodec::codecForName("ISO-2022-JP")), names);
}

// All rows are decoded with Latin-1 as the setting, so any other result shows that the bytes
// themselves chose the encoding.
void TestPlaylistFile::byteOrderMarkDecidesTheEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("utf-8 mark")
        << QByteArray("\xEF\xBB\xBF/m/caf\xC3\xA9.wav\n/m/b.wav\n")
        << QStringList{QStringLiteral("/m/caf\u00e9.wav"), QStringLiteral("/m/b.wav")};
    // The length of 16 keeps the zero bytes: the mark FF FE, then "/a", a line feed, "/é", CR and
    // LF, each as two bytes low byte first.
    QTest::newRow("utf-16le mark")
        << QByteArray("\xFF\xFE/\0a\0\n\0/\0\xe9\0\r\0\n\0", 16)
        << QStringList{QStringLiteral("/a"), QStringLiteral("/\u00e9")};
    // Big-endian bytes with no final line feed; 03 95 decodes to U+0395.
    QTest::newRow("utf-16be mark")
        << QByteArray("\xFE\xFF\0/\0a\0\n\0/\x03\x95", 12)
        << QStringList{QStringLiteral("/a"), QStringLiteral("/\u0395")};
    // FF FE followed by two zero bytes is the UTF-32 little-endian mark, not UTF-16 followed by a
    // NUL character.
    QTest::newRow("utf-32le mark")
        << QByteArray("\xFF\xFE\0\0/\0\0\0x\0\0\0", 12) << QStringList{QStringLiteral("/x")};
    // A lone 0xE9 is not valid UTF-8, so the Latin-1 setting decodes it as é.
    QTest::newRow("no mark, not UTF-8: the setting")
        << QByteArray("/m/caf\xe9.wav\n") << QStringList{QStringLiteral("/m/caf\u00e9.wav")};
    // Bytes that are valid UTF-8 are read as UTF-8 even without a mark and with another codec set.
    QTest::newRow("no mark, valid UTF-8: UTF-8")
        << QByteArray("/m/caf\xC3\xA9.wav\n/m/\xE6\x97\xA5.wav\n")
        << QStringList{QStringLiteral("/m/caf\u00e9.wav"), QStringLiteral("/m/\u65e5.wav")};
    // The "#EXTENC" line overrides the setting, so KOI8-R decodes 0xED as U+041C, and the line
    // itself gives no entry.
    QTest::newRow("an encoding line names the codec")
        << QByteArray("#EXTENC:KOI8-R\n/m/\xED.wav\n") << QStringList{QStringLiteral("/m/\u041c.wav")};
    // An encoding line naming no known codec is ignored, and Latin-1 decodes 0xED as í.
    QTest::newRow("an unknown encoding line: the setting")
        << QByteArray("#EXTENC:no-such\n/m/\xED.wav\n") << QStringList{QStringLiteral("/m/\u00ed.wav")};
}

void TestPlaylistFile::byteOrderMarkDecidesTheEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QCOMPARE(PlaylistFile::entries(bytes, PlaylistFile::M3u, QTextCodec::codecForName("ISO-8859-1")),
             expected);
}

void TestPlaylistFile::binaryFileIsBoundedAndGivesNoNulName()
{
    // 6 MB of noise with real names in between, read up to 4 MiB: only the
    // start is read, lines holding a NUL never become names, each is said once.
    const QString path = music + QStringLiteral("/noise.m3u");
    {
        // The list holds a real name, then six blocks of 1 MiB of pseudo-random bytes, each
        // followed by a line feed and another real name.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(music.toUtf8() + "/a.mp3\n");
        QByteArray block(1024 * 1024, '\0');
        // A fixed seed makes the noise the same on every run; each byte is the top 8 bits of the
        // linear congruential state.
        quint32 seed = 7;
        for (int round = 0; round < 6; ++round) {
            for (qsizetype i = 0; i < block.size(); ++i) {
                seed = seed * 1664525u + 1013904223u;
                block[i] = char(seed >> 24);
            }
            f.write(block);
            // song.mp3 lines begin just after each 1 MiB block, so within 4194304 bytes only the
            // first three fall whole; the fourth starts beyond the bound.
            f.write("\n" + music.toUtf8() + "/song.mp3\n");
        }
    }
    // Both warnings are declared in advance; QTest fails the test if an expected message never
    // appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Playlist: .*noise\\.m3u is larger than 4194304 bytes; only its start is read$")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Playlist: .*noise\\.m3u: \\d+ lines hold a NUL byte and name nothing$")));
    // The third argument caps how many bytes are read; the state records whether the bound cut the
    // file.
    const PlaylistFile::Listing listing = PlaylistFile::readEntries(path, QTextCodec::codecForName("UTF-8"), 4 * 1024 * 1024);
    QCOMPARE(listing.state, PlaylistFile::Listing::Cut);
    QStringList names;
    int nulLines = 0;
    for (const PlaylistFile::Entry &entry : listing.entries) {
        // Random bytes hold line feeds, so many noise lines become entries, but none may carry
        // U+0000 in its text.
        QVERIFY(!entry.text.contains(QChar(0)));
        // A line holding a NUL has no text, only its bytes.
        if (entry.bytes.contains('\0')) {
            // A NUL line keeps its raw bytes but has a null text, a null name and exact false.
            QVERIFY(entry.text.isNull() && entry.name.isNull() && !entry.exact);
            ++nulLines;
        }
        // Only entries that resolved to something carry a non-null name; noise lines name no
        // existing file.
        if (!entry.name.isNull())
            names << entry.name;
    }
    QVERIFY(nulLines > 0);
    // value(0) returns an empty string when there are no names, so an empty result fails the
    // comparison instead of reading out of range.
    QCOMPARE(names.value(0), music + QStringLiteral("/a.mp3"));
    // Three of the real names lie within the first 4 MiB.
    QCOMPARE(names.count(music + QStringLiteral("/song.mp3")), 3);
}

// However large the bound, a file beyond it is never taken as read whole,
// and the line it cuts is no entry.
void TestPlaylistFile::aCutListIsNeverTakenAsWhole_data()
{
    // Every line "/m/1xx.mp3" plus a line feed is 11 bytes, so the ten lines make 110.
    QTest::addColumn<int>("bound");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("entries");
    // Ten lines of 11 bytes.
    QTest::newRow("bound at the end") << 110 << true << 10;
    // A bound past the end still reads the file whole.
    QTest::newRow("bound beyond the end") << 111 << true << 10;
    // At 109 bytes the last line lacks its line feed, so it counts as cut and only 9 entries are
    // kept.
    QTest::newRow("one byte short") << 109 << false << 9;
    // At 55 bytes the bound falls exactly after the fifth line, but more bytes follow, so the
    // state is still Cut with 5 entries.
    QTest::newRow("cut at a line's end") << 55 << false << 5;
    // At 60 bytes, 5 bytes of the sixth line are read and dropped, leaving 5 entries.
    QTest::newRow("cut inside a line") << 60 << false << 5;
    // A bound inside the first line leaves no complete line and no entries.
    QTest::newRow("cut inside the first line") << 5 << false << 0;
}

void TestPlaylistFile::aCutListIsNeverTakenAsWhole()
{
    QFETCH(int, bound);
    QFETCH(bool, whole);
    QFETCH(int, entries);
    const QString path = dir.path() + QStringLiteral("/ten.m3u");
    QByteArray bytes;
    for (int i = 0; i < 10; ++i)
        bytes += QByteArray("/m/") + QByteArray::number(100 + i) + ".mp3\n";
    QCOMPARE(bytes.size(), 110);
    writeFile(path, bytes);
    // Only a cut read is expected to warn; a whole read must warn about nothing.
    if (!whole)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("only its start is read$")));
    const PlaylistFile::Listing listing = PlaylistFile::readEntries(path, QTextCodec::codecForName("UTF-8"), bound);
    QCOMPARE(listing.state, whole ? PlaylistFile::Listing::Whole : PlaylistFile::Listing::Cut);
    QCOMPARE(listing.entries.size(), entries);
    // The kept entries are the first ones, in file order, numbered 100 + i.
    for (int i = 0; i < entries; ++i)
        QCOMPARE(listing.entries.at(i).text, QStringLiteral("/m/%1.mp3").arg(100 + i));
}

// A saved list of a hundred thousand entries (8 MB) is read whole.
void TestPlaylistFile::aLongListIsReadWhole()
{
    // Each line is about 80 bytes, so 100000 lines make more than 8 MB and the default bound must
    // be above that.
    const QString path = dir.path() + QStringLiteral("/long.m3u");
    QByteArray bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += "/media/usb-not-mounted/Artist " + QByteArray::number(i / 12) + "/Album of the year/"
            + QByteArray::number(i) + " A song with a title.mp3\n";
    QVERIFY(bytes.size() > 8 * 1000 * 1000);
    writeFile(path, bytes);
    // Without a bound argument readEntries uses its default, which must not cut this file.
    const PlaylistFile::Listing listing = PlaylistFile::readEntries(path, QTextCodec::codecForName("UTF-8"));
    QCOMPARE(listing.state, PlaylistFile::Listing::Whole);
    QCOMPARE(listing.entries.size(), 100000);
    // The last line has i = 99999, and integer division 99999 / 12 gives 8333 as the artist
    // number.
    QCOMPARE(listing.entries.constLast().text,
             QStringLiteral("/media/usb-not-mounted/Artist 8333/Album of the year/99999 A song with a title.mp3"));
}

// Every encoding Preferences offers as "MP3v1": what is written reads back
// as the same names, with that encoding chosen and with UTF-8 chosen, and the
// encoding line never becomes an entry.
void TestPlaylistFile::everyOfferedCodecReadsBackItsNames_data()
{
    // The codec column holds the chooser's item text, turned into a codec by codecFor in the test.
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QStringList>("names");
    const QList<QPair<const char *, QStringList>> sets{
        {"ASCII", {"/m/a.wav", "/m/b c.wav"}},
        {"ASCII punctuation", {"/m/Don't Stop.wav", "/m/back\\slash.wav", "/m/`~!@$%^&*()_+-={}[]|:;\"<>,.?.wav"}},
        {"Latin-1", {QStringLiteral("/m/caf\u00e9.wav"), QStringLiteral("/m/\u00fcber.wav"), "/m/x.wav"}},
        {"Cyrillic", {QStringLiteral("/m/\u041c\u0443\u0437\u044b\u043a\u0430.mp3"), "/m/y.mp3"}},
        {"Greek", {QStringLiteral("/m/\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac.wav")}},
        {"CJK", {QStringLiteral("/m/\u65e5\u672c\u8a9e.wav"), QStringLiteral("/m/\u4e2d\u6587.wav")}},
    };
    // CharsetChooser is a widget, so it needs the application object created by the test main.
    CharsetChooser chooser;
    QVERIFY(chooser.count() > 10);
    // Gives one row for each offered encoding and each of the six name sets.
    for (int i = 0; i < chooser.count(); ++i) {
        for (const auto &set : sets)
            QTest::addRow("%s, %s", qPrintable(chooser.itemText(i)), set.first) << chooser.itemText(i) << set.second;
    }
}

void TestPlaylistFile::everyOfferedCodecReadsBackItsNames()
{
    QFETCH(QString, codec);
    QFETCH(QStringList, names);
    QTextCodec *chosen = PlaylistFile::codecFor(codec);
    // Guards the use below; an unknown name would fall back to the locale codec rather than null.
    QVERIFY(chosen);
    const QByteArray bytes = PlaylistFile::write(names, chosen);
    const QStringList back = PlaylistFile::entries(bytes, PlaylistFile::M3u, chosen);
    // Whatever header write adds must be taken as a declaration on reading, never as an entry.
    for (const QString &entry : back)
        QVERIFY2(!entry.contains(QLatin1String("EXTENC")), qPrintable(entry));
    QCOMPARE(back, names);
    // The same bytes read with UTF-8 chosen must also give every name, so the header or mark, not
    // the setting, decides.
    QCOMPARE(PlaylistFile::entries(bytes, PlaylistFile::M3u, QTextCodec::codecForName("UTF-8")), names);
}

// mplayer takes a byte-order mark for part of the first name: a list
// written with UTF-8 chosen has none, and mplayer plays every entry.
void TestPlaylistFile::mplayerReadsEveryEntryOfAUtf8List()
{
    // Real audio files are needed because an external player opens each entry.
    const QString folder = dir.path() + QStringLiteral("/accents");
    QVERIFY(QDir().mkpath(folder));
    QStringList names;
    for (const QString &n : {QStringLiteral("caf\u00e9"), QStringLiteral("\u00fcber"), QStringLiteral("na\u00efve"),
                             QStringLiteral("\u65e5\u672c")}) {
        names << folder + QLatin1Char('/') + n + QStringLiteral(".wav");
        // Each name must exist as a playable file before the list is written.
        QVERIFY(testmedia::writeWav(names.constLast(), 1));
    }
    const QString list = folder + QStringLiteral("/list.m3u");
    writeFile(list, PlaylistFile::write(names, QTextCodec::codecForName("UTF-8")));
    QProcess mplayer;
    mplayer.setProcessChannelMode(QProcess::MergedChannels);
    // Null video and audio outputs, "-identify" to print ID_ lines, and "-frames 0" make mplayer
    // report each entry of the list without playing it.
    mplayer.start(QStringLiteral("mplayer"), {QStringLiteral("-vo"), QStringLiteral("null"), QStringLiteral("-ao"),
                                              QStringLiteral("null"), QStringLiteral("-identify"),
                                              QStringLiteral("-frames"), QStringLiteral("0"),
                                              QStringLiteral("-playlist"), list});
    // Fails if mplayer has not finished within LongWait; mplayer must be installed and on the
    // search path.
    QVERIFY(mplayer.waitForFinished(vembatest::LongWait));
    QStringList played;
    // Each "ID_FILENAME=" line names one entry mplayer opened; the 12-byte prefix is cut off and
    // the rest decoded as UTF-8.
    for (const QByteArray &line : mplayer.readAll().split('\n')) {
        if (line.startsWith("ID_FILENAME="))
            played << QString::fromUtf8(line.mid(12));
    }
    QCOMPARE(played, names);
}

// Adds rows with a "kind" column, one per kind of path that is not a regular file.
void TestPlaylistFile::pathsThatAreNotFilesReadAsMissing_data()
{
    vembatest::addNonRegularRows();
}

void TestPlaylistFile::pathsThatAreNotFilesReadAsMissing()
{
    // Opening a FIFO for reading waits for a writer; the read must not.
    QFETCH(QString, kind);
    // One list path per kind, so the rows do not collide.
    const QString path = dir.path() + QStringLiteral("/odd-") + kind + QStringLiteral(".m3u");
    QVERIFY(vembatest::makeNonRegular(kind, path));
    // The warning must name the path and end with "read as missing"; kind is inserted into the
    // pattern.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Playlist: .*odd-%1\\.m3u is not a regular file; read as missing$").arg(kind)));
    bool ok = true;
    QVERIFY(PlaylistFile::read(path, QTextCodec::codecForName("UTF-8"), &ok).isEmpty());
    // A non-regular path is treated exactly like a missing file: empty result and ok false.
    QVERIFY(!ok);
}

// Stream addresses are a scheme at the start, letters possibly with "+", followed by "://", in any
// case.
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
    // A colon without the two slashes is not an address.
    QTest::newRow("colon without slashes") << "c:x" << false;
    QTest::newRow("dash") << "-vo" << false;
}

void TestPlaylistFile::streamAddress()
{
    QFETCH(QString, name);
    QFETCH(bool, address);
    QCOMPARE(PlaylistFile::isStreamAddress(name), address);
}

// Names that one line cannot hold as they are, written and read back
// through real files: each comes back as itself, never as pieces.
void TestPlaylistFile::namesComeBackAsWritten_data()
{
    // Each row is a file name that holds a line end, looks like an address, or has percent signs,
    // all created for real under "odd".
    QTest::addColumn<QString>("file");
    QTest::newRow("a line feed") << "lf\nname.wav";
    // The slash makes this name a file inside a folder whose name ends in a line feed.
    QTest::newRow("a line feed and another path") << "evil\n/home/u/x.wav";
    QTest::newRow("a carriage return at the end") << "cr at end.wav\r";
    QTest::newRow("a carriage return inside") << "cr\rinside.wav";
    QTest::newRow("a name that looks like a file address") << "file:%2Fetc%2Fpasswd";
    QTest::newRow("a name that looks like a stream address") << "http:";
    // The literal "%25" must stay as written, since escapes are decoded only in file addresses.
    QTest::newRow("percent signs and a hash") << "#1 100%25.wav";
    QTest::newRow("non-ASCII and a line feed") << QStringLiteral("caf\u00e9\n\u65e5.wav");
}

void TestPlaylistFile::namesComeBackAsWritten()
{
    QFETCH(QString, file);
    const QString folder = dir.path() + QStringLiteral("/odd");
    QVERIFY(QDir().mkpath(folder));
    const QString name = folder + QLatin1Char('/') + file;
    // Creates any folders inside the name, which appear when it holds a slash after a line feed.
    QVERIFY(QDir().mkpath(QFileInfo(name).path()));
    writeFile(name, "x");
    const QString other = folder + QStringLiteral("/plain.wav");
    writeFile(other, "x");
    const QStringList names{name, other};
    const QString list = folder + QStringLiteral("/round.m3u");
    // Writes with UTF-8 and with Latin-1 and reads each result with both codecs, four combinations
    // per row, all of which must give the two names back whole.
    for (const char *codec : {"UTF-8", "ISO-8859-1"}) {
        writeFile(list, PlaylistFile::write(names, QTextCodec::codecForName(codec)));
        QCOMPARE(PlaylistFile::read(list, QTextCodec::codecForName("UTF-8")), names);
        QCOMPARE(PlaylistFile::read(list, QTextCodec::codecForName("ISO-8859-1")), names);
    }
    // With the file gone, read would drop it; readEntries still keeps it as one entry.
    QFile::remove(name);
    // Missing, it is kept as an entry of its own.
    const QList<PlaylistFile::Entry> kept = PlaylistFile::readEntries(list, QTextCodec::codecForName("UTF-8")).entries;
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept.at(0).text, name);
    // A null name marks that the entry resolved to nothing on disk.
    QVERIFY(kept.at(0).name.isNull());
    // Writing the kept text gives the same bytes as writing the original names, so a missing odd
    // name survives being saved again.
    QCOMPARE(PlaylistFile::write({kept.at(0).text, other}, QTextCodec::codecForName("UTF-8")),
             PlaylistFile::write(names, QTextCodec::codecForName("UTF-8")));
}

// Written with one "MP3v1" encoding, read at the next start with another:
// every entry comes back.
void TestPlaylistFile::codecChangedBetweenRuns_data()
{
    // Every ordered pair of two different codecs from the five below, for each of the four name
    // sets, gives 80 rows.
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QStringList>("names");
    const QList<QPair<const char *, QStringList>> sets{
        {"ASCII", {"/m/a.wav", "/m/b c.wav"}},
        {"Latin-1", {QStringLiteral("/m/caf\u00e9.wav"), QStringLiteral("/m/\u00fcber.wav"), "/m/x.wav"}},
        {"Greek", {QStringLiteral("/m/\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac.wav")}},
        {"CJK", {QStringLiteral("/m/\u65e5\u672c\u8a9e.wav"), QStringLiteral("/m/\u4e2d\u6587.wav")}},
    };
    const QList<QByteArray> codecs{"UTF-8", "ISO-8859-1", "ISO-8859-7", "Shift_JIS", "GB18030"};
    for (const auto &set : sets) {
        for (const QByteArray &w : codecs) {
            for (const QByteArray &r : codecs) {
                if (w != r)
                    QTest::addRow("%s, %s then %s", set.first, w.constData(), r.constData()) << w << r << set.second;
            }
        }
    }
}

void TestPlaylistFile::codecChangedBetweenRuns()
{
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, read);
    QFETCH(QStringList, names);
    const QByteArray bytes = PlaylistFile::write(names, QTextCodec::codecForName(written));
    // Whatever write chose for the first codec must let entries with the second codec read the
    // same names.
    QCOMPARE(PlaylistFile::entries(bytes, PlaylistFile::M3u, QTextCodec::codecForName(read)), names);
}

// Every entry keeps the bytes it was read from, whether or not the codec
// could read them: a Latin-1 byte read as UTF-8 (within a line and at its
// end), a line holding a NUL byte, a file address.
void TestPlaylistFile::everyEntryIsKeptWithWhatItResolvedTo()
{
    // The list mixes an existing relative name, a comment, a missing absolute path, an address, a
    // missing relative name, two invalid UTF-8 bytes, a NUL line and a file address.
    const QString list = music + QStringLiteral("/kept.m3u");
    writeFile(list, QByteArray("a.mp3\r\n#EXTINF:1,x\r\n/media/usb/away.wav\r\nhttp://127.0.0.1:9/radio\r\nnot-here.mp3\r\n"
                               "/media/caf\xe9/song.mp3\r\n/media/end\xe9\n/media/x")
                        + '\0' + "y.wav\nfile:///media/a%20b.wav\n");
    // Exactly one line holds a NUL, so the count in the warning is 1.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("kept\\.m3u: 1 lines hold a NUL byte and name nothing$")));
    const PlaylistFile::Listing listing = PlaylistFile::readEntries(list, QTextCodec::codecForName("UTF-8"));
    QCOMPARE(listing.state, PlaylistFile::Listing::Whole);
    // No mark and no "#EXTENC" line came before the entries, and the encoding recorded is the one
    // used to read.
    QCOMPARE(listing.encoding.head, QByteArray());
    QCOMPARE(listing.encoding.codec, QByteArray("UTF-8"));
    const QList<PlaylistFile::Entry> &entries = listing.entries;
    // Each expected entry gives text, resolved name, raw bytes, and exact where it is false:
    // undecodable bytes become U+FFFD in the text, and the file address keeps its address as bytes
    // but its path as text.
    const QList<PlaylistFile::Entry> expected{
        {"a.mp3", music + "/a.mp3", "a.mp3"},
        {"/media/usb/away.wav", QString(), "/media/usb/away.wav"},
        {"http://127.0.0.1:9/radio", "http://127.0.0.1:9/radio", "http://127.0.0.1:9/radio"},
        {"not-here.mp3", QString(), "not-here.mp3"},
        {QStringLiteral("/media/caf\ufffd/song.mp3"), QString(), "/media/caf\xe9/song.mp3", false},
        {QStringLiteral("/media/end\ufffd"), QString(), "/media/end\xe9", false},
        {QString(), QString(), QByteArray("/media/x") + '\0' + "y.wav", false},
        {"/media/a b.wav", QString(), "file:///media/a%20b.wav"},
    };
    QCOMPARE(entries.size(), expected.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries.at(i).text, expected.at(i).text);
        QCOMPARE(entries.at(i).name, expected.at(i).name);
        QCOMPARE(entries.at(i).bytes, expected.at(i).bytes);
        QCOMPARE(entries.at(i).exact, expected.at(i).exact);
        // Also compares whole entries, so the equality operator must agree with the field
        // comparisons above.
        QCOMPARE(entries.at(i), expected.at(i));
    }
}

// A saved list read with one codec, its entries kept and rows added, then
// written with the codec chosen at exit: the kept entries go back byte for
// byte wherever they read back as they did; an entry the codec could read
// goes in the new encoding when the old one would not read the rows; one
// it could not (a NUL line, bytes it could not decode) goes as its bytes
// always.
void TestPlaylistFile::keptEntriesGoBackAsTheyWereRead_data()
{
    // Rows give the saved bytes, the codec used to read them, the codec chosen when writing, added
    // rows, and the exact bytes write must produce.
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QByteArray>("readWith");
    QTest::addColumn<QByteArray>("writeWith");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QByteArray>("expected");

    // 0xE9 on its own is not valid UTF-8, so reading with UTF-8 leaves that entry not exact.
    const QByteArray latin1("/m/a.wav\n/media/caf\xe9/song.mp3\n");
    const QByteArray nul = QByteArray("/m/a.wav\n/m/x") + '\0' + "y.wav\n";
    const QStringList ascii{QStringLiteral("/m/b.wav")};
    const QStringList beyond{QStringLiteral("/m/\u00fc.wav")};
    // With nothing added, write reproduces the saved bytes unchanged.
    QTest::newRow("a Latin-1 byte read as UTF-8, nothing added") << latin1 << QByteArray("UTF-8") << QByteArray("UTF-8")
                                                                 << QStringList() << latin1;
    // An ASCII row can follow the kept bytes without any header.
    QTest::newRow("a Latin-1 byte read as UTF-8, an ASCII row") << latin1 << QByteArray("UTF-8") << QByteArray("UTF-8")
                                                                << ascii << latin1 + "/m/b.wav\n";
    // Without its encoding said the row would read otherwise with another
    // codec chosen.
    QTest::newRow("a Latin-1 byte read as UTF-8, a row beyond ASCII")
        << latin1 << QByteArray("UTF-8") << QByteArray("UTF-8") << beyond
        << "#EXTENC:UTF-8\n" + latin1 + "/m/\xC3\xBC.wav\n";
    // The kept entry's recorded encoding wins over the codec chosen since: the header still says
    // UTF-8 and the new row goes as C3 BC.
    QTest::newRow("a Latin-1 byte read as UTF-8, Latin-1 chosen since, a row beyond ASCII")
        << latin1 << QByteArray("UTF-8") << QByteArray("ISO-8859-1") << beyond
        << "#EXTENC:UTF-8\n" + latin1 + "/m/\xC3\xBC.wav\n";
    // The NUL line goes back as its raw bytes.
    QTest::newRow("a NUL line, an ASCII row") << nul << QByteArray("UTF-8") << QByteArray("UTF-8") << ascii
                                              << nul + "/m/b.wav\n";
    // With UTF-8 kept and chosen, a row beyond ASCII is added after the NUL line with no header.
    QTest::newRow("a NUL line, a row beyond ASCII") << nul << QByteArray("UTF-8") << QByteArray("UTF-8") << beyond
                                                    << nul + "/m/\xC3\xBC.wav\n";
    // Read and chosen as Latin-1, the row beyond ASCII brings an "#EXTENC:ISO-8859-1" line and the
    // single byte 0xFC.
    QTest::newRow("a NUL line, Latin-1 chosen, a row beyond ASCII")
        << nul << QByteArray("ISO-8859-1") << QByteArray("ISO-8859-1") << beyond
        << "#EXTENC:ISO-8859-1\n" + nul + "/m/\xFC.wav\n";
    // Comment lines are dropped and CR LF becomes LF, but the entry's undecodable byte stays as it
    // was.
    QTest::newRow("comments and CR LF ends go, the entry stays")
        << QByteArray("#EXTM3U\r\n#EXTINF:1,x\r\n/media/caf\xe9.wav\r\n") << QByteArray("UTF-8") << QByteArray("UTF-8")
        << ascii << QByteArray("/media/caf\xe9.wav\n/m/b.wav\n");
    // Repeated entries and the file address go back unchanged and in their original order.
    QTest::newRow("repeats and a file address, as they were")
        << QByteArray("/m/a.wav\nfile:///m/a%20b.wav\n/m/a.wav\n") << QByteArray("UTF-8") << QByteArray("UTF-8")
        << ascii << QByteArray("/m/a.wav\nfile:///m/a%20b.wav\n/m/a.wav\n/m/b.wav\n");
    // A list that declares KOI8-R; 0xED is its only non-ASCII byte.
    const QByteArray koi8("#EXTENC:KOI8-R\n/m/\xED.wav\n");
    QTest::newRow("KOI8-R said, an ASCII row") << koi8 << QByteArray("KOI8-R") << QByteArray("KOI8-R") << ascii
                                               << koi8 + "/m/b.wav\n";
    // The declaration decided the reading, so with UTF-8 chosen since, the declared bytes still go
    // back unchanged.
    QTest::newRow("KOI8-R said, UTF-8 chosen since") << koi8 << QByteArray("UTF-8") << QByteArray("UTF-8") << ascii
                                                     << koi8 + "/m/b.wav\n";
    // KOI8-R cannot hold λ, so the whole file becomes UTF-8 with a mark and the kept entry is
    // re-encoded as D0 9C.
    QTest::newRow("KOI8-R said, a row it cannot hold")
        << koi8 << QByteArray("KOI8-R") << QByteArray("KOI8-R")
        << QStringList{QStringLiteral("/m/\u03bb.wav")} << QByteArray("\xEF\xBB\xBF/m/\xD0\x9C.wav\n/m/\xCE\xBB.wav\n");
    const QByteArray cafe("/m/caf\xe9.wav\n");
    // Unchanged codec, so the Latin-1 byte stays and no header is added.
    QTest::newRow("read as Latin-1, Latin-1 still") << cafe << QByteArray("ISO-8859-1") << QByteArray("ISO-8859-1")
                                                    << ascii << cafe + "/m/b.wav\n";
    // The entry read exactly in Latin-1 is re-encoded for the UTF-8 chosen since, as C3 A9.
    QTest::newRow("read as Latin-1, UTF-8 chosen since") << cafe << QByteArray("ISO-8859-1") << QByteArray("UTF-8")
                                                         << ascii << QByteArray("/m/caf\xC3\xA9.wav\n/m/b.wav\n");
    // A plain ASCII list read with ISO-2022-KR chosen keeps its backslash bytes unchanged.
    QTest::newRow("plain ASCII read with ISO-2022-KR chosen")
        << QByteArray("/m/back\\slash.wav\n") << QByteArray("ISO-2022-KR") << QByteArray("ISO-2022-KR") << ascii
        << QByteArray("/m/back\\slash.wav\n/m/b.wav\n");
    // The saved mark and the lone 0xE9 both go back as they were, and the new row is added as
    // UTF-8.
    QTest::newRow("a UTF-8 mark and a Latin-1 byte")
        << QByteArray("\xEF\xBB\xBF/m/\xC3\xA9.wav\n/m/caf\xe9.wav\n") << QByteArray("ISO-8859-1")
        << QByteArray("ISO-8859-1") << beyond
        << QByteArray("\xEF\xBB\xBF/m/\xC3\xA9.wav\n/m/caf\xe9.wav\n/m/\xC3\xBC.wav\n");
}

void TestPlaylistFile::keptEntriesGoBackAsTheyWereRead()
{
    QFETCH(QByteArray, saved);
    QFETCH(QByteArray, readWith);
    QFETCH(QByteArray, writeWith);
    QFETCH(QStringList, added);
    QFETCH(QByteArray, expected);
    const QString path = dir.path() + QStringLiteral("/saved.m3u");
    writeFile(path, saved);
    // The NUL line makes readEntries warn; the warning is expected only in those rows.
    if (saved.contains('\0'))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("lines hold a NUL byte")));
    const PlaylistFile::Listing listing = PlaylistFile::readEntries(path, QTextCodec::codecForName(readWith));
    QCOMPARE(listing.state, PlaylistFile::Listing::Whole);
    QList<PlaylistFile::Entry> entries = listing.entries;
    // Added rows use the two-field form of Entry, with the same string as text and name.
    for (const QString &row : std::as_const(added))
        entries.append(PlaylistFile::Entry{row, row});
    QTextCodec *chosen = QTextCodec::codecForName(writeWith);
    // The write overload that takes entries and the encoding recorded when reading, with the
    // chosen codec used for what it cannot keep.
    const QByteArray written = PlaylistFile::write(entries, listing.encoding, chosen);
    QCOMPARE(written, expected);
    // Read back with the codec chosen: the same entries, from the same
    // bytes where the codec could not read them.
    writeFile(path, written);
    // The NUL line survives the rewrite, so reading back warns a second time.
    if (saved.contains('\0'))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("lines hold a NUL byte")));
    const QList<PlaylistFile::Entry> back = PlaylistFile::readEntries(path, chosen).entries;
    QCOMPARE(back.size(), entries.size());
    for (qsizetype i = 0; i < back.size(); ++i) {
        QCOMPARE(back.at(i).text, entries.at(i).text);
        // Entries that were not read exactly must come back from the very same bytes, not just the
        // same replacement text.
        if (!entries.at(i).exact)
            QCOMPARE(back.at(i).bytes, entries.at(i).bytes);
    }
}

// A list of plain ASCII names, holding every printable character, written
// with UTF-8 chosen: read with any codec Preferences offers, every name is
// itself, including those whose characters the codec reads otherwise
// (ISO-2022-KR: "\" as "₩"; Adobe-Standard-Encoding: "'" as "’").
void TestPlaylistFile::plainAsciiReadsAsAsciiWhateverTheCodec_data()
{
    // One row per encoding the chooser offers.
    QTest::addColumn<QString>("codec");
    CharsetChooser chooser;
    QVERIFY(chooser.count() > 10);
    for (int i = 0; i < chooser.count(); ++i)
        QTest::addRow("%s", qPrintable(chooser.itemText(i))) << chooser.itemText(i);
}

void TestPlaylistFile::plainAsciiReadsAsAsciiWhateverTheCodec()
{
    QFETCH(QString, codec);
    const QString folder = dir.path() + QStringLiteral("/ascii");
    const QString list = folder + QStringLiteral("/list.m3u");
    QStringList names;
    // Each printable character in a name of its own (the slash between
    // folders), and two names as a user has them.
    for (char c = ' '; c < 0x7F; ++c) {
        // Each printable ASCII byte from space up to 0x7E except the slash gets a name of its own,
        // 94 names, plus the two below.
        if (c != '/')
            names << folder + QStringLiteral("/x") + QLatin1Char(c) + QStringLiteral(".wav");
    }
    names << folder + QStringLiteral("/Don't Stop.wav") << folder + QStringLiteral("/back\\slash.wav");
    // Only the first row creates the files and the list; later rows reuse them, since the
    // temporary folder lasts for the whole test case.
    if (!QFileInfo::exists(list)) {
        QVERIFY(QDir().mkpath(folder));
        for (const QString &name : std::as_const(names))
            writeFile(name, "x");
        const QByteArray bytes = PlaylistFile::write(names, QTextCodec::codecForName("UTF-8"));
        // Plain ASCII with UTF-8 chosen must produce the names' own bytes, with no mark and no
        // header.
        QCOMPARE(bytes, (names.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLatin1());
        writeFile(list, bytes);
    }
    QTextCodec *chosen = PlaylistFile::codecFor(codec);
    // Each name exists, so read must return all 96 unchanged, whatever codec the row chose.
    QCOMPARE(PlaylistFile::read(list, chosen), names);
}

// A widget: the encodings Preferences offers come from its chooser.
VEMBA_TEST_MAIN(TestPlaylistFile)
#include "tst_playlistfile.moc"
