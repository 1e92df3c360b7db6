/*
 * Drives a real Player window through identification of tagged media and checks what the playlist
 * rows, the track details dialog and playback show. initTestCase copies seven fixtures into a
 * temporary directory and adds them once; most tests inspect those rows, while the hostile, WAV
 * and tag-reader tests add files of their own to the same player. Rows come first from mplayer's
 * identify pass and may be filled in later by the tag reader, so each wait checks both that the
 * pass has ended and that the expected result has arrived. PlayerTestAccess reaches the Player
 * members the tests need.
 */
#include "testenv.h"

#include "ffmpegmedia.h"
#include "testmedia.h"
#include "oprocess.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qpeapplication.h"
#include "trackdetailsform.h"

#include <QApplication>
#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItem>

class PlayerTestAccess
{
public:
    // Queues the names for identification and adding; tagReader and setId3v1Encoding expose the
    // tag reader and the ID3v1 encoding setting the last test uses.
    static void add(Player &p, const QStringList &names) { p.identify(names, IdentifyQueue::Add); }
    static TagReader *tagReader(Player &p) { return p.tagReader; }
    static void setId3v1Encoding(Player &p, const QString &codec) { p.settings.enc_mp3 = codec; }
};

namespace {

QString media(const QString &name)
{
    return vembatest::dataPath(QStringLiteral("media/") + name);
}

QString column(Player &p, QTreeWidgetItem *row, const char *name)
{
    // Looks up the column by its header name, so the tests do not depend on column order.
    return row->text(p.form->playlist->columnNames().indexOf(QString::fromLatin1(name)));
}

// The fixture's FLAC with its Vorbis comments replaced by these raw
// "KEY=value" entries, bytes as given.
QByteArray flacWithComments(const QList<QByteArray> &comments)
{
    QFile file(media(QStringLiteral("fixture.flac")));
    // An unreadable fixture yields an empty array, which the data row then writes as the file's
    // bytes.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return testmedia::flacWithComments(file.readAll(), comments);
}

} // namespace

class IdentifyTagsEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyFixtureShowsItsTags_data();
    void everyFixtureShowsItsTags();
    void tagColumnsFitTagsReadAfterTheRows();
    void hostileTagsLeaveLengthAndRowSane_data();
    void hostileTagsLeaveLengthAndRowSane();
    void aFileTagLibCannotOpenKeepsWhatMplayerGave();
    void theRicherTagAndTheFilesLengthWin_data();
    void theRicherTagAndTheFilesLengthWin();

private:
    bool addAndWait(const QStringList &names);
    QTreeWidgetItem *row(const QString &name) { return player->findRow(name); }
    QMap<QString, QString> infoDialogOf(QTreeWidgetItem *item);

    QTemporaryDir dir;
    std::unique_ptr<Player> player;
    QStringList fixtures;
};

void IdentifyTagsEndToEndTest::initTestCase()
{
    for (const char *name : {"fixture.flac", "fixture.m4a", "fixture.ogg", "fixture.opus", "fixture-id3v2.mp3",
                             "fixture-both.mp3", "fixture.mkv"}) {
        // Copies go into the temporary directory, so rows are keyed by those paths and files
        // written later sit beside them.
        const QString copy = dir.filePath(QString::fromLatin1(name));
        QVERIFY(QFile::copy(media(QString::fromLatin1(name)), copy));
        fixtures << copy;
    }
    player = std::make_unique<Player>();
    player->show();
    // The window must be exposed before any test clicks in it.
    QVERIFY(QTest::qWaitForWindowExposed(player.get(), vembatest::LongWait));
    QVERIFY(addAndWait(fixtures));
}

// Adds the names and waits until the pass has ended and every row of them
// has a title (the TagLib results come after the rows).
bool IdentifyTagsEndToEndTest::addAndWait(const QStringList &names)
{
    Player &p = *player;
    PlayerTestAccess::add(p, names);
    // Returns false on timeout, so the caller's QVERIFY fails instead of inspecting rows half
    // filled.
    return QTest::qWaitFor([&] {
        if (p.isIdentifying() || p.process->isRunning())
            return false;
        for (const QString &name : names) {
            // row(name) is checked first because column() would dereference a null row.
            if (!row(name) || column(p, row(name), "Title").isEmpty())
                return false;
        }
        return true;
    }, vembatest::LongWait);
}

// Picks the row with the mouse, opens the dialog with the tool button and
// closes it with Escape, handing back its label texts.
QMap<QString, QString> IdentifyTagsEndToEndTest::infoDialogOf(QTreeWidgetItem *item)
{
    Player &p = *player;
    PlaylistView *view = p.form->playlist;
    // Scrolling first makes visualItemRect the row's on-screen rectangle, so the click at its
    // centre selects it.
    view->scrollToItem(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(item).center());
    QMap<QString, QString> texts;
    // If the click did not make this row current, an empty map comes back and every label
    // comparison fails rather than reading another file's dialog.
    if (p.currentFile != item->text(0))
        return texts;
    // Started before the info-button click, so it can fire every 20 ms while the dialog is open,
    // find it as the active modal widget, copy the label texts by object name and close it with
    // Escape.
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *form = qobject_cast<TrackDetailsForm *>(QApplication::activeModalWidget());
        if (!form)
            return;
        poll.stop();
        for (QLabel *label : form->findChildren<QLabel *>())
            texts.insert(label->objectName(), label->text());
        QTest::keyClick(form, Qt::Key_Escape);
    });
    poll.start();
    QTest::mouseClick(p.infoButton, Qt::LeftButton);
    // The map is read right after the click, so the test counts on the dialog having been found
    // and closed before mouseClick returns.
    return texts;
}

void IdentifyTagsEndToEndTest::everyFixtureShowsItsTags_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("track");

    // Every fixture is expected to show track "3" and the kind in its text fields, e.g.
    // "Title-ogg".
    auto row = [](const char *tag, const char *file, const char *kind) {
        const QString k = QString::fromLatin1(kind);
        QTest::newRow(tag) << QString::fromLatin1(file) << "Title-" + k << "Artist-" + k << "Album-" + k << "3";
    };
    row("FLAC, from mplayer's lavf lines", "fixture.flac", "flac");
    row("M4A, from mplayer's lavf lines", "fixture.m4a", "m4a");
    row("Matroska, from mplayer's clip-info names in capitals", "fixture.mkv", "mkv");
    row("Ogg Vorbis, from the file", "fixture.ogg", "ogg");
    row("Opus, from the file", "fixture.opus", "opus");
    row("MP3 with ID3v2, from the file", "fixture-id3v2.mp3", "id3v2");
    // mplayer prints the ID3v1 tag; the blank after each colon is not the value's.
    QTest::newRow("MP3 with both tags, from mplayer's ID3v1 lines")
        << "fixture-both.mp3" << "Title-both" << "Artist-both" << "Album-both" << "3";
}

void IdentifyTagsEndToEndTest::everyFixtureShowsItsTags()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, album);
    QFETCH(QString, track);

    Player &p = *player;
    QTreeWidgetItem *item = row(dir.filePath(file));
    QVERIFY(item);
    QCOMPARE(column(p, item, "Title"), title);
    QCOMPARE(column(p, item, "Artist"), artist);
    QCOMPARE(column(p, item, "Album"), album);
    QCOMPARE(column(p, item, "Track"), track);
    QCOMPARE(column(p, item, "Playtime"), QStringLiteral("00:03"));

    const QMap<QString, QString> dialog = infoDialogOf(item);
    QCOMPARE(dialog.value("title_label"), title);
    QCOMPARE(dialog.value("artist_label"), artist);
    QCOMPARE(dialog.value("album_label"), album);
    QCOMPARE(dialog.value("length_label"), QStringLiteral("00:03"));
    // Only checked for being non-empty, since the expected year is not part of the row.
    QVERIFY(!dialog.value("year_label").isEmpty());
    // No dialog may remain open: Escape must have closed it.
    QVERIFY(!QApplication::activeModalWidget());
}

// The rows' widths are measured when they arrive; the tags read from the
// files afterwards (the longest here, "Artist-id3v2") must not be cut.
void IdentifyTagsEndToEndTest::tagColumnsFitTagsReadAfterTheRows()
{
    PlaylistView *view = player->form->playlist;
    for (const char *name : {"Artist", "Album", "Title"}) {
        const int c = view->columnNames().indexOf(QString::fromLatin1(name));
        // A header name the view no longer has would give -1 here.
        QVERIFY(c >= 0);
        int needed = 0;
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            // The delegate is asked for each cell's preferred width with a default option from the
            // viewport; the widest over all rows is what the section must fit.
            const QModelIndex index = view->model()->index(i, c);
            QStyleOptionViewItem option;
            option.initFrom(view->viewport());
            needed = qMax(needed, view->itemDelegateForIndex(index)->sizeHint(option, index).width());
        }
        // The message names the column with both widths, e.g. "Artist: 80 < 95".
        QVERIFY2(view->header()->sectionSize(c) >= needed,
                 qPrintable(QStringLiteral("%1: %2 < %3").arg(QString::fromLatin1(name))
                                .arg(view->header()->sectionSize(c)).arg(needed)));
    }
}

void IdentifyTagsEndToEndTest::hostileTagsLeaveLengthAndRowSane_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");

    // 100 KiB of 'x', far more than the 1024 characters a row cell or tag field may hold.
    const QByteArray big(100 * 1024, 'x');
    testmedia::Id3v1 v1;
    // Each ID3v1 field starts with a newline followed by a line of mplayer's own shape; no title
    // is expected, so the test does not wait for one.
    v1.title = "\nID_VIDEO_FORMAT=H264";
    v1.artist = "\nID_LENGTH=9999";
    v1.album = "\nStarting playback...";
    QTest::newRow("ID3v1 lines that look like mplayer's")
        << "v1.mp3" << testmedia::mp3Bytes(v1) << QString();
    QTest::newRow("lavf tags: line breaks, 100 KB title, invalid UTF-8")
        << "hostile.flac"
        << flacWithComments({"TITLE=" + big, "ARTIST=\xff\xfe\xc3(", "ALBUM=Alb\nID_LENGTH=9999\nID_VIDEO_FORMAT=H264",
                             "COMMENT=c\nStarting playback..."})
        << QString(1024, QLatin1Char('x'));
    // The same kinds of text as ID3v2 frames, read by TagLib, placed before the audio frames.
    QTest::newRow("ID3v2 read by TagLib: line breaks, 100 KB title, invalid UTF-8")
        << "hostile.mp3"
        << testmedia::id3v2Bytes({{"TIT2", big}, {"TPE1", "\xff\xfe\xc3("}, {"TALB", "Alb\nID_LENGTH=9999"}})
               + testmedia::mp3Frames(114)
        << QString(1024, QLatin1Char('x'));
}

void IdentifyTagsEndToEndTest::hostileTagsLeaveLengthAndRowSane()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);

    Player &p = *player;
    const QString name = dir.filePath(file);
    QVERIFY(testmedia::writeFile(name, bytes));
    PlayerTestAccess::add(p, {name});
    // Waits only for the pass and the row; the title, if any, may arrive later from the tag
    // reader.
    QVERIFY(QTest::qWaitFor([&] { return !p.isIdentifying() && !p.process->isRunning() && row(name); }, vembatest::LongWait));
    if (!title.isEmpty())
        QVERIFY(QTest::qWaitFor([&] { return !column(p, row(name), "Title").isEmpty(); }, vembatest::LongWait));

    const MediaInfo info = p.mediaInfo.value(name);
    // The length must come from the audio, between 2 and 3 seconds, never from an ID_LENGTH=9999
    // inside a tag.
    QVERIFY2(info.length >= 2 && info.length <= 3, qPrintable(QString::number(info.length)));
    QCOMPARE(info.videoFormat, QStringLiteral(""));
    QVERIFY(!p.isVideoFile(name));
    // The row count must equal the number of identified files that have a row, so an injected
    // "Playing" line adds no extra row.
    QCOMPARE(p.form->playlist->topLevelItemCount(),
             int(std::count_if(p.mediaInfo.keyBegin(), p.mediaInfo.keyEnd(), [&](const QString &n) { return row(n); })));
    QTreeWidgetItem *item = row(name);
    // Built from the length, e.g. 2 gives "00:02"; this holds only while the length is below 10.
    QCOMPARE(column(p, item, "Playtime"), QStringLiteral("00:0%1").arg(info.length));
    if (!title.isEmpty())
        QCOMPARE(column(p, item, "Title"), title);
    for (int c = 0; c < item->columnCount(); ++c) {
        // Every cell is kept to one line of at most 1024 characters.
        QVERIFY(item->text(c).size() <= 1024);
        QVERIFY(!item->text(c).contains(QLatin1Char('\n')));
    }
    for (const QString &text : {info.title, info.artist, info.album, info.comment})
        QVERIFY(text.size() <= 1024 && !text.contains(QLatin1Char('\n')));
}

void IdentifyTagsEndToEndTest::aFileTagLibCannotOpenKeepsWhatMplayerGave()
{
    Player &p = *player;
    // A WAV has no tag TagLib reads here; the row must stay as mplayer made it.
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    // A 3-second WAV with no tags.
    QVERIFY(testmedia::writeWav(wav, 3));
    PlayerTestAccess::add(p, {wav});
    QVERIFY(QTest::qWaitFor([&] { return !p.isIdentifying() && !p.process->isRunning() && row(wav); }, vembatest::LongWait));
    // An extra 200 ms gives any late tag-reader result time to arrive and change the row before it
    // is checked.
    QTest::qWait(200);
    QCOMPARE(column(p, row(wav), "Playtime"), QStringLiteral("00:03"));
    QCOMPARE(column(p, row(wav), "Title"), QString());
    // The codec comes from mplayer's identify pass, as the test name says.
    QCOMPARE(p.mediaInfo.value(wav).audioCodec, QStringLiteral("pcm"));
}

void IdentifyTagsEndToEndTest::theRicherTagAndTheFilesLengthWin_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("id3v2");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("id3v1Title");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<QString>("shownArtist");

    // Both texts are 55 characters, longer than the 30 bytes an ID3v1 field holds.
    const QString title = QStringLiteral("A title that is longer than thirty characters, 55 long.");
    const QString artist = QStringLiteral("An artist whose name is longer than thirty, 55 long too");
    const QString unicode = QStringLiteral("Caf\u00e9 \u00dcn\u00efcode Stra\u00dfe \u2013 \u6771\u4eac");
    // With an ID3v2 tag beside the ID3v1 one, the full 55-character texts are shown.
    QTest::newRow("55 characters in both tags: the whole")
        << "both55.mp3" << true << title << QByteArray() << QString() << title << artist;
    // mplayer's ID3v1 fields, cut at 30 bytes, as before.
    QTest::newRow("ID3v1 alone: cut at 30")
        << "v1only.mp3" << false << title << QByteArray() << QString() << title.left(30) << artist.left(30);
    // The ID3v1 title is replaced by Latin-1 bytes and the encoding set to ISO-8859-1, so it shows
    // as the expected text; the artist stays cut at 30.
    QTest::newRow("Latin-1 ID3v1 alone, read as Latin-1")
        << "latin1v1.mp3" << false << title << QByteArray("Caf\xe9 v1") << "ISO-8859-1"
        << QString::fromUtf8("Caf\xc3\xa9 v1") << artist.left(30);
    // The ID3v1 title is read with the wrong encoding, so the ID3v2's text must win for both title
    // and artist.
    QTest::newRow("Latin-1 ID3v1 read as UTF-8 beside a UTF-16 ID3v2: the ID3v2's text")
        << "latin1both.mp3" << true << unicode << QByteArray("Caf\xe9 v1") << "UTF-8" << unicode << artist;
    // A WavPack written through a pipe: no tags are expected, yet the row must still show 3
    // seconds.
    QTest::newRow("WavPack written to a pipe: no tags, the length from the file")
        << "piped.wv" << false << QString() << QByteArray() << QString() << QString() << QString();
}

// The rows are final once the tag reader has handed back its result for
// the file; every one of these is read, if only for its ID3v1 tag or length.
void IdentifyTagsEndToEndTest::theRicherTagAndTheFilesLengthWin()
{
    QFETCH(QString, file);
    QFETCH(bool, id3v2);
    QFETCH(QString, title);
    QFETCH(QByteArray, id3v1Title);
    QFETCH(QString, encoding);
    QFETCH(QString, shownTitle);
    QFETCH(QString, shownArtist);
    if (!ffmpegmedia::available())
        QSKIP("ffmpeg, which writes these files, is not installed");

    Player &p = *player;
    const QString name = dir.filePath(file);
    if (file.endsWith(QLatin1String(".wv"))) {
        QVERIFY(ffmpegmedia::writePipedWavPack(name));
    } else {
        const QString artist = QStringLiteral("An artist whose name is longer than thirty, 55 long too");
        // Writes a 3-second MP3 with title and artist, with or without an ID3v2 tag.
        QVERIFY(ffmpegmedia::writeMp3(name, {{"title", title}, {"artist", artist}}, id3v2, true));
        if (!id3v1Title.isEmpty())
            QVERIFY(ffmpegmedia::setId3v1Title(name, id3v1Title));
    }
    // The setting is saved so it can be put back whatever the outcome.
    const QString oldEncoding = p.settings.enc_mp3;
    if (!encoding.isEmpty())
        PlayerTestAccess::setId3v1Encoding(p, encoding);
    TagReader *reader = PlayerTestAccess::tagReader(p);
    QVERIFY(reader);
    bool read = false;
    // Marks read only once a tag-reader result names this file; results for other files are
    // ignored.
    const QMetaObject::Connection watch = connect(reader, &TagReader::tagsRead, this,
                                                  [&](const QList<TagReader::Result> &results) {
        for (const TagReader::Result &result : results)
            read = read || result.name == name;
    });
    PlayerTestAccess::add(p, {name});
    const bool done = QTest::qWaitFor([&] { return read && !p.isIdentifying() && !p.process->isRunning(); },
                                      vembatest::LongWait);
    // The connection is dropped and the encoding restored before QVERIFY, so a timeout does not
    // leave either in place for later rows.
    disconnect(watch);
    PlayerTestAccess::setId3v1Encoding(p, oldEncoding);
    QVERIFY(done);

    QTreeWidgetItem *item = row(name);
    QVERIFY(item);
    // The expected texts differ per row: the full text, the first 30 characters, or empty.
    QCOMPARE(column(p, item, "Title"), shownTitle);
    QCOMPARE(column(p, item, "Artist"), shownArtist);
    QCOMPARE(column(p, item, "Playtime"), QStringLiteral("00:03"));
    const QMap<QString, QString> dialog = infoDialogOf(item);
    QCOMPARE(dialog.value("title_label"), shownTitle);
    QCOMPARE(dialog.value("length_label"), QStringLiteral("00:03"));
    QVERIFY(!QApplication::activeModalWidget());

    // The clock counts toward the length the row shows.
    QCOMPARE(p.currentFile, name);
    QTest::mouseClick(p.form->play_button, Qt::LeftButton);
    // Waits until playback runs and the clock shows the row's length as its total.
    QTRY_VERIFY_WITH_TIMEOUT(p.playing && p.form->time->text().endsWith(QLatin1String("/00:03")),
                             vembatest::LongWait);
    // The progress slider's range must match the same 3 seconds.
    QCOMPARE(p.form->progress->maximum(), 3);
    QTest::mouseClick(p.form->stop_button, Qt::LeftButton);
    // Waits until playback has stopped and mplayer has exited, leaving the player idle for the
    // next row.
    QTRY_VERIFY_WITH_TIMEOUT(!p.playing && !p.process->isRunning(), vembatest::LongWait);
}

VEMBA_TEST_MAIN_APP(IdentifyTagsEndToEndTest, QPEApplication)
#include "tst_identify_tags_e2e.moc"
