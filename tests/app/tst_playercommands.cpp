/*
 * Drives Player::sendCommand against real child processes and checks what arrives on their stdin.
 * Each test gives the Player's own OProcess new arguments: a shell that execs cat into a file in a
 * temporary directory records every byte sent, and sleep gives a child that never reads.
 * PlayerTestAccess reads how many commands the Player's run object still holds, which must be zero
 * once they are written or dropped. cleanup ends any live child before deleting the Player, so
 * each test starts with a new Player and no child.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "oprocess.h"
#include "playbackrun.h"
#include "player.h"
#include "qpeapplication.h"
#include "testenv.h"

// Reads the count of commands the Player's run object still holds for a child; the tests expect 0
// once commands are written or dropped.
class PlayerTestAccess
{
public:
    static int queued(const Player &p) { return p.run->queuedCommands(); }
};

// Slave commands: every one given while a child runs reaches that child, in
// order, and none reaches a later child.
class TestPlayerCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void droppedWithoutChild();
    void commandsOfOneTurnAllArrive_data();
    void commandsOfOneTurnAllArrive();
    void nothingReachesTheNextChild();

private:
    // Runs a child that copies its stdin into the file.
    void startRecorder(const QString &file);
    QByteArray waitForContents(const QString &file, const QByteArray &expected);
    void endChild();

    // Holds one recording file per test or data row and lives as long as the test object, so files
    // of earlier rows stay until the end.
    QTemporaryDir dir;
    Player *player = nullptr;
};

void TestPlayerCommands::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("vemba2"));
    QVERIFY(dir.isValid());
}

void TestPlayerCommands::init()
{
    player = new Player;
}

void TestPlayerCommands::cleanup()
{
    // The child is ended before the Player is deleted, so no process started here outlives its
    // test or is still running when the next one starts.
    endChild();
    delete player;
    player = nullptr;
}

void TestPlayerCommands::startRecorder(const QString &file)
{
    OProcess *proc = player->process;
    proc->clearArguments();
    proc->addArgument("sh");
    proc->addArgument("-c");
    // exec replaces the shell with cat, so the process the Player watches and kills is the one
    // reading stdin, and every byte it receives goes into the file.
    proc->addArgument(QStringLiteral("exec cat > '%1'").arg(file));
    QVERIFY(proc->start(OProcess::NotifyOnExit, OProcess::AllChannels));
}

QByteArray TestPlayerCommands::waitForContents(const QString &file, const QByteArray &expected)
{
    QByteArray contents;
    // The caller compares what came, which says more than a time-out would.
    static_cast<void>(QTest::qWaitFor([&] {
        // Each poll reopens and rereads the whole file; if it cannot be opened, the previous read
        // is kept.
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            contents = f.readAll();
        return contents == expected;
    }, vembatest::LongWait));
    return contents;
}

void TestPlayerCommands::endChild()
{
    OProcess *proc = player ? player->process : nullptr;
    // Nothing to do without a Player or a running child, as after droppedWithoutChild or after a
    // test has killed its child itself.
    if (!proc || !proc->isRunning())
        return;
    // The spy exists before the kill, so the exit signal cannot be missed.
    QSignalSpy exited(proc, &OProcess::processExited);
    proc->kill(SIGTERM);
    QVERIFY(exited.wait(vembatest::LongWait));
}

void TestPlayerCommands::droppedWithoutChild()
{
    // No child was started, so these commands must be dropped rather than kept for a later child.
    player->sendCommand(QStringLiteral("pause\n"));
    player->sendCommand(QStringLiteral("quit\n"));
    QCOMPARE(PlayerTestAccess::queued(*player), 0);
}

void TestPlayerCommands::commandsOfOneTurnAllArrive_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("pause, quit") << QStringList{"pause\n", "quit\n"};
    QTest::newRow("one") << QStringList{"osd\n"};
    QTest::newRow("many") << QStringList{"seek 10 0\n", "seek -10 0\n", "osd\n", "sub_visibility\n",
                                         "pt_step +1\n", "pause\n", "pause\n", "quit\n"};
}

void TestPlayerCommands::commandsOfOneTurnAllArrive()
{
    QFETCH(QStringList, commands);
    // One file per row: the tag "pause, quit" gives the file name "pause,_quit".
    const QString file = dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    startRecorder(file);
    QByteArray expected;
    // All commands go out in one turn with no waiting between them, and the expected bytes are
    // their concatenation in send order, e.g. "pause\nquit\n".
    for (const QString &c : commands) {
        player->sendCommand(c);
        expected += c.toLatin1();
    }
    QCOMPARE(waitForContents(file, expected), expected);
    // Once everything has arrived, nothing may remain queued.
    QTRY_COMPARE_WITH_TIMEOUT(PlayerTestAccess::queued(*player), 0, vembatest::LongWait);
}

void TestPlayerCommands::nothingReachesTheNextChild()
{
    OProcess *proc = player->process;
    proc->clearArguments();
    // sleep never reads its stdin, so commands sent to it can still be pending when it is killed.
    proc->addArgument("sleep");
    proc->addArgument("30");
    QVERIFY(proc->start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QSignalSpy exited(proc, &OProcess::processExited);
    player->sendCommand(QStringLiteral("pause\n"));
    player->sendCommand(QStringLiteral("quit\n"));
    player->sendCommand(QStringLiteral("osd\n"));
    // SIGKILL ends the child at once, possibly with all three commands still queued; its exit must
    // be seen before the next child starts.
    proc->kill(SIGKILL);
    QVERIFY(exited.wait(vembatest::LongWait));

    const QString file = dir.filePath(QStringLiteral("next"));
    startRecorder(file);
    player->sendCommand(QStringLiteral("sub_visibility\n"));
    QCOMPARE(waitForContents(file, "sub_visibility\n"), QByteArray("sub_visibility\n"));
    // A stray write could land after the first match, so the file is read once more after a short
    // pause; anything beyond "sub_visibility\n" would have been meant for the killed child.
    QTest::qWait(100);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("sub_visibility\n"));
}

VEMBA_TEST_MAIN_APP(TestPlayerCommands, QPEApplication)
#include "tst_playercommands.moc"
