#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTextCodec>
#include <QToolButton>
#include <QTreeWidget>

#include "config.h"
#include "menuclick.h"
#include "qpemenubar.h"
#include "modaldialog.h"
#include "vembasettings.h"
#include "identifypass.h"
#include "player.h"
#include "playerbase.h"
#include "playlistfile.h"
#include "playlistview.h"
#include "qcopchannel.h"
#include "qpeapplication.h"
#include "sldlgwait.h"
#include "testenv.h"
#include "testmedia.h"

#include <csignal>
#include <memory>

class PlayerTestAccess
{
public:
    static bool restoreEnded(Player &p) { return p.restore.hasEnded(); }
    static bool busy(Player &p) { return p.isIdentifying(); }
    static bool passRunning(Player &p) { return p.pass && p.pass->isRunning(); }
};

// The saved playlist across starts and exits, with the real mplayer: what
// could not be restored stays, in its place, and what the run changed is
// saved however the run ends.
class TestPlaylistRestore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void savedListAfterExit_data();
    void savedListAfterExit();
    void codecChangedBetweenRuns_data();
    void codecChangedBetweenRuns();
    void namesComeBackFromTheSavedPlaylist_data();
    void namesComeBackFromTheSavedPlaylist();
    void optionTurnedOnMidRunSavesTheRows();
    void longSavedListKeepsEveryEntry();
    void danglingLinkStaysALink();
    void signalEndsTheRunWithItsSaves_data();
    void signalEndsTheRunWithItsSaves();

private:
    std::unique_ptr<Player> newPlayer();
    bool waitIdle(Player &p);
    QStringList rows(Player &p) const;
    void setSettings(bool savePlaylist, const QString &encoding = QString());
    QString token(const QString &t) const;
    QByteArray tokenBytes(const QString &t) const;
    static QByteArray readFile(const QString &path);
    static void writeSaved(const QByteArray &bytes);

    QTemporaryDir tmp;
    QString media;
    QTcpServer silent;
    QList<QTcpSocket *> held;
};

void TestPlaylistRestore::initTestCase()
{
    QVERIFY(tmp.isValid());
    media = tmp.path() + QStringLiteral("/media");
    QVERIFY(QDir().mkpath(media));
    for (const char *name : {"a.wav", "b.wav", "c.wav", "d.wav"})
        QVERIFY(testmedia::writeWav(media + QLatin1Char('/') + QLatin1String(name), 1));
    // A radio that takes the connection and never answers: mplayer waits on it.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    connect(&silent, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = silent.nextPendingConnection())
            held << s;
    });
}

void TestPlaylistRestore::init()
{
    QDir(QPEApplication::documentDir() + QStringLiteral("/.playlist")).removeRecursively();
    QFile::remove(QPEApplication::settingsDir() + QStringLiteral("/vemba2.conf"));
}

std::unique_ptr<Player> TestPlaylistRestore::newPlayer()
{
    auto p = std::make_unique<Player>();
    p->show();
    return p;
}

bool TestPlaylistRestore::waitIdle(Player &p)
{
    QTest::qWait(10);
    return QTest::qWaitFor([&p] { return !PlayerTestAccess::busy(p) && !p.playing; }, vembatest::LongWait);
}

QStringList TestPlaylistRestore::rows(Player &p) const
{
    QStringList names;
    for (int i = 0; i < p.form->playlist->topLevelItemCount(); ++i)
        names << p.form->playlist->topLevelItem(i)->text(0);
    return names;
}

void TestPlaylistRestore::setSettings(bool savePlaylist, const QString &encoding)
{
    Config cfg(QStringLiteral("vemba2"), Config::User);
    cfg.setGroup(QStringLiteral("Playlist"));
    cfg.writeEntry(QStringLiteral("saveplaylist"), savePlaylist);
    if (!encoding.isEmpty()) {
        cfg.setGroup(QStringLiteral("Controls"));
        cfg.writeEntry(QStringLiteral("enc_mp3"), encoding);
    }
}

QString TestPlaylistRestore::token(const QString &t) const
{
    if (t == QLatin1String("gone"))
        return QStringLiteral("/media/usb-not-mounted/away.wav");
    if (t == QLatin1String("dead"))
        return QStringLiteral("http://127.0.0.1:9/radio");
    if (t == QLatin1String("hang"))
        return QStringLiteral("http://127.0.0.1:%1/radio").arg(silent.serverPort());
    return media + QLatin1Char('/') + t + QStringLiteral(".wav");
}

// The bytes of a saved entry: a name in UTF-8, or one that is none.
QByteArray TestPlaylistRestore::tokenBytes(const QString &t) const
{
    // A Latin-1 name on a drive not mounted today, read as UTF-8.
    if (t == QLatin1String("latin1"))
        return QByteArray("/media/usb-not-mounted/caf\xe9/song.mp3");
    if (t == QLatin1String("nul"))
        return QByteArray("/media/usb-not-mounted/x") + '\0' + "y.wav";
    return token(t).toUtf8();
}

QByteArray TestPlaylistRestore::readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void TestPlaylistRestore::writeSaved(const QByteArray &bytes)
{
    const QString path = Player::autoPlaylistPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(testmedia::writeFile(path, bytes));
}

void TestPlaylistRestore::savedListAfterExit_data()
{
    QTest::addColumn<QString>("saved");
    // restore: wait for its end; cancel: Cancel on the wait dialog while
    // mplayer waits; close: close while it waits; quit0: close before the
    // restore begins.
    QTest::addColumn<QString>("start");
    // "": nothing; "+c": c added; "-a": a's row removed by the button;
    // "doc": a launcher document arrives and plays.
    QTest::addColumn<QString>("edit");
    // "=": the file byte for byte as it was; otherwise its lines.
    QTest::addColumn<QString>("expected");
    // Entries the window says it kept; -1: not looked at.
    QTest::addColumn<int>("kept");

    QTest::newRow("all restored") << "a b" << "restore" << "" << "=" << 0;
    QTest::newRow("all restored, one added") << "a b" << "restore" << "+c" << "a b c" << 0;
    QTest::newRow("all restored, one removed") << "a b" << "restore" << "-a" << "b" << 0;
    QTest::newRow("some missing") << "a gone b dead" << "restore" << "" << "=" << 2;
    QTest::newRow("some missing, one added") << "a gone b dead" << "restore" << "+c" << "a gone b dead c" << 2;
    QTest::newRow("some missing, one removed") << "a gone b dead" << "restore" << "-a" << "gone b dead" << 2;
    QTest::newRow("a stream that fails, one added") << "dead a" << "restore" << "+c" << "dead a c" << 1;
    QTest::newRow("cancel at 0") << "hang a b" << "cancel" << "" << "=" << 3;
    QTest::newRow("cancel at 0, one added") << "hang a b" << "cancel" << "+c" << "hang a b c" << 3;
    QTest::newRow("cancel mid-way, one added") << "a hang b" << "cancel" << "+c" << "a hang b c" << -1;
    QTest::newRow("early close") << "a hang b" << "close" << "" << "=" << -1;
    QTest::newRow("close before the restore") << "a gone" << "quit0" << "" << "=" << -1;
    QTest::newRow("launcher document") << "a gone" << "restore" << "doc" << "a gone c" << 1;
    QTest::newRow("nothing saved, one added") << "" << "restore" << "+c" << "c" << 0;
    QTest::newRow("a Latin-1 name") << "a latin1 b" << "restore" << "" << "=" << 1;
    QTest::newRow("a Latin-1 name, one added") << "a latin1 b" << "restore" << "+d" << "a latin1 b d" << 1;
    QTest::newRow("a NUL line") << "a nul b" << "restore" << "" << "=" << 1;
    QTest::newRow("a NUL line, one added") << "a nul b" << "restore" << "+d" << "a nul b d" << 1;
    QTest::newRow("repeats") << "a b a c b" << "restore" << "" << "=" << 0;
    QTest::newRow("repeats, one added") << "a b a c b" << "restore" << "+d" << "a b a c b d" << 0;
    QTest::newRow("repeats, one removed") << "a b a c b" << "restore" << "-a" << "b c b" << 0;
    QTest::newRow("repeats at the end") << "a b a c b a" << "restore" << "" << "=" << 0;
    QTest::newRow("repeats at the end, one added") << "a b a c b a" << "restore" << "+d" << "a b a c b a d" << 0;
}

void TestPlaylistRestore::savedListAfterExit()
{
    QFETCH(QString, saved);
    QFETCH(QString, start);
    QFETCH(QString, edit);
    QFETCH(QString, expected);
    QFETCH(int, kept);
    setSettings(true, QStringLiteral("UTF-8"));
    QByteArray original;
    if (!saved.isEmpty()) {
        original = "#EXTM3U\r\n";
        for (const QString &t : saved.split(QLatin1Char(' ')))
            original += "#EXTINF:-1," + t.toUtf8() + "\r\n" + tokenBytes(t) + "\r\n";
        writeSaved(original);
    }

    auto p = newPlayer();
    if (start == QLatin1String("restore")) {
        QTRY_VERIFY_WITH_TIMEOUT(PlayerTestAccess::restoreEnded(*p), vembatest::LongWait);
        QVERIFY(waitIdle(*p));
    } else if (start == QLatin1String("cancel") || start == QLatin1String("close")) {
        QTRY_VERIFY_WITH_TIMEOUT(PlayerTestAccess::passRunning(*p) && p->waitDialog->isVisible(), vembatest::LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), vembatest::LongWait);
        QVERIFY(!PlayerTestAccess::restoreEnded(*p));
        if (start == QLatin1String("cancel")) {
            QTest::mouseClick(p->waitDialog->cancelButton(), Qt::LeftButton);
            QVERIFY(waitIdle(*p));
            QVERIFY(PlayerTestAccess::restoreEnded(*p));
        }
    }
    if (kept >= 0) {
        auto *box = p->findChild<QMessageBox *>(QStringLiteral("restoreKeptBox"));
        QCOMPARE(box && box->isVisible(), kept > 0);
        if (kept > 0) {
            QVERIFY2(box->text().startsWith(QString::number(kept) + QLatin1Char(' ')), qPrintable(box->text()));
            // Entries a Cancel never let the restore reach were not tried.
            const bool cancelled = start == QLatin1String("cancel");
            QVERIFY2(box->text().contains(QLatin1String("could not be opened")) != cancelled, qPrintable(box->text()));
            QVERIFY2(box->text().contains(QLatin1String("because the restore was cancelled")) == cancelled,
                     qPrintable(box->text()));
        }
    }

    if (edit.startsWith(QLatin1Char('+'))) {
        const QString added = token(edit.mid(1));
        QVERIFY(p->addFile(added));
        QVERIFY(waitIdle(*p));
        QVERIFY(rows(*p).contains(added));
    } else if (edit == QLatin1String("-a")) {
        p->showPlaylist(true);
        QTreeWidgetItem *row = p->findRow(token(QStringLiteral("a")));
        QVERIFY(row);
        p->form->playlist->setCurrentItem(row);
        QTest::mouseClick(p->removeButton, Qt::LeftButton);
        QVERIFY(!p->findRow(token(QStringLiteral("a"))));
    } else if (edit == QLatin1String("doc")) {
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        out << token(QStringLiteral("c"));
        QCopChannel::send(QStringLiteral("QPE/Application/vemba2"), QStringLiteral("setDocument(QString)"), data);
        QTRY_VERIFY_WITH_TIMEOUT(rows(*p).contains(token(QStringLiteral("c"))), vembatest::LongWait);
        QVERIFY(waitIdle(*p));
    }

    // As the window manager's close button does.
    p->close();
    QVERIFY(!p->isVisible());
    p.reset();
    qDeleteAll(held);
    held.clear();

    if (expected == QLatin1String("=")) {
        QCOMPARE(readFile(Player::autoPlaylistPath()), original);
        return;
    }
    QByteArray lines;
    for (const QString &t : expected.split(QLatin1Char(' ')))
        lines += tokenBytes(t) + '\n';
    QCOMPARE(readFile(Player::autoPlaylistPath()), lines);
}

void TestPlaylistRestore::codecChangedBetweenRuns_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("UTF-8, then ISO-8859-1") << "UTF-8" << "ISO-8859-1";
    QTest::newRow("ISO-8859-1, then UTF-8") << "ISO-8859-1" << "UTF-8";
}

void TestPlaylistRestore::codecChangedBetweenRuns()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    const QString folder = media + QStringLiteral("/names");
    QVERIFY(QDir().mkpath(folder));
    QStringList names;
    for (const QString &n : {QStringLiteral("plain"), QStringLiteral("caf\u00e9"), QStringLiteral("\u00fcber"),
                             QStringLiteral("\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"),
                             QStringLiteral("\u65e5\u672c\u8a9e")}) {
        names << folder + QLatin1Char('/') + n + QStringLiteral(".wav");
        QVERIFY(testmedia::writeWav(names.constLast(), 1));
    }
    setSettings(true, first);
    {
        auto p = newPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(PlayerTestAccess::restoreEnded(*p), vembatest::LongWait);
        for (const QString &n : std::as_const(names))
            p->addFile(n);
        QVERIFY(waitIdle(*p));
        QCOMPARE(rows(*p), names);
        p->close();
    }
    setSettings(true, second);
    {
        auto p = newPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(PlayerTestAccess::restoreEnded(*p), vembatest::LongWait);
        QVERIFY(waitIdle(*p));
        QCOMPARE(rows(*p), names);
        QVERIFY(!p->findChild<QMessageBox *>(QStringLiteral("restoreKeptBox")));
        p->close();
    }
    QCOMPARE(PlaylistFile::entries(readFile(Player::autoPlaylistPath()), PlaylistFile::M3u,
                                   QTextCodec::codecForName("KOI8-R")),
             names);
}

// A name that one line cannot hold comes back from the saved playlist as
// itself, through two more starts, whether mplayer could open it or not.
void TestPlaylistRestore::namesComeBackFromTheSavedPlaylist_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("a line feed") << "lf\nname.wav";
    QTest::newRow("a line feed and another path") << "evil\n/home/u/x.wav";
    QTest::newRow("a carriage return at the end") << "cr at end.wav\r";
    QTest::newRow("a carriage return inside") << "cr\rinside.wav";
    QTest::newRow("a name that looks like an address") << "file:%2F%2Fetc%2Fx.wav";
}

void TestPlaylistRestore::namesComeBackFromTheSavedPlaylist()
{
    QFETCH(QString, file);
    const QString folder = media + QStringLiteral("/odd");
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString odd = folder + QLatin1Char('/') + file;
    QVERIFY(QDir().mkpath(QFileInfo(odd).path()));
    QVERIFY(testmedia::writeWav(odd, 1));
    const QStringList names{token(QStringLiteral("a")), odd};
    setSettings(true, QStringLiteral("UTF-8"));
    writeSaved(PlaylistFile::write(names, QTextCodec::codecForName("UTF-8")));
    for (int run = 0; run < 2; ++run) {
        auto p = newPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(PlayerTestAccess::restoreEnded(*p), vembatest::LongWait);
        QVERIFY(waitIdle(*p));
        // No row for a piece of the name.
        for (const QString &row : rows(*p))
            QVERIFY2(names.contains(row) || row == token(QStringLiteral("b")), qPrintable(row));
        if (run == 0) {
            // A change, so that the list is written anew.
            QVERIFY(p->addFile(token(QStringLiteral("b"))));
            QVERIFY(waitIdle(*p));
        }
        p->close();
        QCOMPARE(PlaylistFile::readEntries(Player::autoPlaylistPath(), QTextCodec::codecForName("ISO-8859-1")).entries.size(), 3);
        const QStringList back = PlaylistFile::read(Player::autoPlaylistPath(), QTextCodec::codecForName("ISO-8859-1"));
        QCOMPARE(back, (QStringList{names.at(0), odd, token(QStringLiteral("b"))}));
    }
}

// "Save playlist on exit" off at the start, so nothing was restored, then
// turned on in Preferences: the exit saves the run's rows, not the old
// file's entries in front of them.
void TestPlaylistRestore::optionTurnedOnMidRunSavesTheRows()
{
    setSettings(false);
    writeSaved((token(QStringLiteral("a")) + QStringLiteral("\n/media/usb-not-mounted/away.wav\n")).toUtf8());
    auto p = newPlayer();
    QVERIFY(p->addFile(token(QStringLiteral("c"))));
    QVERIFY(waitIdle(*p));
    QCOMPARE(rows(*p), QStringList{token(QStringLiteral("c"))});
    QString problem;
    modaldialog::whenShown<VembaSettings>([](VembaSettings *d) {
        d->tabs->setCurrentWidget(d->tabPlaylist);
        QTRY_VERIFY_WITH_TIMEOUT(d->f_saveplaylist->isVisible(), vembatest::LongWait);
        QVERIFY(!d->f_saveplaylist->isChecked());
        QTest::mouseClick(d->f_saveplaylist, Qt::LeftButton, {}, QPoint(4, d->f_saveplaylist->height() / 2));
        QVERIFY(d->f_saveplaylist->isChecked());
        modaldialog::end(d, modaldialog::OkButton);
    }, &problem);
    QVERIFY(vembatest::chooseFromMenu(p->menuBar, p->filePopup, QStringLiteral("Preferences...")));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(p->settings.saveplaylist);
    p->close();
    QVERIFY(!p->isVisible());
    p.reset();
    QCOMPARE(readFile(Player::autoPlaylistPath()), (token(QStringLiteral("c")) + QLatin1Char('\n')).toUtf8());
}

// A hundred thousand saved entries that name nothing today (a drive not
// mounted: nothing to identify), a row added: every entry stays, in order,
// the row after them.
void TestPlaylistRestore::longSavedListKeepsEveryEntry()
{
    setSettings(true);
    QByteArray saved;
    for (int i = 0; i < 100000; ++i)
        saved += "/media/usb-not-mounted/Artist " + QByteArray::number(i / 12) + "/Album/" + QByteArray::number(i)
            + " A song with a title.mp3\n";
    QVERIFY(saved.size() > 4 * 1024 * 1024);
    writeSaved(saved);
    auto p = newPlayer();
    QTRY_VERIFY_WITH_TIMEOUT(PlayerTestAccess::restoreEnded(*p), vembatest::LongWait);
    auto *box = p->findChild<QMessageBox *>(QStringLiteral("restoreKeptBox"));
    QVERIFY(box && box->text().startsWith(QStringLiteral("100000 ")));
    QVERIFY(p->addFile(token(QStringLiteral("c"))));
    QVERIFY(waitIdle(*p));
    p->close();
    QVERIFY(!p->isVisible());
    p.reset();
    QCOMPARE(readFile(Player::autoPlaylistPath()), saved + token(QStringLiteral("c")).toUtf8() + '\n');
}

// The saved playlist a link to a drive that is not there today: the save
// writes where the link points once its folder is there, and the link stays.
void TestPlaylistRestore::danglingLinkStaysALink()
{
    setSettings(true);
    const QString path = Player::autoPlaylistPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    const QString drive = tmp.path() + QStringLiteral("/usb");
    QDir(drive).removeRecursively();
    QVERIFY(QDir().mkpath(drive));
    const QString target = drive + QStringLiteral("/lists/Playlist.m3u");
    QVERIFY(QFile::link(target, path));
    auto p = newPlayer();
    QTRY_VERIFY_WITH_TIMEOUT(PlayerTestAccess::restoreEnded(*p), vembatest::LongWait);
    QVERIFY(p->addFile(token(QStringLiteral("c"))));
    QVERIFY(waitIdle(*p));
    // The drive is mounted by now.
    QVERIFY(QDir().mkpath(QFileInfo(target).path()));
    p->close();
    QVERIFY(!p->isVisible());
    p.reset();
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(QFileInfo(path).symLinkTarget(), target);
    QCOMPARE(readFile(target), (token(QStringLiteral("c")) + QLatin1Char('\n')).toUtf8());
    QStringList left = QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left += QDir(QFileInfo(target).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(left, (QStringList{QStringLiteral("Playlist.m3u"), QStringLiteral("Playlist.m3u")}));
}

void TestPlaylistRestore::signalEndsTheRunWithItsSaves_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("state");
    // After the first signal: 0 none, else the same signal again that many
    // ms later, or (negative) again every -N ms until the process has gone.
    QTest::addColumn<int>("again");
    // The close button's way, for the messages to compare with: quit() on
    // the bus, as often as the window's close rules ask for.
    QTest::newRow("quit() on the bus, playing") << 0 << QStringLiteral("playing") << 0;
    const QList<QPair<const char *, int>> signals_ = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
    for (const auto &[name, number] : signals_) {
        for (const char *state : {"idle", "playing", "question", "preferences", "preferences after it"})
            QTest::addRow("%s, %s", name, state) << number << QString::fromLatin1(state) << 0;
    }
    // A later signal changes nothing, up to the very end of the process.
    for (const char *state : {"idle", "playing", "question"})
        QTest::addRow("SIGTERM twice 50 ms apart, %s", state) << int(SIGTERM) << QString::fromLatin1(state) << 50;
    for (const char *state : {"idle", "playing", "question"})
        QTest::addRow("SIGTERM every 2 ms until the end, %s", state) << int(SIGTERM) << QString::fromLatin1(state) << -2;
}

// The built program in a home of its own, a document handed over on the
// bus, then the signal while nothing plays, while the document plays, while
// the close's question is open (the system settings file is a folder) or
// while Preferences is open, or with Preferences opened after it, while the
// close waits for a playback that does not quit: the process ends with the
// run's saves, promptly, the
// system channel hears the run put back as after the close button, and
// neither the bus socket nor the playback child is left.
void TestPlaylistRestore::signalEndsTheRunWithItsSaves()
{
    QFETCH(int, signal);
    QFETCH(QString, state);
    QFETCH(int, again);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    for (const char *sub : {"Settings", "Documents/.playlist", "runtime", ".mplayer"})
        QVERIFY(QDir().mkpath(home.path() + QLatin1Char('/') + QLatin1String(sub)));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(testmedia::writeFile(home.path() + QStringLiteral("/.mplayer/config"), "ao=null\nvo=null\n"));
    // The traces say when the restore and a run have ended.
    QVERIFY(testmedia::writeFile(home.path() + QStringLiteral("/Settings/vemba2.conf"),
                                 "[Player]\ndebug = 1\n[Audio]\nlcd_off = 1\n[Playlist]\nsaveplaylist = 1\n"));
    if (state == QLatin1String("question"))
        QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/Settings/qpe.conf")));
    const QString savedList = home.path() + QStringLiteral("/Documents/.playlist/Playlist.m3u");
    const QString a = token(QStringLiteral("a"));
    // Opened while the close waits for the run's end: after the signal.
    const bool lateDialog = state == QLatin1String("preferences after it");
    const bool playing = state == QLatin1String("playing") || lateDialog;
    const QString doc = media + (playing ? QStringLiteral("/long.wav") : QStringLiteral("/short.wav"));
    QVERIFY(testmedia::writeWav(doc, playing ? 60 : 1));
    QVERIFY(testmedia::writeFile(savedList, (a + QStringLiteral("\n/media/usb-not-mounted/away.wav\n")).toUtf8()));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("MPLAYER_HOME"), home.path() + QStringLiteral("/.mplayer"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString tool = qEnvironmentVariable("VEMBA_QCOP_TOOL");

    // What the system channel hears, from before the first run on.
    QProcess system;
    system.setProcessEnvironment(env);
    system.start(tool, {QStringLiteral("--listen"), QStringLiteral("QPE/System")});
    QVERIFY(system.waitForStarted(vembatest::LongWait));
    QByteArray listening;
    QTRY_VERIFY_WITH_TIMEOUT((listening += system.readAllStandardError()).contains("listening"), vembatest::LongWait);

    // Outlives the process, which may still say something as it goes.
    QByteArray traces;
    QProcess player;
    player.setProcessEnvironment(env);
    connect(&player, &QProcess::readyReadStandardError, &player, [&] { traces += player.readAllStandardError(); });
    const bool dialogPlayer = state == QLatin1String("preferences") || lateDialog;
    player.start(QString::fromUtf8(dialogPlayer ? VEMBA_DIALOG_PLAYER : VEMBA_PLAYER), QStringList());
    QVERIFY(player.waitForStarted(vembatest::LongWait));
    const QString pid = QString::number(player.processId());
    const auto socketLeft = [&] {
        QDirIterator it(home.path() + QStringLiteral("/runtime"), QDir::AllEntries | QDir::System | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            if (QFileInfo(it.next()).fileName() == pid)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(socketLeft(), vembatest::LongWait);

    // The playback child of the player: its pid, or 0.
    const auto playbackChild = [&] {
        QDir proc(QStringLiteral("/proc"));
        for (const QString &entry : proc.entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> fields = stat.readAll().split(' ');
            if (fields.size() < 4 || fields.at(3) != pid.toLatin1())
                continue;
            QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(entry));
            if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(doc.toUtf8()))
                return entry.toInt();
        }
        return 0;
    };
    const auto qcop = [&](const QString &msg, const QStringList &args) {
        QProcess send;
        send.setProcessEnvironment(env);
        send.start(tool, QStringList{QStringLiteral("QPE/Application/vemba2"), msg} + args);
        return send.waitForFinished(vembatest::LongWait);
    };

    // Once the restore has ended (a.wav has its row again), the document is
    // handed over as a launcher does; it plays.
    QTRY_VERIFY_WITH_TIMEOUT(traces.contains((a + QStringLiteral(" added.")).toUtf8()), vembatest::LongWait);
    QVERIFY(qcop(QStringLiteral("setDocument(QString)"), {doc}));
    QTRY_VERIFY_WITH_TIMEOUT(traces.contains("Starting mplayer with options:"), vembatest::LongWait);
    int child = 0;
    // The run has switched the screen saver and (audio) the LCD off.
    QByteArray heardBytes;
    QTRY_VERIFY_WITH_TIMEOUT((heardBytes += system.readAllStandardOutput()).contains("setBlankLCD(int) 1"), vembatest::LongWait);
    if (playing) {
        QTRY_VERIFY_WITH_TIMEOUT((child = playbackChild()) != 0, vembatest::LongWait);
    } else {
        // The short document has played to its end.
        QTRY_VERIFY_WITH_TIMEOUT(traces.contains("processExited()..."), vembatest::LongWait);
    }

    if (state == QLatin1String("question")) {
        // The close button's way: the save of the system settings fails, and
        // the question is asked right after.
        qcop(QStringLiteral("quit()"), {});
        QTRY_VERIFY_WITH_TIMEOUT(traces.contains("writeConfig(): the remote-control owner could not be saved"), vembatest::LongWait);
    } else if (dialogPlayer && !lateDialog) {
        player.write("preferences\n");
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += player.readAllStandardOutput()).contains("dialog open")
                                     || player.state() != QProcess::Running, vembatest::LongWait);
        QCOMPARE(player.state(), QProcess::Running);
    }

    QElapsedTimer ending;
    if (signal != 0) {
        // A playback stopped in a terminal: the close waits for its end,
        // through quit, SIGTERM and SIGKILL a second apart.
        if (lateDialog)
            QCOMPARE(::kill(pid_t(child), SIGSTOP), 0);
        const qsizetype before = traces.size();
        const pid_t target = pid_t(player.processId());
        QCOMPARE(::kill(target, signal), 0);
        ending.start();
        if (lateDialog) {
            QTRY_VERIFY_WITH_TIMEOUT(traces.indexOf("=>quit", before) >= 0, vembatest::LongWait);
            player.write("preferences\n");
            QByteArray said;
            QTRY_VERIFY_WITH_TIMEOUT((said += player.readAllStandardOutput()).contains("dialog shown")
                                         || player.state() != QProcess::Running, vembatest::LongWait);
            QVERIFY(said.contains("dialog shown"));
        }
        if (again > 0) {
            QTest::qWait(again);
            if (player.state() == QProcess::Running)
                QCOMPARE(::kill(target, signal), 0);
        }
        // Until the process has been waited for the pid is still its own,
        // ended or not: the signals reach the process's last moments.
        QElapsedTimer flood;
        flood.start();
        while (again < 0 && player.state() == QProcess::Running && !flood.hasExpired(vembatest::LongWait)) {
            QCOMPARE(::kill(target, signal), 0);
            QTest::qWait(-again);
        }
    } else {
        // The first close only takes the blanked LCD back, the second stops
        // the run, the third closes the window.
        QVERIFY(qcop(QStringLiteral("quit()"), {}));
        QVERIFY(qcop(QStringLiteral("quit()"), {}));
        QTRY_VERIFY_WITH_TIMEOUT(playbackChild() == 0, vembatest::LongWait);
        QVERIFY(player.state() == QProcess::Running);
        QVERIFY(qcop(QStringLiteral("quit()"), {}));
    }
    QVERIFY(player.state() == QProcess::NotRunning || player.waitForFinished(vembatest::LongWait));
    // Well before the last resort's alarm, 10 s after the signal.
    if (lateDialog)
        QVERIFY2(ending.elapsed() < 8000, qPrintable(QStringLiteral("ended %1 ms after the signal").arg(ending.elapsed())));
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.exitCode(), 0);
    QCOMPARE(readFile(savedList), (a + QStringLiteral("\n/media/usb-not-mounted/away.wav\n") + doc + QLatin1Char('\n')).toUtf8());
    const QByteArray conf = readFile(home.path() + QStringLiteral("/Settings/vemba2.conf"));
    QVERIFY2(conf.contains("[Player]") && conf.contains("saveplaylist = 1"), conf.constData());
    QVERIFY(!socketLeft());
    // The run's child went with it.
    if (child != 0)
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1/cmdline").arg(child))
                                     || readFile(QStringLiteral("/proc/%1/cmdline").arg(child)).isEmpty(), vembatest::LongWait);

    // The run switched the screen saver off and the LCD off (audio), and put
    // both back, as the close button's way does.
    system.terminate();
    QVERIFY(system.waitForFinished(vembatest::LongWait));
    // The same message twice in a row changes nothing.
    QStringList heard;
    for (const QByteArray &line : (heardBytes + system.readAllStandardOutput()).split('\n')) {
        if ((line.startsWith("setScreenSaverIntervals") || line.startsWith("setBlankLCD"))
            && (heard.isEmpty() || heard.constLast() != QString::fromUtf8(line)))
            heard << QString::fromUtf8(line);
    }
    QCOMPARE(heard, (QStringList{QStringLiteral("setScreenSaverIntervals(int,int,int) 0 0 0"),
                                 QStringLiteral("setBlankLCD(int) 1"),
                                 QStringLiteral("setScreenSaverIntervals(int,int,int) 20 30 60"),
                                 QStringLiteral("setBlankLCD(int) 0")}));
}

VEMBA_TEST_MAIN_APP(TestPlaylistRestore, QPEApplication)
#include "tst_playlistrestore.moc"
