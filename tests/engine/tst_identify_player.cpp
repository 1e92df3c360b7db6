/*
 * Tests the Player's identify path against a fake mplayer shell script that each test puts first
 * on PATH. The script's mode, picked through FAKE_MPLAYER_MODE, decides what the child prints and
 * whether it hangs, floods, crashes or cuts its output. A typical test builds a Player, asks for
 * names through the public calls or PlayerTestAccess, waits until neither a pass nor a child is
 * running, and then checks the playlist rows, the mediaInfo records and the message boxes. Some
 * tests drive IdentifyQueue and IdentifyPass directly, with no window. init and cleanup restore
 * PATH and unset the mode variables so that one test's fake does not reach the next.
 */
#include "testenv.h"
#include "testmedia.h"

#include "identifypass.h"
#include "oprocess.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qpeapplication.h"
#include "sldlgwait.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QSignalSpy>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTreeWidgetItem>


// Static helpers that read and drive Player members the tests need but the Player's public calls
// do not offer: the queue, the running pass, the two message boxes, the silence limit and the
// child process.
class PlayerTestAccess
{
public:
    // Gives only the names still waiting in the queue for a later pass, not those of the running
    // pass. While a.wav is being identified, queued requests for b and then c, b show here as b,
    // c.
    static QStringList pending(Player &p) { return p.identifyQueue.names(); }
    static QMessageBox *startFailedBox(Player &p) { return p.startFailedBox; }
    static QMessageBox *unopenedBox(Player &p) { return p.unopenedBox; }
    // The names the box of names that gave no row keeps.
    static qsizetype unopenedKept(Player &p) { return p.unopened.size(); }
    // asks is a mask of IdentifyQueue flags such as Add and Play, the same flags a launcher
    // document request carries.
    static void identify(Player &p, const QStringList &names, int asks) { p.identify(names, asks); }
    static IdentifyPass *pass(Player &p) { return p.pass; }
    // Returns an empty list when no pass exists, so a test can call it before a pass starts or
    // after it ends.
    static QList<QByteArray> passCommand(Player &p) { return p.pass ? p.pass->commandLine() : QList<QByteArray>(); }
    // Lowers how long a name may stay silent before it is given up, so held-name tests finish in
    // seconds; the tests use 2000 ms.
    static void setSilenceLimit(Player &p, int ms) { p.passSilenceMs = ms; }
    // Starts an unrelated command on the Player's own process, as a playback child would run, so a
    // test can check that identify runs beside it; returns whether the start succeeded.
    static bool startOther(Player &p, const QStringList &command)
    {
        // Arguments are cleared first, or those of an earlier run would stay in front of the new
        // command.
        p.process->clearArguments();
        p.process->addArguments(command);
        return p.process->start(OProcess::NotifyOnExit, OProcess::AllChannels);
    }
};

namespace {

// Any first argument other than -identify is treated as playback: it prints the last name and
// exits. For identify, shift 9 drops the nine options that follow the program name (-identify -v
// -noautosub -frames 0 -vo null -ao null), so "$@" holds only the names. The mode decides what
// each name prints. An empty or unknown mode announces and opens every name, and it logs the first
// name of each pass when FAKE_MPLAYER_LOG is set.
const char fakeMplayer[] = R"(#!/bin/sh
if [ "$1" != "-identify" ]; then
    for last; do :; done
    printf 'Playing %s.\nStarting playback...\n' "$last"
    exit 0
fi
shift 9
case "$FAKE_MPLAYER_MODE" in
replay)
    cat "$FAKE_MPLAYER_REPLAY" ;;
hang)
    for last; do :; done
    for f; do
        printf '\nPlaying %s.\n' "$f"
        case "$f" in
        *silent*) exec sleep 60 ;;
        # A stream that keeps trying to connect, on both channels.
        *retrying*)
            while :; do
                printf 'Connecting to server retrying.example...\n'
                printf 'Retrying...\n' >&2
                sleep 0.1
            done ;;
        # A tag announcing the next name, then no end.
        *forging*)
            printf 'Starting playback...\n title: x\nPlaying /media/c.wav.\n'
            exec yes 'demux: a packet of nothing' ;;
        # A chapter name announcing the next name after an empty line, as
        # mplayer announces, then no end.
        *chapter*)
            printf 'ID_CHAPTER_0_NAME=x\n\nPlaying /media/c.wav.\nStarting playback...\n'
            exec yes 'demux: a packet of nothing' ;;
        # A chapter name announcing the next name after an empty line, then
        # no answer; as the last name of a pass it names an earlier one.
        *doubting*)
            if [ "$f" != "$last" ]; then
                printf 'ID_CHAPTER_0_NAME=x\n\nPlaying /media/c.wav.\n'
                exec sleep 60
            fi
            printf 'ID_CHAPTER_0_NAME=x\n\nPlaying /media/a.wav.\n' ;;
        # A device that makes mplayer print without end.
        *endless*)
            printf 'Starting playback...\n'
            exec yes 'demux: a packet of nothing' ;;
        esac
        printf 'Starting playback...\n'
    done ;;
# Every name announced, none opened.
unopened)
    for f; do printf '\nPlaying %s.\n' "$f"; done ;;
slow)
    sleep 1
    for f; do printf '\nPlaying %s.\nID_LENGTH=3.50\nStarting playback...\n' "$f"; done ;;
# Each name takes a while, and the pass all of them together.
paced)
    for f; do printf '\nPlaying %s.\n' "$f"; sleep 2; printf 'Starting playback...\n'; done ;;
# Each name prints much, and the pass more than one name may.
wordy)
    for f; do
        printf '\nPlaying %s.\n' "$f"
        yes 'demux: a packet of something' | head -c 700000
        printf '\nStarting playback...\n'
    done ;;
crash)
    if [ $# -lt 2 ]; then printf '\nPlaying %s.\nID_LENGTH=10.5\nStarting playback...\n' "$1"; exit 0; fi
    printf '\nPlaying %s.\nID_LENGTH=10.5\nStarting playback...\n' "$1"
    printf '\nPlaying %s.\nID_LENGTH=20.5\nID_AUDIO_CO' "$2"
    kill -SEGV $$ ;;
cut)
    printf '\nPlaying %s.\r\nID_LEN' "$1"; sleep 0.2
    printf 'GTH=7.9\rTitle: caf\303'; sleep 0.2
    printf '\251\nStart'; sleep 0.2
    printf 'ing playback...\r' ;;
*)
    [ -n "$FAKE_MPLAYER_LOG" ] && printf '%s\n' "$1" >>"$FAKE_MPLAYER_LOG"
    for f; do printf '\nPlaying %s.\nStarting playback...\n' "$f"; done ;;
esac
)";

// Reads a recorded output from the test data through vembatest::dataBytes, for use with replay.
QByteArray fixture(const QString &name)
{
    return vembatest::dataBytes(name);
}

// Collects the first-column text of every top-level row in order. The tests compare it with the
// names that should have given a row.
QStringList rowNames(Player &p)
{
    QStringList names;
    for (int i = 0; i < p.form->playlist->topLevelItemCount(); ++i)
        names << p.form->playlist->topLevelItem(i)->text(0);
    return names;
}

// Finds the column by its header name, so the checks do not depend on the column order.
QString column(Player &p, int row, const char *name)
{
    const int c = p.form->playlist->columnNames().indexOf(QString::fromLatin1(name));
    return p.form->playlist->topLevelItem(row)->text(c);
}

} // namespace

// Each slot is run by QTest between init and cleanup; the _data slots feed rows to the slot of the
// same name.
class IdentifyPlayerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recordedPassAddsThreeRows();
    void identifiedFileAlreadyListedBecomesCurrent();
    void vorbisCommentsAreWalkedToo();
    void debugTracesEchoTheLinesUnchanged();
    void emptyRequestChangesNothing();
    void commandLineKeepsNamesFromBeingOptions();
    void missingMplayerIsReportedOnceAndClearsTheFlags();
    void startFailureNamesItsCause_data();
    void startFailureNamesItsCause();
    void requestsWhileAPassRunsAreMergedIntoOnePass();
    void requestDuringAnotherChildRunsBesideIt();
    void childCrashingMidPassKeepsWhatItFinished();
    void outputCutAtOddPlacesIsJoined();
    void cancelOnTheWaitDialogKeepsTheRowsSoFar_data();
    void cancelOnTheWaitDialogKeepsTheRowsSoFar();
    void passHeldByNamesIsEndedAndNamed_data();
    void passHeldByNamesIsEndedAndNamed();
    void reasonIsWhatTheOutputTells_data();
    void reasonIsWhatTheOutputTells();
    void unopenedNamesAreCountedBeyondTheShownOnes();
    void heldNameStaysWhenTheNamesBeforeItAreDoubtful();
    void listLongerThanTheArgumentLimitIsIdentifiedInOrder();
    void passEndsWithoutAWindow_data();
    void passEndsWithoutAWindow();

private:
    void useFake(const char *mode);
    void replay(const QByteArray &output);
    bool waitIdle(Player &p);

    // Holds the fake mplayer and the replay file for the whole run; savedPath is PATH as the run
    // found it.
    QTemporaryDir fakeDir;
    QByteArray savedPath;
};

// Writes the script once for all tests; a test only prepends its directory to PATH through useFake
// or replay.
void IdentifyPlayerTest::initTestCase()
{
    savedPath = qgetenv("PATH");
    QFile script(fakeDir.path() + QStringLiteral("/mplayer"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(fakeMplayer);
    script.close();
    // The owner execute bit is needed for the process to run the script when it is found on PATH.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void IdentifyPlayerTest::init()
{
    // Some tests set PATH to a directory with no mplayer, or with one that cannot run, so each
    // test starts from the saved PATH.
    qputenv("PATH", savedPath);
}

void IdentifyPlayerTest::cleanup()
{
    qputenv("PATH", savedPath);
    // With FAKE_MPLAYER_MODE unset the script falls to its default branch, which opens every name.
    qunsetenv("FAKE_MPLAYER_MODE");
    qunsetenv("FAKE_MPLAYER_REPLAY");
}

// The fake prints these bytes as a pass's whole output.
void IdentifyPlayerTest::replay(const QByteArray &output)
{
    // The file is overwritten by each replay, so every test sees only its own recorded output.
    const QString path = fakeDir.path() + QStringLiteral("/replay.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(output);
    file.close();
    // useFake is called before the replay path is exported; both must be in the environment before
    // the Player starts its child.
    useFake("replay");
    qputenv("FAKE_MPLAYER_REPLAY", QFile::encodeName(path));
}

void IdentifyPlayerTest::useFake(const char *mode)
{
    // Putting the fake's directory first means it is found before any real mplayer later on the
    // search path.
    qputenv("PATH", QFile::encodeName(fakeDir.path()) + ":" + savedPath);
    qputenv("FAKE_MPLAYER_MODE", mode);
}

bool IdentifyPlayerTest::waitIdle(Player &p)
{
    // Both conditions are needed: a request that asks for playback starts a playback child on the
    // same process after the pass ends. Returns false if the wait times out.
    return QTest::qWaitFor([&] { return !p.isIdentifying() && !p.process->isRunning(); }, vembatest::LongWait);
}

void IdentifyPlayerTest::recordedPassAddsThreeRows()
{
    // Five names are asked for; the recorded output gives rows to only the first three.
    replay(fixture(QStringLiteral("identify_media.txt")));
    Player p;
    p.identifyFiles(QStringList{"/media/card/tone.wav", "/media/card/song.mp3", "/media/card/clip.y4m",
                                "/media/card/random.bin", "/media/card/missing.wav"});
    QVERIFY(waitIdle(p));
    QCOMPARE(rowNames(p), (QStringList{"/media/card/tone.wav", "/media/card/song.mp3", "/media/card/clip.y4m"}));
    // The last row added becomes the current item.
    QCOMPARE(p.form->playlist->currentItem(), p.form->playlist->topLevelItem(2));
    QCOMPARE(column(p, 1, "Title"), QStringLiteral("Song"));
    QCOMPARE(column(p, 1, "Artist"), QStringLiteral("Singer"));
    QCOMPARE(column(p, 1, "Album"), QStringLiteral("Record"));
    QCOMPARE(column(p, 1, "Track"), QStringLiteral("7"));
    // Playtime is shown as minutes and seconds, here 00:02 for tone.wav.
    QCOMPARE(column(p, 0, "Playtime"), QStringLiteral("00:02"));
    QCOMPARE(p.mediaInfo.value("/media/card/clip.y4m").videoWidth, 160);
    // Announced but never opened, and nothing recognised about them.
    QVERIFY(!p.mediaInfo.contains("/media/card/random.bin"));
    QVERIFY(!p.mediaInfo.contains("/media/card/missing.wav"));
    // The walk never moves the window's current file; the last row does.
    QCOMPARE(p.currentFile, QStringLiteral("/media/card/clip.y4m"));
}

// A name that is already in the list gets no second row, but its row becomes the current one.
void IdentifyPlayerTest::identifiedFileAlreadyListedBecomesCurrent()
{
    Player p;
    p.form->playlist->addToPlaylist(QStringLiteral("/media/a.mp3"), MediaInfo());
    p.form->playlist->addToPlaylist(QStringLiteral("/media/b.mp3"), MediaInfo());
    // addToPlaylist makes each new row current, so b.mp3 is current before the pass.
    QCOMPARE(p.form->playlist->currentItem(), p.form->playlist->topLevelItem(1));

    // ID_LENGTH=61.2 is kept as whole seconds: the record ends up with length 61.
    replay("\nPlaying /media/a.mp3.\nTitle: New\nID_LENGTH=61.2\nStarting playback...\n");
    p.identifyFile(QStringLiteral("/media/a.mp3"));
    QVERIFY(waitIdle(p));

    QCOMPARE(rowNames(p), (QStringList{"/media/a.mp3", "/media/b.mp3"}));
    QCOMPARE(p.form->playlist->currentItem(), p.form->playlist->topLevelItem(0));
    // The row keeps what it had; the record has the new values.
    QCOMPARE(column(p, 0, "Title"), QString());
    QCOMPARE(p.mediaInfo.value("/media/a.mp3").title, QStringLiteral("New"));
    QCOMPARE(p.mediaInfo.value("/media/a.mp3").length, 61);
}

void IdentifyPlayerTest::vorbisCommentsAreWalkedToo()
{
    // An Ogg comment line of the form title=Q fills the title, just as a Title: line does.
    replay("\nPlaying /media/c.ogg.\nOggVorbisComment: title=Q\nStarting playback...\n");
    Player p;
    p.identifyFile(QStringLiteral("/media/c.ogg"));
    QVERIFY(waitIdle(p));
    QCOMPARE(rowNames(p), QStringList{"/media/c.ogg"});
    QCOMPARE(p.mediaInfo.value("/media/c.ogg").title, QStringLiteral("Q"));
}

namespace {
// The handler is a plain function, so the messages go to a list at file scope; the test clears it
// before installing the handler.
QStringList traced;
void traceHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    traced << message;
}
} // namespace

// The name holds %s to check that each traced line is passed through as text and not read as a
// format string. The status line before the carriage return must not be traced, while the
// ID_LENGTH after it must be.
void IdentifyPlayerTest::debugTracesEchoTheLinesUnchanged()
{
    replay("\nPlaying /media/%s.wav.\nA:   1.0 (01.0) of 3.0\rID_LENGTH=3\nStarting playback...\n");
    Player p;
    p.settings.debug = true;
    traced.clear();
    // The old handler comes back before QVERIFY, since a failed QVERIFY returns at once and would
    // leave traceHandler installed for later tests.
    const QtMessageHandler previous = qInstallMessageHandler(traceHandler);
    p.identifyFile(QStringLiteral("/media/%s.wav"));
    const bool idle = waitIdle(p);
    qInstallMessageHandler(previous);
    QVERIFY(idle);

    QVERIFY(traced.contains(QStringLiteral("Playing /media/%s.wav.")));
    QVERIFY(traced.contains(QStringLiteral("/media/%s.wav selected.")));
    QVERIFY(traced.contains(QStringLiteral("ID_LENGTH=3")));
    QVERIFY(traced.contains(QStringLiteral("Starting playback...")));
    QVERIFY(traced.contains(QStringLiteral("/media/%s.wav added.")));
    QVERIFY(!traced.join(QLatin1Char('\n')).contains(QLatin1String("A:")));
}

// An empty list must not start a pass, show the wait dialog or start a child.
void IdentifyPlayerTest::emptyRequestChangesNothing()
{
    Player p;
    p.identifyFiles(QStringList());
    QVERIFY(!p.isIdentifying());
    QVERIFY(!PlayerTestAccess::pass(p));
    QVERIFY(!p.waitDialog->isVisible());
    QVERIFY(!p.process->isRunning());
}

void IdentifyPlayerTest::commandLineKeepsNamesFromBeingOptions()
{
    // The slow mode sleeps one second before printing, so the pass is still running when its
    // command line is checked.
    useFake("slow");
    Player p;
    const QString umlaut = QString::fromUtf8("/media/\xc3\xbc.mp3");
    // The space stays inside one argument, "-vo" is passed as ./-vo so mplayer does not read it as
    // an option, and the umlaut goes out as its UTF-8 bytes.
    p.identifyFiles(QStringList{QStringLiteral("/media/a b.wav"), QStringLiteral("-vo"), umlaut});
    QVERIFY(p.isIdentifying());
    QVERIFY(p.waitDialog->isVisible());
    QCOMPARE(PlayerTestAccess::passCommand(p),
             (QList<QByteArray>{"mplayer", "-identify", "-v", "-noautosub", "-frames", "0", "-vo", "null", "-ao", "null",
                                "/media/a b.wav", "./-vo", umlaut.toUtf8()}));
    QVERIFY(waitIdle(p));
    QVERIFY(!p.waitDialog->isVisible());
}

void IdentifyPlayerTest::missingMplayerIsReportedOnceAndClearsTheFlags()
{
    QTemporaryDir empty;
    // A PATH holding only an empty directory makes starting mplayer fail.
    qputenv("PATH", QFile::encodeName(empty.path()));
    Player p;
    PlayerTestAccess::identify(p, QStringList{QStringLiteral("/media/a.wav")},
                               IdentifyQueue::Add | IdentifyQueue::Play);

    // A document's pass starts once the messages waiting with it are taken.
    QTRY_VERIFY_WITH_TIMEOUT(!p.isIdentifying(), vembatest::LongWait);
    // A failed start also clears the add and play flags, so a later request is not taken for part
    // of this one.
    QVERIFY(!p.isAddingFiles());
    QVERIFY(!p.isPlayAfterIdentify());
    QVERIFY(!p.waitDialog->isVisible());
    QMessageBox *box = PlayerTestAccess::startFailedBox(p);
    QVERIFY(box);
    QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), vembatest::LongWait);
    QCOMPARE(box->text(), QStringLiteral("mplayer could not be started. Is it installed and on the search path?"));
    // The box is not modal, so the window stays usable while it is shown.
    QVERIFY(!box->isModal());

    // Another add while the box is shown must not open a second box.
    p.addFile(QStringLiteral("/media/b.wav"));
    QCOMPARE(p.findChildren<QMessageBox *>().size(), 1);
    QVERIFY(!p.isAddingFiles());
    box->close();

    // Once mplayer is back the same window identifies again.
    useFake("");
    p.identifyFile(QStringLiteral("/media/c.wav"));
    QVERIFY(waitIdle(p));
    QCOMPARE(rowNames(p), QStringList{"/media/c.wav"});
}

void IdentifyPlayerTest::requestsWhileAPassRunsAreMergedIntoOnePass()
{
    // The slow mode keeps the first pass running while the other requests arrive.
    useFake("slow");
    Player p;
    p.identifyFile(QStringLiteral("/media/a.wav"));
    p.identifyFile(QStringLiteral("/media/b.wav"));
    // A launcher document while the pass runs: its playback waits for its pass.
    PlayerTestAccess::identify(p, QStringList{QStringLiteral("/media/c.wav"), QStringLiteral("/media/b.wav")},
                               IdentifyQueue::Play);
    // b.wav appears once even though it was asked for twice, and the names keep the order of their
    // first request.
    QCOMPARE(PlayerTestAccess::pending(p), (QStringList{"/media/b.wav", "/media/c.wav"}));
    // mid(10) skips the program name and its nine options, leaving the names of the running pass:
    // only a.wav.
    QCOMPARE(PlayerTestAccess::passCommand(p).mid(10), QList<QByteArray>{"/media/a.wav"});
    // The Play ask goes to the waiting batch, not to the pass already running.
    QVERIFY(!(PlayerTestAccess::pass(p)->batch().asks & IdentifyQueue::Play));
    QVERIFY(p.isPlayAfterIdentify());

    // The first pass ends, the merged one starts over both waiting names.
    QTRY_VERIFY_WITH_TIMEOUT(PlayerTestAccess::pending(p).isEmpty(), vembatest::LongWait);
    QVERIFY(p.isIdentifying());
    QVERIFY(PlayerTestAccess::pass(p)->batch().asks & IdentifyQueue::Play);
    QCOMPARE(PlayerTestAccess::passCommand(p).mid(10), (QList<QByteArray>{"/media/b.wav", "/media/c.wav"}));
    QVERIFY(waitIdle(p));
    QCOMPARE(rowNames(p), (QStringList{"/media/a.wav", "/media/b.wav", "/media/c.wav"}));
    // ID_LENGTH=3.50 from the slow mode is kept as 3 whole seconds.
    QCOMPARE(p.mediaInfo.value("/media/c.wav").length, 3);
}

void IdentifyPlayerTest::requestDuringAnotherChildRunsBesideIt()
{
    useFake("");
    Player p;
    // A two-second sleep stands for a playback child that is still running when the document
    // arrives.
    QVERIFY(PlayerTestAccess::startOther(p, QStringList{QStringLiteral("sleep"), QStringLiteral("2")}));
    const qint64 otherChild = p.process->pid();

    // A launcher document while a playback child runs: identified at once
    // (once the messages waiting with it are taken), played once that child
    // has ended.
    PlayerTestAccess::identify(p, QStringList{QStringLiteral("/media/doc.wav")},
                               IdentifyQueue::Add | IdentifyQueue::Play);
    QTRY_VERIFY_WITH_TIMEOUT(PlayerTestAccess::pass(p), vembatest::LongWait);
    QVERIFY(p.isAddingFiles());
    QVERIFY(p.isPlayAfterIdentify());
    QTRY_COMPARE_WITH_TIMEOUT(rowNames(p), QStringList{"/media/doc.wav"}, vembatest::LongWait);
    // The pass does not replace the running child: the process still has the same pid.
    QCOMPARE(p.process->pid(), otherChild);
    QVERIFY(p.process->isRunning());
    QVERIFY(!p.isAddingFiles());
    // Playback waits because the other child still holds the process.
    QVERIFY(!p.playing);

    // A new pid means the playback child for the document has started once the sleep ended.
    QTRY_VERIFY_WITH_TIMEOUT(p.process->pid() != otherChild, vembatest::LongWait);
    // Playback runs mplayer with -slave; the fake takes it as playback because its first argument
    // is not -identify.
    QVERIFY(p.process->args().contains("-slave"));
    QCOMPARE(p.process->args().last(), QByteArray("/media/doc.wav"));
}

void IdentifyPlayerTest::childCrashingMidPassKeepsWhatItFinished()
{
    // With two or more names the crash mode finishes the first, cuts the second halfway and then
    // kills itself with SIGSEGV. Given a single name, it answers normally and exits.
    useFake("crash");
    Player p;
    PlayerTestAccess::identify(p, QStringList{QStringLiteral("/media/a.wav"), QStringLiteral("/media/b.wav"),
                                              QStringLiteral("/media/c.wav")},
                               IdentifyQueue::Add);
    QVERIFY(waitIdle(p));
    // The names after the one it died on still get their rows.
    QCOMPARE(rowNames(p), (QStringList{"/media/a.wav", "/media/c.wav"}));
    // a.wav's ID_LENGTH=10.5 gives a length of 10.
    QCOMPARE(p.mediaInfo.value("/media/a.wav").length, 10);
    QVERIFY(!p.isAddingFiles());
    QVERIFY(!p.waitDialog->isVisible());
}

void IdentifyPlayerTest::outputCutAtOddPlacesIsJoined()
{
    // The cut mode splits one line across writes, ends lines with \r\n and \r, and splits the two
    // bytes of é across two writes, with a pause between writes.
    useFake("cut");
    Player p;
    // The tag is decoded as UTF-8, so the split é must be joined before it is decoded.
    p.settings.enc_mp3 = QStringLiteral("UTF-8");
    const QString name = QString::fromUtf8("/media/caf\xc3\xa9.mp3");
    p.identifyFile(name);
    QVERIFY(waitIdle(p));
    QCOMPARE(rowNames(p), QStringList{name});
    // The ID_LEN and GTH=7.9 pieces join into ID_LENGTH=7.9, which gives 7.
    QCOMPARE(p.mediaInfo.value(name).length, 7);
    QCOMPARE(p.mediaInfo.value(name).title, QString::fromUtf8("caf\xc3\xa9"));
}

void IdentifyPlayerTest::startFailureNamesItsCause_data()
{
    // program is the body of a replacement mplayer; when empty, the normal fake is used. text is
    // the message the box must show.
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("not executable") << QByteArray("echo x\n") << QStringLiteral("/media/a.wav")
                                    << QStringLiteral("mplayer could not be started: Permission denied.");
    // One name longer than the system takes for a single argument.
    QTest::newRow("argument too long")
        << QByteArray() << QStringLiteral("http://host/") + QString(200 * 1024, QLatin1Char('a'))
        << QStringLiteral("mplayer could not be started: its command line is longer than the system allows "
                          "(Argument list too long).");
}

// The start fails inside addFile itself: right after the call no pass is running and the box
// already exists.
void IdentifyPlayerTest::startFailureNamesItsCause()
{
    QFETCH(QByteArray, program);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QTemporaryDir bin;
    if (!program.isEmpty()) {
        // QFile creates the file without an execute bit, so starting it fails with Permission
        // denied.
        QFile fake(bin.path() + QStringLiteral("/mplayer"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write(program);
        fake.close();
        // PATH holds only this directory, so no other mplayer is found.
        qputenv("PATH", QFile::encodeName(bin.path()));
    } else {
        useFake("");
    }
    Player p;
    p.addFile(name);
    QVERIFY(!p.isIdentifying());
    QMessageBox *box = PlayerTestAccess::startFailedBox(p);
    QVERIFY(box);
    QCOMPARE(box->text(), text);
    QVERIFY(!p.isAddingFiles());
}

void IdentifyPlayerTest::cancelOnTheWaitDialogKeepsTheRowsSoFar_data()
{
    // before is how many names that open come ahead of a.wav and the name that hangs.
    QTest::addColumn<int>("before");
    QTest::newRow("in the only pass") << 0;
    // A pass takes at most 1000 names; the second starts while the first's output is walked.
    QTest::newRow("in the second pass") << 1000;
}

void IdentifyPlayerTest::cancelOnTheWaitDialogKeepsTheRowsSoFar()
{
    QFETCH(int, before);
    // In hang mode each plain name opens, and a name containing "silent" is announced and then the
    // child sleeps.
    useFake("hang");
    QStringList names;
    for (int i = 0; i < before; ++i)
        names << QStringLiteral("/media/p%1.wav").arg(i, 4, 10, QLatin1Char('0'));
    names << QStringLiteral("/media/a.wav") << QStringLiteral("/media/silent-b.wav");
    Player p;
    p.show();
    p.identifyFiles(names);
    // Asked for during the pass; the cancel drops it along with the rest, since the expected rows
    // do not include it.
    p.identifyFile(QStringLiteral("/media/waiting.wav"));
    QVERIFY(p.waitDialog->isVisible());
    QPushButton *cancel = p.waitDialog->cancelButton();
    QVERIFY(cancel);
    // Give the fake time to print what it prints before it hangs.
    QTRY_VERIFY_WITH_TIMEOUT(PlayerTestAccess::pass(p)
                                 && PlayerTestAccess::pass(p)->output().contains("/media/silent-b.wav"), vembatest::LongWait);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(waitIdle(p));
    QVERIFY(!p.waitDialog->isVisible());
    // Every name before the silent one keeps its row; the silent one and the waiting one get none.
    QCOMPARE(rowNames(p), names.mid(0, names.size() - 1));
    // A cancel reports nothing: it opens neither box.
    QVERIFY(!PlayerTestAccess::startFailedBox(p));
    QVERIFY(!PlayerTestAccess::unopenedBox(p));
}

// A name that holds the pass is given up, named, and the names after it
// still get their pass: one that says nothing, one whose reconnect lines keep
// coming (the time counts from the moment mplayer took the name up), one
// whose output never ends (bounded, and its output is not kept). Each name
// held up in one add is named, with its reason, in the one box.
void IdentifyPlayerTest::passHeldByNamesIsEndedAndNamed_data()
{
    // limitMs is the silence limit set on the Player; 0 keeps the Player's own limit.
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<QString>("told");
    const QString one = QStringLiteral("1 file could not be opened: %1.");
    QTest::newRow("silent") << QStringList{"http://silent.example/x"} << 2000
                            << one.arg("http://silent.example/x (no answer for 2 seconds)");
    QTest::newRow("retrying") << QStringList{"http://retrying.example/x"} << 2000
                              << one.arg("http://retrying.example/x (no answer for 2 seconds)");
    // A flood keeps the player's own time limit: a slow machine may take
    // seconds to read 1 MiB, and the time must not end the name first.
    QTest::newRow("endless") << QStringList{"/dev/endless"} << 0 << one.arg("endless (more than 1 MiB of output)");
    QTest::newRow("endless after a chapter announcing the next name")
        << QStringList{"/dev/chapter"} << 0 << one.arg("chapter (more than 1 MiB of output)");
    QTest::newRow("endless after a tag announcing the next name")
        << QStringList{"/dev/forging"} << 0 << one.arg("forging (more than 1 MiB of output)");
    QTest::newRow("two endless")
        << QStringList{"/dev/endless-1", "/dev/endless-2"} << 0
        << QStringLiteral("2 files could not be opened: endless-1 (more than 1 MiB of output), "
                          "endless-2 (more than 1 MiB of output).");
    QTest::newRow("silent and retrying")
        << QStringList{"http://silent.example/x", "http://retrying.example/x"} << 2000
        << QStringLiteral("2 files could not be opened: http://silent.example/x (no answer for 2 seconds), "
                          "http://retrying.example/x (no answer for 2 seconds).");
}

void IdentifyPlayerTest::passHeldByNamesIsEndedAndNamed()
{
    QFETCH(QStringList, held);
    QFETCH(int, limitMs);
    QFETCH(QString, told);
    useFake("hang");
    Player p;
    if (limitMs > 0)
        PlayerTestAccess::setSilenceLimit(p, limitMs);
    // Each held name between two that give rows.
    QStringList names{QStringLiteral("/media/a.wav")};
    QStringList rows = names;
    for (qsizetype i = 0; i < held.size(); ++i) {
        const QString after = QStringLiteral("/media/%1.wav").arg(QChar(char16_t(u'c' + 2 * i)));
        names << held.at(i) << after;
        rows << after;
    }
    QElapsedTimer timer;
    timer.start();
    p.identifyFiles(names);
    // Asked for during the pass: it comes after the names the pass held up.
    p.identifyFile(QStringLiteral("/media/z.wav"));
    rows << QStringLiteral("/media/z.wav");
    qsizetype mostKept = 0;
    // The size of the pass's kept output is sampled on every poll, so the largest buffer seen can
    // be checked against the per-name bound.
    QVERIFY(QTest::qWaitFor([&] {
        if (IdentifyPass *pass = PlayerTestAccess::pass(p))
            mostKept = qMax(mostKept, pass->output().size());
        return !p.isIdentifying() && !p.process->isRunning();
    }, vembatest::LongWait));
    // Ended by the limit, not by the fake's own end a minute later.
    if (limitMs > 0)
        QVERIFY2(timer.elapsed() < 15000 * held.size(), qPrintable(QString::number(timer.elapsed())));
    // The 64 KiB above outputPerName leaves room for what arrives between a check and the give-up.
    QVERIFY(mostKept <= IdentifyPass::outputPerName + 64 * 1024);
    QCOMPARE(rowNames(p), rows);
    for (const QString &name : std::as_const(held))
        QVERIFY(!p.mediaInfo.contains(name) || p.mediaInfo.value(name).fileName.isEmpty());
    QMessageBox *box = PlayerTestAccess::unopenedBox(p);
    QVERIFY(box);
    QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), vembatest::LongWait);
    QVERIFY(!box->isModal());
    QCOMPARE(box->text(), told);
    // All held names share one box.
    QCOMPARE(p.findChildren<QMessageBox *>().size(), 1);
}

// Why a file mplayer was given gave no row, from what mplayer printed
// about it, else from the file.
void IdentifyPlayerTest::reasonIsWhatTheOutputTells_data()
{
    // output is the whole replayed output, with <f> standing for the real file's path. reason is
    // the text the box must give for it.
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a sound stream and no sound")
        << QByteArray("\nPlaying <f>.\nID_AUDIO_ID=0\nID_AUDIO_FORMAT=4660\nID_LENGTH=1.00\n"
                      "Audio: no sound\nVideo: no video\n")
        << QStringLiteral("no decoder for its sound");
    QTest::newRow("a sound decoder that failed, and no sound")
        << QByteArray("\nPlaying <f>.\nADecoder init failed :(\nAudio: no sound\nVideo: no video\n")
        << QStringLiteral("no decoder for its sound");
    // Every video without sound prints it.
    QTest::newRow("no sound without a sound stream")
        << QByteArray("\nPlaying <f>.\nID_VIDEO_ID=0\nAudio: no sound\n") << QStringLiteral("not a media file");
    QTest::newRow("a sound stream, nothing more")
        << QByteArray("\nPlaying <f>.\nID_AUDIO_ID=0\n") << QStringLiteral("not a media file");
    QTest::newRow("the sound stream of the file before")
        << QByteArray("\nPlaying /media/a.wav.\nID_AUDIO_ID=0\nStarting playback...\n"
                      "\nPlaying <f>.\nAudio: no sound\n")
        << QStringLiteral("not a media file");
}

void IdentifyPlayerTest::reasonIsWhatTheOutputTells()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, reason);
    // A real file starting with RIFF exists, so the reason cannot be that the file is missing.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.wav"));
    QVERIFY(testmedia::writeFile(file, "RIFF and some more bytes"));
    // When the output also announces a.wav, that name is asked for first and gives a row.
    const QStringList names = output.contains("/media/a.wav") ? QStringList{"/media/a.wav", file} : QStringList{file};
    replay(output.replace("<f>", QFile::encodeName(file)));
    Player p;
    p.identifyFiles(names);
    QVERIFY(waitIdle(p));
    QCOMPARE(rowNames(p), names.mid(0, names.size() - 1));
    QMessageBox *box = PlayerTestAccess::unopenedBox(p);
    QVERIFY(box);
    // The box names the file by its base name, f.wav, with the reason in brackets.
    QCOMPARE(box->text(), QStringLiteral("1 file could not be opened: f.wav (%1).").arg(reason));
}

// A box left open while names keep failing keeps the ten names it shows
// and a count of the rest; closed, it starts afresh.
void IdentifyPlayerTest::unopenedNamesAreCountedBeyondTheShownOnes()
{
    // The unopened mode announces every name but opens none. The names lie under /gone, so the box
    // gives "missing" as each reason.
    useFake("unopened");
    QStringList names;
    for (int i = 0; i < 2500; ++i)
        names << QStringLiteral("/gone/n%1.wav").arg(i, 4, 10, QLatin1Char('0'));
    Player p;
    p.show();
    // In three adds, and a pass takes at most 1000 names.
    p.identifyFiles(names.mid(0, 1200));
    p.identifyFiles(names.mid(1200, 1200));
    QVERIFY(waitIdle(p));
    p.identifyFiles(names.mid(2400));
    QVERIFY(waitIdle(p));
    QMessageBox *box = PlayerTestAccess::unopenedBox(p);
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QStringList shown;
    for (int i = 0; i < 10; ++i)
        shown << QStringLiteral("n%1.wav (missing)").arg(i, 4, 10, QLatin1Char('0'));
    // 2500 failures, ten of them shown, leave 2500 - 10 = 2490 counted.
    const QString text = QStringLiteral("2500 files could not be opened: %1 and 2490 more.").arg(shown.join(", "));
    QCOMPARE(box->text(), text);
    // Only the ten shown names are kept, not all 2500.
    QCOMPARE(PlayerTestAccess::unopenedKept(p), qsizetype(10));
    // A name the box shows is not counted again.
    p.identifyFile(names.at(3));
    QVERIFY(waitIdle(p));
    QCOMPARE(box->text(), text);

    // Once the box is closed, the next failure starts a new count at one.
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!box->isVisible(), vembatest::LongWait);
    p.identifyFile(names.at(2000));
    QVERIFY(waitIdle(p));
    QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), vembatest::LongWait);
    QCOMPARE(box->text(), QStringLiteral("1 file could not be opened: n2000.wav (missing)."));
}

// A file forges the next name's announcement and then gives no answer: the
// pass seems held up by the next name. The names before it go through again;
// when that pass is doubtful too, the next name is looked at again (alone, at
// the end) instead of being given up with a message about a good file.
void IdentifyPlayerTest::heldNameStaysWhenTheNamesBeforeItAreDoubtful()
{
    // In hang mode doubting-b.wav, when it is not the last name, prints a chapter name and a
    // forged "Playing /media/c.wav." and then sleeps. As the last name of a pass it names a.wav
    // instead and opens.
    useFake("hang");
    Player p;
    PlayerTestAccess::setSilenceLimit(p, 2000);
    const QStringList names{QStringLiteral("/media/a.wav"), QStringLiteral("/media/doubting-b.wav"),
                            QStringLiteral("/media/c.wav")};
    p.identifyFiles(names);
    QVERIFY(waitIdle(p));
    // All three names give rows and no box is shown, so c.wav was never given up.
    QCOMPARE(rowNames(p), names);
    QVERIFY(!PlayerTestAccess::startFailedBox(p));
    QVERIFY(!PlayerTestAccess::unopenedBox(p));
}

// The system's bound on one argument vector is lowered to its floor here, so
// that a list of a few thousand names does not fit into one run.
void IdentifyPlayerTest::listLongerThanTheArgumentLimitIsIdentifiedInOrder()
{
    // The limit is lowered while this object lives.
    const vembatest::SmallArgumentLimit limit;
    QVERIFY(limit.isSet());

    useFake("");
    QStringList names;
    for (int i = 0; i < 3000; ++i)
        names << QStringLiteral("/media/a/long/folder/name/to/fill/the/vector/quickly/%1.wav").arg(i, 5, 10, QLatin1Char('0'));
    // Each pass writes the first name it was given to the log.
    const QString log = fakeDir.path() + QStringLiteral("/passes.log");
    QFile::remove(log);
    qputenv("FAKE_MPLAYER_LOG", QFile::encodeName(log));
    Player p;
    p.identifyFiles(names);
    // Only the identify state is awaited, because no playback was asked for.
    QVERIFY(QTest::qWaitFor([&] { return !p.isIdentifying(); }, vembatest::LongWait));
    qunsetenv("FAKE_MPLAYER_LOG");
    // No start-failure box means the list was split across runs instead of failing as too long.
    QVERIFY(PlayerTestAccess::startFailedBox(p) == nullptr);
    QFile passes(log);
    QVERIFY(passes.open(QIODevice::ReadOnly));
    // At least two logged first names means at least two passes.
    QVERIFY(passes.readAll().count('\n') >= 2);
    QCOMPARE(rowNames(p), names);
}

void IdentifyPlayerTest::passEndsWithoutAWindow_data()
{
    // These rows drive an IdentifyPass with no Player or window. end is the IdentifyPass end value
    // expected, and lastName is the second name of the pass.
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("lastName");
    QTest::newRow("completed") << QByteArray("") << "" << int(IdentifyPass::Completed) << "/m/silent-b.wav";
    QTest::newRow("died") << QByteArray("crash") << "" << int(IdentifyPass::Died) << "/m/silent-b.wav";
    QTest::newRow("cancelled") << QByteArray("hang") << "cancel" << int(IdentifyPass::Cancelled)
                               << "/m/silent-b.wav";
    // With a 200 ms silence limit, the silent name ends the pass as Silent.
    QTest::newRow("silent") << QByteArray("hang") << "silence" << int(IdentifyPass::Silent) << "/m/silent-b.wav";
    // In hang mode a name containing "endless" floods the output, which ends the pass as Flooded.
    QTest::newRow("endless") << QByteArray("hang") << "" << int(IdentifyPass::Flooded) << "/m/endless-b.wav";
    // Each name within its share and its time, the pass over both.
    QTest::newRow("more output than one name may print")
        << QByteArray("wordy") << "" << int(IdentifyPass::Completed) << "/m/b.wav";
    // Each paced name takes 2 s, under the 3500 ms limit, while the pass takes about 4 s, over it,
    // so the limit applies to each name.
    QTest::newRow("longer than the limit in all") << QByteArray("paced") << "slow names"
                                                  << int(IdentifyPass::Completed) << "/m/b.wav";
}

void IdentifyPlayerTest::passEndsWithoutAWindow()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, action);
    QFETCH(int, end);
    QFETCH(QString, lastName);
    useFake(mode.constData());
    IdentifyQueue queue;
    queue.add(QStringList{QStringLiteral("/m/a.wav"), lastName}, IdentifyQueue::Add);
    // 1 << 20 (1048576) is far more than the two queued names, so the pass takes both.
    IdentifyPass pass(queue.take(1 << 20));
    if (action == QLatin1String("silence"))
        pass.setSilenceLimit(200);
    // The fake takes 2 s a name.
    if (action == QLatin1String("slow names"))
        pass.setSilenceLimit(3500);
    QSignalSpy finished(&pass, &IdentifyPass::finished);
    QVERIFY(pass.start());
    // startError is 0 when the start succeeded.
    QCOMPARE(pass.startError(), 0);
    if (action == QLatin1String("cancel")) {
        QTRY_VERIFY_WITH_TIMEOUT(pass.output().contains("/m/silent-b.wav"), vembatest::LongWait);
        // The cancel comes only once the silent name is announced, so the pass is sure to be
        // hanging on it.
        pass.cancel();
    }
    QVERIFY(finished.wait(vembatest::LongWait));
    // finished is emitted exactly once, whatever ended the pass.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!pass.isRunning());
    QCOMPARE(int(pass.end()), end);
    // lastName is the last name the child announced, the one the pass ended on.
    QCOMPARE(pass.lastName(), lastName);
    QVERIFY(pass.output().startsWith("\nPlaying /m/a.wav."));
    // A name given up for its endless output leaves none of it behind.
    if (end == IdentifyPass::Flooded)
        QCOMPARE(pass.output(), QByteArray("\nPlaying /m/a.wav.\nStarting playback...\n\n"));
}

VEMBA_TEST_MAIN_APP(IdentifyPlayerTest, QPEApplication)
#include "tst_identify_player.moc"
