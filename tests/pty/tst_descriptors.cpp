/*
 * Checks what ConsoleRunner leaves behind in the process: its descriptor table and its children.
 * The helpers list /proc/self/fd, pick out the entries linking to the pseudo-terminal devices, and
 * probe waitpid for children not yet reaped. The tests cover two hundred runs of mixed outcomes
 * and the master being the only terminal descriptor the parent keeps. They also cover a run that
 * fails when no descriptor is free, which must change nothing and leave the runner usable.
 */
#include "consolerunner.h"
#include "ptyargv.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QStringList openDescriptors()
{
    // System makes links to devices, pipes and sockets count, which Files alone would skip.
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
}

QStringList terminalDescriptors()
{
    QStringList result;
    for (const QString &fd : openDescriptors()) {
        const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd);
        // A master links to /dev/ptmx, a slave to a /dev/pts entry.
        if (target == QLatin1String("/dev/ptmx") || target.startsWith(QLatin1String("/dev/pts/")))
            result << fd;
    }
    return result;
}

bool hasUnwaitedChild()
{
    int status;
    // waitpid returns 0 for a running child, a pid when it reaps a finished one, and -1 with
    // ECHILD only when there are no children. Anything else therefore means a child existed; a
    // finished one is reaped by this call.
    return ::waitpid(-1, &status, WNOHANG) != -1 || errno != ECHILD;
}

} // namespace

class TestDescriptors : public QObject
{
    Q_OBJECT

private slots:
    void manyRunsLeaveDescriptorsAsTheyWere();
    void terminalIsOnlyMasterAndCloseOnExec();
    void noPseudoTerminalFailsRunAndNothingElse();
};

void TestDescriptors::manyRunsLeaveDescriptorsAsTheyWere()
{
    const QStringList before = openDescriptors();

    ConsoleRunner runner;
    QSignalSpy done(&runner, &ConsoleRunner::done);
    PtyArgv finishes({ "true" });
    PtyArgv missing({ "vemba-no-such-command" });
    PtyArgv hungUp({ "cat" });
    // Cycles through a normal exit, a command that cannot be executed, and cat, which only ends
    // when its terminal goes away; a leak of one descriptor per run would show in the final
    // comparison.
    for (int i = 0; i < 200; ++i) {
        const PtyArgv &args = i % 3 == 0 ? finishes : i % 3 == 1 ? missing : hungUp;
        QCOMPARE(runner.run(args.path(), args.argv()), 0);
        // donePty ends cat's run; without it cat would wait for input until the timeout.
        if (&args == &hungUp)
            runner.donePty();
        QVERIFY(!done.isEmpty() || done.wait(vembatest::LongWait));
        QCOMPARE(done.count(), 1);
        done.clear();
    }
    // Lets queued events run before the descriptors are compared.
    QCoreApplication::processEvents();

    QCOMPARE(openDescriptors(), before);
    QVERIFY(!hasUnwaitedChild());
}

void TestDescriptors::terminalIsOnlyMasterAndCloseOnExec()
{
    const QStringList before = terminalDescriptors();

    ConsoleRunner runner;
    QSignalSpy done(&runner, &ConsoleRunner::done);
    PtyArgv args({ "cat" });
    QCOMPARE(runner.run(args.path(), args.argv()), 0);

    QStringList added = terminalDescriptors();
    for (const QString &fd : before)
        added.removeOne(fd);
    // Flags and link target are read before donePty closes the master; -1 and empty mean anything
    // other than exactly one new descriptor.
    const int flags = added.size() == 1 ? ::fcntl(added.first().toInt(), F_GETFD) : -1;
    const QString target = added.size() == 1
        ? QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + added.first()) : QString();
    runner.donePty();
    // donePty delivers done at once, without an event loop.
    QCOMPARE(done.count(), 1);

    // The slave belongs to the child alone, so the command sees its end.
    QCOMPARE(added.size(), 1);
    QCOMPARE(target, QStringLiteral("/dev/ptmx"));
    QVERIFY(flags >= 0 && (flags & FD_CLOEXEC));
    QCOMPARE(terminalDescriptors(), before);
}

void TestDescriptors::noPseudoTerminalFailsRunAndNothingElse()
{
    struct rlimit old;
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &old), 0);
    // Asking for a copy from 0 up returns the lowest free descriptor. If 0 to 9 are open that is
    // 10, and a limit of 10 then leaves no number to give.
    const int lowestFree = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
    QVERIFY(lowestFree >= 0);
    ::close(lowestFree);
    const QStringList before = openDescriptors();

    ConsoleRunner runner;
    QSignalSpy done(&runner, &ConsoleRunner::done);
    PtyArgv args({ "true" });
    // run is expected to print a warning starting with its name.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ConsoleRunner::run\\(\\)")));

    // With every descriptor below the limit in use, openpty has none to give.
    // The run happens in the application's loop, which it asks to end with 1.
    struct rlimit none = old;
    none.rlim_cur = rlim_t(lowestFree);
    int failed = 0;
    bool limited = false;
    bool ptyRefused = false;
    QTimer::singleShot(0, &runner, [&] {
        limited = ::setrlimit(RLIMIT_NOFILE, &none) == 0;
        failed = runner.run(args.path(), args.argv());
        // Confirms that the lowered limit really stops a pseudo-terminal from opening.
        ptyRefused = ::open("/dev/ptmx", O_RDWR | O_CLOEXEC) < 0 && errno == EMFILE;
        ::setrlimit(RLIMIT_NOFILE, &old);
    });
    QTimer guard;
    guard.setSingleShot(true);
    // If nothing ends the loop within 10 seconds, exec returns 99, which fails the comparison with
    // 1.
    connect(&guard, &QTimer::timeout, &runner, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    const int exitCode = QCoreApplication::exec();
    guard.stop();
    // Skipped only after the loop has ended and the guard has stopped.
    if (!limited)
        QSKIP("cannot lower the descriptor limit");
    QVERIFY(ptyRefused);
    QCOMPARE(exitCode, 1);

    // A failed run returns -1 and must leave no child, no new descriptor and no done.
    QCOMPARE(failed, -1);
    QVERIFY(!hasUnwaitedChild());
    QCOMPARE(openDescriptors(), before);
    QCoreApplication::processEvents();
    QCOMPARE(done.count(), 0);

    // Once the limit is back, the same runner starts a command normally.
    QCOMPARE(runner.run(args.path(), args.argv()), 0);
    QVERIFY(done.wait(vembatest::LongWait));
    QCOMPARE(done.at(0).at(0).toInt(), 0);
}

VEMBA_TEST_MAIN_CORE(TestDescriptors)
#include "tst_descriptors.moc"
