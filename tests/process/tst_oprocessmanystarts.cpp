// A thousand runs in one program: nothing may pile up, neither descriptors
// nor zombies. A program of its own, so that its forks stay small and it can
// run beside the other process tests.

#include "oprocess.h"
#include "processprobe.h"
#include "testenv.h"

#include <QDeadlineTimer>
#include <QEventLoop>

#include <memory>

using processprobe::openDescriptors;
using processprobe::zombieChildren;

class TestOProcessManyStarts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void thousandStartsLeaveNothingBehind();

private:
    // Keeps the controller and its pipe in place before any descriptor count.
    std::unique_ptr<OProcess> keeper;
};

void TestOProcessManyStarts::initTestCase()
{
    keeper = std::make_unique<OProcess>();
}

void TestOProcessManyStarts::thousandStartsLeaveNothingBehind()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<int> before = openDescriptors();
    const int zombiesBefore = zombieChildren();

    // Eight objects side by side, each starting its next run from its own
    // processExited: starting a child costs this machine tens of ms.
    constexpr int total = 1000;
    constexpr int parallel = 8;
    int issued = 0;
    int refused = 0;
    int exits = 0;
    int wrongResults = 0;
    QByteArray out;
    std::unique_ptr<OProcess> processes[parallel];
    int expectedCode[parallel] = {};

    const auto launch = [&](int slot) {
        OProcess &p = *processes[slot];
        while (issued < total) {
            const int i = issued++;
            p.clearArguments();
            switch (i % 4) {
            case 0: p << "true"; expectedCode[slot] = 0; break;
            case 1: p << "false"; expectedCode[slot] = 1; break;
            case 2: p << "vemba2-no-such-program"; break;
            default: p << "echo" << "x"; expectedCode[slot] = 0; break;
            }
            const bool ok = p.start(OProcess::NotifyOnExit, OProcess::AllChannels);
            if (ok != (i % 4 != 2))
                ++wrongResults;
            if (ok)
                return;
            ++refused;
        }
    };
    for (int slot = 0; slot < parallel; ++slot) {
        processes[slot] = std::make_unique<OProcess>();
        OProcess *p = processes[slot].get();
        connect(p, qOverload<OProcess *, char *, int>(&OProcess::receivedStdout), p,
                [&out](OProcess *, char *buffer, int len) { out.append(buffer, len); });
        connect(p, &OProcess::processExited, p, [&, slot](OProcess *proc) {
            ++exits;
            if (!proc->exitedNormally() || proc->exitCode() != expectedCode[slot])
                ++wrongResults;
            launch(slot);
        });
    }
    for (int slot = 0; slot < parallel; ++slot)
        launch(slot);

    QDeadlineTimer deadline(150000);
    while (exits + refused < total && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    QCOMPARE(exits, 750);
    QCOMPARE(refused, 250);
    QCOMPARE(wrongResults, 0);
    QCOMPARE(out, QByteArray(250 * 2, 'x').replace("xx", "x\n"));

    // Past the delayed clean-up: nothing more is reported, the refused
    // starts included.
    QTest::qWait(1200);
    QCOMPARE(exits, 750);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(openDescriptors(), before);
    QCOMPARE(zombieChildren(), zombiesBefore);
}

VEMBA_TEST_MAIN_CORE(TestOProcessManyStarts)
#include "tst_oprocessmanystarts.moc"
