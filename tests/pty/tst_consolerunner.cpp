/*
 * Tests ConsoleRunner, which runs a command on a pseudo-terminal, hands its output out through
 * block_in, takes input through send_string and send_bytes, and reports the command's wait status
 * through done. Most tests build a runner, attach an Output to collect its blocks, spy on done,
 * start a command built with PtyArgv, then wait for done and check the bytes and the status. The
 * file defines its own read, which forwards to the next read found through dlsym. The one
 * exception is the descriptor stored in endOfFileOn, whose next read returns 0 once, so a test can
 * fake end-of-file on the terminal's master side.
 */
#include "consolerunner.h"
#include "ptyargv.h"
#include "testenv.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ReadFn = ssize_t (*)(int, void *, size_t);
// Looked up once, before main.
const ReadFn realRead = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
// The descriptor whose next read reports end-of-file; -1: none.
std::atomic<int> endOfFileOn{-1};

} // namespace

// This program's read comes before the C library's, so that a test can have
// the terminal report end-of-file, which no real command makes it do.
extern "C" ssize_t read(int fd, void *buffer, size_t size)
{
    // compare_exchange_strong resets endOfFileOn to -1 only when it equals fd, so exactly one read
    // on the marked descriptor returns 0 and clears the mark atomically. Without the fd >= 0 test,
    // a read on -1 while nothing is marked would match and return 0 instead of the library's
    // error.
    int expected = fd;
    if (fd >= 0 && endOfFileOn.compare_exchange_strong(expected, -1))
        return 0;
    // realRead is resolved during static initialisation with RTLD_NEXT, so it is the C library's
    // read, not this one.
    return realRead(fd, buffer, size);
}

namespace {

// The master side of the open pseudo-terminal, or -1.
int openMaster()
{
    // Scans descriptors 3 to 1023 and returns the lowest whose /proc link names the
    // pseudo-terminal multiplexer device.
    for (int fd = 3; fd < 1024; ++fd) {
        char link[64];
        const QByteArray path = "/proc/self/fd/" + QByteArray::number(fd);
        // readlink neither terminates nor fully reports a truncated name, so only n bytes are
        // used; a closed descriptor gives -1 and an empty target that matches nothing.
        const ssize_t n = ::readlink(path.constData(), link, sizeof link - 1);
        const QByteArray target = n > 0 ? QByteArray(link, int(n)) : QByteArray();
        if (target == "/dev/ptmx" || target == "/dev/pts/ptmx")
            return fd;
    }
    return -1;
}

// Collects what a runner hands out and notes any block that breaks the
// promise of 1 to 4096 bytes followed by a NUL.
struct Output
{
    QByteArray bytes;
    // Counts emissions, so a test can check how finely output was split.
    int blocks = 0;
    // Sticky: one bad block marks the whole run.
    bool badBlock = false;

    void attach(ConsoleRunner *runner)
    {
        QObject::connect(runner, &ConsoleRunner::block_in, runner, [this](const char *data, int len) {
            // data[len] reads the byte just past the block, so every block must come with len + 1
            // readable bytes.
            if (len < 1 || len > 4096 || data[len] != '\0')
                badBlock = true;
            bytes.append(data, len);
            ++blocks;
        });
    }
};

bool waitDone(QSignalSpy &spy)
{
    // done may already have been emitted before the wait starts; spy.wait alone would then wait
    // for a second emission and time out.
    return !spy.isEmpty() || spy.wait(vembatest::LongWait);
}

} // namespace

class TestConsoleRunner : public QObject
{
    Q_OBJECT

private slots:
    void outputArrivesInBlocks_data();
    void outputArrivesInBlocks();
    void inputReachesCommand();
    void inputTheTerminalCannotTakeAtOnceIsQueued();
    void ttyInsideNamesDeviceName();
    void commandLeadsSessionOnItsTerminal();
    void foreignDescriptorsAreNotInherited();
    void endOfFileFromTheTerminalEndsTheConnection();
    void doneCarriesWaitStatus_data();
    void doneCarriesWaitStatus();
    void destructorEndsCommand_data();
    void destructorEndsCommand();
    void idleRunnerEmitsNothing();
    void sendWithoutTerminalWritesNowhere();
};

void TestConsoleRunner::outputArrivesInBlocks_data()
{
    // Each row is a script for sh -c, the exact bytes expected back, and the fewest blocks those
    // bytes may come in.
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("minBlocks");

    // The terminal turns each newline into CR LF.
    QTest::newRow("two lines") << QByteArray("printf 'one\\ntwo\\n'") << QByteArray("one\r\ntwo\r\n") << 1;
    // At most 4096 bytes per block, 20000 bytes need at least 5 blocks: four blocks hold only
    // 16384.
    QTest::newRow("more than one read") << QByteArray("head -c 20000 /dev/zero | tr '\\0' a")
                                        << QByteArray(20000, 'a') << 5;
    // Output written just before the command exits must still be delivered, not lost when done
    // arrives.
    QTest::newRow("output right before exit 0")
        << QByteArray("printf last; exit 0") << QByteArray("last") << 1;
}

void TestConsoleRunner::outputArrivesInBlocks()
{
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, expected);
    QFETCH(int, minBlocks);

    ConsoleRunner runner;
    Output out;
    out.attach(&runner);
    QSignalSpy done(&runner, &ConsoleRunner::done);
    PtyArgv args({ "sh", "-c", QString::fromLatin1(script) });
    QCOMPARE(runner.run(args.path(), args.argv()), 0);
    QVERIFY(waitDone(done));

    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toInt(), 0);
    QCOMPARE(out.bytes, expected);
    QVERIFY(out.blocks >= minBlocks);
    QVERIFY(!out.badBlock);
}

void TestConsoleRunner::inputReachesCommand()
{
    ConsoleRunner runner;
    Output out;
    out.attach(&runner);
    QSignalSpy done(&runner, &ConsoleRunner::done);
    PtyArgv args({ "cat" });
    QCOMPARE(runner.run(args.path(), args.argv()), 0);

    // A null string must send nothing: the final comparison allows only the two copies of hello.
    runner.send_string(nullptr);
    runner.send_string("hello\n");
    // Once from the terminal's echo, once from cat.
    QVERIFY(QTest::qWaitFor([&] { return out.bytes.count("hello\r\n") == 2; }, vembatest::LongWait));
    // cat is still waiting for input, so done must not have arrived yet.
    QVERIFY(done.isEmpty());

    // End-of-file at the start of a line ends cat.
    runner.send_bytes("\x04", 1);
    QVERIFY(waitDone(done));
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toInt(), 0);
    // An exact comparison: nothing arrives besides the echo and cat's copy.
    QCOMPARE(out.bytes, QByteArray("hello\r\nhello\r\n"));
}

void TestConsoleRunner::inputTheTerminalCannotTakeAtOnceIsQueued()
{
    // Far more than a terminal buffers, sent in pieces big and small.
    QByteArray input;
    for (int i = 0; i < 8000; ++i)
        input += QByteArray("line ") + QByteArray::number(i) + " of the input\n";
    // md5sum prints the hex digest, two spaces and "-" when it reads standard input.
    const QByteArray digest = QCryptographicHash::hash(input, QCryptographicHash::Md5).toHex();

    ConsoleRunner runner;
    Output out;
    out.attach(&runner);
    QSignalSpy done(&runner, &ConsoleRunner::done);
    PtyArgv args({ "md5sum" });
    QCOMPARE(runner.run(args.path(), args.argv()), 0);

    // 91445 bytes go in one call, then the remaining 91445 in 118 calls of 777 bytes, the last
    // carrying 536. All of it is sent before the command reads, so what the terminal cannot take
    // must be queued and written in order.
    const int firstPart = input.size() / 2;
    runner.send_bytes(input.constData(), firstPart);
    for (int at = firstPart; at < input.size(); at += 777)
        runner.send_bytes(input.constData() + at, qMin<int>(777, input.size() - at));
    // The end-of-file character only counts once it reaches the terminal after all queued input.
    runner.send_bytes("\x04", 1);

    QVERIFY(waitDone(done));
    QCOMPARE(done.at(0).at(0).toInt(), 0);
    // contains rather than equality, since the terminal's echo of the input comes back too; on
    // failure the last 200 bytes are shown.
    QVERIFY2(out.bytes.contains(digest + "  -"), out.bytes.right(200).constData());
}

void TestConsoleRunner::ttyInsideNamesDeviceName()
{
    ConsoleRunner runner;
    Output out;
    out.attach(&runner);
    QSignalSpy done(&runner, &ConsoleRunner::done);
    PtyArgv args({ "tty" });
    QCOMPARE(runner.run(args.path(), args.argv()), 0);
    QVERIFY(waitDone(done));

    // deviceName is still readable after done, and tty's own answer must match it.
    const QByteArray name(runner.deviceName());
    QVERIFY(name.startsWith("/dev/"));
    QCOMPARE(out.bytes.trimmed(), name);
    QCOMPARE(done.at(0).at(0).toInt(), 0);
}

void TestConsoleRunner::commandLeadsSessionOnItsTerminal()
{
    // /dev/tty is the controlling terminal: the text comes back through the
    // runner only when that is the runner's terminal.
    ConsoleRunner runner;
    Output out;
    out.attach(&runner);
    QSignalSpy done(&runner, &ConsoleRunner::done);
    // The fields of /proc/PID/stat, in order, are pid, command, state, parent, process group and
    // session; the command here is sh, which has no spaces, so read splits them correctly.
    PtyArgv args({ "sh", "-c",
                   "echo via-controlling-terminal > /dev/tty;"
                   "read -r pid comm state ppid pgrp sid rest < /proc/$$/stat;"
                   "echo \"ids $pid $pgrp $sid\"" });
    QCOMPARE(runner.run(args.path(), args.argv()), 0);
    QVERIFY(waitDone(done));

    QVERIFY2(out.bytes.contains("via-controlling-terminal\r\n"), out.bytes.constData());
    const int at = out.bytes.indexOf("ids ");
    QVERIFY(at >= 0);
    const QList<QByteArray> ids = out.bytes.mid(at + 4).trimmed().split(' ');
    QCOMPARE(ids.size(), 3);
    // Process group and session equal to the pid mean the shell leads both.
    QCOMPARE(ids.at(1), ids.at(0));
    QCOMPARE(ids.at(2), ids.at(0));
}

void TestConsoleRunner::foreignDescriptorsAreNotInherited()
{
    const int open = ::open("/dev/null", O_RDONLY);
    QVERIFY(open >= 0);
    // F_DUPFD gives the lowest free number from 300 up, and the copy has close-on-exec clear, so a
    // plain exec would hand it on.
    const int leaked = ::fcntl(open, F_DUPFD, 300);
    ::close(open);
    QVERIFY(leaked >= 300);
    QVERIFY(!(::fcntl(leaked, F_GETFD) & FD_CLOEXEC));

    ConsoleRunner runner;
    Output out;
    out.attach(&runner);
    QSignalSpy done(&runner, &ConsoleRunner::done);
    // $$ is the shell, so ls lists the shell's descriptors, not its own.
    PtyArgv args({ "sh", "-c", "ls -1 /proc/$$/fd" });
    QCOMPARE(runner.run(args.path(), args.argv()), 0);
    QVERIFY(waitDone(done));
    ::close(leaked);

    // simplified turns the CR LF line ends into single spaces before the split.
    const QList<QByteArray> fds = out.bytes.simplified().split(' ');
    QVERIFY2(fds.contains("0") && fds.contains("1") && fds.contains("2"), out.bytes.constData());
    QVERIFY2(!fds.contains(QByteArray::number(leaked)), out.bytes.constData());
}

void TestConsoleRunner::endOfFileFromTheTerminalEndsTheConnection()
{
    ConsoleRunner runner;
    Output out;
    out.attach(&runner);
    QSignalSpy done(&runner, &ConsoleRunner::done);
    PtyArgv args({ "cat" });
    QCOMPARE(runner.run(args.path(), args.argv()), 0);
    // Searched only after run, once the runner's master is open.
    const int master = openMaster();
    QVERIFY(master >= 0);
    // Arms the replacement read for the master only.
    endOfFileOn = master;
    // The echo makes the terminal readable; its read says end-of-file.
    runner.send_string("x\n");
    QVERIFY(waitDone(done));
    // A value of -1 proves that the faked end-of-file was actually read.
    QCOMPARE(endOfFileOn.load(), -1);
    QCOMPARE(done.count(), 1);
    // cat still ran: it was hung up.
    const int status = done.at(0).at(0).toInt();
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGHUP);
    // No blocks, because the only read of the echo returned 0.
    QCOMPARE(out.blocks, 0);
    QVERIFY(!out.badBlock);
}

void TestConsoleRunner::doneCarriesWaitStatus_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("status");

    QTest::newRow("exit 0") << QStringList{ "sh", "-c", "exit 0" } << 0;
    // A wait status keeps the exit code in bits 8 to 15: 3 << 8 is 0x300.
    QTest::newRow("exit 3") << QStringList{ "sh", "-c", "exit 3" } << 0x300;
    // The command lets go of its terminal before exiting, and done must still carry the later exit
    // status.
    QTest::newRow("lets go of the terminal, then exit 3")
        << QStringList{ "sh", "-c", "exec 0<&- 1>&- 2>&-; sleep 0.1; exit 3" } << 0x300;
    // Death by a signal without a core dump leaves just the signal number in the status.
    QTest::newRow("killed by SIGTERM") << QStringList{ "sh", "-c", "kill -TERM $$" } << int(SIGTERM);
    // 0xFF00 is exit code 255. It is expected whether the lookup fails, the file is missing or the
    // path is a folder.
    QTest::newRow("not on the search path") << QStringList{ "vemba-no-such-command" } << 0xFF00;
    QTest::newRow("no such file") << QStringList{ "/nonexistent/vemba-command" } << 0xFF00;
    QTest::newRow("a folder") << QStringList{ "/" } << 0xFF00;
}

void TestConsoleRunner::doneCarriesWaitStatus()
{
    QFETCH(QStringList, command);
    QFETCH(int, status);

    ConsoleRunner runner;
    QSignalSpy done(&runner, &ConsoleRunner::done);
    PtyArgv args(command);
    // run returns 0 even for a command that cannot be executed; the failure shows up only in
    // done's status.
    QCOMPARE(runner.run(args.path(), args.argv()), 0);
    QVERIFY(waitDone(done));
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toInt(), status);
}

// How the test process treats SIGHUP while run starts the command, which inherits that treatment.
enum class Inherited { Nothing, IgnoredHangup, BlockedHangup };
Q_DECLARE_METATYPE(Inherited)

void TestConsoleRunner::destructorEndsCommand_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<Inherited>("inherited");
    QTest::addColumn<int>("signal");

    // The shell reports its pid and then execs sleep, so the reported pid becomes sleep's.
    const QString plain = QStringLiteral("echo ready $$; exec sleep 30");
    QTest::newRow("hung up") << plain << Inherited::Nothing << int(SIGHUP);
    QTest::newRow("hung up though the program ignores SIGHUP")
        << plain << Inherited::IgnoredHangup << int(SIGHUP);
    QTest::newRow("hung up though the program blocks SIGHUP")
        << plain << Inherited::BlockedHangup << int(SIGHUP);
    // trap '' HUP sets SIGHUP to ignored, which survives the exec into sleep, so the test expects
    // the destructor to end it with SIGKILL.
    QTest::newRow("ignores the hang-up, killed")
        << QStringLiteral("trap '' HUP; echo ready $$; exec sleep 30") << Inherited::Nothing << int(SIGKILL);
}

void TestConsoleRunner::destructorEndsCommand()
{
    QFETCH(QString, script);
    QFETCH(Inherited, inherited);
    QFETCH(int, signal);

    auto runner = std::make_unique<ConsoleRunner>();
    Output out;
    out.attach(runner.get());
    QSignalSpy done(runner.get(), &ConsoleRunner::done);
    PtyArgv args({ "sh", "-c", script });

    // Saved so the test process gets its own disposition and mask back right after run.
    struct sigaction oldAction;
    sigset_t oldMask;
    if (inherited == Inherited::IgnoredHangup) {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGHUP, &ignore, &oldAction);
    } else if (inherited == Inherited::BlockedHangup) {
        sigset_t hup;
        sigemptyset(&hup);
        sigaddset(&hup, SIGHUP);
        ::sigprocmask(SIG_BLOCK, &hup, &oldMask);
    }
    // An ignored disposition and a blocked mask carry through fork and exec, so the command starts
    // with them.
    const int started = runner->run(args.path(), args.argv());
    if (inherited == Inherited::IgnoredHangup)
        ::sigaction(SIGHUP, &oldAction, nullptr);
    else if (inherited == Inherited::BlockedHangup)
        ::sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    QCOMPARE(started, 0);

    // The CR LF ends the ready line, so both words have arrived.
    QVERIFY(QTest::qWaitFor([&] { return out.bytes.contains("\r\n"); }, vembatest::LongWait));
    const QList<QByteArray> words = out.bytes.simplified().split(' ');
    QCOMPARE(words.size(), 2);
    const pid_t pid = pid_t(words.at(1).toInt());
    QVERIFY(pid > 0);

    QElapsedTimer clock;
    clock.start();
    // Destroying the runner must emit done exactly once and return within 10 seconds, well before
    // sleep 30 would end.
    runner.reset();
    QVERIFY(clock.elapsed() < 10000);

    QCOMPARE(done.count(), 1);
    const int status = done.at(0).at(0).toInt();
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), signal);
    // Waited for, so gone.
    QCOMPARE(::kill(pid, 0), -1);
    QCOMPARE(errno, ESRCH);
}

void TestConsoleRunner::idleRunnerEmitsNothing()
{
    {
        // A runner that never ran emits nothing from donePty and has an empty device name.
        ConsoleRunner never;
        QSignalSpy done(&never, &ConsoleRunner::done);
        never.donePty();
        QCOMPARE(done.count(), 0);
        QCOMPARE(QByteArray(never.deviceName()), QByteArray());
    }

    auto runner = std::make_unique<ConsoleRunner>();
    QSignalSpy done(runner.get(), &ConsoleRunner::done);
    PtyArgv args({ "true" });
    QCOMPARE(runner->run(args.path(), args.argv()), 0);
    QVERIFY(waitDone(done));
    // donePty, error and queued events after done must not emit a second done.
    runner->donePty();
    runner->error();
    QCoreApplication::processEvents();
    runner.reset();
    QCOMPARE(done.count(), 1);
}

void TestConsoleRunner::sendWithoutTerminalWritesNowhere()
{
    // Descriptor 0 is a descriptor like any other, not "no terminal".
    int fds[2];
    // The write end of a non-blocking pipe becomes descriptor 0, so any write to descriptor 0
    // lands in the pipe.
    QCOMPARE(::pipe2(fds, O_NONBLOCK), 0);
    const int savedStdin = ::dup(STDIN_FILENO);
    QVERIFY(savedStdin >= 0);
    ::dup2(fds[1], STDIN_FILENO);

    ConsoleRunner never;
    never.send_string("never");
    ConsoleRunner ended;
    QSignalSpy done(&ended, &ConsoleRunner::done);
    PtyArgv args({ "true" });
    const int started = ended.run(args.path(), args.argv());
    // After done the runner has no terminal, and both sends below must write nothing.
    const bool ends = started == 0 && waitDone(done);
    ended.send_string("ended");
    ended.send_bytes("x", 1);

    ::dup2(savedStdin, STDIN_FILENO);
    ::close(savedStdin);
    char buffer[16];
    // A non-blocking read from an empty pipe fails with EAGAIN, proving that nothing was written.
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    // Saved before close can overwrite errno.
    const int readError = errno;
    ::close(fds[0]);
    ::close(fds[1]);

    // Checks come only after descriptor 0 is restored, so a failure cannot leave it replaced.
    QCOMPARE(started, 0);
    QVERIFY(ends);
    QCOMPARE(n, ssize_t(-1));
    QCOMPARE(readError, EAGAIN);
}

VEMBA_TEST_MAIN_CORE(TestConsoleRunner)
#include "tst_consolerunner.moc"
