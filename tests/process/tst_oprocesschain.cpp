// A SIGCHLD handler that was there before the first OProcess: built twice,
// once installed with SA_SIGINFO and once as a plain handler.

#include "oprocess.h"
#include "testenv.h"

#include <QSignalSpy>

#include <atomic>

#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::atomic<int> calls{0};
std::atomic<int> lastSigno{0};
std::atomic<int> lastPid{0};
std::atomic<bool> hadContext{false};

#if CHAIN_SIGINFO
void previousHandler(int signo, siginfo_t *info, void *context)
{
    lastSigno = signo;
    lastPid = info ? int(info->si_pid) : -1;
    hadContext = context != nullptr;
    ++calls;
}
#else
void previousHandler(int signo)
{
    lastSigno = signo;
    ++calls;
}
#endif

} // namespace

class TestOProcessChain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void previousHandlerCalledAsInstalled();
    void previousOwnerReapsItsOwnChild();
};

void TestOProcessChain::initTestCase()
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
#if CHAIN_SIGINFO
    action.sa_sigaction = previousHandler;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
#else
    action.sa_handler = previousHandler;
    action.sa_flags = SA_RESTART;
#endif
    QCOMPARE(sigaction(SIGCHLD, &action, nullptr), 0);
}

void TestOProcessChain::previousHandlerCalledAsInstalled()
{
    OProcess p;
    p << "true";
    QSignalSpy exited(&p, &OProcess::processExited);
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    const int pid = p.pid();
    QTRY_COMPARE_WITH_TIMEOUT(exited.count(), 1, vembatest::LongWait);
    QVERIFY(p.exitedNormally());
    // Told although the child was one of ours: signals of several children
    // merge, so the handler cannot know that nothing else ended.
    QVERIFY(calls.load() >= 1);
    QCOMPARE(lastSigno.load(), SIGCHLD);
#if CHAIN_SIGINFO
    QCOMPARE(lastPid.load(), pid);
    QVERIFY(hadContext.load());
#else
    Q_UNUSED(pid);
#endif
}

void TestOProcessChain::previousOwnerReapsItsOwnChild()
{
    const int before = calls.load();
    const pid_t child = fork();
    if (child == 0)
        _exit(9);
    QVERIFY(child > 0);
    QTRY_VERIFY_WITH_TIMEOUT(calls.load() > before, vembatest::LongWait);
#if CHAIN_SIGINFO
    QCOMPARE(lastPid.load(), int(child));
#endif
    // Past the delayed clean-up, which must leave the child to its owner.
    QTest::qWait(1500);
    int status = 0;
    QCOMPARE(waitpid(child, &status, WNOHANG), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 9);
}

VEMBA_TEST_MAIN_CORE(TestOProcessChain)
#include "tst_oprocesschain.moc"
