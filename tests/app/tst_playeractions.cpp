// What the keys and the menus of the real window make a stand-in mplayer
// child receive, and what they do to the playlist.

#include "config.h"
#include "devicepaths.h"
#include "fakemplayer.h"
#include "menuclick.h"
#include "modaldialog.h"
#include "oprocess.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qpeapplication.h"
#include "qpemenubar.h"
#include "slfileselector.h"
#include "testenv.h"
#include "trackdetailsform.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

using modaldialog::whenShown;

// Each test gets a freshly shown Player from init with three playlist rows. It drives the Player
// by key, button or menu, then checks several things: the runs and commands `fake` recorded, the
// playlist rows, and the qpe Volume entries. cleanup kills any run still going and fails the test
// if a dialog handler reported text into `problem`.
class TestPlayerActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keyRunsItsAction_data();
    void keyRunsItsAction();
    void addTakesTheHighlightedEntry_data();
    void addTakesTheHighlightedEntry();
    void addIsRefusedWhileItsButtonIsDisabled_data();
    void addIsRefusedWhileItsButtonIsDisabled();
    void fileMenuWhilePlaying_data();
    void fileMenuWhilePlaying();

private:
    // Plays the second row, of the given length; its run reports the
    // position `at`. Both in seconds.
    void startPlaying(int at = 0, int length = 20);
    // Raises the file page as the user does, with the eject button, and
    // highlights an entry of the document folder.
    void showFilePageAt(const QString &entry);
    void add(const QString &by);
    void stopPlaying();
    // Presses a key where the user's press goes: to the widget holding the
    // keyboard, else to the focused one, else to the window.
    void press(int key);
    QStringList rowNames() const;
    QString currentRow() const;
    int storedVolume() const;
    bool storedMute() const;

    vembatest::FakeMplayer fake;
    QTemporaryDir media;
    std::unique_ptr<Player> player;
    QStringList rows;
    QString problem;
};

void TestPlayerActions::initTestCase()
{
    // The runs and commands every test counts and reads come from `fake`, so the whole suite stops
    // here if it can't be installed.
    QVERIFY(fake.install());
    QVERIFY(media.isValid());
    // The mixer path does not exist, so the volume rows are checked only through the VolumePercent
    // and VolumeMute entries that storedVolume and storedMute read back.
    DevicePaths::setMixerDevice(QStringLiteral("/nonexistent/mixer"));
}

void TestPlayerActions::init()
{
    // `problem` collects failures that whenShown handlers report, and cleanup fails on any text in
    // it, so each test must start with it empty.
    problem.clear();
    fake.reset();
    // Removes the player's settings file and resets the qpe Volume group to 50 percent, unmuted.
    // From this known start, the VolumeUp row expects 55 and VolumeDown expects 45.
    QFile::remove(QPEApplication::settingsDir() + QStringLiteral("/vemba2.conf"));
    {
        Config qpe(QStringLiteral("qpe"));
        qpe.setGroup(QStringLiteral("Volume"));
        qpe.writeEntry(QStringLiteral("VolumeMute"), false);
        qpe.writeEntry(QStringLiteral("VolumePercent"), 50);
    }
    player = std::make_unique<Player>();
    player->resize(800, 600);
    player->show();
    // QApplication::focusWidget, which press falls back on, needs an active window, so keys are
    // only sent once this wait succeeds.
    QVERIFY(QTest::qWaitForWindowActive(player.get(), vembatest::LongWait));
    player->showPlaylist(true);

    // Three rows of 20 s each, the second one current.
    rows.clear();
    for (int i = 1; i <= 3; ++i) {
        const QString name = media.filePath(QStringLiteral("track%1.wav").arg(i));
        MediaInfo info;
        info.length = 20;
        // The length is kept both in mediaInfo, keyed by full path, and in the row; startPlaying
        // later changes only the mediaInfo entry of the second row.
        player->mediaInfo[name] = info;
        player->form->playlist->addToPlaylist(name, info);
        rows << name;
    }
    // Index 1 is track2.wav: the row startPlaying plays and the one that the Remove, Up, Down and
    // FileInfo rows act on.
    player->form->playlist->setCurrentItem(player->form->playlist->topLevelItem(1));
    // With focus on the playlist, press delivers keys there whenever no widget grabs the keyboard.
    player->form->playlist->setFocus();
}

void TestPlayerActions::cleanup()
{
    // A run still alive, for example after a failed check, is killed and waited for before the
    // Player is destroyed.
    if (player && player->process->isRunning()) {
        player->process->kill(SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
    }
    player.reset();
    // Checked after the process is gone, so that a failure reported from inside a dialog handler
    // still fails this test.
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestPlayerActions::startPlaying(int at, int length)
{
    // This length decides what the digit keys aim at. With 20 s, digit 5 aims at 10 s; with 0,
    // digits send nothing.
    player->mediaInfo[rows.at(1)].length = length;
    fake.setOutput(vembatest::FakeMplayer::playingOutput(rows.at(1), at));
    QTest::mouseClick(player->form->play_button, Qt::LeftButton);
    QVERIFY(player->playing);
    // "Starting playback..." fills the screen text; the status line then gives the position.
    QTRY_VERIFY_WITH_TIMEOUT(player->form->screen->text().contains(QLatin1String("Track: 2/3")), vembatest::LongWait);
    QTRY_COMPARE_WITH_TIMEOUT(player->form->time->text(),
                              QStringLiteral("00:%1/00:%2").arg(at, 2, 10, QLatin1Char('0')).arg(length, 2, 10,
                                                                                                  QLatin1Char('0')), vembatest::LongWait);
    QCOMPARE(player->position, at);
}

void TestPlayerActions::showFilePageAt(const QString &entry)
{
    // Eject is expected to switch the stack to the file selector, and the check below fails if it
    // did not.
    QTest::mouseClick(player->form->eject_button, Qt::LeftButton);
    QCOMPARE(player->stack->currentWidget(), player->fileSelector);
    // Tests create their entries just before calling this, so the selector is reread before one of
    // them is highlighted.
    player->fileSelector->reread();
    QVERIFY(player->fileSelector->setSelected(entry));
    // currentFile returns a path, so only its file name is compared with the entry.
    QCOMPARE(QFileInfo(player->fileSelector->currentFile(false)).fileName(), entry);
    // Focus on the selector's list makes a pressed A reach the file page.
    player->fileSelector->listWidget()->setFocus();
}

void TestPlayerActions::add(const QString &by)
{
    // Any value other than "button" presses A.
    if (by == QLatin1String("button"))
        QTest::mouseClick(player->addButton, Qt::LeftButton);
    else
        press(Qt::Key_A);
}

void TestPlayerActions::stopPlaying()
{
    // Escape is pressed only while a run is alive and playing. After Space, which stops playback
    // itself, this just waits, so the PlayStop row expects a single quit.
    if (player->process->isRunning() && player->playing)
        press(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
}

void TestPlayerActions::press(int key)
{
    // A widget grabbing the keyboard, such as an open popup, comes first; the window is the last
    // fallback when nothing has focus.
    QWidget *target = QWidget::keyboardGrabber();
    if (!target)
        target = QApplication::focusWidget();
    if (!target)
        target = player.get();
    // The key is sent with no modifiers.
    QTest::keyClick(target, Qt::Key(key));
}

QStringList TestPlayerActions::rowNames() const
{
    QStringList names;
    const QTreeWidget *list = player->form->playlist;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names << QFileInfo(list->topLevelItem(i)->text(0)).fileName();
    return names;
}

QString TestPlayerActions::currentRow() const
{
    const QTreeWidgetItem *item = player->form->playlist->currentItem();
    // Gives an empty string when no row is current.
    return item ? QFileInfo(item->text(0)).fileName() : QString();
}

int TestPlayerActions::storedVolume() const
{
    Config qpe(QStringLiteral("qpe"));
    qpe.setGroup(QStringLiteral("Volume"));
    // Reads -1 when the entry is missing, a value that no expected volume in the table equals.
    return qpe.readNumEntry(QStringLiteral("VolumePercent"), -1);
}

bool TestPlayerActions::storedMute() const
{
    Config qpe(QStringLiteral("qpe"));
    qpe.setGroup(QStringLiteral("Volume"));
    return qpe.readBoolEntry(QStringLiteral("VolumeMute"), false);
}

void TestPlayerActions::keyRunsItsAction_data()
{
    QTest::addColumn<int>("key");            // Qt key, with the default bindings
    QTest::addColumn<bool>("playing");       // pressed during a playback run
    QTest::addColumn<bool>("filePage");      // pressed on the file page, new.wav highlighted
    QTest::addColumn<QStringList>("commands");   // what the run read, Escape's stop included
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("volume");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QString>("info");       // title of the information dialog shown
    QTest::addColumn<int>("length");         // of the playing entry, in seconds
    QTest::addColumn<int>("at");             // the position the run reports before the press

    // plain is the order init set up.
    const QStringList plain{"track1.wav", "track2.wav", "track3.wav"};
    const QString second = QStringLiteral("track2.wav");
    // sent appends the quit that ends every playing row, sent when stopPlaying presses Escape.
    const auto sent = [](const QStringList &before) { return before + QStringList{"quit"}; };

    // Space stops the run, so stopPlaying sends no Escape and the only quit is Space's own.
    QTest::newRow("PlayStop") << int(Qt::Key_Space) << true << false << QStringList{"quit"} << plain << second << 50
                              << false << QString() << 20 << 0;
    // The run reads pause twice before the quit: once from Return, and once more before the stop's
    // quit.
    QTest::newRow("PauseResume") << int(Qt::Key_Return) << true << false << sent({"pause", "pause"}) << plain << second
                                 << 50 << false << QString() << 20 << 0;
    // The volume and mute keys send the run nothing. Their effect shows only in the stored
    // settings: 50 moves by 5 to 55 or 45, or the mute flag turns true.
    QTest::newRow("VolumeUp") << int(Qt::Key_Up) << true << false << sent({}) << plain << second << 55 << false
                              << QString() << 20 << 0;
    QTest::newRow("VolumeDown") << int(Qt::Key_Down) << true << false << sent({}) << plain << second << 45 << false
                                << QString() << 20 << 0;
    QTest::newRow("Mute") << int(Qt::Key_M) << true << false << sent({}) << plain << second << 50 << true << QString()
                          << 20 << 0;
    // Seeks are relative seconds: Right and Left move 10, C and X move 60, V and Z move 600.
    QTest::newRow("Forward10") << int(Qt::Key_Right) << true << false << sent({"seek 10"}) << plain << second << 50
                               << false << QString() << 20 << 0;
    QTest::newRow("Backward10") << int(Qt::Key_Left) << true << false << sent({"seek -10"}) << plain << second << 50
                                << false << QString() << 20 << 0;
    QTest::newRow("Forward60") << int(Qt::Key_C) << true << false << sent({"seek 60"}) << plain << second << 50 << false
                               << QString() << 20 << 0;
    QTest::newRow("Backward60") << int(Qt::Key_X) << true << false << sent({"seek -60"}) << plain << second << 50
                                << false << QString() << 20 << 0;
    QTest::newRow("Forward600") << int(Qt::Key_V) << true << false << sent({"seek 600"}) << plain << second << 50
                                << false << QString() << 20 << 0;
    QTest::newRow("Backward600") << int(Qt::Key_Z) << true << false << sent({"seek -600"}) << plain << second << 50
                                 << false << QString() << 20 << 0;
    // N and B step through the run with pt_step +1 or -1, and leave the widget's rows and current
    // row as init set them.
    QTest::newRow("Next") << int(Qt::Key_N) << true << false << sent({"pt_step +1"}) << plain << second << 50 << false
                          << QString() << 20 << 0;
    QTest::newRow("Prev") << int(Qt::Key_B) << true << false << sent({"pt_step -1"}) << plain << second << 50 << false
                          << QString() << 20 << 0;
    QTest::newRow("OSD") << int(Qt::Key_O) << true << false << sent({"osd"}) << plain << second << 50 << false
                         << QString() << 20 << 0;
    QTest::newRow("Subtitles") << int(Qt::Key_S) << true << false << sent({"sub_visibility"}) << plain << second << 50
                               << false << QString() << 20 << 0;
    // With the player page showing, A finds nothing to add and the rows stay as they were.
    QTest::newRow("AddToPlaylist, nothing to add on the player page")
        << int(Qt::Key_A) << false << false << QStringList() << plain << second << 50 << false << QString() << 20
        << 0;
    // With new.wav highlighted, A appends it and makes it current. The add completes later, so the
    // test polls the rows.
    QTest::newRow("AddToPlaylist") << int(Qt::Key_A) << false << true << QStringList()
                                   << QStringList{"track1.wav", "track2.wav", "track3.wav", "new.wav"}
                                   << QStringLiteral("new.wav") << 50 << false << QString() << 20 << 0;
    // R removes the current track2.wav, and the row that followed it, track3.wav, becomes current.
    QTest::newRow("RemoveFromPlaylist") << int(Qt::Key_R) << false << false << QStringList()
                                        << QStringList{"track1.wav", "track3.wav"} << QStringLiteral("track3.wav")
                                        << 50 << false << QString() << 20 << 0;
    // U and D move the current row one place up or down, and it stays current.
    QTest::newRow("PlaylistUp") << int(Qt::Key_U) << false << false << QStringList()
                                << QStringList{"track2.wav", "track1.wav", "track3.wav"} << second << 50 << false
                                << QString() << 20 << 0;
    QTest::newRow("PlaylistDown") << int(Qt::Key_D) << false << false << QStringList()
                                  << QStringList{"track1.wav", "track3.wav", "track2.wav"} << second << 50
                                  << false << QString() << 20 << 0;
    QTest::newRow("FileInfo") << int(Qt::Key_I) << false << false << QStringList() << plain << second << 50 << false
                              << QStringLiteral("File info - track2.wav") << 20 << 0;

    // Digits while audio plays: tenths of the 20 s length.
    QTest::newRow("digit 0") << int(Qt::Key_0) << true << false << sent({"seek 0"}) << plain << second << 50 << false
                             << QString() << 20 << 0;
    // Digit 5 is 5 tenths of 20 s, giving 10; digit 9 gives 18 and digit 0 gives 0. Each is sent
    // as a seek from position 0.
    QTest::newRow("digit 5") << int(Qt::Key_5) << true << false << sent({"seek 10"}) << plain << second << 50 << false
                             << QString() << 20 << 0;
    QTest::newRow("digit 9") << int(Qt::Key_9) << true << false << sent({"seek 18"}) << plain << second << 50 << false
                             << QString() << 20 << 0;
    // mplayer only seeks relatively: the target less the position it reported.
    QTest::newRow("digit 5, at 4 s") << int(Qt::Key_5) << true << false << sent({"seek 6"}) << plain << second << 50
                                     << false << QString() << 20 << 4;
    QTest::newRow("digit 0, at 4 s") << int(Qt::Key_0) << true << false << sent({"seek -4"}) << plain << second << 50
                                     << false << QString() << 20 << 4;
    // Without a length there is nothing to take tenths of.
    QTest::newRow("digit 5, no length") << int(Qt::Key_5) << true << false << sent({}) << plain << second << 50
                                        << false << QString() << 0 << 0;
    // A reported position doesn't help without a length: at 4 s with length 0, still no seek is
    // sent.
    QTest::newRow("digit 5, no length, at 4 s") << int(Qt::Key_5) << true << false << sent({}) << plain << second
                                                << 50 << false << QString() << 0 << 4;
    // Keys no action is bound to send nothing.
    QTest::newRow("unbound Q") << int(Qt::Key_Q) << true << false << sent({}) << plain << second << 50 << false
                               << QString() << 20 << 0;
}

void TestPlayerActions::keyRunsItsAction()
{
    QFETCH(int, key);
    QFETCH(bool, playing);
    QFETCH(bool, filePage);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, rows);
    QFETCH(QString, current);
    QFETCH(int, volume);
    QFETCH(bool, muted);
    QFETCH(QString, info);
    QFETCH(int, length);
    QFETCH(int, at);

    if (playing)
        startPlaying(at, length);
    if (filePage) {
        // new.wav is made in the document folder, the folder showFilePageAt highlights entries in.
        const QString added = QPEApplication::documentDir() + QStringLiteral("/new.wav");
        QFile file(added);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        showFilePageAt(QStringLiteral("new.wav"));
    }
    QString shownInfo;
    if (!info.isEmpty()) {
        // The handler is registered before the key, because the dialog opens during press. It
        // records the title, closes the dialog with Escape, and reports failures into `problem`.
        whenShown<TrackDetailsForm>([&shownInfo](TrackDetailsForm *dialog) {
            shownInfo = dialog->windowTitle();
            QTest::keyClick(dialog, Qt::Key_Escape);
        }, &problem);
    }
    press(key);
    // The run is ended before its commands are read, so its quit is among them.
    if (playing)
        stopPlaying();

    const QList<int> runs = fake.playbackRuns();
    // Playing rows must see exactly one playback run and the others none, so no key starts a
    // second run.
    QCOMPARE(runs.size(), playing ? 1 : 0);
    if (playing)
        QCOMPARE(fake.commands(runs.first()), commands);
    // Only the file-page add finishes later, so only it is polled; the compare below it then
    // checks every row.
    if (filePage)
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(), rows, vembatest::LongWait);
    QCOMPARE(rowNames(), rows);
    QCOMPARE(currentRow(), current);
    QCOMPARE(storedVolume(), volume);
    QCOMPARE(storedMute(), muted);
    QCOMPARE(shownInfo, info);
    // No modal dialog may be left open, including the details dialog that the handler closed.
    QVERIFY(!QApplication::activeModalWidget());
}

namespace {

void makeFile(const QString &path, const QByteArray &bytes = QByteArray())
{
    // Missing parent folders are made first, so paths like album/Sub/c.wav can be written. An
    // existing file is truncated to the given bytes, which are empty by default.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

} // namespace

void TestPlayerActions::addTakesTheHighlightedEntry_data()
{
    QTest::addColumn<QString>("by");        // "button" or "key"
    QTest::addColumn<QString>("entry");     // highlighted in the document folder
    QTest::addColumn<QStringList>("added");   // rows after the three there were; empty: no pass

    const QString docs = QPEApplication::documentDir();
    // The list holds absolute paths to two existing files, one missing file, and a # comment line.
    // The expected rows x.wav and y.wav show the missing entry and the comment left out.
    const QByteArray list = (docs + QStringLiteral("/tracks/x.wav\n") + docs
                             + QStringLiteral("/tracks/missing.wav\n#comment\n") + docs
                             + QStringLiteral("/tracks/y.wav\n"))
                                .toUtf8();
    makeFile(docs + QStringLiteral("/tracks/x.wav"));
    makeFile(docs + QStringLiteral("/tracks/y.wav"));
    makeFile(docs + QStringLiteral("/list.m3u"), list);
    // gone.m3u names only a missing file, so the playlist file itself is expected as the row.
    makeFile(docs + QStringLiteral("/gone.m3u"), "/nonexistent/a.wav\n");
    makeFile(docs + QStringLiteral("/song.wav"));
    // Same content as list.m3u, under a name with an extra dot, and it is expected to give the
    // same x.wav and y.wav.
    makeFile(docs + QStringLiteral("/a.b.m3u"), list);
    // album mixes entries, but only a.wav and b.mp3 are expected. notes.txt, the inner list.m3u,
    // live.m3u.mp3 and Sub/c.wav are not added.
    for (const char *name : {"a.wav", "b.mp3", "notes.txt", "list.m3u", "live.m3u.mp3", "Sub/c.wav"})
        makeFile(docs + QStringLiteral("/album/") + QLatin1String(name), name == QByteArray("list.m3u") ? list : "");
    // This folder holds only a text file, so adding it must add no rows.
    makeFile(docs + QStringLiteral("/nothing/notes.txt"));

    // Each case runs twice, by button and by key, with the way appended to the row name.
    for (const char *by : {"button", "key"}) {
        const auto row = [by](const char *what) { return QByteArray(what) + ", " + by; };
        QTest::newRow(row("playlist: its existing entries")) << by << "list.m3u" << QStringList{"x.wav", "y.wav"};
        QTest::newRow(row("playlist without existing entries: the file itself"))
            << by << "gone.m3u" << QStringList{"gone.m3u"};
        QTest::newRow(row("media file")) << by << "song.wav" << QStringList{"song.wav"};
        QTest::newRow(row("playlist with dots in its name")) << by << "a.b.m3u" << QStringList{"x.wav", "y.wav"};
        QTest::newRow(row("folder: its matching files")) << by << "album" << QStringList{"a.wav", "b.mp3"};
        QTest::newRow(row("folder without matching files: nothing")) << by << "nothing" << QStringList();
    }
}

void TestPlayerActions::addTakesTheHighlightedEntry()
{
    QFETCH(QString, by);
    QFETCH(QString, entry);
    QFETCH(QStringList, added);

    const QStringList before = rowNames();
    showFilePageAt(entry);
    // Once the file page has an entry highlighted, the add button is expected to be enabled.
    QVERIFY(player->addButton->isEnabled());
    add(by);
    // With nothing to add, no process starts and the button stays enabled.
    if (added.isEmpty()) {
        QCOMPARE(fake.runs(), 0);
        QVERIFY(!player->process->isRunning());
        QVERIFY(player->addButton->isEnabled());
    } else {
        // Rows arrive after an identification run: each add expects exactly one such run and no
        // playback run.
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(), before + added, vembatest::LongWait);
        QCOMPARE(fake.identificationRuns().size(), 1);
        QVERIFY(fake.playbackRuns().isEmpty());
        // The button comes back only once the add finishes, so it is polled.
        QTRY_VERIFY_WITH_TIMEOUT(player->addButton->isEnabled(), vembatest::LongWait);
    }
    QCOMPARE(rowNames(), before + added);
}

void TestPlayerActions::addIsRefusedWhileItsButtonIsDisabled_data()
{
    QTest::addColumn<QString>("by");
    QTest::newRow("button") << QStringLiteral("button");
    QTest::newRow("key") << QStringLiteral("key");
}

void TestPlayerActions::addIsRefusedWhileItsButtonIsDisabled()
{
    QFETCH(QString, by);
    const QString docs = QPEApplication::documentDir();
    makeFile(docs + QStringLiteral("/first.wav"));
    makeFile(docs + QStringLiteral("/second.wav"));
    const QStringList before = rowNames();

    // On the player page there is nothing to add.
    QCOMPARE(player->stack->currentWidget(), player->form);
    // On the player page the add is disabled, and a click or A must start no run.
    QVERIFY(!player->addButton->isEnabled());
    add(by);
    QCOMPARE(fake.runs(), 0);

    // While an add is being identified, the next one waits for nothing: it
    // is refused.
    fake.holdIdentification(true);
    showFilePageAt(QStringLiteral("first.wav"));
    add(by);
    QTRY_COMPARE_WITH_TIMEOUT(fake.runs(), 1, vembatest::LongWait);
    QVERIFY(!player->addButton->isEnabled());
    player->fileSelector->setSelected(QStringLiteral("second.wav"));
    // This add is expected to be dropped, not queued: after release only first.wav appears and the
    // run count stays at 1.
    add(by);
    fake.holdIdentification(false);
    QTRY_COMPARE_WITH_TIMEOUT(rowNames(), before + QStringList{"first.wav"}, vembatest::LongWait);
    QTRY_VERIFY_WITH_TIMEOUT(player->addButton->isEnabled(), vembatest::LongWait);
    QCOMPARE(fake.runs(), 1);
    QCOMPARE(rowNames(), before + QStringList{"first.wav"});
}

void TestPlayerActions::fileMenuWhilePlaying_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("dialog");   // the class of the dialog it opens, cancelled with Escape
    QTest::addColumn<bool>("quits");

    // Open... shows no dialog; it switches the stack to the file page and still ends the run.
    QTest::newRow("Open...") << QStringLiteral("Open...") << QString() << true;
    QTest::newRow("Open URL...") << QStringLiteral("Open URL...") << QStringLiteral("InputDialog") << true;
    QTest::newRow("Save playlist...") << QStringLiteral("Save playlist...") << QStringLiteral("FileDialog") << true;
    // File info... is the only item that keeps the run going. The test then presses O to show the
    // run still takes commands.
    QTest::newRow("File info...") << QStringLiteral("File info...") << QStringLiteral("TrackDetailsForm") << false;
    QTest::newRow("Preferences...") << QStringLiteral("Preferences...") << QStringLiteral("VembaSettings") << true;
}

void TestPlayerActions::fileMenuWhilePlaying()
{
    QFETCH(QString, item);
    QFETCH(QString, dialog);
    QFETCH(bool, quits);

    startPlaying();
    QString shown;
    if (!dialog.isEmpty()) {
        // Any QDialog is caught. Its class name is recorded for comparison with the row, and
        // Escape closes it.
        whenShown<QDialog>([&shown](QDialog *d) {
            shown = QString::fromLatin1(d->metaObject()->className());
            QTest::keyClick(d, Qt::Key_Escape);
        }, &problem);
    }
    QVERIFY(vembatest::chooseFromMenu(player->menuBar, player->filePopup, item));
    // For a row with no dialog, shown stays empty and matches the empty expected string at once.
    QTRY_COMPARE_WITH_TIMEOUT(shown, dialog, vembatest::LongWait);
    QVERIFY(!QApplication::activeModalWidget());
    if (item == QLatin1String("Open..."))
        QCOMPARE(player->stack->currentWidget(), player->fileSelector);

    // value(0) gives 0 when no playback run was recorded, instead of failing on an empty list.
    const int run = fake.playbackRuns().value(0);
    if (quits) {
        // The run ends on the menu's own "quit".
        QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
        // quit is the only command the run reads, so cancelling the dialog sent it nothing.
        QCOMPARE(fake.commands(run), QStringList{"quit"});
        QVERIFY(!player->playing);
    } else {
        QVERIFY(player->process->isRunning());
        press(Qt::Key_O);
        stopPlaying();
        // The details dialog left the run untouched: it reads O's osd, then the quit from
        // stopPlaying's Escape.
        QCOMPARE(fake.commands(run), (QStringList{"osd", "quit"}));
    }
}

VEMBA_TEST_MAIN_APP(TestPlayerActions, QPEApplication)
#include "tst_playeractions.moc"
