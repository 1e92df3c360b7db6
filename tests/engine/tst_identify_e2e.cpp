/*
 * Runs Player's identification of media files end to end: from names handed to identify, through
 * the mplayer process, to playlist rows, MediaInfo records and the file information dialog.
 * testmedia writes the media into temporary folders: a WAV, an MP3 with an ID3v1 tag, a Y4M clip
 * and random bytes, plus FLAC and Ogg files built from recorded fixtures. The first five tests
 * share the Player made in initTestCase and must run in order, because each relies on the rows and
 * current file the earlier ones left. The later tests make their own Player, and each waits for
 * waitIdle before it checks any row.
 */
#include "testenv.h"

#include "testmedia.h"
#include "oprocess.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qpeapplication.h"
#include "sldlgwait.h"
#include "trackdetailsform.h"

#include <QApplication>
#include <QDir>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItem>

class PlayerTestAccess
{
public:
    // Gives the tests identify in Add mode, which the tests show appending rows for the files it
    // identifies.
    static void add(Player &p, const QStringList &names) { p.identify(names, IdentifyQueue::Add); }
};

namespace {

QStringList rowNames(Player &p)
{
    // Column 0 of each top-level row, in order; the tests expect it to hold the full path.
    QStringList names;
    for (int i = 0; i < p.form->playlist->topLevelItemCount(); ++i)
        names << p.form->playlist->topLevelItem(i)->text(0);
    return names;
}

QString column(Player &p, int row, const char *name)
{
    // Looks the column up by its header name, so the tests do not depend on the column order.
    const int c = p.form->playlist->columnNames().indexOf(QString::fromLatin1(name));
    return p.form->playlist->topLevelItem(row)->text(c);
}

QByteArray fixture(const QString &name)
{
    return vembatest::dataBytes(name);
}

// The recorded 3 s FLAC with the Vorbis comments given ("title=...") in
// place of its own: a tag can name a path that exists only while the test
// runs, and no encoder is needed for it.
bool writeFlac(const QString &path, const QList<QByteArray> &comments)
{
    // An empty result from flacWithComments makes this return false instead of writing an empty
    // file.
    const QByteArray flac = testmedia::flacWithComments(fixture(QStringLiteral("media/fixture.flac")), comments);
    return !flac.isEmpty() && testmedia::writeFile(path, flac);
}

// The CRC of an Ogg page: polynomial 0x04c11db7, unreflected, over the page
// with its own CRC field zero.
quint32 oggCrc(const QByteArray &page)
{
    // MSB-first CRC-32 with start value 0 and no final XOR: each byte is XORed into the top 8
    // bits, and each of the 8 shifts XORs in the polynomial when the bit shifted out was set.
    quint32 crc = 0;
    for (const char byte : page) {
        crc ^= quint32(quint8(byte)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// The recorded Ogg Vorbis file with its setup header garbled and every
// page's CRC made right again, so that the container reads well and only
// the sound's decoder fails on it.
QByteArray oggWithBrokenSetup()
{
    QByteArray ogg = fixture(QStringLiteral("media/fixture.ogg"));
    // "\x05vorbis" begins the Vorbis setup header; its length is given because the literal holds a
    // leading 0x05 byte. No such header gives an empty result, which fileWithoutRowIsToldWhy
    // rejects through its non-empty check.
    const qsizetype setup = ogg.indexOf(QByteArray("\x05vorbis", 7));
    if (setup < 0)
        return QByteArray();
    // Changes up to 40 bytes after the marker, stopping at the end of the data, so the header's
    // contents no longer decode.
    for (qsizetype i = setup + 7; i < setup + 47 && i < ogg.size(); ++i)
        ogg[i] = char(ogg.at(i) ^ 0xa5);
    // Walks the pages. Each has a 27-byte header with its segment count at offset 26, then that
    // many lacing values whose sum is the payload size; e.g. 2 segments of 255 and 10 give 27 + 2
    // + 265 = 294 bytes. A page that does not start with OggS ends the walk with an empty result.
    for (qsizetype page = 0; page + 27 <= ogg.size();) {
        if (!ogg.mid(page, 4).startsWith("OggS"))
            return QByteArray();
        const int segments = quint8(ogg.at(page + 26));
        qsizetype size = 27 + segments;
        for (int i = 0; i < segments && page + 27 + i < ogg.size(); ++i)
            size += quint8(ogg.at(page + 27 + i));
        // The CRC field at offsets 22 to 25 is zeroed before the page is summed, as the Ogg format
        // requires; the sum is then stored little-endian.
        ogg.replace(page + 22, 4, QByteArray(4, 0));
        ogg.replace(page + 22, 4, testmedia::le32(oggCrc(ogg.mid(page, size))));
        page += size;
    }
    return ogg;
}

bool waitIdle(Player &p)
{
    // True once identification has ended and the process has stopped; false after LongWait, which
    // each caller turns into a failure with QVERIFY.
    return QTest::qWaitFor([&] {
        return !p.isIdentifying() && !p.process->isRunning();
    }, vembatest::LongWait);
}

// Runs the modal dialog that displayFileInfo opens and hands back its texts,
// by object name, with the window title under "caption". Empty when no
// dialog opened. With a row given, the dialog is opened the way a user does:
// a click on the row, then on the tool bar's info button; without one (a
// current file that no row shows), the window is asked directly.
QMap<QString, QString> infoDialogTexts(Player &p, const QString &row = QString())
{
    QMap<QString, QString> texts;
    // The dialog is modal, so displayFileInfo and the click on the info button return only after
    // it closes. This timer, run by the dialog's own event loop, reads the labels and clicks
    // Close.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Ticks before the dialog opens or after it closes find no modal TrackDetailsForm and do
        // nothing.
        auto *form = qobject_cast<TrackDetailsForm *>(QApplication::activeModalWidget());
        if (!form)
            return;
        texts.insert(QStringLiteral("caption"), form->windowTitle());
        for (QLabel *label : form->findChildren<QLabel *>())
            texts.insert(label->objectName(), label->text());
        QTest::mouseClick(form->buttonBox->button(QDialogButtonBox::Close), Qt::LeftButton);
    });
    poll.start();
    if (row.isEmpty()) {
        p.displayFileInfo();
        return texts;
    }
    QTreeWidgetItem *item = nullptr;
    // When several rows show the name, the last of them is used.
    for (int i = 0; i < p.form->playlist->topLevelItemCount(); ++i) {
        if (p.form->playlist->topLevelItem(i)->text(0) == row)
            item = p.form->playlist->topLevelItem(i);
    }
    if (!item)
        return texts;
    PlaylistView *view = p.form->playlist;
    view->scrollToItem(item);
    // A click at the centre of the row's rectangle selects it as a user would; scrolling first
    // puts the rectangle on screen.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(item).center());
    // A disabled info button means no dialog would open, and the empty result tells the caller so.
    if (!p.infoButton->isEnabled())
        return texts;
    QTest::mouseClick(p.infoButton, Qt::LeftButton);
    return texts;
}

} // namespace

class IdentifyEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void threeMediaFilesBecomeThreeRows();
    void fileAlreadyListedAddsNoRowAndBecomesCurrent();
    void infoDialogShowsTheWav();
    void infoDialogForANameNeverIdentified();
    void infoDialogWithoutCurrentFileShowsNothing();
    void nameStartingWithDashIsAFile();
    void oddNamesAndTagsGiveOneRowEach_data();
    void oddNamesAndTagsGiveOneRowEach();
    void namesAndTagsKeepToTheirOwnFile_data();
    void namesAndTagsKeepToTheirOwnFile();
    void controlCharactersShowAsBlanks();
    void fileWithoutRowIsToldWhy_data();
    void fileWithoutRowIsToldWhy();

private:
    QTemporaryDir media;
    QString wav, mp3, y4m, junk, missing;
    std::unique_ptr<Player> player;
};

void IdentifyEndToEndTest::initTestCase()
{
    QVERIFY(media.isValid());
    wav = media.filePath(QStringLiteral("tone.wav"));
    mp3 = media.filePath(QStringLiteral("song.mp3"));
    y4m = media.filePath(QStringLiteral("clip.y4m"));
    junk = media.filePath(QStringLiteral("junk.bin"));
    missing = media.filePath(QStringLiteral("missing.wav"));
    QVERIFY(testmedia::writeWav(wav));
    testmedia::Id3v1 tag;
    tag.title = "Song";
    tag.artist = "Singer";
    tag.album = "Record";
    tag.year = "1999";
    tag.comment = "nice";
    tag.track = 7;
    QVERIFY(testmedia::writeMp3(mp3, tag));
    QVERIFY(testmedia::writeY4m(y4m));
    QVERIFY(testmedia::writeRandom(junk));
    player = std::make_unique<Player>();
}

void IdentifyEndToEndTest::threeMediaFilesBecomeThreeRows()
{
    Player &p = *player;
    // Five names: the missing file and the random bytes give no row, and the other three keep
    // their order.
    PlayerTestAccess::add(p, QStringList{wav, mp3, missing, junk, y4m});
    QVERIFY(p.isAddingFiles());
    // Checked straight after the call: adding goes on while the test runs, with the wait dialog
    // shown until it ends.
    QVERIFY(p.waitDialog->isVisible());
    QVERIFY(waitIdle(p));

    QVERIFY(!p.waitDialog->isVisible());
    QVERIFY(!p.isAddingFiles());
    QCOMPARE(rowNames(p), (QStringList{wav, mp3, y4m}));
    // The last file added, the clip in row 2, becomes current.
    QCOMPARE(p.form->playlist->currentItem(), p.form->playlist->topLevelItem(2));

    QCOMPARE(column(p, 1, "Title"), QStringLiteral("Song"));
    QCOMPARE(column(p, 1, "Artist"), QStringLiteral("Singer"));
    QCOMPARE(column(p, 1, "Album"), QStringLiteral("Record"));
    QCOMPARE(column(p, 1, "Track"), QStringLiteral("7"));
    QCOMPARE(column(p, 0, "Playtime"), QStringLiteral("00:02"));

    const MediaInfo tone = p.mediaInfo.value(wav);
    QCOMPARE(tone.length, 2);
    QCOMPARE(tone.audioCodec, QStringLiteral("pcm"));
    QCOMPARE(tone.audioRate, 8000);
    QCOMPARE(tone.audioChannels, 1);
    QCOMPARE(tone.videoFormat, QStringLiteral(""));

    const MediaInfo song = p.mediaInfo.value(mp3);
    QCOMPARE(song.year, QStringLiteral("1999"));
    QCOMPARE(song.comment, QStringLiteral("nice"));
    QCOMPARE(song.audioCodec, QStringLiteral("mpg123"));
    QCOMPARE(song.audioRate, 44100);
    QCOMPARE(song.audioChannels, 2);
    QVERIFY(song.length >= 2 && song.length <= 3);

    const MediaInfo clip = p.mediaInfo.value(y4m);
    QVERIFY(!clip.videoFormat.isEmpty());
    QCOMPARE(clip.videoWidth, 160);
    QCOMPARE(clip.videoHeight, 120);
    QCOMPARE(clip.fps, 25.0f);
}

void IdentifyEndToEndTest::fileAlreadyListedAddsNoRowAndBecomesCurrent()
{
    Player &p = *player;
    // Relies on the three rows the test before left.
    QCOMPARE(p.form->playlist->topLevelItemCount(), 3);
    PlayerTestAccess::add(p, QStringList{wav});
    QVERIFY(waitIdle(p));
    QCOMPARE(rowNames(p), (QStringList{wav, mp3, y4m}));
    // Adding a name that is already listed makes its row current instead of adding a second row.
    QCOMPARE(p.form->playlist->currentItem(), p.form->playlist->topLevelItem(0));
    QCOMPARE(p.currentFile, wav);
}

void IdentifyEndToEndTest::infoDialogShowsTheWav()
{
    Player &p = *player;
    const QMap<QString, QString> texts = infoDialogTexts(p, wav);
    QCOMPARE(texts.value("caption"), QStringLiteral("File info - tone.wav"));
    QCOMPARE(texts.value("title_label"), QString());
    QCOMPARE(texts.value("artist_label"), QString());
    QCOMPARE(texts.value("comment_label"), QString());
    QCOMPARE(texts.value("length_label"), QStringLiteral("00:02"));
    // A file with sound only shows 0x0 as its size and 0 as its video bit rate and frame rate.
    QCOMPARE(texts.value("size_label"), QStringLiteral("0x0"));
    QCOMPARE(texts.value("vbitrate_label"), QStringLiteral("0"));
    QCOMPARE(texts.value("vformat_label"), QString());
    QCOMPARE(texts.value("fps_label"), QStringLiteral("0"));
    QCOMPARE(texts.value("acodec_label"), QStringLiteral("pcm"));
    QCOMPARE(texts.value("arate_label"), QStringLiteral("8000"));
    QCOMPARE(texts.value("achans_label"), QStringLiteral("1"));
    QCOMPARE(texts.value("abitrate_label"), QStringLiteral("128000"));
    QCOMPARE(texts.value("TextLabel23_2"), QStringLiteral("Length:"));
}

void IdentifyEndToEndTest::infoDialogForANameNeverIdentified()
{
    Player &p = *player;
    const QString name = media.filePath(QStringLiteral("never.avi"));
    // The name has no row and was never identified, yet the dialog still opens for it.
    p.setCurrentFile(name);
    // Changed before the first dialog, so the second dialog shows the stored record, 29.97, and
    // not the 25 found by identification.
    p.mediaInfo[y4m].fps = 29.97f;
    const QMap<QString, QString> texts = infoDialogTexts(p);
    // Opening the dialog leaves a record for the name, with zero length, size and rate.
    QVERIFY(p.mediaInfo.contains(name));
    QCOMPARE(texts.value("caption"), QStringLiteral("File info - never.avi"));
    QCOMPARE(texts.value("length_label"), QStringLiteral("00:00"));
    QCOMPARE(texts.value("size_label"), QStringLiteral("0x0"));
    QCOMPARE(texts.value("acodec_label"), QString());
    QCOMPARE(texts.value("arate_label"), QStringLiteral("0"));

    p.setCurrentFile(y4m);
    const QMap<QString, QString> video = infoDialogTexts(p);
    QCOMPARE(video.value("size_label"), QStringLiteral("160x120"));
    QCOMPARE(video.value("fps_label"), QStringLiteral("29.97"));
}

void IdentifyEndToEndTest::infoDialogWithoutCurrentFileShowsNothing()
{
    Player &p = *player;
    p.setCurrentFile(QString());
    // Counted to show that, with no current file, no dialog opens and no record is added.
    const int records = p.mediaInfo.size();
    QVERIFY(infoDialogTexts(p).isEmpty());
    QCOMPARE(p.mediaInfo.size(), records);
}

void IdentifyEndToEndTest::nameStartingWithDashIsAFile()
{
    Player &p = *player;
    const QString dashed = media.filePath(QStringLiteral("-vo.wav"));
    QVERIFY(testmedia::writeWav(dashed, 1));
    const QString before = QDir::currentPath();
    // The name is given relative to the working folder, so identification receives -vo.wav, which
    // a command line could take for an option; the folder is put back once identification is idle.
    QDir::setCurrent(media.path());
    p.identifyFile(QStringLiteral("-vo.wav"));
    QVERIFY(waitIdle(p));
    QDir::setCurrent(before);
    // The row holds the absolute path, so the relative name was resolved against the working
    // folder.
    QVERIFY(rowNames(p).contains(QFileInfo(dashed).absoluteFilePath()));
    QCOMPARE(p.mediaInfo.value(QFileInfo(dashed).absoluteFilePath()).length, 1);
}

void IdentifyEndToEndTest::oddNamesAndTagsGiveOneRowEach_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("comment");
    QTest::newRow("line feed") << QStringLiteral("new\nline.wav") << QByteArray() << QByteArray();
    QTest::newRow("carriage return") << QStringLiteral("cr\rmid.wav") << QByteArray() << QByteArray();
    QTest::newRow("looks like an announcement") << QStringLiteral("a\nPlaying x.") << QByteArray() << QByteArray();
    QTest::newRow("looks like a length") << QStringLiteral("b\nID_LENGTH=9") << QByteArray() << QByteArray();
    QTest::newRow("plain announcement text") << QStringLiteral("Playing x.") << QByteArray() << QByteArray();
    // mplayer cuts its announcement of this one at about 3070 bytes.
    QTest::newRow("4000-byte path")
        << (QString(200, QLatin1Char('d')) + QLatin1Char('/')).repeated(19) + QString(100, QLatin1Char('n')) + ".wav"
        << QByteArray() << QByteArray();
    // The tags hold lines like those mplayer prints, to show that tag text is never read as output
    // about another file.
    QTest::newRow("title tag announcing another file")
        << QStringLiteral("tagged.mp3") << QByteArray("\nPlaying /etc/hostname.\n") << QByteArray("\nStarting playback...\n");
    QTest::newRow("title tag holding a length")
        << QStringLiteral("length.mp3") << QByteArray("x\nID_LENGTH=9\n") << QByteArray("\nPlaying x.\n");
}

// Each file gives exactly one row named after itself, whatever its name or
// its tags hold, and the file after it is still found.
void IdentifyEndToEndTest::oddNamesAndTagsGiveOneRowEach()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, comment);
    QTemporaryDir dir;
    const QString odd = dir.filePath(name);
    // Makes the parent folders; the long-path row needs 19 of them.
    QVERIFY(QDir().mkpath(QFileInfo(odd).path()));
    if (name.endsWith(QLatin1String(".mp3"))) {
        testmedia::Id3v1 tag;
        tag.title = title;
        tag.comment = comment;
        QVERIFY(testmedia::writeMp3(odd, tag));
    } else {
        QVERIFY(testmedia::writeWav(odd, 1));
    }
    const QString after = dir.filePath(QStringLiteral("after.wav"));
    // A 3-second WAV listed after the odd file shows that identification went on past it.
    QVERIFY(testmedia::writeWav(after, 3));

    Player p;
    PlayerTestAccess::add(p, QStringList{odd, after});
    QVERIFY(waitIdle(p));
    QCOMPARE(rowNames(p), (QStringList{odd, after}));
    // The odd file is a 1-second WAV or a tagged MP3, so at most 3 seconds; a longer length would
    // mean it took another file's.
    QVERIFY(p.mediaInfo.value(odd).length <= 3);
    QCOMPARE(p.mediaInfo.value(after).length, 3);
    // Every record key is one of the two files: no name read from the output or the tags became a
    // record.
    for (const QString &key : p.mediaInfo.keys())
        QVERIFY2(key == odd || key == after, qPrintable(key));
}

void IdentifyEndToEndTest::namesAndTagsKeepToTheirOwnFile_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("playtimes");
    // A .flac name is the recorded 3 s FLAC with the title given (where
    // "<next>" stands for the next file's full name); any other a WAV of
    // one second more than its place in the list.
    QTest::newRow("a title announcing the next file")
        << QStringList{"e.flac", "f.wav"} << QByteArray("Eee\nPlaying <next>.\nX")
        << QStringList{"e.flac", "f.wav"} << QStringList{"00:03", "00:02"};
    QTest::newRow("a title announcing the next file after an empty line")
        << QStringList{"e.flac", "f.wav"}
        << QByteArray("Eee\n\nPlaying <next>.\nID_LENGTH=7777\nStarting playback...\nX")
        << QStringList{"e.flac", "f.wav"} << QStringList{"00:03", "00:02"};
    QTest::newRow("a forged announcement in the middle of a longer list")
        << QStringList{"a.wav", "b.wav", "e.flac", "f.wav", "g.wav"}
        << QByteArray("Eee\n\nPlaying <next>.\nID_LENGTH=7777\nStarting playback...\nX")
        << QStringList{"a.wav", "b.wav", "e.flac", "f.wav", "g.wav"}
        << QStringList{"00:01", "00:02", "00:03", "00:04", "00:05"};
    QTest::newRow("a length in the next name")
        << QStringList{"a.wav", "b\nID_LENGTH=7777\nx.wav"} << QByteArray()
        << QStringList{"a.wav", "b\nID_LENGTH=7777\nx.wav"} << QStringList{"00:01", "00:02"};
    QTest::newRow("a video format in the next name")
        << QStringList{"a.wav", "v\nID_VIDEO_FORMAT=H264\nw.wav"} << QByteArray()
        << QStringList{"a.wav", "v\nID_VIDEO_FORMAT=H264\nw.wav"} << QStringList{"00:01", "00:02"};
    // The middle file is missing in one row and not media in the next, so it gets no row, and
    // c.wav, third in the list and so 3 seconds long, follows a.wav.
    QTest::newRow("a missing file named with a start")
        << QStringList{"a.wav", "!nothere\nStarting playback...\n.wav", "c.wav"} << QByteArray()
        << QStringList{"a.wav", "c.wav"} << QStringList{"00:01", "00:03"};
    QTest::newRow("no media named with a start")
        << QStringList{"a.wav", "junk\nStarting playback...\n.mp3", "c.wav"} << QByteArray()
        << QStringList{"a.wav", "c.wav"} << QStringList{"00:01", "00:03"};
}

// What a name or a tag holds never reaches another file's row: each file
// that mplayer opens has its row with its own length, and no other.
void IdentifyEndToEndTest::namesAndTagsKeepToTheirOwnFile()
{
    QFETCH(QStringList, names);
    QFETCH(QByteArray, title);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, playtimes);
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < names.size(); ++i) {
        // A leading ! means the file is listed but not created, so it is missing.
        const QString path = dir.filePath(names.at(i).startsWith(QLatin1Char('!')) ? names.at(i).mid(1) : names.at(i));
        paths << path;
        if (names.at(i).startsWith(QLatin1Char('!')))
            continue;
        if (path.endsWith(QLatin1String(".flac"))) {
            QByteArray value = title;
            // <next> becomes the next file's full path, so the tag imitates mplayer's announcement
            // of that file; past the end of the list it is the folder's own path.
            value.replace("<next>", dir.filePath(names.value(i + 1)).toUtf8());
            QVERIFY(writeFlac(path, {"title=" + value}));
        } else if (path.endsWith(QLatin1String(".mp3"))) {
            // An .mp3 name gets 1000 lines of text, 5000 bytes with no media in them.
            QVERIFY(testmedia::writeFile(path, QByteArray("junk\n").repeated(1000)));
        } else {
            // The WAV at index i lasts i + 1 seconds, so each row's playtime shows whose length it
            // got: in the five-file row, 00:01, 00:02, then 00:03 for the FLAC, 00:04 and 00:05.
            QVERIFY(testmedia::writeWav(path, i + 1));
        }
    }
    QStringList rowPaths;
    for (const QString &row : std::as_const(rows))
        rowPaths << dir.filePath(row);

    Player p;
    PlayerTestAccess::add(p, paths);
    QVERIFY(waitIdle(p));
    QCOMPARE(rowNames(p), rowPaths);
    QStringList shown;
    for (int i = 0; i < rowPaths.size(); ++i) {
        shown << column(p, i, "Playtime");
        // No row picks up a video format, including one written into a file name.
        QCOMPARE(p.mediaInfo.value(rowPaths.at(i)).videoFormat, QStringLiteral(""));
    }
    QCOMPARE(shown, playtimes);
    for (const QString &key : p.mediaInfo.keys())
        QVERIFY2(paths.contains(key), qPrintable(key));
}

// Characters that would break a line, show as boxes or turn the text round
// are blanks in the row, the caption and the information dialog.
void IdentifyEndToEndTest::controlCharactersShowAsBlanks()
{
    QTemporaryDir dir;
    const QString tagged = dir.filePath(QStringLiteral("c.flac"));
    // U+2028 and U+2029 are the line and paragraph separators, U+0085 and U+009B are C1 controls,
    // U+202E is a right-to-left override, U+200B is a zero-width space and U+FEFF is a byte order
    // mark; the checks expect one space in place of each.
    QVERIFY(writeFlac(tagged, {QStringLiteral("title=L\u2028S\u2029N\u0085C\u009bE").toUtf8(),
                               QStringLiteral("artist=\u202eRight").toUtf8(),
                               QStringLiteral("album=Z\u200bW\ufeffB").toUtf8()}));
    const QString named = dir.filePath(QStringLiteral("r\u202eevil\u2028x.wav"));
    QVERIFY(testmedia::writeWav(named, 2));

    Player p;
    PlayerTestAccess::add(p, QStringList{tagged, named});
    QVERIFY(waitIdle(p));
    QCOMPARE(rowNames(p), (QStringList{tagged, named}));
    QCOMPARE(column(p, 0, "Title"), QStringLiteral("L S N C E"));
    QCOMPARE(column(p, 0, "Artist"), QStringLiteral(" Right"));
    QCOMPARE(column(p, 0, "Album"), QStringLiteral("Z W B"));
    QCOMPARE(column(p, 0, "Playtime"), QStringLiteral("00:03"));
    // The Name column shows the name without .wav; the caption and the window title checked below
    // have the same blanks.
    QCOMPARE(column(p, 1, "Name"), QStringLiteral("r evil x"));
    QCOMPARE(column(p, 1, "Playtime"), QStringLiteral("00:02"));

    const QMap<QString, QString> tags = infoDialogTexts(p, tagged);
    QCOMPARE(tags.value("title_label"), QStringLiteral("L S N C E"));
    QCOMPARE(tags.value("artist_label"), QStringLiteral(" Right"));
    const QMap<QString, QString> name = infoDialogTexts(p, named);
    QCOMPARE(name.value("caption"), QStringLiteral("File info - r evil x.wav"));
    // The row clicked for the dialog is the current file the caption names.
    QCOMPARE(p.windowTitle(), QStringLiteral("r evil x - Vemba2"));
}

void IdentifyEndToEndTest::fileWithoutRowIsToldWhy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // A WAV whose format tag (0x1234) no decoder of mplayer knows.
    QByteArray unknownTag = testmedia::wavBytes(1);
    // Bytes 20 and 21 of a canonical WAV header hold the format tag of the fmt chunk.
    unknownTag.replace(20, 2, testmedia::le16(0x1234));
    QTest::newRow("a WAV of an unknown sound format") << QStringLiteral("tag.wav") << unknownTag
                                                      << QStringLiteral("no decoder for its sound");
    // Empty when the fixture has no setup header or has a bad page; the test then fails on its
    // non-empty check.
    const QByteArray ogg = oggWithBrokenSetup();
    QTest::newRow("an Ogg whose Vorbis header is broken")
        << QStringLiteral("broken.ogg") << ogg << QStringLiteral("no decoder for its sound");
    // Plain text under an .mp3 name is a file mplayer does not take as media.
    QTest::newRow("words") << QStringLiteral("words.mp3") << QByteArray("only words, no sound\n").repeated(100)
                           << QStringLiteral("not a media file");
}

// A file mplayer knows but cannot decode is told with that reason, not as
// one that holds no media.
void IdentifyEndToEndTest::fileWithoutRowIsToldWhy()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(testmedia::writeFile(path, bytes));
    const QString after = dir.filePath(QStringLiteral("after.wav"));
    // A file after the failing one shows that identification went on, and it gives the only row.
    QVERIFY(testmedia::writeWav(after, 1));

    Player p;
    p.show();
    PlayerTestAccess::add(p, QStringList{path, after});
    QVERIFY(waitIdle(p));
    QCOMPARE(rowNames(p), QStringList{after});
    // The box is found by object name among the window's children. Its text counts 1 file and
    // names it by its base name, with the reason in brackets.
    auto *box = p.findChild<QMessageBox *>(QStringLiteral("unopenedBox"));
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->text(), QStringLiteral("1 file could not be opened: %1 (%2).").arg(name, reason));
}

VEMBA_TEST_MAIN_APP(IdentifyEndToEndTest, QPEApplication)
#include "tst_identify_e2e.moc"
