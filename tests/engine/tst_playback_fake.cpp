// Playback against the stand-in mplayer of fakemplayer.h.

#include "deviceeffects.h"
#include "devicepaths.h"
#include "fakemplayer.h"
#include "oprocess.h"
#include "playbackhead.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qcopchannel.h"
#include "qpeapplication.h"
#include "resource.h"
#include "sldlgwait.h"
#include "slfileselector.h"
#include "testenv.h"

#include <QAction>
#include <QDataStream>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QSlider>
#include <QTimer>



#include <algorithm>
#include <csignal>
#include <memory>

// Named entry points into Player for the tests. Each one calls the handler of a single button
// (play, stop, the two ends, forward, back, eject) or returns a member the tests inspect. This
// lets a test act as a click would without sending mouse events.
class PlayerTestAccess
{
public:
    static void play(Player *p) { p->playClicked(); }
    static void stopButton(Player *p) { p->stopClicked(); }
    static void next(Player *p) { p->endClicked(); }
    static void previous(Player *p) { p->startClicked(); }
    static void forward(Player *p) { p->fwdClicked(); }
    static void back(Player *p) { p->revClicked(); }
    static void eject(Player *p) { p->ejectClicked(); }
    // The timer that repeats a stop sent while paused. The stop tests check that it starts, that
    // it can be pushed back, and that it is stopped when the run ends.
    static QTimer *stopRetryTimer(Player *p) { return p->stopRetryTimer; }
    // The view menu's entry with the given id; the video test expects id 3 to be checked exactly
    // when the playlist is the chosen view.
    static QAction *viewItem(Player *p, int id) { return p->menuItem(p->viewPopup, id); }
};

namespace {

// Target list for debug messages while debugEchoesOutputAsText runs. It is null the rest of the
// time, so captureDebug keeps nothing.
QStringList *capturedDebug = nullptr;

// Message handler installed only by debugEchoesOutputAsText; it keeps debug text and drops every
// other message type.
void captureDebug(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtDebugMsg && capturedDebug)
        capturedDebug->append(text);
}

// One message seen on the QPE/System channel: its name and the int32 values decoded from its data,
// in order.
struct QcopMessage
{
    QString msg;
    QList<int> args;
};

} // namespace

// Drives a real Player window against the fake mplayer. Per run, the fake records its argv, one
// environment value and every stdin line, and it prints output written to it beforehand. The tests
// assert on those records, on the window's widgets and on the system messages caught by init's
// channel.
class TestPlaybackFake : public QObject
{
    Q_OBJECT

private:
    // Installed once in initTestCase and reset before every test, so runs() counts from zero in
    // each test.
    vembatest::FakeMplayer fake;
    // Folder for the row paths. addThreeRows creates no files; only the tests that need a file on
    // disk write one.
    QTemporaryDir media;
    // Built fresh in init and destroyed in cleanup, after any child still running has been killed.
    std::unique_ptr<Player> player;
    std::unique_ptr<QCopChannel> system;
    // Filled by init's channel handler; lastScreenSaverIntervals, holdOffMessages and lcdMessages
    // read it.
    QList<QcopMessage> systemMessages;
    // Paths of the three rows added by addThreeRows, in playlist order.
    QStringList rows;

    QString fakeFile(const QString &name) const { return fake.file(name); }
    int runs() const { return fake.runs(); }
    QStringList recorded(const QString &what, int run) const { return fake.recorded(what, run); }
    void writeFake(const QString &name, const QByteArray &bytes) { fake.write(name, bytes); }

    // QIcon has no equality test, so both icons are rendered at 24x24 and the images are compared.
    static bool showsImage(QPushButton *button, const char *image)
    {
        const QSize size(24, 24);
        return button->icon().pixmap(size).toImage()
               == QIcon(Resource::loadPixmap(QString::fromLatin1(image))).pixmap(size).toImage();
    }

    // Three rows with lengths 10, 20 and 30 s; the second one current.
    void addThreeRows()
    {
        // The media info is stored before each row is added, so the row carries its length and
        // names. Length is 10*(i+1), giving 10, 20 and 30.
        rows.clear();
        for (int i = 0; i < 3; ++i) {
            const QString name = media.filePath(QStringLiteral("track%1.wav").arg(i + 1));
            MediaInfo info;
            info.length = 10 * (i + 1);
            info.artist = QStringLiteral("Artist %1").arg(i + 1);
            info.title = QStringLiteral("Title %1").arg(i + 1);
            player->mediaInfo[name] = info;
            player->form->playlist->addToPlaylist(name, info);
            rows << name;
        }
        // Both the list's current item and the player's current file point at row 1, since the
        // command line starts at the current row.
        player->form->playlist->setCurrentItem(player->form->playlist->topLevelItem(1));
        player->setCurrentFile(rows.at(1));
    }

    // Plays and waits until the fake has printed its output and the window
    // has seen "Starting playback...".
    void startPlaying(const QByteArray &output)
    {
        // Written before the run starts, so that run prints it.
        writeFake("output", output);
        const int before = runs();
        PlayerTestAccess::play(player.get());
        // playing is already set when play returns, before the child has printed anything.
        QVERIFY(player->playing);
        // One more run than before means the child of this play has started. runs() counts every
        // start of the fake, identification runs included.
        QTRY_COMPARE_WITH_TIMEOUT(runs(), before + 1, vembatest::LongWait);
    }

    void waitForStdin(int run, const QStringList &expected)
    {
        // Polls until the run's stdin record equals the whole expected list, so a missing or extra
        // command keeps failing until the timeout.
        QTRY_COMPARE_WITH_TIMEOUT(recorded("stdin", run), expected, vembatest::LongWait);
    }

    // The intervals of the last screen-saver message; empty when none came.
    QList<int> lastScreenSaverIntervals() const
    {
        // Walks back from the newest message, so a later restore wins over an earlier hold-off.
        for (auto it = systemMessages.crbegin(); it != systemMessages.crend(); ++it) {
            if (it->msg == QLatin1String("setScreenSaverIntervals(int,int,int)"))
                return it->args;
        }
        return {};
    }

    // Held off means the last intervals sent are all zero.
    bool screenSaverHeldOff() const { return lastScreenSaverIntervals() == QList<int>{0, 0, 0}; }

    int holdOffMessages() const
    {
        int n = 0;
        // Each all-zero interval message adds 1 through the bool, so repeated hold-offs each
        // count.
        for (const QcopMessage &m : systemMessages)
            n += m.msg == QLatin1String("setScreenSaverIntervals(int,int,int)") && m.args == QList<int>{0, 0, 0};
        return n;
    }

    // The value of every LCD message so far, in order.
    QList<int> lcdMessages() const
    {
        QList<int> values;
        for (const QcopMessage &m : systemMessages) {
            // A message with no value is recorded as -1, so it still shows in the list.
            if (m.msg == QLatin1String("setBlankLCD(int)"))
                values << m.args.value(0, -1);
        }
        return values;
    }

    // Output as the fake prints it for one file. It contains the announcement of name, 'Starting
    // playback...', a first status line at -0.0, then one at position. Both status lines end in an
    // escape and a carriage return, not a newline, and give 20.0 as the length, which is the
    // second row's length. position fills the five characters after 'A:', for example '  3.4'.
    static QByteArray statusOutput(const QString &name, const QByteArray &position)
    {
        return "MPlayer stand-in\n\nPlaying " + name.toUtf8() + ".\nAudio only file format detected.\n"
               "Starting playback...\nA:  -0.0 (unknown) of 20.0 (20.0) ??,?% \x1b[J\r"
               "A:" + position + " (00:00.0) of 20.0 (20.0)  0.0% \x1b[J\r";
    }

private slots:
    void initTestCase()
    {
        // A failed install here stops every test of the class.
        QVERIFY(fake.install());
        QVERIFY(media.isValid());
    }

    void init()
    {
        // Puts the fake on PATH and clears its run records before each test.
        fake.putOnPath();
        fake.reset();
        systemMessages.clear();
        // The channel is opened before the Player is built, so messages the Player sends while
        // starting up are caught too.
        system = std::make_unique<QCopChannel>(QStringLiteral("QPE/System"));
        connect(system.get(), &QCopChannel::received, this, [this](const QString &msg, const QByteArray &data) {
            QcopMessage m{msg, {}};
            QDataStream in(data);
            // Reads int32 values until the data ends or a read fails; on failure only the values
            // read so far are kept.
            while (!in.atEnd()) {
                qint32 v = 0;
                in >> v;
                if (in.status() != QDataStream::Ok)
                    break;
                m.args << v;
            }
            systemMessages << m;
        });
        // Every test starts from the default settings, whatever the last one saved.
        QFile::remove(QPEApplication::settingsDir() + QStringLiteral("/vemba2.conf"));
        // Built after the settings file is removed, so the player starts from default settings.
        player = std::make_unique<Player>();
        player->show();
        addThreeRows();
    }

    void cleanup()
    {
        // A run still alive is killed with SIGKILL and waited for, so it cannot add records or
        // end-of-run handling to the next test.
        if (player && player->process->isRunning()) {
            player->process->kill(SIGKILL);
            QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
        }
        player.reset();
        system.reset();
    }

    // The run begins at the current row and wraps around: rows 1, 2, 0, each followed by its split
    // extra options. random gives -shuffle, and priority 5 gives no argument. external_mem shows
    // only as the recorded environment value 1.
    void commandLineStartsAtTheCurrentRow()
    {
        player->settings.priority = 5;
        player->settings.repeat = false;
        player->settings.random = true;
        player->settings.cache = false;
        player->settings.resample = false;
        player->settings.doublebuffer = false;
        player->settings.directrendering = false;
        player->settings.framedrop = false;
        player->settings.mplayeroptions = QStringLiteral("-speed  1");
        player->settings.external_mem = true;
        startPlaying(statusOutput(rows.at(1), "  1.0"));
        const int run = runs();
        // Waits until all 22 arguments of the expected list have been recorded.
        QTRY_COMPARE_WITH_TIMEOUT(recorded("argv", run).size(), 22, vembatest::LongWait);
        // The stand-in records its arguments, the program's name not among them.
        const QStringList expected = vembatest::playbackHead().mid(1)
                                     + QStringList{"-shuffle", "-vo", "null", "-nocache",
                                                   rows.at(1), "-speed", "1", rows.at(2), "-speed", "1",
                                                   rows.at(0), "-speed", "1"};
        QCOMPARE(recorded("argv", run), expected);
        QCOMPARE(recorded("env", run), QStringList{"1"});
    }

    // Turning external_mem off records 0 rather than leaving the value out.
    void externalMemoryOffIsSaidToo()
    {
        player->settings.external_mem = true;
        startPlaying(statusOutput(rows.at(1), "  1.0"));
        // Play during a run pauses it, so the first run is stopped and waited for before the
        // second start.
        PlayerTestAccess::stopButton(player.get());
        QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
        player->settings.external_mem = false;
        startPlaying(statusOutput(rows.at(1), "  1.0"));
        // runs() is now the second run, the one started with external_mem off.
        QTRY_COMPARE_WITH_TIMEOUT(recorded("env", runs()), QStringList{"0"}, vembatest::LongWait);
    }

    // The window follows what the child announces, not what it was asked to start. Row 0 is
    // current, yet the output plays row 1, and the file, title, current row and info screen all
    // move to row 1.
    void statusOutputDrivesTheWindow()
    {
        QSignalSpy rowChanges(player->form->playlist, &QTreeWidget::currentItemChanged);
        player->form->playlist->setCurrentItem(player->form->playlist->topLevelItem(0));
        player->setCurrentFile(rows.at(0));
        startPlaying(statusOutput(rows.at(1), "  3.4"));
        // 3.4 s shows as 00:03. The length 20.0 from the status line gives /00:20, a progress
        // maximum of 20 and a value of 3.
        QTRY_COMPARE_WITH_TIMEOUT(player->form->time->text(), QStringLiteral("00:03/00:20"), vembatest::LongWait);
        QCOMPARE(player->currentFile, rows.at(1));
        QCOMPARE(player->windowTitle(), QStringLiteral("track2 - Vemba2"));
        QCOMPARE(player->form->playlist->currentItem(), player->form->playlist->topLevelItem(1));
        QCOMPARE(player->form->screen->text(),
                 QStringLiteral("Artist: Artist 2\nAlbum: \nTitle: Title 2\nTrack: 2/3\nMode: Normal\n"));
        QCOMPARE(player->form->progress->maximum(), 20);
        QCOMPARE(player->form->progress->value(), 3);
        QCOMPARE(player->position, 3);
        // While playing, the screen saver is held off and the play button shows pause.
        QVERIFY(screenSaverHeldOff());
        QVERIFY(showsImage(player->form->play_button, "vemba2/player_pause"));
        QVERIFY(player->form->stop_button->isEnabled());
    }

    // The clock fits every time it shows, and a new second of the same
    // shape repaints it without laying the page out again.
    void clockKeepsItsSizeFromOneSecondToTheNext_data()
    {
        QTest::addColumn<QByteArray>("position");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("laidOut");

        // '  2.0' and ' 71.0' give clocks with as many characters as 00:01/00:20, so no new layout
        // is expected. 6205 s is 103 minutes 25 seconds, one character longer, and must lay the
        // page out.
        QTest::newRow("the next second") << QByteArray("  2.0") << "00:02/00:20" << false;
        QTest::newRow("a minute later") << QByteArray(" 71.0") << "01:11/00:20" << false;
        QTest::newRow("past a hundred minutes") << QByteArray("6205.0") << "103:25/00:20" << true;
    }

    void clockKeepsItsSizeFromOneSecondToTheNext()
    {
        QFETCH(QByteArray, position);
        QFETCH(QString, shown);
        QFETCH(bool, laidOut);

        PlayerBase *form = player->form;
        // Holds the second output back so the clock can be checked at 00:01 before the next
        // position arrives.
        fake.holdSecondOutput(true);
        writeFake("output2", "A:" + position + " (00:00.0) of 20.0 (20.0)  0.0% \x1b[J\r");
        startPlaying(statusOutput(rows.at(1), "  1.0"));
        QTRY_COMPARE_WITH_TIMEOUT(form->time->text(), QStringLiteral("00:01/00:20"), vembatest::LongWait);
        // Layout requests posted for the first second are handled now, before the filter is
        // installed, so they are not counted.
        QCoreApplication::sendPostedEvents();

        // Counts layout requests reaching the form; returning false lets every event through.
        struct LayoutRequests : QObject
        {
            int count = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                count += event->type() == QEvent::LayoutRequest;
                return false;
            }
        } requests;
        form->installEventFilter(&requests);
        fake.holdSecondOutput(false);
        QTRY_COMPARE_WITH_TIMEOUT(form->time->text(), shown, vembatest::LongWait);
        // Handles the requests posted by the new text while the filter is still in place.
        QCoreApplication::sendPostedEvents();
        form->removeEventFilter(&requests);

        QCOMPARE(requests.count > 0, laidOut);
        // Whatever the text, the label is wide enough for it and stays inside the form.
        QVERIFY2(form->time->contentsRect().width() >= form->time->fontMetrics().horizontalAdvance(shown),
                 qPrintable(QStringLiteral("%1 px for %2").arg(form->time->contentsRect().width()).arg(shown)));
        QVERIFY(form->time->geometry().right() <= form->width());
    }

    void startOfAFileShowsTheModeAndBlanksTheLcd_data()
    {
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("random");
        QTest::addColumn<bool>("lcdOff");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<int>>("lcd");   // the LCD messages of the run: its start, then its end

        // The mode shows Repeat whenever repeat is set, random or not. Without lcd_off only a 0 is
        // sent, at the start. With lcd_off, 1 is sent at the start and 0 at the end.
        QTest::newRow("normal") << false << false << false << "Normal" << QList<int>{0};
        QTest::newRow("random") << false << true << false << "Random" << QList<int>{0};
        QTest::newRow("repeat") << true << false << false << "Repeat" << QList<int>{0};
        QTest::newRow("repeat and random") << true << true << false << "Repeat" << QList<int>{0};
        QTest::newRow("LCD off for audio") << false << false << true << "Normal" << QList<int>{1, 0};
    }

    void startOfAFileShowsTheModeAndBlanksTheLcd()
    {
        QFETCH(bool, repeat);
        QFETCH(bool, random);
        QFETCH(bool, lcdOff);
        QFETCH(QString, mode);
        QFETCH(QList<int>, lcd);

        player->settings.repeat = repeat;
        player->settings.random = random;
        // normal is true only when neither repeat nor random is set.
        player->settings.normal = !repeat && !random;
        player->settings.lcd_off = lcdOff;
        startPlaying(statusOutput(rows.at(1), "  2.0"));
        QTRY_COMPARE_WITH_TIMEOUT(player->form->time->text(), QStringLiteral("00:02/00:20"), vembatest::LongWait);
        QCOMPARE(player->form->screen->text(),
                 QStringLiteral("Artist: Artist 2\nAlbum: \nTitle: Title 2\nTrack: 2/3\nMode: ") + mode
                     + QLatin1Char('\n'));
        // Only the first LCD message is checked while playing; the end message is checked after
        // the stop.
        QTRY_COMPARE_WITH_TIMEOUT(lcdMessages(), lcd.mid(0, 1), vembatest::LongWait);
        QCOMPARE(player->lcdBlanked, lcdOff);

        PlayerTestAccess::stopButton(player.get());
        QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(lcdMessages(), lcd, vembatest::LongWait);
        QVERIFY(!player->lcdBlanked);
    }

    // The first write ends inside the name ('.../lo') and the second starts with the rest
    // ('ng.wav.'). The announcement only matches once both parts are joined, and 1101.2 of 1200
    // then shows as 18:21/20:00.
    void linesCutBetweenWritesAreJoined()
    {
        writeFake("output2", "ng.wav.\nStarting playback...\nA:1101.2 (18:21.2) of 1200.0 (20:00.0)  0.0% \x1b[J\r");
        const QString longName = media.filePath("long.wav");
        player->mediaInfo[longName].length = 1200;
        // An announcement counts only for a name the run was given.
        player->form->playlist->addToPlaylist(longName, player->mediaInfo[longName]);
        const QByteArray first = "Playing " + QFile::encodeName(media.filePath("lo"));
        startPlaying(first);
        QTRY_COMPARE_WITH_TIMEOUT(player->form->time->text(), QStringLiteral("18:21/20:00"), vembatest::LongWait);
        QCOMPARE(player->currentFile, longName);
        QCOMPARE(player->position, 1101);
    }

    void videoClockFollowsItsStatusLines()
    {
        const QString video = media.filePath("clip.y4m");
        // A video format on the entry makes the window treat the clip as video while it plays; the
        // clip becomes the fourth row.
        player->mediaInfo[video].videoFormat = QStringLiteral("0x32315659");
        player->mediaInfo[video].length = 50;
        player->form->playlist->addToPlaylist(video, player->mediaInfo[video]);
        // Row 1 is made current again after the clip's row was added.
        player->form->playlist->setCurrentItem(player->form->playlist->topLevelItem(1));
        player->setCurrentFile(rows.at(1));
        // After the clip, the run announces row 2 (track3), whose status line sets the clock to 7
        // of 30.
        writeFake("output2", "\n\n\nPlaying " + rows.at(2).toUtf8() + ".\nStarting playback...\n"
                             "A:   7.0 (07.0) of 30.0 (30.0)  0.0% \x1b[J\r");
        QSignalSpy titles(player.get(), &QWidget::windowTitleChanged);
        QSignalSpy values(player->form->progress, &QSlider::valueChanged);
        // A video without sound has only "V:" in its status lines. Of the
        // positions read together only the last is shown (not the 5); the
        // line between them still sees the 4.
        startPlaying("Playing " + video.toUtf8() + ".\nStarting playback...\n"
                     "V:   4.0   0/   0  0%  0%  0.0% 0 0 \x1b[J\r"
                     "Starting playback...\n"
                     "A:   5.0 V:   5.0 A-V:  0.000 ct:  0.000 \x1b[J\r"
                     "V:   6.0   0/   0  0%  0%  0.0% 0 0 \x1b[J\r");
        QTRY_COMPARE_WITH_TIMEOUT(player->form->time->text(), QStringLiteral("00:07/00:30"), vembatest::LongWait);
        QVERIFY(!player->isVideo);
        // Two titles: the clip's, then track3's. isVideo is false again once the audio file plays.
        QCOMPARE(titles.size(), 2);
        QCOMPARE(titles.at(0).at(0).toString(), QStringLiteral("clip - Vemba2"));
        QCOMPARE(titles.at(1).at(0).toString(), QStringLiteral("track3 - Vemba2"));
        QList<int> shown;
        for (const QList<QVariant> &value : std::as_const(values))
            shown << value.at(0).toInt();
        // The video's 4 and 6, back to 0 when the next file starts, then its 7.
        QCOMPARE(shown, (QList<int>{4, 6, 0, 7}));
        // The rest of the video's output waits for the next file: the second
        // "Starting playback..." of the clip did not count as a start.
        QCOMPARE(player->form->screen->text().section('\n', 3, 3), QStringLiteral("Track: 3/4"));
    }

    // The next announcement resets the clock, progress and position to 0 and the maximum to the
    // new file's length of 10, before any status line of that file arrives.
    void clockStartsAgainAtEveryFile()
    {
        writeFake("output2", "\n\n\nPlaying " + rows.at(0).toUtf8() + ".\nStarting playback...\n");
        startPlaying(statusOutput(rows.at(1), " 15.0"));
        QTRY_COMPARE_WITH_TIMEOUT(player->form->time->text(), QStringLiteral("00:15/00:20"), vembatest::LongWait);
        QCOMPARE(player->form->progress->value(), 15);
        QTRY_COMPARE_WITH_TIMEOUT(player->currentFile, rows.at(0), vembatest::LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(player->form->time->text(), QStringLiteral("00:00/00:10"), vembatest::LongWait);
        QCOMPARE(player->form->progress->value(), 0);
        QCOMPARE(player->form->progress->maximum(), 10);
        QCOMPARE(player->position, 0);
    }

    void videoIsSeenWhateverTheChosenView_data()
    {
        QTest::addColumn<bool>("playlistChosen");
        QTest::addColumn<bool>("fromFilePage");
        QTest::newRow("playlist chosen") << true << false;
        QTest::newRow("screen chosen") << false << false;
        QTest::newRow("playlist chosen, file page in front") << true << true;
    }

    // While video plays, the form comes to the front with the screen shown and the playlist
    // hidden, yet the view menu keeps the chosen view. After the run, the page that was in front
    // and the chosen view come back.
    void videoIsSeenWhateverTheChosenView()
    {
        QFETCH(bool, playlistChosen);
        QFETCH(bool, fromFilePage);
        const QString video = media.filePath("clip.mp4");
        // mediaInfo[video] creates an empty entry for the clip, which becomes the fourth row.
        player->form->playlist->addToPlaylist(video, player->mediaInfo[video]);
        player->form->playlist->setCurrentItem(player->form->playlist->topLevelItem(0));
        player->setCurrentFile(rows.at(0));
        player->showPlaylist(playlistChosen);
        if (fromFilePage)
            player->stack->setCurrentWidget(player->fileSelector);
        // Remembered so the page in front before playing can be compared after the stop.
        QWidget *chosenPage = player->stack->currentWidget();
        writeFake("output2", "\n\n\nPlaying " + video.toUtf8() + ".\nStarting playback...\n");
        // The output announces row 0 first; output2 then announces the clip.
        startPlaying(statusOutput(rows.at(0), "  1.0"));
        QTRY_COMPARE_WITH_TIMEOUT(player->currentFile, video, vembatest::LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(player->isVideo, vembatest::LongWait);
        QCOMPARE(player->stack->currentWidget(), player->form);
        QVERIFY(player->form->screen->isVisible());
        QVERIFY(!player->form->playlist->isVisible());
        QCOMPARE(PlayerTestAccess::viewItem(player.get(), 3)->isChecked(), playlistChosen);

        PlayerTestAccess::stopButton(player.get());
        QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
        QCOMPARE(player->stack->currentWidget(), chosenPage);
        QCOMPARE(player->form->playlist->isHidden(), !playlistChosen);
        QCOMPARE(player->form->screen->isHidden(), playlistChosen);
        QCOMPARE(PlayerTestAccess::viewItem(player.get(), 3)->isChecked(), playlistChosen);
    }

    // Keys pressed anywhere in the window reach the window's key handler once
    // while a run lasts, without a grab of the whole display.
    void keysInTheWindowRunTheirActionOnce_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("the screen") << QStringLiteral("screen");
        QTest::newRow("the playlist, which forwards keys itself") << QStringLiteral("playlist");
        QTest::newRow("a button") << QStringLiteral("play_button");
        QTest::newRow("the slider") << QStringLiteral("progress");
        QTest::newRow("the window") << QString();
    }

    // o, s and Space reach the child as osd, sub_visibility and quit, each exactly once, whichever
    // widget had focus. findChild looks the target up by object name, and an empty name means the
    // window itself.
    void keysInTheWindowRunTheirActionOnce()
    {
        QFETCH(QString, target);
        player->showPlaylist(true);
        startPlaying(statusOutput(rows.at(1), "  2.0"));
        const int run = runs();
        QTRY_COMPARE_WITH_TIMEOUT(player->form->time->text(), QStringLiteral("00:02/00:20"), vembatest::LongWait);
        // The run does not grab the keyboard of the whole display.
        QVERIFY(QWidget::keyboardGrabber() == nullptr);

        QWidget *widget = target.isEmpty() ? static_cast<QWidget *>(player.get())
                                           : player->form->findChild<QWidget *>(target);
        QVERIFY(widget);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_O);
        QTest::keyClick(widget, Qt::Key_S);
        QTest::keyClick(widget, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
        QCOMPARE(recorded("stdin", run), (QStringList{"osd", "sub_visibility", "quit"}));
    }

    // While playing, Down lowers the volume from 50 to 45 and leaves the list's current row at row
    // 1. After the run the same key moves the list to row 2, and the volume stays at 45.
    void keysAreTheListsAgainAfterTheRun()
    {
        player->showPlaylist(true);
        PlaylistView *list = player->form->playlist;
        list->setFocus();
        startPlaying(statusOutput(rows.at(1), "  2.0"));
        QTRY_COMPARE_WITH_TIMEOUT(player->form->time->text(), QStringLiteral("00:02/00:20"), vembatest::LongWait);
        // No stored level: the volume keys start from the default of 50.
        QFile::remove(QPEApplication::settingsDir() + QStringLiteral("/qpe.conf"));
        // While playing, Down is the volume key even on the list.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentItem(), list->topLevelItem(1));
        QCOMPARE(player->volume, 45);
        QTest::keyClick(list, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentItem(), list->topLevelItem(2));
        QCOMPARE(player->volume, 45);
    }

    void slaveCommandsAreExact()
    {
        startPlaying(statusOutput(rows.at(1), " 50.0"));
        const int run = runs();
        QTRY_COMPARE_WITH_TIMEOUT(player->position, 50, vembatest::LongWait);
        // Position 50 is reached first; then the length is raised to 200 before any seek.
        player->mediaInfo[rows.at(1)].length = 200;

        PlayerTestAccess::play(player.get());
        QVERIFY(player->paused);
        QVERIFY(showsImage(player->form->play_button, "vemba2/player_play"));
        PlayerTestAccess::play(player.get());
        QVERIFY(!player->paused);
        QVERIFY(showsImage(player->form->play_button, "vemba2/player_pause"));
        PlayerTestAccess::next(player.get());
        PlayerTestAccess::previous(player.get());
        PlayerTestAccess::forward(player.get());
        PlayerTestAccess::back(player.get());
        // Next and previous send pt_step +1 and -1, forward and back send seek 10 and -10, and
        // seek(-600, 0) goes out as seek -600. With mode 2, the values 300 and 100 go out as 150
        // and 50.
        player->seek(-600, 0);
        player->seek(300, 2);
        // While paused, each of these unpauses first; nothing is lost.
        PlayerTestAccess::play(player.get());
        player->seek(100, 2);
        PlayerTestAccess::play(player.get());
        PlayerTestAccess::next(player.get());
        // The second half of the list: play pauses, seek(100, 2) sends pause before seek 50, play
        // pauses again, and next sends pause before pt_step +1.
        waitForStdin(run, {"pause", "pause", "pt_step +1", "pt_step -1", "seek 10", "seek -10", "seek -600",
                           "seek 150", "pause", "pause", "seek 50", "pause", "pause", "pt_step +1"});
        PlayerTestAccess::stopButton(player.get());
        // When not paused, stop clears playing at once, before the child has exited; quit is still
        // the last line the child gets.
        QVERIFY(!player->playing);
        QVERIFY(showsImage(player->form->play_button, "vemba2/player_play"));
        QVERIFY(!player->form->stop_button->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
        QCOMPARE(recorded("stdin", run).last(), QStringLiteral("quit"));
    }

    void nothingIsSentWhileStopped()
    {
        // With no run, every button and seek is dropped and no child starts.
        PlayerTestAccess::stopButton(player.get());
        PlayerTestAccess::next(player.get());
        PlayerTestAccess::previous(player.get());
        PlayerTestAccess::forward(player.get());
        player->seek(30, 2);
        QVERIFY(!player->playing);
        QCOMPARE(runs(), 0);
    }

    // Stop while paused first sends pause to resume, then quit. playing stays true and stop stays
    // enabled until the child has exited, and by then the retry timer is off.
    void stopWhilePausedUnpausesThenQuits()
    {
        startPlaying(statusOutput(rows.at(1), "  2.0"));
        const int run = runs();
        PlayerTestAccess::play(player.get());
        QVERIFY(player->paused);
        PlayerTestAccess::stopButton(player.get());
        QVERIFY(player->playing);
        QVERIFY(!player->paused);
        QVERIFY(player->form->stop_button->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
        QCOMPARE(recorded("stdin", run), (QStringList{"pause", "pause", "quit"}));
        QVERIFY(!player->playing);
        QVERIFY(!player->form->stop_button->isEnabled());
        QVERIFY(!PlayerTestAccess::stopRetryTimer(player.get())->isActive());
    }

    // The child ends before the retry of a paused stop is due: the retry
    // must not send "quit" to the run that starts next.
    void endOfRunCancelsTheStopRetry()
    {
        startPlaying(statusOutput(rows.at(1), "  2.0"));
        PlayerTestAccess::play(player.get());
        PlayerTestAccess::stopButton(player.get());
        QTimer *retry = PlayerTestAccess::stopRetryTimer(player.get());
        // The retry is pending after a paused stop. Restarting it with 60 s keeps it from firing
        // during the test, so only the end of the run can stop it.
        QVERIFY(retry->isActive());
        retry->start(60000);
        ::kill(player->process->pid(), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
        QVERIFY(!retry->isActive());
        QVERIFY(!player->playing);
        QVERIFY(!player->paused);

        startPlaying(statusOutput(rows.at(1), "  2.0"));
        const int run = runs();
        PlayerTestAccess::play(player.get());
        // The new run gets only the pause from play; a leftover retry would have added quit.
        waitForStdin(run, {"pause"});
        QVERIFY(player->playing);
        QVERIFY(!retry->isActive());
    }

    void runKilledWhilePausedReturnsToStopped()
    {
        startPlaying(statusOutput(rows.at(1), "  2.0"));
        QTRY_COMPARE_WITH_TIMEOUT(player->form->time->text(), QStringLiteral("00:02/00:20"), vembatest::LongWait);
        PlayerTestAccess::play(player.get());
        QVERIFY(player->paused);
        // The screen saver is held off while paused too.
        QVERIFY(screenSaverHeldOff());
        ::kill(player->process->pid(), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
        // The end of the run sends the intervals 20, 30, 60 instead of zeros.
        QTRY_COMPARE_WITH_TIMEOUT(lastScreenSaverIntervals(), (QList<int>{20, 30, 60}), vembatest::LongWait);
        QVERIFY(!player->playing);
        QVERIFY(!player->paused);
        QVERIFY(QWidget::keyboardGrabber() == nullptr);
        QVERIFY(showsImage(player->form->play_button, "vemba2/player_play"));
        QVERIFY(!player->form->stop_button->isEnabled());
        auto *box = player->findChild<QMessageBox *>(QStringLiteral("startFailedBox"));
        QVERIFY(box);
        // The box may appear only after the end of the run has been handled, hence the wait for it
        // to become visible.
        QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), vembatest::LongWait);
        // The message names the row that was playing and signal 9 from the SIGKILL.
        QCOMPARE(box->text(), QStringLiteral("mplayer ended unexpectedly while playing %1: killed by signal 9")
                                  .arg(rows.at(1)));
    }

    void missingMplayerLeavesNothingHalfDone()
    {
        // PATH holds only the media folder, where no mplayer is found, so the start fails at once.
        qputenv("PATH", QFile::encodeName(media.path()));
        PlayerTestAccess::play(player.get());
        QVERIFY(!player->playing);
        QVERIFY(!player->paused);
        QVERIFY(QWidget::keyboardGrabber() == nullptr);
        QVERIFY(!player->form->stop_button->isEnabled());
        QVERIFY(showsImage(player->form->play_button, "vemba2/player_play"));
        auto *box = player->findChild<QMessageBox *>(QStringLiteral("mplayerNotStarted"));
        QVERIFY(box);
        QVERIFY(box->isVisible());
        // The box is either not modal or not application-modal, so the rest of the window stays
        // usable.
        QVERIFY(!box->isModal() || box->windowModality() != Qt::ApplicationModal);
        // Gives any late message time to arrive before checking that the screen saver was never
        // held off.
        QTest::qWait(50);
        QCOMPARE(holdOffMessages(), 0);
        // A second refusal does not pile up boxes.
        PlayerTestAccess::play(player.get());
        QCOMPARE(player->findChildren<QMessageBox *>(QStringLiteral("mplayerNotStarted")).size(), 1);
    }

    // The launcher hands over a document while something else plays: that
    // run ends, and the next one starts at the document.
    void launcherDocumentEndsTheRunAndPlaysItself()
    {
        // A document sent with setDocument on the application channel makes the current run
        // receive only quit, and then a second playback run starts.
        startPlaying(statusOutput(rows.at(1), "  2.0"));
        const int run = runs();
        QTRY_COMPARE_WITH_TIMEOUT(player->form->time->text(), QStringLiteral("00:02/00:20"), vembatest::LongWait);
        const QString document = media.filePath("handed.wav");
        {
            QFile f(document);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QByteArray data;
        {
            // The path is written as a QString, matching the setDocument(QString) signature.
            QDataStream out(&data, QIODevice::WriteOnly);
            out << document;
        }
        QVERIFY(QCopChannel::send(QStringLiteral("QPE/Application/vemba2"), QStringLiteral("setDocument(QString)"),
                                  data));
        QTRY_COMPARE_WITH_TIMEOUT(recorded("stdin", run), QStringList{"quit"}, vembatest::LongWait);
        // playbackRuns() leaves out identification runs, which runs() counts too, so its last
        // entry is the new playback.
        QTRY_COMPARE_WITH_TIMEOUT(fake.playbackRuns().size(), 2, vembatest::LongWait);
        const QStringList argv = recorded("argv", fake.playbackRuns().last());
        // The first argument under the media folder is the first name, after the head's options.
        const auto firstName = std::find_if(argv.cbegin(), argv.cend(),
                                            [this](const QString &a) { return a.startsWith(media.path()); });
        QVERIFY(firstName != argv.cend());
        QCOMPARE(*firstName, document);
        QVERIFY(player->playing);
    }

    // Playback and identification each have a child of their own.
    void playWhileAPassRunsStartsBesideIt()
    {
        // While this file exists, the fake's identification run waits; removing it lets the pass
        // finish.
        writeFake("identify-hold", "");
        const QString added = media.filePath("added.wav");
        player->identifyFiles({added});
        QVERIFY(player->isIdentifying());
        QVERIFY(player->waitDialog->isVisible());
        // The identification child is run 1.
        QTRY_COMPARE_WITH_TIMEOUT(runs(), 1, vembatest::LongWait);
        startPlaying(statusOutput(rows.at(1), "  1.0"));
        QVERIFY(player->isIdentifying());
        // Playing hides the wait dialog even though the pass goes on.
        QVERIFY(!player->waitDialog->isVisible());
        QFile::remove(fakeFile("identify-hold"));
        // After the pass, the added file is the fourth row and playback was not disturbed: two
        // children in all.
        QTRY_VERIFY_WITH_TIMEOUT(!player->isIdentifying(), vembatest::LongWait);
        QCOMPARE(player->form->playlist->topLevelItemCount(), 4);
        QVERIFY(player->playing);
        QVERIFY(player->process->isRunning());
        QCOMPARE(runs(), 2);
    }

    // A fake that plays until it is told to quit: the added file's row comes
    // while it still plays, and the playing row stays current.
    void fileAddedDuringARunGetsItsRowAtOnce()
    {
        // Adding a file while playing identifies it without the wait dialog. Its row is appended
        // as the fourth, with the path in column 0, and the current row and file stay on the
        // playing row 1.
        startPlaying(statusOutput(rows.at(1), "  1.0"));
        QTRY_COMPARE_WITH_TIMEOUT(player->form->time->text(), QStringLiteral("00:01/00:20"), vembatest::LongWait);
        const QString later = media.filePath("later.wav");
        player->addFile(QFileInfo(later));
        QVERIFY(!player->waitDialog->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!player->isIdentifying(), vembatest::LongWait);
        QVERIFY(player->process->isRunning());
        QVERIFY(player->playing);
        QCOMPARE(player->form->playlist->topLevelItemCount(), 4);
        QCOMPARE(player->form->playlist->topLevelItem(3)->text(0), later);
        QCOMPARE(player->form->playlist->currentItem(), player->form->playlist->topLevelItem(1));
        QCOMPARE(player->currentFile, rows.at(1));
        QVERIFY(!player->waitDialog->isVisible());
    }

    void clockIsRestoredAlsoWhileFilesWereAdded()
    {
        QTemporaryDir dir;
        const QString cccr = dir.filePath("cccr_change");
        {
            QFile f(cccr);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("2c1\n");
        }
        DevicePaths::setCccrFile(cccr);
        player->settings.cpu = true;
        player->settings.a_cpu = 0x1f;
        player->settings.v_cpu = 0x3e;
        startPlaying(statusOutput(rows.at(1), "  2.0"));
        QTRY_COMPARE_WITH_TIMEOUT(getCccr(), 0x1f, vembatest::LongWait);
        const QString later = media.filePath("later.wav");
        {
            QFile f(later);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        player->addFile(QFileInfo(later));
        PlayerTestAccess::stopButton(player.get());
        // runs() == 2: the playback run and the identification of the added file.
        QTRY_VERIFY_WITH_TIMEOUT(runs() == 2 && !player->isIdentifying() && !player->process->isRunning(), vembatest::LongWait);
        QCOMPARE(getCccr(), 0x2c1);
        // Puts the device path back for the tests that follow.
        DevicePaths::setCccrFile(QStringLiteral("/proc/cccr_change"));
    }

    void ejectQuitsAndShowsTheFilePage()
    {
        // Eject while paused resumes and quits the way stop does, and moves away from the form at
        // once, before the child has exited.
        startPlaying(statusOutput(rows.at(1), "  2.0"));
        const int run = runs();
        PlayerTestAccess::play(player.get());
        PlayerTestAccess::eject(player.get());
        QVERIFY(player->stack->currentWidget() != player->form);
        QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
        QCOMPARE(recorded("stdin", run), (QStringList{"pause", "pause", "quit"}));
        QVERIFY(!player->playing);
    }

    void debugEchoesOutputAsText()
    {
        player->settings.debug = true;
        // resample is off so that the logged command line below has no -af.
        player->settings.resample = false;
        QStringList messages;
        capturedDebug = &messages;
        const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
        // The last line contains printf-style % sequences; it must come through word for word.
        startPlaying(statusOutput(rows.at(1), "  4.0") + "\nDone 100%s %d%n\n");
        QTRY_VERIFY_WITH_TIMEOUT(messages.contains(QStringLiteral("Done 100%s %d%n")), vembatest::LongWait);
        qInstallMessageHandler(previous);
        capturedDebug = nullptr;
        // With the default settings, the line holds -double, -dr and -framedrop. Each name is
        // followed by a space, the last one included.
        const QString commandLine = QStringLiteral("Starting mplayer with options: ") + vembatest::playbackHeadText()
                                    + QStringLiteral(" -vo null -double -dr -framedrop -nocache %1 %2 %3 ")
                                          .arg(rows.at(1), rows.at(2), rows.at(0));
        QVERIFY(messages.contains(commandLine));
        QVERIFY(messages.contains(QStringLiteral("Playing ") + rows.at(1) + QLatin1Char('.')));
        QVERIFY(messages.contains(QStringLiteral("Starting playback...")));
        QVERIFY(messages.contains(QStringLiteral("Length: 20")));
        // Status lines starting with 'A:' are never echoed.
        for (const QString &message : std::as_const(messages))
            QVERIFY2(!message.startsWith(QLatin1String("A:")), qPrintable(message));
    }

    // The system's bound on one argument vector is lowered to its floor, so
    // that a few thousand rows do not fit into one run.
    void listLongerThanTheArgumentLimitPlaysFromTheCurrentRow()
    {
        // The lowered limit is kept for the whole test.
        const vembatest::SmallArgumentLimit limit;
        QVERIFY(limit.isSet());

        QList<QPair<QString, MediaInfo>> many;
        // 3000 long paths, far more than fit under the lowered limit.
        for (int i = 0; i < 3000; ++i)
            many.append(qMakePair(media.filePath(QStringLiteral("a/long/folder/to/fill/the/vector/%1.wav").arg(i)),
                                  MediaInfo()));
        player->form->playlist->addRows(many);
        // Current: the first of the many rows; three rows come before it.
        player->form->playlist->setCurrentItem(player->form->playlist->topLevelItem(3));
        startPlaying(statusOutput(many.at(0).first, "  1.0"));
        QVERIFY(player->findChild<QMessageBox *>(QStringLiteral("mplayerNotStarted")) == nullptr);
        const int run = runs();
        // Waits until the run has recorded over 100 arguments and has received no stdin command.
        QTRY_VERIFY_WITH_TIMEOUT(recorded("stdin", run).isEmpty() && recorded("argv", run).size() > 100, vembatest::LongWait);
        QStringList names = recorded("argv", run);
        // The names start at the current row. Over 100 fit but not all of them, and each is in
        // list order, so the list was cut rather than refused.
        names = names.mid(names.indexOf(many.at(0).first));
        QVERIFY(names.size() > 100);
        QVERIFY(names.size() < many.size());
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(names.at(i), many.at(i).first);
        PlayerTestAccess::stopButton(player.get());
        QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
    }

    // An empty current file starts no child and leaves playing false.
    void emptyCurrentFileStartsNothing()
    {
        player->setCurrentFile(QString());
        PlayerTestAccess::play(player.get());
        QVERIFY(!player->playing);
        QCOMPARE(runs(), 0);
    }
};

VEMBA_TEST_MAIN_APP(TestPlaybackFake, QPEApplication)
#include "tst_playback_fake.moc"
