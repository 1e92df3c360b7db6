// Playback end to end with the real mplayer (no sound device: the test home's
// mplayer configuration says ao=null) over media the test makes itself.

#include "picturebox.h"
#include "oprocess.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qpeapplication.h"
#include "sldlgwait.h"
#include "slfileselector.h"
#include "testenv.h"
#include "testmedia.h"

#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>

#include <csignal>
#include <memory>

// Forwards to Player's button handlers and reads its full-screen window and the file being played,
// so the tests can press Play, Stop, Next, Previous and Forward without going through the form's
// buttons.
class PlayerTestAccess
{
public:
    static void play(Player *p) { p->playClicked(); }
    static void stopButton(Player *p) { p->stopClicked(); }
    static void next(Player *p) { p->endClicked(); }
    static void previous(Player *p) { p->startClicked(); }
    static void forward(Player *p) { p->fwdClicked(); }
    static QWidget *fullScreen(Player *p) { return p->fullScreenWindow; }
    static QString playing(Player *p) { return p->playingFile; }
};

namespace {

QByteArray wav(int seconds)
{
    return testmedia::wavBytes(seconds);
}

// Every tag field is filled so that the screen text shows artist, album and title; the length
// argument passed on grows with seconds.
QByteArray mp3(int seconds, const QByteArray &title, const QByteArray &artist)
{
    testmedia::Id3v1 tag;
    tag.title = title;
    tag.artist = artist;
    tag.album = "Album";
    tag.year = "2001";
    tag.comment = "comment";
    tag.track = 7;
    return testmedia::mp3Bytes(tag, seconds * 38);
}

} // namespace

// Runs the real mplayer against the window: each test builds a fresh Player, lists rows with known
// lengths, drives it by its handlers, its buttons or its keys, and waits for what mplayer's output
// changes in the screen text, clock, slider and caption. Waits use QTRY with vembatest::LongWait
// because mplayer answers in its own time.
class TestPlaybackMplayer : public QObject
{
    Q_OBJECT

private:
    // Holds every media file; the five base files are written once in initTestCase and files that
    // tests add stay for the rest of the run.
    QTemporaryDir media;
    // Made new in init and destroyed in cleanup, so no state passes from one test to the next.
    std::unique_ptr<Player> player;

    // A failed open is not reported here; the path is returned anyway and the test fails later
    // when the file cannot be played.
    QString makeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = media.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }

    // The length stored in mediaInfo, keyed by path, is what the clock and slider show, so a test
    // can give a row a length that no identification pass ever measured.
    void addRow(const QString &name, int length)
    {
        MediaInfo info;
        info.length = length;
        player->mediaInfo[name] = info;
        player->form->playlist->addToPlaylist(name, info);
    }

    // Both marks the row in the list and tells the player, using the row's first-column text as
    // the file.
    void makeCurrent(int row)
    {
        QTreeWidgetItem *item = player->form->playlist->topLevelItem(row);
        player->form->playlist->setCurrentItem(item);
        player->setCurrentFile(item->text(0));
    }

    // Rows added and made current set the caption themselves; clear it so
    // that every caption mplayer's output brings is a change.
    void clearCaption() { player->setWindowTitle(QString()); }

    // The window's warning box, when it is shown.
    QMessageBox *unexpectedEndBox() const
    {
        // A box that was shown and has since been hidden counts as none, so a test can tell a new
        // warning from an old one.
        auto *box = player->findChild<QMessageBox *>(QStringLiteral("startFailedBox"));
        return box && box->isVisible() ? box : nullptr;
    }

    // The fourth line of the screen text, where "Track: n/m" appears.
    QString trackLine() const { return player->form->screen->text().section('\n', 3, 3); }

    // First waits for mplayer to exit, then checks the flags, the Stop button and that no widget
    // still grabs the keyboard.
    void verifyStopped()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
        QVERIFY(!player->playing);
        QVERIFY(!player->paused);
        QVERIFY(!player->form->stop_button->isEnabled());
        QVERIFY(QWidget::keyboardGrabber() == nullptr);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(media.isValid());
        // Lengths in seconds: a and c last 2, b 3, long 40 and short 1; tests that need time to
        // act use long.wav.
        makeFile("a.wav", wav(2));
        makeFile("b.wav", wav(3));
        makeFile("c.wav", wav(2));
        makeFile("long.wav", wav(40));
        makeFile("short.wav", wav(1));
    }

    void init()
    {
        // Removing the settings file makes each Player start from defaults, whatever an earlier
        // test changed.
        QFile::remove(QPEApplication::settingsDir() + QStringLiteral("/vemba2.conf"));
        player = std::make_unique<Player>();
        player->show();
    }

    void cleanup()
    {
        // A run still going after a failed test is killed and waited for, so the next test's
        // Player never meets its output or its exit.
        if (player && player->process->isRunning()) {
            player->process->kill(SIGKILL);
            QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
        }
        player.reset();
    }

    void listPlaysFromTheCurrentRowToTheEnd()
    {
        addRow(media.filePath("a.wav"), 2);
        addRow(media.filePath("b.wav"), 3);
        addRow(media.filePath("c.wav"), 2);
        makeCurrent(1);
        clearCaption();
        // Recorded after clearCaption, so the first entry is the first caption mplayer's output
        // brings.
        QSignalSpy titles(player.get(), &QWidget::windowTitleChanged);
        PlayerTestAccess::play(player.get());
        QVERIFY(player->playing);
        // Playing starts at the current row, the second of three.
        QTRY_COMPARE_WITH_TIMEOUT(trackLine(), QStringLiteral("Track: 2/3"), vembatest::LongWait);
        QCOMPARE(player->windowTitle(), QStringLiteral("b - Vemba2"));
        QTRY_COMPARE_WITH_TIMEOUT(player->form->time->text(), QStringLiteral("00:01/00:03"), vembatest::LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(player->form->time->text(), QStringLiteral("00:02/00:03"), vembatest::LongWait);
        // After b ends the run goes on with c and the current row follows it.
        QTRY_COMPARE_WITH_TIMEOUT(trackLine(), QStringLiteral("Track: 3/3"), vembatest::LongWait);
        QCOMPARE(player->form->playlist->currentItem(), player->form->playlist->topLevelItem(2));
        // When the last file ends the current row returns to the first and the caption names a,
        // but nothing more plays.
        QTRY_COMPARE_WITH_TIMEOUT(trackLine(), QStringLiteral("Track: 1/3"), vembatest::LongWait);
        QCOMPARE(player->windowTitle(), QStringLiteral("a - Vemba2"));
        verifyStopped();
        QStringList order;
        for (const QList<QVariant> &title : std::as_const(titles))
            order << title.at(0).toString();
        QCOMPARE(order, (QStringList{"b - Vemba2", "c - Vemba2", "a - Vemba2"}));
    }

    void pauseHoldsThePositionAndResumeMovesOn()
    {
        addRow(media.filePath("long.wav"), 40);
        makeCurrent(0);
        PlayerTestAccess::play(player.get());
        QTRY_VERIFY_WITH_TIMEOUT(player->position >= 1, vembatest::LongWait);
        // Play while playing pauses; a third press resumes.
        PlayerTestAccess::play(player.get());
        QVERIFY(player->paused);
        // Give a possibly late status line time to arrive, then watch that
        // nothing moves while paused.
        QTest::qWait(800);
        // Position is read only after the first wait, so a status line already on its way cannot
        // count as movement.
        const int held = player->position;
        QTest::qWait(1200);
        QCOMPARE(player->position, held);
        PlayerTestAccess::play(player.get());
        QVERIFY(!player->paused);
        QTRY_VERIFY_WITH_TIMEOUT(player->position > held, vembatest::LongWait);
    }

    void forwardSeekMovesThePosition()
    {
        addRow(media.filePath("long.wav"), 40);
        makeCurrent(0);
        PlayerTestAccess::play(player.get());
        QTRY_COMPARE_WITH_TIMEOUT(trackLine(), QStringLiteral("Track: 1/1"), vembatest::LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(player->form->time->text().endsWith(QLatin1String("/00:40")), vembatest::LongWait);
        // The 40-second file leaves room for the jump to reach 10 seconds or more.
        PlayerTestAccess::forward(player.get());
        QTRY_VERIFY_WITH_TIMEOUT(player->position >= 10, vembatest::LongWait);
        QVERIFY(player->form->progress->value() >= 10);
    }

    void nextAndPreviousStepThroughTheList()
    {
        addRow(media.filePath("long.wav"), 40);
        addRow(media.filePath("b.wav"), 3);
        addRow(media.filePath("c.wav"), 2);
        // Only the record in mediaInfo changes; the row itself was added with 2.
        player->mediaInfo[media.filePath("c.wav")].length = 40;
        makeCurrent(0);
        PlayerTestAccess::play(player.get());
        QTRY_COMPARE_WITH_TIMEOUT(trackLine(), QStringLiteral("Track: 1/3"), vembatest::LongWait);
        PlayerTestAccess::next(player.get());
        QTRY_COMPARE_WITH_TIMEOUT(trackLine(), QStringLiteral("Track: 2/3"), vembatest::LongWait);
        QCOMPARE(player->windowTitle(), QStringLiteral("b - Vemba2"));
        PlayerTestAccess::previous(player.get());
        QTRY_COMPARE_WITH_TIMEOUT(trackLine(), QStringLiteral("Track: 1/3"), vembatest::LongWait);
        QCOMPARE(player->windowTitle(), QStringLiteral("long - Vemba2"));
        QCOMPARE(player->form->playlist->currentItem(), player->form->playlist->topLevelItem(0));
    }

    void stopWhilePlaying()
    {
        addRow(media.filePath("long.wav"), 40);
        makeCurrent(0);
        PlayerTestAccess::play(player.get());
        QTRY_VERIFY_WITH_TIMEOUT(player->position >= 1, vembatest::LongWait);
        // Stop clears playing at once; verifyStopped then waits for the process itself to end.
        PlayerTestAccess::stopButton(player.get());
        QVERIFY(!player->playing);
        verifyStopped();
    }

    void stopWhilePaused()
    {
        addRow(media.filePath("long.wav"), 40);
        makeCurrent(0);
        PlayerTestAccess::play(player.get());
        QTRY_VERIFY_WITH_TIMEOUT(player->position >= 1, vembatest::LongWait);
        PlayerTestAccess::play(player.get());
        QVERIFY(player->paused);
        // Stop is pressed while mplayer is paused, so ending the run must not depend on it playing
        // on.
        PlayerTestAccess::stopButton(player.get());
        verifyStopped();
    }

    void repeatWrapsToTheFirstEntry()
    {
        addRow(media.filePath("short.wav"), 1);
        addRow(media.filePath("a.wav"), 2);
        // Playing starts at a; with repeat on, the end of the list wraps to short and then a
        // again, so the caption changes three times.
        makeCurrent(1);
        player->settings.repeat = true;
        clearCaption();
        QSignalSpy titles(player.get(), &QWidget::windowTitleChanged);
        PlayerTestAccess::play(player.get());
        QTRY_VERIFY_WITH_TIMEOUT(titles.size() >= 3, vembatest::LongWait);
        QCOMPARE(titles.at(0).at(0).toString(), QStringLiteral("a - Vemba2"));
        QCOMPARE(titles.at(1).at(0).toString(), QStringLiteral("short - Vemba2"));
        QCOMPARE(titles.at(2).at(0).toString(), QStringLiteral("a - Vemba2"));
        QVERIFY(player->playing);
        // The repeat mode appears in the screen text while playing.
        QVERIFY(player->form->screen->text().contains(QLatin1String("Mode: Repeat\n")));
        PlayerTestAccess::stopButton(player.get());
        verifyStopped();
    }

    // Rows from a real identification pass: the tags reach the screen text,
    // and a video is told apart from the audio around it.
    void identifiedRowsPlayWithTheirTags()
    {
        const QString song = makeFile("song.mp3", mp3(2, "Song Title", "Some Artist"));
        const QString clip = makeFile("clip.y4m", testmedia::y4mBytes(40));
        const QString after = media.filePath("a.wav");
        player->identifyFiles({song, clip, after});
        QTRY_COMPARE_WITH_TIMEOUT(player->form->playlist->topLevelItemCount(), 3, vembatest::LongWait);
        // The identification pass runs in player->process; rows may appear before it has exited,
        // so the test waits for both.
        QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
        QVERIFY(player->isVideoFile(clip));
        makeCurrent(0);
        // Records slider changes while the three files play in turn.
        QSignalSpy values(player->form->progress, &QSlider::valueChanged);
        PlayerTestAccess::play(player.get());
        QTRY_COMPARE_WITH_TIMEOUT(trackLine(), QStringLiteral("Track: 1/3"), vembatest::LongWait);
        // The blank after mplayer's label and the ID3v1 padding are gone.
        QVERIFY(player->form->screen->text().startsWith(
            QLatin1String("Artist: Some Artist\nAlbum: Album\nTitle: Song Title\n")));
        QTRY_COMPARE_WITH_TIMEOUT(trackLine(), QStringLiteral("Track: 2/3"), vembatest::LongWait);
        // isVideo follows the file that plays: true for the clip, false again for a.wav after it.
        QVERIFY(player->isVideo);
        QTRY_COMPARE_WITH_TIMEOUT(trackLine(), QStringLiteral("Track: 3/3"), vembatest::LongWait);
        QVERIFY(!player->isVideo);
        // a.wav lasts 2 seconds, so the clock reaches 00:01 of 00:02 before the run ends.
        QTRY_COMPARE_WITH_TIMEOUT(player->form->time->text(), QStringLiteral("00:01/00:02"), vembatest::LongWait);
        verifyStopped();
    }

    // mplayer stopped by SIGSTOP never reads its "quit": Stop still ends
    // the run within a bounded wait, and a Play pressed meanwhile starts the
    // next one once it has ended - all through the form's buttons.
    void stopEndsARunThatDoesNotQuitAndPlayWaitsForIt()
    {
        addRow(media.filePath("long.wav"), 40);
        makeCurrent(0);
        QTest::mouseClick(player->form->play_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(player->position >= 1, vembatest::LongWait);
        // SIGSTOP freezes mplayer so it cannot read the quit that Stop sends.
        const int stopped = player->process->pid();
        QVERIFY(::kill(stopped, SIGSTOP) == 0);
        QTest::mouseClick(player->form->stop_button, Qt::LeftButton);
        QVERIFY(!player->playing);
        QTest::mouseClick(player->form->play_button, Qt::LeftButton);
        // Play pressed while the frozen run is still alive does not start a second process: the
        // old pid is still the one running.
        QVERIFY(player->process->isRunning());
        QCOMPARE(player->process->pid(), stopped);
        // The window goes on meanwhile.
        QTest::qWait(200);
        // A new pid shows that the frozen run was ended and the Play pressed meanwhile started the
        // next one.
        QTRY_VERIFY_WITH_TIMEOUT(player->process->isRunning() && player->process->pid() != stopped, vembatest::LongWait);
        QVERIFY(player->playing);
        QTRY_VERIFY_WITH_TIMEOUT(player->position >= 1, vembatest::LongWait);
        // An end that Stop asked for raises no warning, even when it took a kill.
        QVERIFY(!unexpectedEndBox());
        QTest::mouseClick(player->form->stop_button, Qt::LeftButton);
        verifyStopped();
        QVERIFY(!unexpectedEndBox());
    }

    // Play pressed while the run that Stop ended is still on its way out.
    void playRightAfterStopStartsOnceTheRunHasEnded()
    {
        addRow(media.filePath("long.wav"), 40);
        makeCurrent(0);
        QTest::mouseClick(player->form->play_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(player->position >= 1, vembatest::LongWait);
        // Kept to tell the run that Stop ended from the one Play starts after it.
        const int first = player->process->pid();
        QTest::mouseClick(player->form->stop_button, Qt::LeftButton);
        // Pressed at once, while the first run has not yet exited.
        QTest::mouseClick(player->form->play_button, Qt::LeftButton);
        QVERIFY(player->process->isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(player->process->isRunning() && player->process->pid() != first, vembatest::LongWait);
        QVERIFY(player->playing);
        QTRY_VERIFY_WITH_TIMEOUT(player->position >= 1, vembatest::LongWait);
        QVERIFY(!unexpectedEndBox());
        QTest::mouseClick(player->form->stop_button, Qt::LeftButton);
        verifyStopped();
    }

    // A run that ends by itself by a signal, or at once without playing,
    // says so in the window, naming the file and in mplayer's own words,
    // and returns it to stopped with a clock that shows no file any more.
    void unexpectedEndIsSaid_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        // $F stands for the file's path and is replaced before comparing; signal 9 is the SIGKILL
        // the test sends.
        QTest::newRow("killed") << QStringLiteral("kill") << QStringLiteral("long.wav")
                                << QStringLiteral("mplayer ended unexpectedly while playing $F: killed by signal 9");
        QTest::newRow("option it does not know")
            << QStringLiteral("option") << QStringLiteral("long.wav")
            << QStringLiteral("mplayer could not play $F: Unknown option on the command line: -no-such-option-here; "
                              "Error parsing option on the command line: -no-such-option-here");
        QTest::newRow("file deleted") << QStringLiteral("missing") << QStringLiteral("deleted.wav")
                                      << QStringLiteral("mplayer could not play $F: File not found: '$F'");
    }

    void unexpectedEndIsSaid()
    {
        QFETCH(QString, how);
        QFETCH(QString, file);
        QFETCH(QString, text);
        // For "missing" the file is made so it can be listed and then deleted before Play; the
        // other cases use long.wav.
        const QString path = how == QLatin1String("missing") ? makeFile(file, wav(1)) : media.filePath(file);
        text.replace(QStringLiteral("$F"), path);
        // Killing needs a run already playing, so only the other two cases first play short.wav to
        // leave the clock showing a previous file.
        if (how != QLatin1String("kill")) {
            // A song played before: the clock shows it when the next run starts.
            addRow(media.filePath("short.wav"), 1);
            makeCurrent(0);
            QTest::mouseClick(player->form->play_button, Qt::LeftButton);
            verifyStopped();
            QVERIFY(player->form->time->text().endsWith(QLatin1String("/00:01")));
            QVERIFY(!unexpectedEndBox());
            // The next run has the one file.
            player->form->playlist->clear();
        }
        addRow(path, 40);
        makeCurrent(0);
        if (how == QLatin1String("missing"))
            QVERIFY(QFile::remove(path));
        if (how == QLatin1String("option"))
            player->settings.mplayeroptions = QStringLiteral("-no-such-option-here");
        QTest::mouseClick(player->form->play_button, Qt::LeftButton);
        QVERIFY(player->playing);
        if (how == QLatin1String("kill")) {
            QTRY_VERIFY_WITH_TIMEOUT(player->position >= 1, vembatest::LongWait);
            // SIGKILL sent from outside, so the player did not ask for this end.
            QVERIFY(::kill(player->process->pid(), SIGKILL) == 0);
        }
        // The process has exited before the box is looked for, and the box must not be modal, so
        // the window stays usable.
        verifyStopped();
        QTRY_VERIFY_WITH_TIMEOUT(unexpectedEndBox(), vembatest::LongWait);
        QCOMPARE(unexpectedEndBox()->text(), text);
        QVERIFY(!unexpectedEndBox()->isModal());
        // After an unexpected end the clock and slider show no file, not the length of the one
        // that failed.
        QCOMPARE(player->form->time->text(), QStringLiteral("00:00/00:00"));
        QCOMPARE(player->form->progress->value(), 0);
        QCOMPARE(player->form->progress->maximum(), 0);
    }

    // A run that comes to a file deleted since it was listed says so once,
    // in mplayer's words, and goes on with the next file.
    void runMovingOnToADeletedFileSaysSo_data()
    {
        // Run once with a playable file after the deleted one and once with the deleted file last.
        QTest::addColumn<bool>("inTheMiddle");
        QTest::newRow("in the middle") << true;
        QTest::newRow("the last") << false;
    }

    void runMovingOnToADeletedFileSaysSo()
    {
        QFETCH(bool, inTheMiddle);
        const QString deleted = makeFile("deleted-later.wav", wav(1));
        addRow(media.filePath("short.wav"), 1);
        addRow(deleted, 1);
        if (inTheMiddle)
            addRow(media.filePath("b.wav"), 3);
        // Deleted after listing, so the row still names the file when the run reaches it.
        QVERIFY(QFile::remove(deleted));
        makeCurrent(0);
        QTest::mouseClick(player->form->play_button, Qt::LeftButton);
        QVERIFY(player->playing);
        // mplayer names the path twice, once in the player's words and once quoted in its own.
        const QString text = QStringLiteral("mplayer could not play %1: File not found: '%1'").arg(deleted);
        QTRY_VERIFY_WITH_TIMEOUT(unexpectedEndBox(), vembatest::LongWait);
        QCOMPARE(unexpectedEndBox()->text(), text);
        QVERIFY(!unexpectedEndBox()->isModal());
        if (inTheMiddle) {
            // With a file after it, the run skips the deleted row and plays b.wav, the third row.
            QTRY_COMPARE_WITH_TIMEOUT(trackLine(), QStringLiteral("Track: 3/3"), vembatest::LongWait);
            QVERIFY(player->playing);
            QCOMPARE(PlayerTestAccess::playing(player.get()), media.filePath("b.wav"));
            QTRY_VERIFY_WITH_TIMEOUT(player->form->time->text() == QLatin1String("00:01/00:03"), vembatest::LongWait);
        }
        verifyStopped();
        // Said once: the end of the run adds nothing to it.
        QCOMPARE(unexpectedEndBox()->text(), text);
        // When the deleted file was last, nothing plays after it, so the clock is back to no file.
        if (!inTheMiddle)
            QCOMPARE(player->form->time->text(), QStringLiteral("00:00/00:00"));
    }

    // A video without sound: mplayer's status lines carry only "V:", and the
    // clock follows them from 0.
    void clockAdvancesForASilentVideo()
    {
        const QString clip = makeFile("silent.y4m", testmedia::y4mBytes(100));
        player->identifyFiles({clip});
        QTRY_COMPARE_WITH_TIMEOUT(player->form->playlist->topLevelItemCount(), 1, vembatest::LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
        QVERIFY(player->isVideoFile(clip));
        // The length comes from the identification pass, not from addRow; at least 3 seconds
        // leaves time to see two ticks.
        const int length = player->mediaInfo[clip].length;
        QVERIFY(length >= 3);
        makeCurrent(0);
        // A value the run cannot produce, so the clock seen later must have come from mplayer's
        // status lines.
        player->form->time->setText(QStringLiteral("00:10/02:00"));
        PlayerTestAccess::play(player.get());
        // timeString formats a length in seconds the way the clock shows it.
        const QString total = QLatin1Char('/') + Player::timeString(length);
        QTRY_COMPARE_WITH_TIMEOUT(player->form->time->text(), QStringLiteral("00:01") + total, vembatest::LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(player->form->time->text(), QStringLiteral("00:02") + total, vembatest::LongWait);
        QVERIFY(player->form->progress->value() >= 2);
        verifyStopped();
    }

    // Clicks at the centre of the row in the viewport, as a user would, rather than setting the
    // current item directly.
    void clickRow(int row)
    {
        PlaylistView *list = player->form->playlist;
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Clicking another row while a song plays changes what Play starts next,
    // never the caption, the clock, the slider or what the digits seek in.
    void selectionDuringPlaybackKeepsThePlayingFile()
    {
        addRow(media.filePath("long.wav"), 40);
        addRow(media.filePath("b.wav"), 3);
        makeCurrent(0);
        QTest::mouseClick(player->form->play_button, Qt::LeftButton);
        QVERIFY(player->playing);
        QTRY_COMPARE_WITH_TIMEOUT(trackLine(), QStringLiteral("Track: 1/2"), vembatest::LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(player->position >= 1, vembatest::LongWait);
        clickRow(1);
        QCOMPARE(player->form->playlist->currentItem(), player->form->playlist->topLevelItem(1));
        // The caption still names the file that plays, not the row just clicked.
        QCOMPARE(player->windowTitle(), QStringLiteral("long - Vemba2"));
        const int before = player->position;
        QTRY_VERIFY_WITH_TIMEOUT(player->position > before, vembatest::LongWait);
        QVERIFY(player->form->time->text().endsWith(QLatin1String("/00:40")));
        // The slider keeps long.wav's 40 seconds although b.wav, of 3 seconds, is now selected.
        QCOMPARE(player->form->progress->maximum(), 40);
        QTest::keyClick(player->form->playlist, Qt::Key_5);
        // A position of 18 or more cannot come from a seek within b.wav's 3 seconds, so the digit
        // seeked in long.wav.
        QTRY_VERIFY_WITH_TIMEOUT(player->position >= 18, vembatest::LongWait);
        QCOMPARE(player->windowTitle(), QStringLiteral("long - Vemba2"));
        QTest::mouseClick(player->form->stop_button, Qt::LeftButton);
        verifyStopped();
        // Stopped, the caption names the selection, which Play starts.
        QCOMPARE(player->windowTitle(), QStringLiteral("b - Vemba2"));
        QTest::mouseClick(player->form->play_button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(trackLine(), QStringLiteral("Track: 2/2"), vembatest::LongWait);
        QCOMPARE(player->windowTitle(), QStringLiteral("b - Vemba2"));
        QTest::mouseClick(player->form->stop_button, Qt::LeftButton);
        verifyStopped();
    }

    // Removing the playing row: the file still plays, and the clock, the
    // slider and the digit seeks keep its length until the run ends.
    void removingThePlayingRowKeepsItsLength()
    {
        const QString playing = media.filePath("long.wav");
        addRow(playing, 40);
        addRow(media.filePath("b.wav"), 3);
        // Shows the playlist page so that its remove button can be clicked.
        player->showPlaylist(true);
        makeCurrent(0);
        QTest::mouseClick(player->form->play_button, Qt::LeftButton);
        QVERIFY(player->playing);
        QTRY_VERIFY_WITH_TIMEOUT(player->position >= 1, vembatest::LongWait);
        QVERIFY(player->removeButton->isEnabled());
        QTest::mouseClick(player->removeButton, Qt::LeftButton);
        // The remove button took out the playing row, leaving only b.wav.
        QCOMPARE(player->form->playlist->topLevelItemCount(), 1);
        QCOMPARE(PlayerTestAccess::playing(player.get()), playing);
        const int before = player->position;
        QTRY_VERIFY_WITH_TIMEOUT(player->position > before, vembatest::LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(player->form->time->text().endsWith(QLatin1String("/00:40")), vembatest::LongWait);
        // With its row gone, the length still comes from the playing file's record.
        QCOMPARE(player->form->progress->maximum(), 40);
        QTest::keyClick(player->form->playlist, Qt::Key_5);
        QTRY_VERIFY_WITH_TIMEOUT(player->position >= 18, vembatest::LongWait);
        QVERIFY(player->form->time->text().endsWith(QLatin1String("/00:40")));
        QTest::mouseClick(player->form->stop_button, Qt::LeftButton);
        verifyStopped();
        // Its record goes with the run.
        QVERIFY(!player->mediaInfo.contains(playing));
        QVERIFY(player->mediaInfo.contains(media.filePath("b.wav")));
    }

    // Names and tags that hold what looks like an announcement: the file
    // that plays is the one mplayer was given, with its own length.
    void hostileNamesPlayAsThemselves_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QString>("caption");

        QTest::newRow("line feed in the name") << QStringLiteral("lf\nname.wav") << QByteArray()
                                               << QStringLiteral("lf name - Vemba2");
        QTest::newRow("carriage return in the name") << QStringLiteral("cr\rname.wav") << QByteArray()
                                                     << QStringLiteral("cr name - Vemba2");
        // "deep" is a marker handled in the test: a copy of long.wav under nested folders,
        // reaching a path of 3996 bytes.
        QTest::newRow("a 3996-byte path") << QStringLiteral("deep") << QByteArray()
                                          << QStringLiteral("long - Vemba2");
        QTest::newRow("a title announcing an address")
            << QStringLiteral("tagged.mp3") << QByteArray("E\nPlaying http://127.0.0.1/x.")
            << QStringLiteral("tagged - Vemba2");
    }

    void hostileNamesPlayAsThemselves()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, title);
        QFETCH(QString, caption);
        QString path;
        if (name == QLatin1String("deep")) {
            QString dir = media.path();
            const QString file = QStringLiteral("/long.wav");
            // Adds "/" and up to 200 characters at a time, the last part sized to hit the total:
            // with dir at 3820 characters and file at 9, part is min(200, 3996-9-3820-1) = 166,
            // making dir 3987 and the path 3996.
            while (dir.size() + file.size() < 3996) {
                const int part = qMin(200, int(3996 - file.size() - dir.size() - 1));
                dir += QLatin1Char('/') + QString(part, QLatin1Char('d'));
            }
            QVERIFY(QDir().mkpath(dir));
            path = dir + file;
            // Checked in UTF-8 bytes, which is what reaches mplayer.
            QCOMPARE(path.toUtf8().size(), 3996);
            QVERIFY(QFile::copy(media.filePath("long.wav"), path));
        } else if (!title.isEmpty()) {
            path = makeFile(name, mp3(40, title, "Artist"));
        } else {
            path = makeFile(name, wav(40));
        }
        addRow(path, 40);
        // A second listed file gives a misread announcement another file to move to.
        addRow(media.filePath("a.wav"), 2);
        makeCurrent(0);
        QTest::mouseClick(player->form->play_button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(trackLine(), QStringLiteral("Track: 1/2"), vembatest::LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(player->position >= 1, vembatest::LongWait);
        QCOMPARE(PlayerTestAccess::playing(player.get()), path);
        QCOMPARE(player->windowTitle(), caption);
        QVERIFY(player->form->time->text().endsWith(QLatin1String("/00:40")));
        QCOMPARE(player->form->progress->maximum(), 40);
        QTest::keyClick(player->form->playlist, Qt::Key_5);
        QTRY_VERIFY_WITH_TIMEOUT(player->position >= 18, vembatest::LongWait);
        // Checked again after the seek, which is sent to the same run.
        QCOMPARE(PlayerTestAccess::playing(player.get()), path);
        QTest::mouseClick(player->form->stop_button, Qt::LeftButton);
        verifyStopped();
    }

    // A tag that announces the file after it, within a line of its own or
    // after an empty line like mplayer's own announcements: the window stays
    // on the file that plays until mplayer really moves on.
    void tagsAnnouncingTheNextFileKeepThePlayingFile_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("within the tag's lines") << QByteArray("E\n");
        QTest::newRow("after an empty line") << QByteArray("E\n\n");
    }

    void tagsAnnouncingTheNextFileKeepThePlayingFile()
    {
        QFETCH(QByteArray, before);
        const QString next = makeFile(QStringLiteral("next.wav"), wav(2));
        // Builds a copy of the fixture whose title comment holds lines shaped like mplayer
        // announcing the next file and starting it, with either one or two lines before them.
        const QByteArray flac = testmedia::flacWithComments(
            vembatest::dataBytes(QStringLiteral("media/fixture.flac")),
            {"title=" + before + "Playing " + next.toUtf8() + ".\nStarting playback...\nX"});
        // An empty result means the fixture could not be given the comment.
        QVERIFY(!flac.isEmpty());
        const QString tagged = makeFile(QStringLiteral("tagged.flac"), flac);
        addRow(tagged, 3);
        addRow(next, 2);
        makeCurrent(0);
        clearCaption();
        QTest::mouseClick(player->form->play_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(player->position >= 1, vembatest::LongWait);
        QCOMPARE(PlayerTestAccess::playing(player.get()), tagged);
        QCOMPARE(player->windowTitle(), QStringLiteral("tagged - Vemba2"));
        QCOMPARE(trackLine(), QStringLiteral("Track: 1/2"));
        // The clock still shows tagged.flac's 3 seconds, not next.wav's 2.
        QVERIFY(player->form->time->text().endsWith(QLatin1String("/00:03")));
        // Only when tagged.flac ends does the player move to next.wav, with its caption and track
        // number.
        QTRY_COMPARE_WITH_TIMEOUT(PlayerTestAccess::playing(player.get()), next, vembatest::LongWait);
        QCOMPARE(player->windowTitle(), QStringLiteral("next - Vemba2"));
        QTRY_COMPARE_WITH_TIMEOUT(trackLine(), QStringLiteral("Track: 2/2"), vembatest::LongWait);
    }

    // The screen is 16:9: a narrower picture spans its height, a wider one
    // its width.
    void fullScreenTakesThePlayersKeys_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("spansWidth");
        // 160x120 is narrower than 16:9 and 188x80 wider, so each case fills a different side.
        QTest::newRow("4:3") << 160 << 120 << false;
        QTest::newRow("2.35:1") << 188 << 80 << true;
    }

    // View > Scale: the video plays in the player's own full-screen window,
    // in an area of the picture's shape, as large as fits, centred; the
    // window's keys are the player's; Escape leaves it and the video plays on.
    void fullScreenTakesThePlayersKeys()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, spansWidth);
        const QString clip = makeFile("full.y4m", testmedia::y4mBytes(500, width, height));
        player->identifyFiles({clip});
        QTRY_COMPARE_WITH_TIMEOUT(player->form->playlist->topLevelItemCount(), 1, vembatest::LongWait);
        // Waits on isIdentifying rather than on the process, since the pass must be over before
        // the row can be played.
        QTRY_VERIFY_WITH_TIMEOUT(!player->isIdentifying(), vembatest::LongWait);
        QVERIFY(player->isVideoFile(clip));
        makeCurrent(0);
        // The View > Scale choice, set directly.
        player->scale = true;
        player->activateWindow();
        // Return in the playlist starts the current row.
        QTest::keyClick(player->form->playlist, Qt::Key_Return);
        QVERIFY(player->playing);
        QWidget *full = PlayerTestAccess::fullScreen(player.get());
        QVERIFY(full);
        QTRY_VERIFY_WITH_TIMEOUT(full->isVisible(), vembatest::LongWait);
        QVERIFY(full->isFullScreen());
        QTRY_VERIFY_WITH_TIMEOUT(player->position >= 1, vembatest::LongWait);
        // The full-screen window covers the whole screen.
        QCOMPARE(full->geometry(), full->screen()->geometry());
        const QRect area = static_cast<PictureBox *>(full)->pictureArea()->geometry();
        const QString shown = QStringLiteral("%1x%2+%3+%4 in %5x%6")
                                  .arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y())
                                  .arg(full->width()).arg(full->height());
        // The frame's width to height, up to the pixel the other side is rounded to.
        QVERIFY2(spansWidth ? area.width() == full->width() && qAbs(area.height() * width - area.width() * height) < width
                            : area.height() == full->height() && qAbs(area.width() * height - area.height() * width) < height,
                 qPrintable(shown));
        // Centred to within a pixel: for 960 wide at x = 160, 2*160 + 960 - 1280 = 0.
        QVERIFY2(qAbs(2 * area.x() + area.width() - full->width()) <= 1
                     && qAbs(2 * area.y() + area.height() - full->height()) <= 1,
                 qPrintable(shown));
        // In full screen Return pauses and resumes, and Right seeks forward, as in the window.
        QTest::keyClick(full, Qt::Key_Return);
        QVERIFY(player->paused);
        QTest::keyClick(full, Qt::Key_Return);
        QVERIFY(!player->paused);
        QTest::keyClick(full, Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(player->position >= 10, vembatest::LongWait);
        // Escape leaves full screen; the run goes on, in the window.
        QTest::keyClick(full, Qt::Key_Escape);
        QVERIFY(!full->isFullScreen());
        // After Escape the widget is back inside the player's window rather than a window of its
        // own, and the stack shows the form.
        QVERIFY(!full->isWindow());
        QCOMPARE(full->window(), player.get());
        QVERIFY(player->playing);
        QVERIFY(player->process->isRunning());
        QCOMPARE(player->stack->currentWidget(), player->form);
        const int before = player->position;
        QTRY_VERIFY_WITH_TIMEOUT(player->position > before, vembatest::LongWait);
        QVERIFY(player->playing);
        // In the window Escape stops, as it always did.
        QTest::keyClick(player->form->play_button, Qt::Key_Escape);
        QVERIFY(!player->playing);
        verifyStopped();
        QVERIFY(!full->isVisible());
        // Once the run ends, the widget is hidden and a window of its own again, ready for the
        // next full-screen run.
        QVERIFY(full->isWindow());
    }

    // The file page keeps its own keys while a song plays: the arrows move
    // in the list, Return opens a folder, neither reaches the player.
    void filePageKeysWhilePlaying_data()
    {
        // Run both playing and stopped, so the page's keys must act the same either way.
        QTest::addColumn<bool>("playing");
        QTest::newRow("playing") << true;
        QTest::newRow("stopped") << false;
    }

    void filePageKeysWhilePlaying()
    {
        QFETCH(bool, playing);
        // A folder gives Return something to open; long.wav and the other files give it a row
        // below.
        QVERIFY(QDir(media.path()).mkpath(QStringLiteral("sub")));
        addRow(media.filePath("long.wav"), 40);
        makeCurrent(0);
        if (playing) {
            QTest::mouseClick(player->form->play_button, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(player->position >= 1, vembatest::LongWait);
        }
        SlFileSelector *page = player->fileSelector;
        player->stack->setCurrentWidget(page);
        page->setCurrentDir(media.path());
        QTreeWidget *list = page->listWidget();
        list->setFocus();
        QTreeWidgetItem *sub = nullptr;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(0) == QLatin1String("sub"))
                sub = list->topLevelItem(i);
        }
        QVERIFY(sub);
        const int below = list->indexOfTopLevelItem(sub) + 1;
        // Down needs a row under the folder to move to.
        QVERIFY(below < list->topLevelItemCount());
        list->setCurrentItem(sub);
        // The volume is the player-side check that Up and Down stayed in the list.
        const int volume = player->volume;
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->indexOfTopLevelItem(list->currentItem()), below);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentItem(), sub);
        QCOMPARE(player->volume, volume);
        QTest::keyClick(list, Qt::Key_Return);
        // Return opens the folder; the wait covers the page loading it.
        QTRY_COMPARE_WITH_TIMEOUT(page->currentDir().absolutePath(), QDir(media.filePath("sub")).absolutePath(), vembatest::LongWait);
        // Opening the folder neither starts nor stops playing and does not pause.
        QCOMPARE(player->playing, playing);
        QVERIFY(!player->paused);
        QCOMPARE(player->stack->currentWidget(), page);
        if (playing) {
            QTest::mouseClick(player->form->stop_button, Qt::LeftButton);
            verifyStopped();
        }
    }

    // The wait box of a pass leaves the window usable: what is listed plays.
    void playWhileAPassRuns()
    {
        // Accepts connections and never answers, so identifying the http address below never
        // finishes and its wait box stays.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> held;
        // Sockets are kept in held so the connections stay open while the pass waits on them.
        connect(&silent, &QTcpServer::newConnection, this, [&] { held << silent.nextPendingConnection(); });
        addRow(media.filePath("long.wav"), 40);
        makeCurrent(0);
        player->identifyFiles({QStringLiteral("http://127.0.0.1:%1/never.mp3").arg(silent.serverPort())});
        QTRY_VERIFY_WITH_TIMEOUT(player->waitDialog->isVisible(), vembatest::LongWait);
        // The wait box is neither modal nor leaves any modal widget, so the form's buttons still
        // take clicks.
        QVERIFY(!player->waitDialog->isModal());
        QVERIFY(!QApplication::activeModalWidget());
        QTest::mouseClick(player->form->play_button, Qt::LeftButton);
        QVERIFY(player->playing);
        QTRY_COMPARE_WITH_TIMEOUT(trackLine(), QStringLiteral("Track: 1/1"), vembatest::LongWait);
        // The pass is still waiting while the listed file plays.
        QVERIFY(player->isIdentifying());
        QTest::mouseClick(player->form->stop_button, Qt::LeftButton);
        verifyStopped();
        // After Stop the pass goes on and its wait box is shown; cancelling it ends the pass.
        QTRY_VERIFY_WITH_TIMEOUT(player->waitDialog->isVisible(), vembatest::LongWait);
        QTest::mouseClick(player->waitDialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!player->isIdentifying(), vembatest::LongWait);
    }
};

// As VEMBA_TEST_MAIN_APP, on a screen of 1280x720.
int main(int argc, char *argv[])
{
    // Set up before the application is made, which reads its settings from the test home.
    vembatest::TestHome home;
    ::setenv("QT_QPA_PLATFORM",
             ("offscreen:configfile=" + QFile::encodeName(vembatest::dataPath(QStringLiteral("widescreen.json")))).constData(),
             1);
    // Made after QT_QPA_PLATFORM is set, so the offscreen platform starts with the screen that
    // widescreen.json describes.
    QPEApplication app(argc, argv);
    // A fixed DPI keeps sizes in pixels the same whatever the host's screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestPlaybackMplayer tc;
    // Lets the test find its data files relative to this source file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_playback_mplayer.moc"
