// Every way a start can fail, made to happen on purpose: this program puts
// its own socketpair, pipe2, vfork, syscall and close in front of the C
// library's, and lets each fail on request.

#include "oprocess.h"
#include "processprobe.h"
#include "testenv.h"

#include <QSignalSpy>

#include <atomic>

#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <unistd.h>

using processprobe::openDescriptors;
using processprobe::ProbeProcess;
using processprobe::zombieChildren;

namespace {

using SocketpairFn = int (*)(int, int, int, int *);
using Pipe2Fn = int (*)(int *, int);
using ForkFn = pid_t (*)();
using SyscallFn = long (*)(long, ...);
using CloseFn = int (*)(int);

// Returns the cached pointer, looking the name up with RTLD_NEXT on first use so that it finds the
// definition after this program's own, which is the C library's; a failed lookup leaves the
// pointer null.
template<typename Fn>
Fn next(Fn &cached, const char *name)
{
    if (!cached)
        cached = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    return cached;
}

// Each pointer starts null and is set once by next, here before main through resolved.
SocketpairFn realSocketpair = nullptr;
Pipe2Fn realPipe2 = nullptr;
ForkFn realFork = nullptr;
SyscallFn realSyscall = nullptr;
CloseFn realClose = nullptr;

// Looked up before main, so that a forked child never needs the dynamic linker.
const bool resolved = next(realSocketpair, "socketpair") && next(realPipe2, "pipe2")
    && next(realFork, "fork") && next(realSyscall, "syscall") && next(realClose, "close");

// 0: pass through; n > 0: the n-th call from now fails; -1: every call fails.
std::atomic<int> failSocketpair{0};
// Same meaning as failSocketpair: 0 passes, n > 0 fails the n-th call from now, -1 fails every
// call.
std::atomic<int> failPipe2{0};
std::atomic<int> failFork{0};
// Plain flags read only by the syscall wrapper: while set, every setgid (or setuid) system call
// fails.
bool failSetgid = false;
bool failSetuid = false;
// Counts close calls that failed with EBADF, a descriptor closed twice or never open, but only in
// the test process itself.
std::atomic<int> badCloses{0};
// Taken at static start, so a forked child's close calls, where getpid differs, are left out of
// badCloses.
pid_t testPid = getpid();

// Counts down one step per call: from 3, the first call stores 2 and passes, the second stores 1
// and passes, the third stores 0 and fails, and later calls pass again; a negative value fails
// every call and is never changed.
bool shouldFail(std::atomic<int> &counter)
{
    const int value = counter.load();
    if (value == 0)
        return false;
    if (value < 0)
        return true;
    if (value == 1) {
        counter.store(0);
        return true;
    }
    counter.store(value - 1);
    return false;
}

} // namespace

// EMFILE makes the refusal look like a full descriptor table.
extern "C" int socketpair(int domain, int type, int protocol, int fds[2])
{
    if (shouldFail(failSocketpair)) {
        errno = EMFILE;
        return -1;
    }
    return next(realSocketpair, "socketpair")(domain, type, protocol, fds);
}

extern "C" int pipe2(int fds[2], int flags)
{
    if (shouldFail(failPipe2)) {
        errno = EMFILE;
        return -1;
    }
    return next(realPipe2, "pipe2")(fds, flags);
}

// A function cannot hand on vfork; fork does all that vfork promises.
extern "C" pid_t vfork()
{
    // EAGAIN is the error a fork gives when no further process can be made.
    if (shouldFail(failFork)) {
        errno = EAGAIN;
        return -1;
    }
    return next(realFork, "fork")();
}

// Copies six long arguments and hands them all on, since a variadic call cannot be forwarded as it
// stands; only setgid and setuid are intercepted.
extern "C" long syscall(long number, ...)
{
    va_list args;
    va_start(args, number);
    long a[6];
    for (long &value : a)
        value = va_arg(args, long);
    va_end(args);
    // EPERM makes the call look as if the process lacked the privilege to change its ids.
    if ((number == SYS_setgid && failSetgid) || (number == SYS_setuid && failSetuid)) {
        errno = EPERM;
        return -1;
    }
    return next(realSyscall, "syscall")(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

extern "C" int close(int fd)
{
    // The real close always runs first, so the wrapper only observes and never changes the result.
    const int result = next(realClose, "close")(fd);
    if (result < 0 && errno == EBADF && getpid() == testPid)
        ++badCloses;
    return result;
}

class TestOProcessFailures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Fails at once when any of the five real functions was not found.
    void initTestCase() { QVERIFY(resolved); }
    void missingSelfPipeRefusesStartOnce();
    void failedStartClosesWhatItOpened_data();
    void failedStartClosesWhatItOpened();
    void blockingStartAfterFailures();
};

// With every pipe2 failing, the first start warns once about the child-exit pipe; later starts, on
// this object or another, must refuse without any further warning; once pipe2 works again, the
// same object must start, so the pipe is tried again.
void TestOProcessFailures::missingSelfPipeRefusesStartOnce()
{
    failPipe2 = -1;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not create the child-exit pipe"));
    OProcess p;
    p << "true";
    QSignalSpy exited(&p, &OProcess::processExited);
    QVERIFY(!p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QVERIFY(!p.isRunning());
    QCOMPARE(p.pid(), 0);
    // From here on any warning fails the test, which proves the warning is given only once.
    QTest::failOnWarning(QRegularExpression(".*"));
    OProcess second;
    second << "true";
    QVERIFY(!p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QVERIFY(!second.start(OProcess::Blocking, OProcess::AllChannels));
    // A start refused this early must not have forked any child.
    QCOMPARE(zombieChildren(), 0);

    failPipe2 = 0;
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QTRY_COMPARE_WITH_TIMEOUT(exited.count(), 1, vembatest::LongWait);
    QVERIFY(p.exitedNormally());
    QCOMPARE(badCloses.load(), 0);
}

// The last digit of "what" is the counter value, so "pipe3" lets two pipe2 calls pass and fails
// the third; communicationWarning marks the failures that log a warning, and forked marks those
// that happen inside a child already forked.
void TestOProcessFailures::failedStartClosesWhatItOpened_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("communicationWarning");
    QTest::addColumn<bool>("forked");

    // In the order a start makes them: the input socket pair, the output
    // pipes, then the exec-status pipe.
    QTest::newRow("stdin socket pair") << "socketpair1" << true << false;
    QTest::newRow("stdout pipe") << "pipe1" << true << false;
    QTest::newRow("stderr pipe") << "pipe2" << true << false;
    // Failing the exec-status pipe gives no communication warning, unlike the three pipes before
    // it.
    QTest::newRow("exec-status pipe") << "pipe3" << false << false;
    QTest::newRow("fork") << "fork" << false << false;
    // setgid and setuid fail inside the forked child, so the child must still be reaped.
    QTest::newRow("setgid") << "setgid" << false << true;
    QTest::newRow("setuid") << "setuid" << false << true;
}

void TestOProcessFailures::failedStartClosesWhatItOpened()
{
    QFETCH(QString, what);
    QFETCH(bool, communicationWarning);
    QFETCH(bool, forked);

    ProbeProcess p;
    QByteArray out;
    connect(&p, qOverload<OProcess *, char *, int>(&OProcess::receivedStdout), &p,
            [&out](OProcess *, char *buffer, int len) { out.append(buffer, len); });
    QSignalSpy exited(&p, &OProcess::processExited);
    QSignalSpy errors(&p, &OProcess::receivedStderr);

    // A run first, so that a failure after it starts from a used object.
    p << "/bin/sh" << "-c" << "echo first";
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QTRY_COMPARE_WITH_TIMEOUT(exited.count(), 1, vembatest::LongWait);
    // Deletes objects left over from the first run, so that they do not change the descriptor
    // count taken next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QList<int> before = openDescriptors();
    badCloses = 0;
    // right(1).toInt() turns "socketpair1" into 1 and "pipe2" into 2, the n-th call that must
    // fail.
    if (what.startsWith("socketpair"))
        failSocketpair = what.right(1).toInt();
    else if (what.startsWith("pipe"))
        failPipe2 = what.right(1).toInt();
    else if (what == "fork")
        failFork = 1;
    else if (what == "setgid")
        failSetgid = true;
    else if (what == "setuid")
        failSetuid = true;
    if (communicationWarning)
        QTest::ignoreMessage(QtWarningMsg, "Could not setup Communication!");

    p.clearArguments();
    p << "/bin/sh" << "-c" << "echo should-not-run";
    const bool started = p.start(OProcess::NotifyOnExit, OProcess::AllChannels);
    // Reset straight after the start, so that the checks and the next run use the real calls.
    failSocketpair = 0;
    failPipe2 = 0;
    failFork = 0;
    failSetgid = false;
    failSetuid = false;

    QVERIFY(!started);
    QVERIFY(!p.isRunning());
    QCOMPARE(p.pid(), 0);
    // All six descriptor fields are back at -1, and no channel or notifier is left from the failed
    // start.
    QCOMPARE(p.descriptorFields(), (QList<int>{-1, -1, -1, -1, -1, -1}));
    QCOMPARE(p.channels(), 0);
    QVERIFY(!p.hasNotifiers());
    QCOMPARE(openDescriptors(), before);
    QCOMPARE(badCloses.load(), 0);
    if (forked)
        QCOMPARE(zombieChildren(), 0);
    // Past the delayed clean-up: the refused start must not report an exit or any stderr, so the
    // count stays at the first run's 1.
    QTest::qWait(1200);
    QCOMPARE(exited.count(), 1);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(out, QByteArray("first\n"));

    // The same object must run again after the failure, with its output appended to the first.
    p.clearArguments();
    p << "/bin/sh" << "-c" << "echo again";
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QTRY_COMPARE_WITH_TIMEOUT(exited.count(), 2, vembatest::LongWait);
    QCOMPARE(out, QByteArray("first\nagain\n"));
    QCOMPARE(badCloses.load(), 0);
}

// failFork = 1 fails only the next vfork, so the first blocking start is refused and the second
// runs; its output is already there when start returns.
void TestOProcessFailures::blockingStartAfterFailures()
{
    ProbeProcess p;
    p << "/bin/sh" << "-c" << "echo blocking";
    QByteArray out;
    connect(&p, qOverload<OProcess *, char *, int>(&OProcess::receivedStdout), &p,
            [&out](OProcess *, char *buffer, int len) { out.append(buffer, len); });
    failFork = 1;
    QVERIFY(!p.start(OProcess::Blocking, OProcess::AllChannels));
    QVERIFY(p.start(OProcess::Blocking, OProcess::AllChannels));
    QCOMPARE(out, QByteArray("blocking\n"));
    QCOMPARE(p.descriptorFields(), (QList<int>{-1, -1, -1, -1, -1, -1}));
    QCOMPARE(badCloses.load(), 0);
}

VEMBA_TEST_MAIN_CORE(TestOProcessFailures)
#include "tst_oprocessfailures.moc"
