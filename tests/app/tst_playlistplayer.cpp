/*
 * Exercises the main window's playlist work against a fake mplayer script put first on PATH. The
 * script appends each command line it gets to a log and prints playback lines for each name it is
 * handed that does not contain "unknown". Tests call Player slots through PlayerTestAccess, wait
 * until no identification pass or process runs, and compare the last logged identify run and the
 * playlist rows with what each case expects. Modal dialogs are answered from zero-delay timers
 * queued before the call that opens them, so the timers run inside the dialog's own loop. The
 * saved-playlist cases run both through whole Player lifetimes and directly on PlaylistRestore,
 * called as schedule, begin, identified, passEnded, then save.
 */
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QStackedWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QPushButton>

#include "config.h"
#include "filedialog.h"
#include "identifypass.h"
#include "inputdialog.h"
#include "oprocess.h"
#include "player.h"
#include "playerbase.h"
#include "playlistrestore.h"
#include "playlistview.h"
#include "savedialog.h"
#include "qpeapplication.h"
#include "sldlgwait.h"
#include "slfileselector.h"
#include "testenv.h"

#include <memory>

// Forwards to Player slots and state that the tests drive or inspect directly.
class PlayerTestAccess
{
public:
    static void addToPlaylist(Player &p) { p.addToPlaylist(); }
    static void removeFromPlaylist(Player &p) { p.removeFromPlaylist(); }
    static void fileSelected(Player &p, const QFileInfo &f) { p.fileSelected(f); }
    static void openUrl(Player &p) { p.openUrl(); }
    static void savePlaylistAs(Player &p) { p.savePlaylistAs(); }
    static bool busy(Player &p) { return p.isIdentifying() || (p.process && p.process->isRunning()); }
    static bool restoreBegun(Player &p) { return p.restore.hasBegun(); }
    static bool restoreEnded(Player &p) { return p.restore.hasEnded(); }
    // A null pass counts as not running.
    static bool passRunning(Player &p) { return p.pass && p.pass->isRunning(); }
};

// The playlist work of the main window, against a fake mplayer that records
// what it was given and reports every name as played.
class TestPlaylistPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void namesHandedOn_data();
    void namesHandedOn();
    void folderAdd();
    void folderOfDesktopMediaAdds();
    void folderAddsInTheFilePagesOrder();
    void addKeyWalksDownTheFilePage();
    void launcherDocument();
    void removeKeepsARecordStillInUse();
    void openUrl_data();
    void openUrl();
    void restoreAcrossLifetimes();
    void restoreKeepsWhatItCouldNotBringBack();
    void quitBeforeRestoreKeepsTheSavedList();
    void savedListAsItNowStands_data();
    void savedListAsItNowStands();
    void longSavedListKeepsEveryEntry();
    void closeKeepsWhatWasNotRestored_data();
    void closeKeepsWhatWasNotRestored();
    void savePlaylistAs();
    void savePlaylistAsAsksBeforeReplacing_data();
    void savePlaylistAsAsksBeforeReplacing();
    void savePlaylistAsReportsAFailure();
    void savePlaylistGoesWhereTheDialogShows();
    void savePlaylistFailsOnAMissingFolder();

private:
    std::unique_ptr<Player> newPlayer();
    bool waitIdle(Player &p);
    QStringList lastRun() const;
    QStringList rows(Player &p) const;
    QString touch(const QString &name, const QByteArray &bytes = "x");
    void setSavePlaylist(bool on);
    QByteArray readFile(const QString &path) const;

    // tmp holds the fake mplayer, the log and the media folder.
    QTemporaryDir tmp;
    QString media;
    // log receives one record per mplayer run: "RUN", then each argument on its own line.
    QString log;
    // While a file exists at hold, the fake mplayer waits before answering, which keeps a pass
    // running for as long as a test needs.
    QString hold;
};

void TestPlaylistPlayer::initTestCase()
{
    QVERIFY(tmp.isValid());
    const QString bin = tmp.path() + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(bin));
    log = tmp.path() + QStringLiteral("/argv.log");
    hold = tmp.path() + QStringLiteral("/hold");
    // Names containing "unknown" give no output, as mplayer does for a file it cannot read.
    const QByteArray script =
        "#!/bin/sh\n"
        // The whole record at once, so a reader never sees half a run.
        "printf '%s\\n' RUN \"$@\" > '" + log.toUtf8() + ".part'\n"
        "cat '" + log.toUtf8() + ".part' >> '" + log.toUtf8() + "'\n"
        "while [ -e '" + hold.toUtf8() + "' ]; do sleep 0.05; done\n"
        "skip=0\n"
        "for a in \"$@\"; do\n"
        "  if [ $skip = 1 ]; then skip=0; continue; fi\n"
        "  case \"$a\" in\n"
        "    -frames|-vo|-ao) skip=1 ;;\n"
        "    -identify|-v) ;;\n"
        "    *unknown*) ;;\n"
        "    *) echo; echo \"Playing $a.\"; echo 'ID_LENGTH=60.00'; echo 'Starting playback...' ;;\n"
        "  esac\n"
        "done\n";
    // In the script, skip drops the value that follows -frames, -vo or -ao. The flags -identify
    // and -v print nothing, and every other argument is treated as a name and answered with the
    // lines mplayer prints when playback starts, a 60 second length among them.
    QFile f(bin + QStringLiteral("/mplayer"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(script);
    f.close();
    // Executable for the owner only, which is enough for the test process to run it.
    QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Prepended so that the fake is found before any real mplayer.
    qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
    media = tmp.path() + QStringLiteral("/media");
    QVERIFY(QDir().mkpath(media));
    // URL answers without a scheme become paths under this folder, and one save test checks that
    // nothing lands here.
    QVERIFY(QDir::setCurrent(tmp.path()));
}

// Each test starts with no log, no hold file, no saved playlist folder and no settings file, which
// resets saveplaylist and url_history, and with an empty media folder.
void TestPlaylistPlayer::init()
{
    QFile::remove(log);
    QFile::remove(hold);
    QDir(QPEApplication::documentDir() + QStringLiteral("/.playlist")).removeRecursively();
    QFile::remove(QPEApplication::settingsDir() + QStringLiteral("/vemba2.conf"));
    QDir(media).removeRecursively();
    QVERIFY(QDir().mkpath(media));
}

std::unique_ptr<Player> TestPlaylistPlayer::newPlayer()
{
    auto p = std::make_unique<Player>();
    // Shown, since some checks need visible widgets and key focus.
    p->show();
    return p;
}

// Returns false if the player is still busy after LongWait.
bool TestPlaylistPlayer::waitIdle(Player &p)
{
    // The pass may not have started yet: give the event loop a turn first.
    QTest::qWait(10);
    return QTest::qWaitFor([&p] { return !PlayerTestAccess::busy(p); }, vembatest::LongWait);
}

// Finds the last "RUN" followed by "-identify" and returns the names after the value of -ao. For a
// log of RUN, -identify, -ao, v, x.mp3, RUN, x.mp3, the search stops at the first RUN, end is the
// second RUN, args is -identify, -ao, v, x.mp3, and the result is x.mp3.
QStringList TestPlaylistPlayer::lastRun() const
{
    const QStringList lines = QString::fromUtf8(readFile(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The last identification run; a playback run may follow it.
    int start = lines.size() - 1;
    while (start >= 0 && !(lines.at(start) == QLatin1String("RUN")
                           && lines.value(start + 1) == QLatin1String("-identify")))
        --start;
    // With no identify run logged the result is empty.
    if (start < 0)
        return {};
    int end = lines.indexOf(QStringLiteral("RUN"), start + 1);
    // The last run in the log reaches to its end.
    if (end < 0)
        end = lines.size();
    QStringList args = lines.mid(start + 1, end - start - 1);
    const int names = args.indexOf(QStringLiteral("-ao"));
    // Without -ao every argument of the run is returned.
    return names < 0 ? args : args.mid(names + 2);
}

QStringList TestPlaylistPlayer::rows(Player &p) const
{
    QStringList names;
    for (int i = 0; i < p.form->playlist->topLevelItemCount(); ++i)
        names << p.form->playlist->topLevelItem(i)->text(0);
    return names;
}

// Creates any folders in the name first. The path is returned even if the file could not be
// opened, and the later checks then fail.
QString TestPlaylistPlayer::touch(const QString &name, const QByteArray &bytes)
{
    const QString path = media + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// Written into the user configuration file that init removes, so the option is off again for the
// next test.
void TestPlaylistPlayer::setSavePlaylist(bool on)
{
    Config cfg(QStringLiteral("vemba2"), Config::User);
    cfg.setGroup(QStringLiteral("Playlist"));
    cfg.writeEntry(QStringLiteral("saveplaylist"), on);
}

QByteArray TestPlaylistPlayer::readFile(const QString &path) const
{
    QFile f(path);
    // A file that cannot be read gives an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestPlaylistPlayer::namesHandedOn_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("names");

    // Before comparing, the test puts the media folder in place of $M.
    QTest::newRow("media file") << "song.mp3" << QStringList{"$M/song.mp3"};
    // From list.m3u: the blank line and missing.mp3 are dropped, the URL is kept and the relative
    // name is resolved against the list's folder.
    QTest::newRow("m3u with entries") << "list.m3u" << QStringList{"$M/song.mp3", "http://h/s"};
    QTest::newRow("pls with entries") << "list.pls" << QStringList{"$M/song.mp3"};
    // A list whose entries all fail to resolve is handed on as a file itself.
    QTest::newRow("m3u without existing entries: the file itself")
        << "empty.m3u" << QStringList{"$M/empty.m3u"};
    QTest::newRow("two-part name is a playlist") << "a.b.m3u" << QStringList{"$M/song.mp3"};
    // Upper-case and mixed-case suffixes count as playlists when a file is selected.
    QTest::newRow("upper case") << "LIST.M3U" << QStringList{"$M/song.mp3"};
    QTest::newRow("pls in mixed case") << "radio.PLS" << QStringList{"$M/song.mp3"};
    QTest::newRow("dots before the suffix") << "party.2024.m3u" << QStringList{"$M/song.mp3"};
    QTest::newRow("many dots") << "best.of.2020.m3u" << QStringList{"$M/song.mp3", "http://h/s"};
}

// The same list must reach both mplayer's identify run and the rows, and the view must end on the
// playlist form.
void TestPlaylistPlayer::namesHandedOn()
{
    QFETCH(QString, selected);
    QFETCH(QStringList, names);
    touch(QStringLiteral("song.mp3"));
    touch(QStringLiteral("list.m3u"), "#EXTM3U\r\nsong.mp3\r\n\r\nhttp://h/s\r\nmissing.mp3\r\n");
    touch(QStringLiteral("list.pls"), "[playlist]\nFile1=song.mp3\nFile3=missing.mp3\n");
    touch(QStringLiteral("empty.m3u"), "missing.mp3\n");
    touch(QStringLiteral("a.b.m3u"), "song.mp3\n");
    touch(QStringLiteral("LIST.M3U"), "song.mp3\n");
    touch(QStringLiteral("radio.PLS"), "[playlist]\nFile1=song.mp3\n");
    touch(QStringLiteral("party.2024.m3u"), "song.mp3\nmissing.mp3\n");
    touch(QStringLiteral("best.of.2020.m3u"), "#EXTM3U\nsong.mp3\nhttp://h/s\n");
    for (QString &n : names)
        n.replace(QStringLiteral("$M"), media);

    auto p = newPlayer();
    PlayerTestAccess::fileSelected(*p, QFileInfo(media + QLatin1Char('/') + selected));
    QVERIFY(waitIdle(*p));
    QCOMPARE(lastRun(), names);
    QCOMPARE(rows(*p), names);
    QCOMPARE(p->stack->currentWidget(), p->form);
}

// Creates media files, playlists and names with several dots, plus an empty folder and a folder
// whose name ends in .mp3.
void TestPlaylistPlayer::folderAdd()
{
    const QStringList files{"song.mp3", "01. Intro.mp3", "B.MP3", "list.m3u", "live.m3u.mp3",
                            "notes.txt", "track.01.ogg", "LIST.M3U.wav"};
    for (const QString &f : files)
        touch(f);
    QVERIFY(QDir().mkpath(media + QStringLiteral("/Sub")));
    QVERIFY(QDir().mkpath(media + QStringLiteral("/folder.mp3")));

    auto p = newPlayer();
    // Sub holds nothing, so adding it reports false.
    QVERIFY(!p->addDirectory(QFileInfo(media + QStringLiteral("/Sub"))));
    QVERIFY(p->addDirectory(QFileInfo(media)));
    QVERIFY(waitIdle(*p));
    // ".M3U" is not ".m3u": only the lower-case playlist names are skipped.
    const QStringList expected{media + "/01. Intro.mp3", media + "/B.MP3", media + "/folder.mp3",
                               media + "/LIST.M3U.wav", media + "/song.mp3", media + "/track.01.ogg"};
    QCOMPARE(lastRun(), expected);

    // The file page lists exactly the files the folder added, beside the folders.
    p->fileSelector->setCurrentDir(media);
    QStringList listed;
    QTreeWidget *list = p->fileSelector->listWidget();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QString name = list->topLevelItem(i)->text(0);
        // isFile keeps the folders, Sub and folder.mp3, out of the comparison.
        if (QFileInfo(media + QLatin1Char('/') + name).isFile())
            listed << media + QLatin1Char('/') + name;
    }
    // notes.txt is not shown, while both .m3u names are, although the folder add left them out.
    QCOMPARE(listed, (QStringList{media + "/01. Intro.mp3", media + "/B.MP3", media + "/list.m3u",
                                  media + "/LIST.M3U.wav", media + "/live.m3u.mp3",
                                  media + "/song.mp3", media + "/track.01.ogg"}));
}

void TestPlaylistPlayer::folderOfDesktopMediaAdds()
{
    // Each of these suffixes must be added from a folder.
    const QStringList kinds{"flac", "oga", "opus", "m4a", "aac", "mp4", "m4v", "mkv", "webm", "ogv", "flv"};
    QStringList expected;
    for (const QString &kind : kinds)
        expected << touch(QStringLiteral("clip.") + kind);
    // Sorted without regard to case, the order the folder add hands names on in.
    expected.sort(Qt::CaseInsensitive);
    auto p = newPlayer();
    QVERIFY(p->addDirectory(QFileInfo(media)));
    QVERIFY(waitIdle(*p));
    QCOMPARE(lastRun(), expected);
    QCOMPARE(rows(*p), expected);
}

// What a folder adds comes in the order the file page shows it, whatever
// case, accents and signs its names hold.
void TestPlaylistPlayer::folderAddsInTheFilePagesOrder()
{
    const QString folder = media + QStringLiteral("/order");
    QVERIFY(QDir().mkpath(folder));
    // Names mixing case, accented letters, digits, spaces and signs, all with suffixes that are
    // added.
    const QStringList names{"Zeta.mp3", "alpha.mp3", "_under.mp3", QStringLiteral("\u00c4rger.mp3"),
                            QStringLiteral("\u00e4rmel.mp3"), "10 b.mp3", "9.mp3", "a-b.mp3", "a.b.mp3",
                            "a b.mp3", QStringLiteral("\u00c9COLE.ogg"), "ecole2.ogg", "~tilde.wav", "[x].wav",
                            "MiXeD.Flac", "mixed2.flac"};
    for (const QString &name : names) {
        QFile f(folder + QLatin1Char('/') + name);
        // Opening for writing creates the empty file.
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    auto p = newPlayer();
    p->stack->setCurrentWidget(p->fileSelector);
    // Brings the buttons in line with the file page now shown.
    p->updateButtons();
    p->fileSelector->setCurrentDir(folder);
    QStringList shown;
    QTreeWidget *list = p->fileSelector->listWidget();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QString name = list->topLevelItem(i)->text(0);
        // The parent entry is not a file of the folder.
        if (name != QLatin1String(".."))
            shown << folder + QLatin1Char('/') + name;
    }
    // Every name is shown, so shown records the page's full order.
    QCOMPARE(shown.size(), names.size());

    p->fileSelector->setCurrentDir(media);
    // Back in the parent folder with the new folder highlighted, the A key adds that folder as a
    // whole.
    QVERIFY(p->fileSelector->setSelected(folder));
    list->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(p->addButton->isEnabled(), vembatest::LongWait);
    QTest::keyClick(list, Qt::Key_A);
    QVERIFY(waitIdle(*p));
    // The identify run must list the files in exactly the order the page showed them.
    QCOMPARE(lastRun(), shown);
    QDir(folder).removeRecursively();
}

// On the file page the Add key adds the highlighted entry and moves the
// highlight on; the list's own search for a name beginning with "a" must not
// pull it back to "alpha".
void TestPlaylistPlayer::addKeyWalksDownTheFilePage()
{
    // The walk takes place in a folder under the document folder, removed first so that no earlier
    // run's files are left in it.
    const QString folder = QPEApplication::documentDir() + QStringLiteral("/walk");
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    for (const char *name : {"alpha.mp3", "banana.mp3", "cherry.mp3", "song.mp3"}) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    auto p = newPlayer();
    p->stack->setCurrentWidget(p->fileSelector);
    p->updateButtons();
    p->fileSelector->setCurrentDir(folder);
    // Starts on banana, the second entry, so that alpha lies above the highlight.
    QVERIFY(p->fileSelector->setSelected(folder + QStringLiteral("/banana.mp3")));
    QTreeWidget *list = p->fileSelector->listWidget();
    list->setFocus();
    for (int i = 0; i < 3; ++i) {
        // A user waits for the add button, which is off while an add is identified.
        QTRY_VERIFY_WITH_TIMEOUT(p->addButton->isEnabled(), vembatest::LongWait);
        QTest::keyClick(list, Qt::Key_A);
        QVERIFY(waitIdle(*p));
    }
    // Three presses add banana, cherry and song in turn, and alpha never.
    QCOMPARE(rows(*p), (QStringList{folder + "/banana.mp3", folder + "/cherry.mp3", folder + "/song.mp3"}));
    QDir(folder).removeRecursively();
}

void TestPlaylistPlayer::launcherDocument()
{
    auto p = newPlayer();
    // A playlist handed over opens as one: its entries are identified, not the list.
    const QString song = touch(QStringLiteral("song.mp3"));
    const QString doc = touch(QStringLiteral("doc.m3u"), "song.mp3\n");
    p->setDocument(doc);
    // Both flags are set as soon as the document is handed over, before any pass has run.
    QVERIFY(p->isAddingFiles());
    QVERIFY(p->isPlayAfterIdentify());
    // Only the song is identified, not the .m3u that named it.
    QTRY_COMPARE_WITH_TIMEOUT(lastRun(), QStringList{song}, vembatest::LongWait);
}

// Two rows share one mediaInfo record, and it must outlive the removal of either one while the
// other still uses it.
void TestPlaylistPlayer::removeKeepsARecordStillInUse()
{
    auto p = newPlayer();
    p->showPlaylist(true);
    PlaylistView *view = p->form->playlist;
    const QString name = QStringLiteral("/m/twice.mp3");
    // Creates the record with a title, so that whether it is still there can be checked.
    p->mediaInfo[name].title = QStringLiteral("T");
    view->addToPlaylist(name, p->mediaInfo[name]);
    view->addToPlaylist(QStringLiteral("/m/other.mp3"), MediaInfo());
    view->addToPlaylist(name, p->mediaInfo[name]);
    p->updateButtons();
    QVERIFY(p->removeButton->isEnabled());

    // Removes the current row, the last one added; the current file then moves to the remaining
    // other.mp3.
    PlayerTestAccess::removeFromPlaylist(*p);
    QCOMPARE(rows(*p), (QStringList{name, "/m/other.mp3"}));
    QVERIFY(p->mediaInfo.contains(name));
    QCOMPARE(p->currentFile, QStringLiteral("/m/other.mp3"));

    view->setCurrentItem(view->topLevelItem(0));
    PlayerTestAccess::removeFromPlaylist(*p);
    QCOMPARE(rows(*p), QStringList{"/m/other.mp3"});
    // With no row left naming it, the record goes.
    QVERIFY(!p->mediaInfo.contains(name));

    PlayerTestAccess::removeFromPlaylist(*p);
    QVERIFY(rows(*p).isEmpty());
    // With the list empty there is no current file.
    QCOMPARE(p->currentFile, QString());
}

// oldHistory is the stored setting as it was; typed is what the user enters; name is what gets
// played, empty for nothing; history is the setting afterwards, as split by splitHistory.
void TestPlaylistPlayer::openUrl_data()
{
    QTest::addColumn<QString>("oldHistory");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("history");

    // Most recent first, each address once.
    QTest::newRow("address with a comma")
        << "http://old" << "http://radio.example:8000/a,b?x=1" << "http://radio.example:8000/a,b?x=1"
        << QStringList{"http://radio.example:8000/a,b?x=1", "http://old"};
    // An address that is a prefix of one already stored still counts as new.
    QTest::newRow("address inside a longer one")
        << "http://h/stream2" << "http://h/stream" << "http://h/stream"
        << QStringList{"http://h/stream", "http://h/stream2"};
    QTest::newRow("chosen from the history")
        << "http://a,http://b" << "http://b" << "http://b" << QStringList{"http://b", "http://a"};
    QTest::newRow("re-used, moves to the front once")
        << "http://a,http://b,http://c" << "http://c" << "http://c"
        << QStringList{"http://c", "http://a", "http://b"};
    QTest::newRow("the most recent again")
        << "http://a,http://b" << "http://a" << "http://a" << QStringList{"http://a", "http://b"};
    QTest::newRow("empty text is ignored") << "http://a" << "" << "" << QStringList{"http://a"};
    QTest::newRow("blank text is ignored") << "http://a" << "   " << "" << QStringList{"http://a"};
    // Text that is not an address becomes a path under the current folder, so mplayer never reads
    // it as an option.
    QTest::newRow("a dash never becomes an option")
        << "" << "-vo" << "$C/-vo" << QStringList{"$C/-vo"};
}

void TestPlaylistPlayer::openUrl()
{
    QFETCH(QString, oldHistory);
    QFETCH(QString, typed);
    QFETCH(QString, name);
    QFETCH(QStringList, history);
    name.replace(QStringLiteral("$C"), QDir::currentPath());
    for (QString &h : history)
        h.replace(QStringLiteral("$C"), QDir::currentPath());

    auto p = newPlayer();
    p->settings.url_history = oldHistory;
    bool seen = false;
    // Queued before openUrl runs, so it fires inside the dialog's modal loop.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<InputDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        seen = true;
        // It opens with the most recent address.
        QCOMPARE(dialog->text(), InputDialog::splitHistory(oldHistory).value(0));
        dialog->combo->lineEdit()->setText(typed);
        QTest::keyClick(dialog->combo->lineEdit(), Qt::Key_Return);
    });
    PlayerTestAccess::openUrl(*p);
    QVERIFY(seen);
    QVERIFY(waitIdle(*p));
    QCOMPARE(InputDialog::splitHistory(p->settings.url_history), history);
    // Nothing was played, so mplayer never ran and the log that init removed was never written.
    if (name.isEmpty()) {
        QVERIFY(!QFile::exists(log));
        return;
    }
    QCOMPARE(lastRun(), QStringList{name});
    QCOMPARE(rows(*p), QStringList{name});
    QCOMPARE(p->currentFile, name);
    // Column 2 keeps the text as typed, so the row for a path shows -vo.
    QCOMPARE(p->form->playlist->topLevelItem(0)->text(2),
             name.startsWith(QLatin1Char('/')) ? QStringLiteral("-vo") : name);
    // The new history must also be stored under the Player group.
    Config cfg(QStringLiteral("vemba2"), Config::User);
    cfg.setGroup(QStringLiteral("Player"));
    QCOMPARE(cfg.readEntry(QStringLiteral("url_history")), p->settings.url_history);
}

void TestPlaylistPlayer::restoreAcrossLifetimes()
{
    setSavePlaylist(true);
    const QString a = touch(QStringLiteral("a.mp3"));
    const QString b = touch(QStringLiteral("b c.mp3"));
    const QString stream = QStringLiteral("http://radio.example/live?a=1,2");
    const QString saved = Player::autoPlaylistPath();
    QCOMPARE(saved, QPEApplication::documentDir() + QStringLiteral("/.playlist/Playlist.m3u"));
    {
        auto p = newPlayer();
        // Waits for the empty restore to end before adding, so no restore runs while the rows are
        // added.
        QTRY_VERIFY_WITH_TIMEOUT(PlayerTestAccess::restoreEnded(*p), vembatest::LongWait);
        p->addFile(a);
        p->addFile(stream);
        p->addFile(b);
        QVERIFY(waitIdle(*p));
        QCOMPARE(rows(*p), (QStringList{a, stream, b}));
    }
    // Saved when the player is destroyed: one name per line, LF endings, the URL with its comma
    // kept whole.
    QCOMPARE(readFile(saved), (a + '\n' + stream + '\n' + b + '\n').toUtf8());
    {
        auto p = newPlayer();
        // The second lifetime brings back all three rows, in order.
        QTRY_COMPARE_WITH_TIMEOUT(rows(*p), (QStringList{a, stream, b}), vembatest::LongWait);
        QVERIFY(waitIdle(*p));
        PlaylistView *view = p->form->playlist;
        view->setCurrentItem(view->topLevelItem(0));
        // Moves a.mp3 below the stream; the new order is what the next save writes.
        view->down();
    }
    QCOMPARE(readFile(saved), (stream + '\n' + a + '\n' + b + '\n').toUtf8());
}

void TestPlaylistPlayer::restoreKeepsWhatItCouldNotBringBack()
{
    setSavePlaylist(true);
    const QString a = touch(QStringLiteral("a.mp3"));
    const QString unknown = touch(QStringLiteral("unknown.mp3"));
    const QString saved = Player::autoPlaylistPath();
    QVERIFY(QDir().mkpath(QFileInfo(saved).path()));
    // A resolvable file, one the fake mplayer gives no output for, and one that does not exist,
    // with CRLF endings.
    const QByteArray content = (a + "\r\n" + unknown + "\r\n" + media + "/gone.mp3\r\n").toUtf8();
    QFile f(saved);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    {
        auto p = newPlayer();
        // gone.mp3 is never identified, since it names nothing; only a and unknown reach mplayer.
        QTRY_COMPARE_WITH_TIMEOUT(lastRun(), (QStringList{a, unknown}), vembatest::LongWait);
        QVERIFY(waitIdle(*p));
        QCOMPARE(rows(*p), QStringList{a});
        QVERIFY(PlayerTestAccess::restoreEnded(*p));
        auto *box = p->findChild<QMessageBox *>(QStringLiteral("restoreKeptBox"));
        QVERIFY(box && box->isVisible());
        // The box counts the two entries that got no row.
        QVERIFY2(box->text().startsWith(QLatin1String("2 entries")), qPrintable(box->text()));
    }
    // Nothing changed: the file stays as it was, byte for byte.
    QCOMPARE(readFile(saved), content);
}

void TestPlaylistPlayer::quitBeforeRestoreKeepsTheSavedList()
{
    setSavePlaylist(true);
    const QString a = touch(QStringLiteral("a.mp3"));
    const QString b = touch(QStringLiteral("b.mp3"));
    const QString saved = Player::autoPlaylistPath();
    QVERIFY(QDir().mkpath(QFileInfo(saved).path()));
    // An #EXTINF line between the entries; the file must survive byte for byte, this line
    // included.
    const QByteArray content = (a + "\r\n#EXTINF:1,x\r\n" + b + "\r\n").toUtf8();
    QFile f(saved);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();

    // Quit before the load timer has fired.
    newPlayer().reset();
    QCOMPARE(readFile(saved), content);

    // Quit while the restore's pass still runs.
    QFile holdFile(hold);
    QVERIFY(holdFile.open(QIODevice::WriteOnly));
    holdFile.close();
    {
        auto p = newPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), vembatest::LongWait);
        QVERIFY(PlayerTestAccess::passRunning(*p));
    }
    // Lets the waiting script finish once the player is gone.
    QFile::remove(hold);
    QCOMPARE(readFile(saved), content);
}

void TestPlaylistPlayer::savedListAsItNowStands_data()
{
    // Saved entries: a letter is a name that resolves, an upper-case one a
    // name that does not. identified: the names that got rows. rows: the
    // playlist at exit. expected: the saved list written, "=" for the file
    // left untouched, "!" for a failed save that leaves it too.
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("identified");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("expected");
    // restored: the restore was due and began; never: it was due and never
    // began (a close first, a launcher document instead), so the file is
    // read at the save; off: the option was off at the start.
    QTest::addColumn<QString>("run");
    // The saved file as read: whole, cut (larger than the bound),
    // unreadable or missing; ", gone": removed since.
    QTest::addColumn<QString>("file");
    // The first rows cover restores that ran over a whole file, with entries missing, moved,
    // removed or added.
    QTest::newRow("all restored") << "abc" << "abc" << "abc" << "=" << "restored" << "whole";
    QTest::newRow("all restored, moved") << "abc" << "abc" << "bac" << "bac" << "restored" << "whole";
    QTest::newRow("none restored") << "abc" << "" << "" << "=" << "restored" << "whole";
    QTest::newRow("none restored, one added") << "ab" << "" << "d" << "abd" << "restored" << "whole";
    QTest::newRow("missing in the middle") << "aXb" << "ab" << "ab" << "=" << "restored" << "whole";
    QTest::newRow("missing first and last") << "XabY" << "ab" << "ab" << "=" << "restored" << "whole";
    QTest::newRow("missing, a row added") << "aXb" << "ab" << "abd" << "aXbd" << "restored" << "whole";
    // The entry that never resolved keeps its place before b even after a is removed.
    QTest::newRow("missing, its neighbour removed") << "aXb" << "ab" << "b" << "Xb" << "restored" << "whole";
    QTest::newRow("not identified, its neighbour moved") << "acb" << "ab" << "ba" << "bac" << "restored" << "whole";
    QTest::newRow("restored row removed") << "abc" << "abc" << "ac" << "ac" << "restored" << "whole";
    // With every row removed only the entry that never resolved is left.
    QTest::newRow("every row removed") << "aXb" << "ab" << "" << "X" << "restored" << "whole";
    QTest::newRow("not identified at first, added later: where its row is") << "acb" << "abc" << "abc" << "abc" << "restored" << "whole";
    QTest::newRow("identified later, then removed") << "acb" << "abc" << "ab" << "ab" << "restored" << "whole";
    QTest::newRow("a row added before any restored") << "ab" << "ab" << "dab" << "dab" << "restored" << "whole";
    QTest::newRow("nothing saved") << "" << "" << "ab" << "ab" << "restored" << "whole";
    QTest::newRow("restore never began") << "aXb" << "" << "" << "=" << "never" << "whole";
    QTest::newRow("restore never began, one added") << "aXb" << "" << "d" << "aXbd" << "never" << "whole";
    // Saved entries that came back as rows follow the rows' order.
    QTest::newRow("restore never began, saved files handed over again") << "ab" << "" << "ba" << "ba" << "never" << "whole";
    QTest::newRow("restore never began, one saved file handed over again") << "aXb" << "" << "bd" << "aXbd" << "never" << "whole";
    QTest::newRow("restore never began, the saved list handed over") << "ab" << "" << "ab" << "=" << "never" << "whole";
    // With the option off at the start, the saved file is not consulted and the rows are written
    // as they are.
    QTest::newRow("option turned on mid-run") << "aXb" << "" << "d" << "d" << "off" << "whole";
    QTest::newRow("option turned on mid-run, nothing added") << "ab" << "" << "" << "" << "off" << "whole";
    QTest::newRow("option turned on mid-run, no saved file") << "" << "" << "d" << "d" << "off" << "missing";
    QTest::newRow("cut, nothing changed") << "aXb" << "ab" << "ab" << "=" << "restored" << "cut";
    QTest::newRow("cut, one added") << "aXb" << "ab" << "abd" << "!" << "restored" << "cut";
    QTest::newRow("cut, moved") << "ab" << "ab" << "ba" << "!" << "restored" << "cut";
    QTest::newRow("cut, never restored, one added") << "ab" << "" << "d" << "!" << "never" << "cut";
    QTest::newRow("unreadable, nothing added") << "" << "" << "" << "=" << "restored" << "unreadable";
    QTest::newRow("unreadable, one added") << "" << "" << "d" << "!" << "restored" << "unreadable";
    QTest::newRow("unreadable, never restored, one added") << "" << "" << "d" << "!" << "never" << "unreadable";
    QTest::newRow("unreadable, then removed, one added") << "" << "" << "d" << "d" << "restored" << "unreadable, gone";
    QTest::newRow("removed since, nothing changed") << "ab" << "ab" << "ab" << "ab" << "restored" << "whole, gone";
    QTest::newRow("no saved file, rows") << "" << "" << "ab" << "ab" << "restored" << "missing";
    QTest::newRow("no saved file, no rows") << "" << "" << "" << "" << "restored" << "missing";
    // Only a was identified before the cancel; b and c stay as they were saved, and d follows
    // them.
    QTest::newRow("cancel mid-way, one added") << "aXbc" << "a" << "ad" << "aXbcd" << "restored" << "whole";
}


void TestPlaylistPlayer::savedListAsItNowStands()
{
    QFETCH(QString, saved);
    QFETCH(QString, identified);
    QFETCH(QString, rows);
    QFETCH(QString, expected);
    QFETCH(QString, run);
    QFETCH(QString, file);
    // A letter becomes a name under /m/.
    const auto name = [](QChar c) { return QStringLiteral("/m/") + c; };
    const auto names = [&](const QString &letters) {
        QStringList list;
        for (QChar c : letters)
            list << name(c);
        return list;
    };
    PlaylistFile::Listing listing;
    for (QChar c : saved)
        listing.entries.append(PlaylistFile::Entry{c.toLower() == c ? name(c) : QString(c), c.isUpper() ? QString() : name(c)});
    // Only the part before any comma tells how the file was read.
    const QString read = file.section(QLatin1Char(','), 0, 0);
    if (read == QLatin1String("cut")) {
        listing.state = PlaylistFile::Listing::Cut;
    } else if (read == QLatin1String("unreadable")) {
        listing.state = PlaylistFile::Listing::Unreadable;
        listing.error = QStringLiteral("Permission denied");
    } else if (read == QLatin1String("whole")) {
        listing.state = PlaylistFile::Listing::Whole;
    }
    // exists is false for a missing file and for one removed since.
    const bool exists = read != QLatin1String("missing") && !file.endsWith(QLatin1String(", gone"));
    PlaylistRestore restore;
    // The restore is scheduled only when the option was on at the start.
    if (run != QLatin1String("off"))
        restore.schedule();
    if (run == QLatin1String("restored")) {
        QStringList toIdentify = restore.begin(listing);
        // One name to identify for each lower-case letter: "aXb" gives 2.
        QCOMPARE(toIdentify.size(), int(std::count_if(saved.cbegin(), saved.cend(), [](QChar c) { return c.isLower(); })));
        restore.identified(names(identified));
        QVERIFY(restore.passEnded(false));
        // A second end of the same pass must report nothing.
        QVERIFY(!restore.passEnded(false));
    }
    // Only a restore that was due and never began still needs the saved file's listing.
    QCOMPARE(restore.needsListing(), run == QLatin1String("never"));
    // Otherwise an empty listing is passed, and the save must rely on what begin was given.
    const PlaylistRestore::Save save = restore.save(names(rows), exists, restore.needsListing() ? listing : PlaylistFile::Listing());
    if (expected == QLatin1String("=")) {
        QCOMPARE(save.action, PlaylistRestore::Save::Leave);
        return;
    }
    if (expected == QLatin1String("!")) {
        QCOMPARE(save.action, PlaylistRestore::Save::Fail);
        // A cut file is reported by its size limit, an unreadable one by the system's error text
        // in parentheses.
        QVERIFY2(save.reason.contains(file == QLatin1String("cut") ? QStringLiteral("larger than 64 MiB")
                                                                   : QStringLiteral("(Permission denied)")),
                 qPrintable(save.reason));
        // A failed save hands nothing on to be written.
        QVERIFY(save.names.isEmpty());
        return;
    }
    QCOMPARE(save.action, PlaylistRestore::Save::Write);
    QStringList want;
    // Expected letters map just as the saved ones did.
    for (QChar c : expected)
        want << (c.isUpper() ? QString(c) : name(c));
    QCOMPARE(save.names, want);
}

// A saved list of a hundred thousand entries that name nothing today (a
// drive not mounted) and rows added: every entry stays, the rows after.
void TestPlaylistPlayer::longSavedListKeepsEveryEntry()
{
    PlaylistFile::Listing listing;
    listing.state = PlaylistFile::Listing::Whole;
    QStringList expected;
    for (int i = 0; i < 100000; ++i) {
        const QString text = QStringLiteral("/media/usb/%1.mp3").arg(i);
        // Each entry has an empty second member, so none of them is handed on to be identified.
        listing.entries.append(PlaylistFile::Entry{text, QString()});
        expected << text;
    }
    PlaylistRestore restore;
    restore.schedule();
    QVERIFY(restore.begin(listing).isEmpty());
    QVERIFY(restore.passEnded(false));
    // Every saved entry counts as not restored.
    QCOMPARE(restore.notRestored(), 100000);
    const QStringList rows{QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3")};
    const PlaylistRestore::Save save = restore.save(rows, true);
    QCOMPARE(save.action, PlaylistRestore::Save::Write);
    // All hundred thousand entries stay, in order, with the rows after them.
    QCOMPARE(save.names, expected + rows);
}

void TestPlaylistPlayer::closeKeepsWhatWasNotRestored_data()
{
    // saved: whether a playlist file exists at the start; document: none, "fast", or "slow"
    // (passes held until after the restore's timer); close: when the player is destroyed.
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("close");
    // "same": the saved file byte-identical; "rows": the rows at exit;
    // otherwise the names it must hold.
    QTest::addColumn<QString>("expect");

    QTest::newRow("none, at 0 s") << false << "" << "start" << "rows";
    QTest::newRow("none, document, after") << false << "fast" << "after" << "doc";
    QTest::newRow("saved, at 0 s") << true << "" << "start" << "same";
    QTest::newRow("saved, during the restore") << true << "" << "during" << "same";
    QTest::newRow("saved, after the restore") << true << "" << "after" << "same";
    QTest::newRow("saved, restore cancelled") << true << "" << "cancelled" << "same";
    QTest::newRow("saved, document, at 0 s") << true << "fast" << "start" << "same";
    // Closed while the restore still runs, the saved entries go before the document's row; once it
    // has ended, the restored rows follow the row that was there first.
    QTest::newRow("saved, document, during the restore") << true << "fast" << "during" << "a b doc";
    QTest::newRow("saved, document, after the restore") << true << "fast" << "after" << "doc a b";
    // The document's pass outlasts the restore's timer: no restore runs,
    // and the saved entries stay before the document's row.
    QTest::newRow("saved, slow document, after") << true << "slow" << "after" << "a b doc";
}

void TestPlaylistPlayer::closeKeepsWhatWasNotRestored()
{
    QFETCH(bool, saved);
    QFETCH(QString, document);
    QFETCH(QString, close);
    QFETCH(QString, expect);
    setSavePlaylist(true);
    const QString a = touch(QStringLiteral("a.mp3"));
    const QString b = touch(QStringLiteral("b.mp3"));
    const QString doc = touch(QStringLiteral("doc.mp3"));
    const QString savedPath = Player::autoPlaylistPath();
    const QByteArray content = (a + "\r\n#EXTINF:1,x\r\n" + b + "\r\n").toUtf8();
    if (saved) {
        QVERIFY(QDir().mkpath(QFileInfo(savedPath).path()));
        QFile f(savedPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Creating the hold file makes every later mplayer run wait; removing it lets them go on.
    const auto holdPasses = [this](bool on) {
        if (!on) {
            QFile::remove(hold);
            return;
        }
        QFile f(hold);
        QVERIFY(f.open(QIODevice::WriteOnly));
    };
    // For the slow document the passes are held from the start.
    holdPasses(document == QLatin1String("slow"));

    QElapsedTimer sinceStart;
    sinceStart.start();
    auto p = newPlayer();
    if (!document.isEmpty())
        p->setDocument(doc);
    if (document == QLatin1String("slow")) {
        // Well past the restore's timer, a second after the start.
        QTest::qWait(3000);
        holdPasses(false);
        QVERIFY(waitIdle(*p));
        // The document's pass was still running when the timer fired, so no restore began.
        QVERIFY(!PlayerTestAccess::restoreBegun(*p));
    } else if (document == QLatin1String("fast") && close != QLatin1String("start")) {
        QTRY_VERIFY_WITH_TIMEOUT(rows(*p).contains(doc), vembatest::LongWait);
        QVERIFY(waitIdle(*p));
        // The restore's timer fires a second after the start, and finds the
        // document played only where the machine was fast enough; otherwise
        // no restore follows, which is the slow document's row.
        if (!PlayerTestAccess::restoreBegun(*p) && sinceStart.elapsed() >= 1000)
            QSKIP("the document's pass outlasted the restore's timer on this machine; the slow document's row "
                  "covers that way");
    }
    if (close == QLatin1String("during") || close == QLatin1String("cancelled")) {
        holdPasses(true);
        // Waits until a pass on a and b, the restore's, is running and held.
        QTRY_VERIFY_WITH_TIMEOUT(PlayerTestAccess::passRunning(*p) && lastRun() == (QStringList{a, b}), vembatest::LongWait);
        QVERIFY(!PlayerTestAccess::restoreEnded(*p));
        if (close == QLatin1String("cancelled")) {
            QVERIFY(p->waitDialog->isVisible());
            // Cancelling in the wait dialog ends the restore without its entries being identified.
            QTest::mouseClick(p->waitDialog->cancelButton(), Qt::LeftButton);
            QVERIFY(waitIdle(*p));
            QVERIFY(PlayerTestAccess::restoreEnded(*p));
        }
    } else if (close == QLatin1String("after") && document != QLatin1String("slow")) {
        QTRY_VERIFY_WITH_TIMEOUT(PlayerTestAccess::restoreEnded(*p), vembatest::LongWait);
        QVERIFY(waitIdle(*p));
    }
    // Rows are read before destruction, since the save happens then.
    const QStringList shown = rows(*p);
    p.reset();
    // Releases any script still waiting, so none outlives the test.
    holdPasses(false);

    if (expect == QLatin1String("same")) {
        QCOMPARE(readFile(savedPath), content);
        return;
    }
    QStringList names = shown;
    // Letters in expect name the files: doc, a, or anything else for b.
    if (expect != QLatin1String("rows")) {
        names.clear();
        for (const QString &n : expect.split(QLatin1Char(' ')))
            names << (n == QLatin1String("doc") ? doc : n == QLatin1String("a") ? a : b);
    }
    QByteArray lines;
    for (const QString &n : std::as_const(names))
        lines += n.toUtf8() + '\n';
    QCOMPARE(readFile(savedPath), lines);
}

void TestPlaylistPlayer::savePlaylistAs()
{
    auto p = newPlayer();
    p->form->playlist->addToPlaylist(QStringLiteral("/m/a.mp3"), MediaInfo());
    p->form->playlist->addToPlaylist(QStringLiteral("http://h/s"), MediaInfo());
    const QString target = media + QStringLiteral("/mine.m3u");
    // Queued before the dialog opens, so it runs inside the dialog's loop.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<FileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // The dialog takes the window's size and offers "playlist" as the name.
        QCOMPARE(dialog->size(), p->size());
        QCOMPARE(dialog->lineEdit->text(), QStringLiteral("playlist"));
        // Selecting the target fills in the dialog's path; Return then accepts it.
        emit dialog->selector->fileSelected(QFileInfo(target));
        QTest::keyClick(dialog->lineEdit, Qt::Key_Return);
    });
    PlayerTestAccess::savePlaylistAs(*p);
    // One name per line, URLs included.
    QCOMPARE(readFile(target), QByteArray("/m/a.mp3\nhttp://h/s\n"));
}

void TestPlaylistPlayer::savePlaylistAsAsksBeforeReplacing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("replaced");
    // Return takes the default answer, which must be No.
    QTest::newRow("Return: No is the default") << int(Qt::Key_Return) << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    QTest::newRow("N") << int(Qt::Key_N) << false;
    QTest::newRow("Y") << int(Qt::Key_Y) << true;
}

void TestPlaylistPlayer::savePlaylistAsAsksBeforeReplacing()
{
    QFETCH(int, key);
    QFETCH(bool, replaced);
    auto p = newPlayer();
    p->form->playlist->addToPlaylist(QStringLiteral("/m/new.mp3"), MediaInfo());
    const QString target = touch(QStringLiteral("mine.m3u"), "/m/old.mp3\n");
    QString asked;
    // Answers the save dialog, which opens first.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<FileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Queued from inside the save dialog's loop, so it runs in the replace question's loop
        // once Return has opened it.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            asked = box->text();
            QTest::keyClick(box, Qt::Key(key));
        });
        emit dialog->selector->fileSelected(QFileInfo(target));
        QTest::keyClick(dialog->lineEdit, Qt::Key_Return);
    });
    PlayerTestAccess::savePlaylistAs(*p);
    // The question names the file it would replace.
    QVERIFY2(asked.contains(target), qPrintable(asked));
    QCOMPARE(readFile(target), replaced ? QByteArray("/m/new.mp3\n") : QByteArray("/m/old.mp3\n"));
}

void TestPlaylistPlayer::savePlaylistAsReportsAFailure()
{
    auto p = newPlayer();
    p->form->playlist->addToPlaylist(QStringLiteral("/m/a.mp3"), MediaInfo());
    const QString target = media + QStringLiteral("/no/such/folder/mine.m3u");
    QString shown;
    savedialog::failWhenShown(this, target, false, &shown);
    PlayerTestAccess::savePlaylistAs(*p);
    // The message shown names the target, and no file is created.
    QVERIFY(shown.contains(target));
    QVERIFY(!QFile::exists(target));
}

// Without opening a folder the playlist goes to the folder the dialog shows
// at first, the document folder; after opening one, into that one.
void TestPlaylistPlayer::savePlaylistGoesWhereTheDialogShows()
{
    const QString docs = QPEApplication::documentDir();
    QVERIFY(QDir().mkpath(docs + QStringLiteral("/lists")));
    // Old results are removed, so the reads below see only this run's saves.
    QFile::remove(docs + QStringLiteral("/playlist.m3u"));
    QFile::remove(docs + QStringLiteral("/lists/playlist.m3u"));
    auto p = newPlayer();
    p->form->playlist->addToPlaylist(QStringLiteral("/m/a.mp3"), MediaInfo());
    // First saves into the folder shown at first, then steps into lists with Return before saving.
    for (bool intoLists : {false, true}) {
        QString shownFolder;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<FileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QTreeWidget *list = dialog->selector->listWidget();
            if (intoLists) {
                const QList<QTreeWidgetItem *> found = list->findItems(QStringLiteral("lists"), Qt::MatchExactly);
                QCOMPARE(found.size(), 1);
                list->setCurrentItem(found.first());
                list->setFocus();
                QTest::keyClick(list, Qt::Key_Return);
            }
            shownFolder = dialog->selector->currentDir().absolutePath();
            // The name field and the buttons lie inside the dialog.
            QVERIFY(dialog->rect().contains(dialog->lineEdit->geometry()));
            QVERIFY(dialog->rect().contains(dialog->buttonBox->geometry()));
            QTest::mouseClick(dialog->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        PlayerTestAccess::savePlaylistAs(*p);
        // The playlist goes to whichever folder the dialog showed at the moment of saving.
        QCOMPARE(shownFolder, intoLists ? docs + QStringLiteral("/lists") : docs);
        QCOMPARE(readFile(shownFolder + QStringLiteral("/playlist.m3u")), QByteArray("/m/a.mp3\n"));
    }
    // Nothing lands in the current folder.
    QVERIFY(!QFile::exists(tmp.path() + QStringLiteral("/playlist.m3u")));
}

void TestPlaylistPlayer::savePlaylistFailsOnAMissingFolder()
{
    auto p = newPlayer();
    // No folder is created for a missing parent; the save just reports false.
    QVERIFY(!p->savePlaylist(media + QStringLiteral("/none/x.m3u")));
    QVERIFY(p->savePlaylist(media + QStringLiteral("/x.m3u")));
    QVERIFY(QFile::exists(media + QStringLiteral("/x.m3u")));
}

VEMBA_TEST_MAIN_APP(TestPlaylistPlayer, QPEApplication)
#include "tst_playlistplayer.moc"
