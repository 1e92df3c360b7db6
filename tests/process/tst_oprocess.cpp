/*
 * Exercises OProcess, which starts a child program, exchanges data with it over stdin, stdout and
 * stderr, and reports when it ends. The tests run real programs such as cat, sh and sleep. Most
 * tests attach a Recorder, start the child with NotifyOnExit, and spin the event loop with QTRY_*
 * until the exit is counted. Blocking runs are checked to return only after their exit report, and
 * Detached runs to go unreported. Descriptor and zombie counts come from processprobe's reading of
 * /proc, measured against the snapshot initTestCase takes before any OProcess exists. Several
 * tests wait past the delayed clean-up to show it neither reports an end twice nor reaps children
 * another owner started.
 */
#include "oprocess.h"
#include "processprobe.h"
#include "testenv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using processprobe::openDescriptors;
using processprobe::ProbeProcess;
using processprobe::zombieChildren;

namespace {

// Everything one run reports, in the order it was reported.
class Recorder : public QObject
{
public:
    // Connects to all four reports of one OProcess and collects them in plain fields. The test
    // reads these fields only after QTRY_* or a Blocking start has let the receivers run.
    explicit Recorder(OProcess *process)
    {
        // qOverload picks the buffer form of receivedStdout. The other form, (int, int&), hands
        // over the raw descriptor and is used by the hold tests.
        connect(process, qOverload<OProcess *, char *, int>(&OProcess::receivedStdout), this,
                [this](OProcess *, char *buffer, int len) {
                    out.append(buffer, len);
                    maxBlock = qMax(maxBlock, len);
                    minBlock = qMin(minBlock, len);
                    // Becomes true as soon as any block arrives after the first exit report. This
                    // lets tests require that every byte is delivered before processExited.
                    outputAfterExit = outputAfterExit || exits > 0;
                });
        connect(process, &OProcess::receivedStderr, this, [this](OProcess *, char *buffer, int len) {
            err.append(buffer, len);
            maxBlock = qMax(maxBlock, len);
            minBlock = qMin(minBlock, len);
            outputAfterExit = outputAfterExit || exits > 0;
        });
        connect(process, &OProcess::processExited, this, [this](OProcess *p) {
            ++exits;
            // isRunning is read inside the exit receiver, so the object must already say the child
            // has stopped by the time its end is reported.
            runningAtExit = p->isRunning();
        });
        connect(process, &OProcess::wroteStdin, this, [this](OProcess *) { ++wrote; });
    }

    QByteArray out;
    QByteArray err;
    int exits = 0;
    int wrote = 0;
    int maxBlock = 0;
    // Starts at 2^30, so the first block always lowers it. A run with no output leaves it at that
    // value.
    int minBlock = 1 << 30;
    bool outputAfterExit = false;
    bool runningAtExit = false;
};

// Fills size bytes from a 32-bit linear congruential sequence with a fixed seed, taking the top
// byte of each step. Every call with the same size therefore gives the same bytes, and a lost,
// doubled or reordered piece shows up in a compare.
QByteArray patterned(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 value = 0x12345678u;
    for (int i = 0; i < size; ++i) {
        value = value * 1664525u + 1013904223u;
        data[i] = char(value >> 24);
    }
    return data;
}

// Returns the path, or an empty string if the file cannot be opened or fully written; callers test
// for empty. Permissions are set after close. The default of owner read and write leaves the file
// non-executable, which the "not executable" row relies on.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &data,
                  QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return QString();
    file.close();
    QFile::setPermissions(path, permissions);
    return path;
}

// Used for scripts the child must run by name.
const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

} // namespace

class TestOProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void ourDescriptorsAreCloseOnExec();
    void exitCodesAndSignals_data();
    void exitCodesAndSignals();
    void answersToRequestsComeAtOnce();
    void stdinEchoedThroughCat_data();
    void stdinEchoedThroughCat();
    void writeStdinRefusals();
    void emptyWriteReportsOnce();
    void writeToClosedStdinEndsThePendingWrite();
    void largeStdoutCompleteInOrderAndApartFromStderr();
    void exitReportedOnceAfterTheLastOutput();
    void receiverClosingAChannelGetsNoMoreBlocks_data();
    void receiverClosingAChannelGetsNoMoreBlocks();
    void slowWriterDeliveredWholeAndInOrder();
    void missingProgramRefusedAtOnce_data();
    void missingProgramRefusedAtOnce();
    void startWhileRunningRefused();
    void killSignalsTheChild();
    void environmentAndWorkingFolder();
    void searchUsesTheChildsPath();
    void missingWorkingFolderRefused();
    void shellModeAndQuoting();
    void detachedRunLeadsItsGroupAndIsNotReported();
    void detachedChildOutlivesItsObject();
    void detachChildKeepsTheObjectUsable();
    void sigpipeIgnoredHereAndDefaultInTheChild();
    void blockingRunReturnsAfterTheEnd();
    void blockingRunClosesStdinFirst();
    void blockingRunDeliversOtherEnds();
    void blockingRunWhileEndsWaitInThePipe();
    void holdStdoutLeavesReadingToTheReceiver();
    void holdFromAReceiverLastsUntilRelease();
    void childSeesOnlyStandardDescriptors_data();
    void childSeesOnlyStandardDescriptors();
    void highDescriptorNumbers();
    void twoChildrenEndingTogether();
    void qprocessBesideStillGetsItsExit();
    void unknownChildLeftToItsOwner();
    void destroyedObjectKillsAndReapsItsChild();

private:
    QList<int> descriptorsBeforeFirstProcess;
    // Keeps the controller and its pipe in place before any descriptor count.
    std::unique_ptr<OProcess> keeper;
};

void TestOProcess::initTestCase()
{
    // The snapshot is taken before any OProcess is constructed. Any descriptor missing from it was
    // therefore opened by the process layer.
    descriptorsBeforeFirstProcess = openDescriptors();
    QVERIFY(!descriptorsBeforeFirstProcess.isEmpty());
    keeper = std::make_unique<OProcess>();
}

void TestOProcess::ourDescriptorsAreCloseOnExec()
{
    ProbeProcess p;
    p << "cat";
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    const QList<int> now = openDescriptors();
    int ours = 0;
    for (int fd : now) {
        if (descriptorsBeforeFirstProcess.contains(fd))
            continue;
        ++ours;
        const int flags = fcntl(fd, F_GETFD);
        // Every descriptor added since the snapshot must carry FD_CLOEXEC, so none of them is
        // inherited by a program started with exec. A negative flags value means the descriptor
        // closed between listing and checking, and that fails too.
        QVERIFY2(flags >= 0 && (flags & FD_CLOEXEC), qPrintable(QString::number(fd)));
    }
    // The self-pipe and the three parent ends at least.
    QVERIFY(ours >= 5);
    QSignalSpy exited(&p, &OProcess::processExited);
    // cat ends only when its stdin reaches end of file. Closing stdin is what lets this child
    // exit, so the test does not leave it running.
    p.closeStdin();
    QTRY_COMPARE_WITH_TIMEOUT(exited.count(), 1, vembatest::LongWait);
}

// Each row gives a command, whether it ends normally, its exit code and its signal. A shell that
// kills its own $$ ends by that signal, so the row expects no exit code.
void TestOProcess::exitCodesAndSignals_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<bool>("normal");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("signal");

    QTest::newRow("true") << QStringList{"true"} << true << 0 << 0;
    QTest::newRow("false") << QStringList{"false"} << true << 1 << 0;
    QTest::newRow("exit 3") << QStringList{"/bin/sh", "-c", "exit 3"} << true << 3 << 0;
    // 255 is the highest code one status byte holds, so the full byte must come through unchanged.
    QTest::newRow("exit 255") << QStringList{"/bin/sh", "-c", "exit 255"} << true << 255 << 0;
    QTest::newRow("SIGTERM") << QStringList{"/bin/sh", "-c", "kill -TERM $$"} << false << 0 << int(SIGTERM);
    QTest::newRow("SIGKILL") << QStringList{"/bin/sh", "-c", "kill -KILL $$"} << false << 0 << int(SIGKILL);
}

void TestOProcess::exitCodesAndSignals()
{
    QFETCH(QStringList, command);
    QFETCH(bool, normal);
    QFETCH(int, code);
    QFETCH(int, signal);

    OProcess p;
    p.addArguments(command);
    Recorder r(&p);
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QVERIFY(p.isRunning());
    // While the child runs, exitSignal reads 0.
    QCOMPARE(p.exitSignal(), 0);
    QVERIFY(p.pid() > 0);
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    QVERIFY(!r.runningAtExit);
    QVERIFY(!p.isRunning());
    // The pid stays readable after the end, so it can still be reported once the child is gone.
    QVERIFY(p.pid() > 0);
    QCOMPARE(p.exitedNormally(), normal);
    // exitedNormally and normalExit, like exitCode and exitStatus, are two names for one value and
    // must agree.
    QCOMPARE(p.normalExit(), normal);
    if (normal) {
        QCOMPARE(p.exitCode(), code);
        QCOMPARE(p.exitStatus(), code);
    }
    QCOMPARE(p.exitSignal(), signal);
    // kill() on a child that has already ended is refused.
    QVERIFY(!p.kill(SIGTERM));
}

// A child that answers each one-line request with one line: each answer is
// handed on when it comes, not after the rest that gathers a stream's pieces
// (which would make these exchanges take 30 ms each, 9 s in all).
void TestOProcess::answersToRequestsComeAtOnce()
{
    // A 6000 ms budget for 300 exchanges allows an average of 20 ms per exchange. Delivery that
    // waited 30 ms before handing on each answer would fail this check.
    constexpr int exchanges = 300;
    OProcess p;
    p << "cat";
    static const char request[] = "request\n";
    QByteArray answer;
    int answered = 0;
    // One write at a time: the next request goes once the answer has come
    // and the last request has been taken.
    bool written = false;
    bool due = false;
    // next() writes only when both flags are set: the previous write has been reported done, and
    // its echo has fully come back. Clearing both flags before writing keeps a second call from
    // sending twice.
    const auto next = [&] {
        if (!written || !due || answered == exchanges)
            return;
        written = due = false;
        QVERIFY(p.writeStdin(request, int(sizeof request - 1)));
    };
    connect(&p, &OProcess::wroteStdin, &p, [&] {
        written = true;
        next();
    });
    connect(&p, qOverload<OProcess *, char *, int>(&OProcess::receivedStdout), &p,
            [&](OProcess *, char *buffer, int len) {
                answer.append(buffer, len);
                // An answer may arrive in pieces, so it is checked only once its newline is in.
                if (!answer.endsWith('\n'))
                    return;
                QCOMPARE(answer, QByteArray(request));
                answer.clear();
                ++answered;
                due = true;
                next();
            });
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QElapsedTimer timer;
    timer.start();
    // Only the first request is sent here; every later one is sent from next().
    QVERIFY(p.writeStdin(request, int(sizeof request - 1)));
    QTRY_COMPARE_WITH_TIMEOUT(answered, exchanges, vembatest::LongWait);
    QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
    p.closeStdin();
    QTRY_VERIFY_WITH_TIMEOUT(!p.isRunning(), vembatest::LongWait);
}

void TestOProcess::stdinEchoedThroughCat_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("one line") << 12;
    QTest::newRow("one block") << 1024;
    // Far more than a socket holds: the write must not block the loop that
    // reads cat's answer.
    QTest::newRow("4 MB") << 4 * 1024 * 1024;
}

void TestOProcess::stdinEchoedThroughCat()
{
    QFETCH(int, size);
    const QByteArray data = patterned(size);

    OProcess p;
    p << "cat";
    Recorder r(&p);
    // Closing stdin from the wroteStdin receiver gives cat its end of file only after the whole
    // buffer has gone out. Closing it right after writeStdin would cut the input short.
    connect(&p, &OProcess::wroteStdin, &p, [&p] { p.closeStdin(); });
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QVERIFY(p.writeStdin(data.constData(), data.size()));
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    // Exactly one wroteStdin arrives per writeStdin call, however many pieces a 4 MB write takes.
    QCOMPARE(r.wrote, 1);
    QCOMPARE(r.out.size(), data.size());
    QVERIFY(r.out == data);
    QVERIFY(r.err.isEmpty());
    QVERIFY(p.exitedNormally());
    QCOMPARE(p.exitCode(), 0);
}

void TestOProcess::writeStdinRefusals()
{
    static const char line[] = "x\n";
    OProcess p;
    // There is no child yet, so the write is refused.
    QVERIFY(!p.writeStdin(line, 2));

    // A child that outlives the checks: cat without an input would end at
    // once and be reaped before the kill.
    p << "sleep" << "30";
    // Stdin is not among the requested channels, so writeStdin has no pipe to use and refuses.
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::Communication(OProcess::Stdout | OProcess::Stderr)));
    QVERIFY(!p.writeStdin(line, 2));
    QVERIFY(p.kill(SIGKILL));
    // The spy is attached after kill() and still sees the exit, because the report only arrives
    // once QTRY runs the event loop.
    QSignalSpy exited(&p, &OProcess::processExited);
    QTRY_COMPARE_WITH_TIMEOUT(exited.count(), 1, vembatest::LongWait);

    // The Recorder is attached only now, so the sleep run's exit is not counted in r.exits.
    Recorder r(&p);
    p.clearArguments();
    p << "cat";
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QVERIFY(p.writeStdin("first\n", 6));
    // Only one write may be pending at a time. The second call, made while "first" is still
    // pending, is refused and its data dropped, as the final output holding only first and third
    // shows.
    QVERIFY(!p.writeStdin("second\n", 7));
    QTRY_COMPARE_WITH_TIMEOUT(r.wrote, 1, vembatest::LongWait);
    QVERIFY(p.writeStdin("third\n", 6));
    QTRY_COMPARE_WITH_TIMEOUT(r.wrote, 2, vembatest::LongWait);
    p.closeStdin();
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    QCOMPARE(r.out, QByteArray("first\nthird\n"));
    // Once the child has ended, writes are refused again.
    QVERIFY(!p.writeStdin(line, 2));
}

void TestOProcess::emptyWriteReportsOnce()
{
    OProcess p;
    p << "cat";
    Recorder r(&p);
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    // A zero-length write is accepted and reported at once: r.wrote is 1 before any event loop has
    // run.
    QVERIFY(p.writeStdin("", 0));
    QCOMPARE(r.wrote, 1);
    QVERIFY(p.writeStdin("after\n", 6));
    QTRY_COMPARE_WITH_TIMEOUT(r.wrote, 2, vembatest::LongWait);
    p.closeStdin();
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    // The empty write must not be reported a second time later on.
    QCOMPARE(r.wrote, 2);
    QCOMPARE(r.out, QByteArray("after\n"));
}

void TestOProcess::writeToClosedStdinEndsThePendingWrite()
{
    const QByteArray data = patterned(1024 * 1024);
    OProcess p;
    // The shell closes its own stdin, prints "closed" so the test knows it has happened, then
    // becomes sleep. Nothing reads the child's end of stdin any more, so writing to it fails.
    p << "/bin/sh" << "-c" << "exec 0<&-; echo closed; exec sleep 30";
    Recorder r(&p);
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QTRY_COMPARE_WITH_TIMEOUT(r.out, QByteArray("closed\n"), vembatest::LongWait);

    // ignoreMessage also fails the test if this warning never appears, so the write failure must
    // be logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not write to the child's stdin"));
    // The write is accepted at first. Its failure is found later, while writing, and is still
    // reported exactly once through wroteStdin.
    QVERIFY(p.writeStdin(data.constData(), data.size()));
    QTRY_COMPARE_WITH_TIMEOUT(r.wrote, 1, vembatest::LongWait);
    // The channel is given up: nothing is left that could fire again.
    QVERIFY(!p.closeStdin());
    QVERIFY(!p.writeStdin("x", 1));
    // A failed stdin write ends only that channel; the child keeps running until it is killed.
    QVERIFY(p.isRunning());
    QVERIFY(p.kill(SIGKILL));
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    QCOMPARE(r.wrote, 1);
}

void TestOProcess::largeStdoutCompleteInOrderAndApartFromStderr()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Eight megabytes of binary data are followed by a 400000-character base64 text, with a stderr
    // line after each. Stdout must be the exact concatenation of the two, and stderr must be
    // exactly the two lines, never mixed into stdout.
    const QByteArray first = patterned(8 * 1024 * 1024);
    const QByteArray second = patterned(300000).toBase64();
    const QString a = writeFile(dir, "a", first);
    const QString b = writeFile(dir, "b", second);
    QVERIFY(!a.isEmpty() && !b.isEmpty());

    OProcess p;
    p << "/bin/sh" << "-c"
      << QStringLiteral("cat '%1'; echo E1 >&2; cat '%2'; echo E2 >&2").arg(a, b);
    Recorder r(&p);
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    QVERIFY(!r.outputAfterExit);
    QCOMPARE(r.out.size(), first.size() + second.size());
    QVERIFY(r.out == first + second);
    QCOMPARE(r.err, QByteArray("E1\nE2\n"));
    // No receiver is ever handed a block of more than 1024 bytes, however much one read gathers.
    QVERIFY(r.maxBlock <= 1024);
    QVERIFY(r.minBlock >= 1);
}

void TestOProcess::receiverClosingAChannelGetsNoMoreBlocks_data()
{
    QTest::addColumn<bool>("stdoutChannel");
    QTest::newRow("stdout") << true;
    QTest::newRow("stderr") << false;
}

// One read takes many blocks at once; a receiver that closes the channel at
// the first of them must not be handed the rest.
void TestOProcess::receiverClosingAChannelGetsNoMoreBlocks()
{
    QFETCH(bool, stdoutChannel);
    OProcess p;
    p << "/bin/sh" << "-c"
      << (stdoutChannel ? QStringLiteral("head -c 300000 /dev/zero") : QStringLiteral("head -c 300000 /dev/zero >&2"));
    int blocks = 0;
    int exits = 0;
    const auto onBlock = [&](OProcess *proc, char *, int) {
        ++blocks;
        // The first close succeeds. A second block would call close again; that call would fail
        // this QVERIFY, and the block count would show it as well.
        QVERIFY(stdoutChannel ? proc->closeStdout() : proc->closeStderr());
    };
    if (stdoutChannel)
        connect(&p, qOverload<OProcess *, char *, int>(&OProcess::receivedStdout), &p, onBlock);
    else
        connect(&p, &OProcess::receivedStderr, &p, onBlock);
    connect(&p, &OProcess::processExited, &p, [&](OProcess *) { ++exits; });
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QTRY_COMPARE_WITH_TIMEOUT(exits, 1, vembatest::LongWait);
    QCOMPARE(blocks, 1);
}

// A child that writes a line now and then, on both channels, and closes its
// output before it ends.
void TestOProcess::slowWriterDeliveredWholeAndInOrder()
{
    ProbeProcess p;
    p << "/bin/sh" << "-c"
      << "i=0; while [ $i -lt 30 ]; do echo out$i; echo err$i >&2; sleep 0.01; i=$((i+1)); done;"
         " exec >&-; sleep 1";
    Recorder r(&p);
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QByteArray out, err;
    for (int i = 0; i < 30; ++i) {
        out += "out" + QByteArray::number(i) + '\n';
        err += "err" + QByteArray::number(i) + '\n';
    }
    QTRY_COMPARE_WITH_TIMEOUT(r.out, out, vembatest::LongWait);
    QCOMPARE(r.exits, 0);
    // The end of the child's output is seen while it still runs.
    QTRY_VERIFY_WITH_TIMEOUT(!(p.channels() & OProcess::Stdout), vembatest::LongWait);
    QCOMPARE(r.exits, 0);
    // Only stdout was closed, so stderr is still a live channel.
    QVERIFY(p.channels() & OProcess::Stderr);
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    QCOMPARE(r.out, out);
    QCOMPARE(r.err, err);
    QVERIFY(!r.outputAfterExit);
}

void TestOProcess::exitReportedOnceAfterTheLastOutput()
{
    // Written at once just before the end: most of it is still in the
    // socket when the end is handled.
    OProcess p;
    p << "/bin/sh" << "-c" << "head -c 200000 /dev/zero; echo tail >&2; exit 7";
    Recorder r(&p);
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    // All 200000 bytes arrive before the exit report, even though most of them were still unread
    // when the child ended.
    QCOMPARE(r.out.size(), 200000);
    QCOMPARE(r.err, QByteArray("tail\n"));
    QVERIFY(!r.outputAfterExit);
    QCOMPARE(p.exitCode(), 7);
    // Past the delayed clean-up, which must not report the end again.
    QTest::qWait(1500);
    QCOMPARE(r.exits, 1);
}

void TestOProcess::missingProgramRefusedAtOnce_data()
{
    // The folder is static, so it and its file outlive the data function until the rows are run.
    static QTemporaryDir dir;
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<int>("error");
    QTest::newRow("not on the path") << QByteArray("vemba2-no-such-program") << QByteArray("arg") << ENOENT;
    QTest::newRow("missing path") << QByteArray("/nonexistent/vemba2/program") << QByteArray("arg") << ENOENT;
    // The file is written with owner read and write only, so running it fails with EACCES. A
    // folder gives EACCES as well.
    QTest::newRow("not executable")
        << QFile::encodeName(writeFile(dir, "plain", "echo nope\n")) << QByteArray("arg") << EACCES;
    QTest::newRow("a folder") << QFile::encodeName(dir.path()) << QByteArray("arg") << EACCES;
    QTest::newRow("empty name") << QByteArray("") << QByteArray("arg") << ENOENT;
    // One string longer than the system takes for a single argument.
    QTest::newRow("argument too long") << QByteArray("/bin/sh") << QByteArray(300 * 1024, 'x') << E2BIG;
}

void TestOProcess::missingProgramRefusedAtOnce()
{
    QFETCH(QByteArray, program);
    QFETCH(QByteArray, argument);
    QFETCH(int, error);

    const QList<int> before = openDescriptors();
    ProbeProcess p;
    p << program << argument;
    Recorder r(&p);
    // start() fails at once, and startError holds the errno from the failed program start.
    QVERIFY(!p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QCOMPARE(p.startError(), error);
    QVERIFY(!p.isRunning());
    QCOMPARE(p.pid(), 0);
    // All six pipe ends are back at -1 and no channel is left open, so nothing stays half set up
    // after a refusal.
    QCOMPARE(p.descriptorFields(), (QList<int>{-1, -1, -1, -1, -1, -1}));
    QCOMPARE(p.channels(), 0);
    // No descriptor leaks and no zombie is left behind by the child that failed to start.
    QCOMPARE(openDescriptors(), before);
    QCOMPARE(zombieChildren(), 0);
    QVERIFY(!p.kill(SIGTERM));
    // This wait shows that no late exit report or output follows a refused start.
    QTest::qWait(100);
    QCOMPARE(r.exits, 0);
    QVERIFY(r.out.isEmpty() && r.err.isEmpty());

    // The same object can start again after a refusal, and startError goes back to 0.
    p.clearArguments();
    p << "/bin/sh" << "-c" << "echo again";
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QCOMPARE(p.startError(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    QCOMPARE(r.out, QByteArray("again\n"));
}

void TestOProcess::startWhileRunningRefused()
{
    OProcess p;
    // With no arguments there is nothing to run, so even a Blocking start is refused.
    QVERIFY(!p.start(OProcess::Blocking, OProcess::AllChannels));
    p << "cat";
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    const int pid = p.pid();
    // A second start is refused while the child runs, and the pid of the running child is kept.
    QVERIFY(!p.start(OProcess::Detached, OProcess::NoChannels));
    QCOMPARE(p.pid(), pid);
    // setProgram is refused while a child runs. After the end it succeeds and replaces the
    // arguments with the program name alone.
    QVERIFY(!p.setProgram("true"));
    QSignalSpy exited(&p, &OProcess::processExited);
    p.closeStdin();
    QTRY_COMPARE_WITH_TIMEOUT(exited.count(), 1, vembatest::LongWait);
    QVERIFY(p.setProgram("true"));
    QCOMPARE(p.args(), (QList<QByteArray>{"true"}));
}

void TestOProcess::killSignalsTheChild()
{
    OProcess p;
    // There is no child yet, so there is nothing to signal.
    QVERIFY(!p.kill(SIGTERM));
    p << "cat";
    Recorder r(&p);
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QVERIFY(p.kill(SIGTERM));
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    QVERIFY(!p.exitedNormally());
    // The ended child's number may belong to another process by now: no
    // signal may even be tried (a try would fail with ESRCH).
    errno = 0;
    const bool sent = p.kill(SIGTERM);
    const int error = errno;
    QVERIFY(!sent);
    QCOMPARE(error, 0);
    // kill() with its default signal is refused as well once the child has ended.
    QVERIFY(!p.kill());
}

void TestOProcess::environmentAndWorkingFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The path is canonicalised because pwd prints the resolved folder, and the temporary folder
    // may sit behind a symbolic link.
    const QString folder = QDir(dir.path()).canonicalPath();

    OProcess p;
    p.setEnvironment("VEMBA2_FIRST", "one");
    // A second setEnvironment call for the same name replaces the first value, and UTF-8 text
    // reaches the child unchanged.
    p.setEnvironment("VEMBA2_FIRST", QString::fromUtf8("tw\xc3\xb6"));
    p.setEnvironment("HOME", "/elsewhere");
    p.setWorkingDirectory(folder);
    p << "/bin/sh" << "-c" << "printf '%s|%s|%s|' \"$VEMBA2_FIRST\" \"$HOME\" \"$VEMBA2_INHERITED\"; pwd";
    // This variable is set only after the setEnvironment calls, yet the child still sees it. So
    // the inherited part of the environment is not captured when setEnvironment is called.
    qputenv("VEMBA2_INHERITED", "inherited");
    Recorder r(&p);
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    QCOMPARE(QString::fromUtf8(r.out),
             QString::fromUtf8("tw\xc3\xb6|/elsewhere|inherited|") + folder + "\n");

    // Still set for the next run; the program's own environment is untouched.
    r.out.clear();
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 2, vembatest::LongWait);
    QVERIFY(r.out.startsWith(QString::fromUtf8("tw\xc3\xb6|").toUtf8()));
    // HOME was overridden for the child only; this program's own value is untouched.
    QVERIFY(qgetenv("HOME") != "/elsewhere");
    qunsetenv("VEMBA2_INHERITED");
}

void TestOProcess::searchUsesTheChildsPath()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(!writeFile(dir, "vemba2-found", "#!/bin/sh\necho found \"$1\"\n", executable).isEmpty());
    // No interpreter line: run by /bin/sh, as execvp does.
    QVERIFY(!writeFile(dir, "vemba2-plain", "echo plain \"$1\"\n", executable).isEmpty());

    OProcess p;
    // PATH is set only for the child. Finding vemba2-found by bare name shows that the search uses
    // the child's PATH, not this program's.
    p.setEnvironment("PATH", dir.path() + ":/usr/bin:/bin");
    Recorder r(&p);
    p << "vemba2-found" << "x";
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    QCOMPARE(r.out, QByteArray("found x\n"));

    r.out.clear();
    p.clearArguments();
    p << "vemba2-plain" << "y";
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 2, vembatest::LongWait);
    QCOMPARE(r.out, QByteArray("plain y\n"));
}

void TestOProcess::missingWorkingFolderRefused()
{
    ProbeProcess p;
    p.setWorkingDirectory("/nonexistent/vemba2/folder");
    p << "true";
    Recorder r(&p);
    const QList<int> before = openDescriptors();
    // The missing folder makes start() fail with no pid, no leaked descriptor and no zombie. The
    // 200 ms wait then shows that no exit is reported either.
    QVERIFY(!p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QCOMPARE(p.pid(), 0);
    QCOMPARE(openDescriptors(), before);
    QCOMPARE(zombieChildren(), 0);
    QTest::qWait(200);
    QCOMPARE(r.exits, 0);
}

void TestOProcess::shellModeAndQuoting()
{
    OProcess p;
    p.setShellMode(true, "/bin/sh");
    // In shell mode the arguments go to the shell as one command text. The quoted "'[%s]'" is
    // parsed by the shell, and shellQuote turns the third argument into a single literal word.
    p << "printf" << "'[%s]'" << OProcess::shellQuote("it's $HOME `x`") << "a" << "b";
    Recorder r(&p);
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    QCOMPARE(r.out, QByteArray("[it's $HOME `x`][a][b]"));
    // For example, it's becomes 'it'"'"'s: the quote is closed, a double-quoted apostrophe is
    // added, and the quote is reopened.
    QCOMPARE(OProcess::shellQuote("it's"), QString("'it'\"'\"'s'"));

    // What the shell itself receives: "-c" and every argument followed by a blank.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString shell = writeFile(dir, "shell", "#!/bin/sh\nprintf '[%s]' \"$@\"\n", executable);
    QVERIFY(!shell.isEmpty());
    OProcess shown;
    shown.setShellMode(true, QFile::encodeName(shell).constData());
    shown << "echo" << "it's";
    Recorder received(&shown);
    QVERIFY(shown.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QTRY_COMPARE_WITH_TIMEOUT(received.exits, 1, vembatest::LongWait);
    // "it's" reaches the shell unquoted, so quoting is left to the caller through shellQuote.
    QCOMPARE(received.out, QByteArray("[-c][echo it's ]"));
}

void TestOProcess::detachedRunLeadsItsGroupAndIsNotReported()
{
    OProcess p;
    // Field five of /proc/$$/stat is the process group. Printing it next to $$ shows the two are
    // equal, which means the child leads its own group.
    p << "/bin/sh" << "-c" << "cut -d' ' -f5 /proc/$$/stat; echo $$";
    Recorder r(&p);
    // Even though the run is Detached, its output is still delivered through the channels.
    QVERIFY(p.start(OProcess::Detached, OProcess::AllChannels));
    const int pid = p.pid();
    // isRunning goes false when the child ends, even though no exit is reported.
    QTRY_VERIFY_WITH_TIMEOUT(!p.isRunning(), vembatest::LongWait);
    QCOMPARE(r.out, QStringLiteral("%1\n%1\n").arg(pid).toLatin1());
    // This wait goes past the delayed clean-up: there is still no report, and the child has been
    // reaped, not left as a zombie.
    QTest::qWait(1200);
    QCOMPARE(r.exits, 0);
    QCOMPARE(zombieChildren(), 0);
}

void TestOProcess::detachedChildOutlivesItsObject()
{
    pid_t pid = 0;
    {
        OProcess p;
        p << "sleep" << "30";
        QVERIFY(p.start(OProcess::Detached, OProcess::NoChannels));
        // The pid is kept so the child can be checked after its OProcess is destroyed.
        pid = p.pid();
    }
    QTest::qWait(100);
    // kill with signal 0 only checks that the process exists. The child has survived the end of
    // its object.
    QCOMPARE(::kill(pid, 0), 0);
    ::kill(pid, SIGKILL);
    // Nobody else is told about it, but it does not stay a zombie.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0, vembatest::LongWait);
    QCOMPARE(zombieChildren(), 0);
}

void TestOProcess::detachChildKeepsTheObjectUsable()
{
    OProcess p;
    p << "sleep" << "30";
    Recorder r(&p);
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    const int detached = p.pid();
    // detachChild lets go of the running child. The object then reads as not running, with pid 0,
    // and refuses kill, while the sleep goes on.
    p.detachChild();
    QVERIFY(!p.isRunning());
    QCOMPARE(p.pid(), 0);
    QVERIFY(!p.kill(SIGKILL));

    p.clearArguments();
    p << "/bin/sh" << "-c" << "exit 6";
    // The object can start a new child normally after detaching the old one.
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    QCOMPARE(p.exitCode(), 6);

    QCOMPARE(::kill(detached, 0), 0);
    ::kill(detached, SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(::kill(detached, 0) != 0, vembatest::LongWait);
    // The detached sleep's end is never reported through this object; only the exit 6 run was
    // counted.
    QCOMPARE(r.exits, 1);
}

void TestOProcess::sigpipeIgnoredHereAndDefaultInTheChild()
{
    OProcess p;
    struct sigaction current;
    QCOMPARE(sigaction(SIGPIPE, nullptr, &current), 0);
    // With an OProcess in existence, SIGPIPE is ignored in this program, so a write to a closed
    // pipe returns an error instead of ending the program.
    QVERIFY(current.sa_handler == SIG_IGN);

    // Bit 13 of the mask, SIGPIPE, must be clear in what the child ignores.
    p << "/bin/sh" << "-c" << "grep SigIgn /proc/self/status";
    Recorder r(&p);
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    // The line reads "SigIgn:" followed by a tab and a hexadecimal mask, so the last tab-separated
    // field is the mask.
    const QByteArray mask = r.out.trimmed().split('\t').last();
    bool ok = false;
    const qulonglong ignored = mask.toULongLong(&ok, 16);
    QVERIFY2(ok, r.out.constData());
    QCOMPARE(ignored & (1ull << (SIGPIPE - 1)), 0ull);
}

void TestOProcess::blockingRunReturnsAfterTheEnd()
{
    OProcess p;
    p << "/bin/sh" << "-c" << "sleep 0.2; echo out; echo err >&2; exit 4";
    Recorder r(&p);
    // start() returns only after the end. The exit is already counted, with all output before it,
    // and the test has not run the event loop.
    QVERIFY(p.start(OProcess::Blocking, OProcess::AllChannels));
    QCOMPARE(r.exits, 1);
    QVERIFY(!r.outputAfterExit);
    QCOMPARE(r.out, QByteArray("out\n"));
    QCOMPARE(r.err, QByteArray("err\n"));
    QVERIFY(!p.isRunning());
    QVERIFY(p.exitedNormally());
    QCOMPARE(p.exitCode(), 4);
    // This wait goes past the delayed clean-up, which must not report the end a second time.
    QTest::qWait(1200);
    QCOMPARE(r.exits, 1);
}

void TestOProcess::blockingRunClosesStdinFirst()
{
    OProcess p;
    p << "cat";
    Recorder r(&p);
    // cat would wait forever on an open stdin. Since the run returns with exit code 0, the
    // Blocking run must close stdin before it waits.
    QVERIFY(p.start(OProcess::Blocking, OProcess::AllChannels));
    QCOMPARE(r.exits, 1);
    QVERIFY(p.exitedNormally());
    QCOMPARE(p.exitCode(), 0);
}

void TestOProcess::blockingRunDeliversOtherEnds()
{
    OProcess other;
    other << "true";
    Recorder otherRecord(&other);
    // `true` ends almost at once, inside the half-second Blocking run below.
    QVERIFY(other.start(OProcess::NotifyOnExit, OProcess::AllChannels));

    OProcess p;
    p << "/bin/sh" << "-c" << "sleep 0.5";
    Recorder r(&p);
    QVERIFY(p.start(OProcess::Blocking, OProcess::NoChannels));
    QCOMPARE(r.exits, 1);
    // The other child's end is reported during the Blocking wait, so that wait serves every
    // child's end, not only its own.
    QCOMPARE(otherRecord.exits, 1);
}

// A hang must end the test with a message, not wait for the suite's timeout.
class HangWatchdog
{
public:
    explicit HangWatchdog(unsigned seconds)
    {
        // The handler writes with write() and leaves with _exit(3); POSIX allows both inside a
        // signal handler. A lambda with no captures converts to the plain function pointer
        // sa_handler needs.
        struct sigaction action = {};
        action.sa_handler = [](int) {
            static const char message[] = "hung: the event loop never came back\n";
            (void)::write(STDERR_FILENO, message, sizeof message - 1);
            ::_exit(3);
        };
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGALRM, &action, &previous);
        ::alarm(seconds);
    }
    // Disarms the alarm and puts back the previous SIGALRM handler, so later tests are not cut
    // off.
    ~HangWatchdog()
    {
        ::alarm(0);
        ::sigaction(SIGALRM, &previous, nullptr);
    }

private:
    // The handler that was in place before, restored by the destructor.
    struct sigaction previous = {};
};

void TestOProcess::blockingRunWhileEndsWaitInThePipe()
{
    HangWatchdog watchdog(30);
    std::vector<std::unique_ptr<OProcess>> ended;
    std::vector<std::unique_ptr<Recorder>> endedRecords;
    for (int i = 0; i < 3; ++i) {
        ended.push_back(std::make_unique<OProcess>());
        *ended.back() << "true";
        endedRecords.push_back(std::make_unique<Recorder>(ended.back().get()));
        // With no channels, each child's end is the only thing left pending for it.
        QVERIFY(ended.back()->start(OProcess::NotifyOnExit, OProcess::NoChannels));
    }
    // A receiver that takes its time: the Blocking run below serves it from
    // its own loop, and the run's child ends meanwhile, so the run reads its
    // own record last, with nothing after it.
    connect(ended.front().get(), &OProcess::processExited, this, [] { ::usleep(300 * 1000); });
    // Reaped by the handler, so their records are in the pipe, and nothing
    // has read them: the event loop has not run. The signal of a child that
    // ended before its id was entered may have been taken by another thread
    // (QtTest's watchdog) and found nothing to reap; the next signal, which
    // this thread sends itself, reaps it.
    for (const auto &p : ended) {
        const pid_t pid = p->pid();
        // A zombie still answers kill with signal 0, so this loop only ends once the child has
        // been reaped.
        while (::kill(pid, 0) == 0) {
            ::usleep(1000);
            ::raise(SIGCHLD);
        }
    }

    // The event loop finds the records and the queued call ready together;
    // the call's Blocking run reads the pipe before the notifier is served.
    int blockingExits = -1;
    QObject context;
    // The call is queued, so it runs from the event loop QTRY spins, in the same pass that finds
    // the pending records.
    QMetaObject::invokeMethod(&context, [&blockingExits] {
        OProcess blocking;
        blocking << "true";
        Recorder r(&blocking);
        // blockingExits stays at -1 if start() fails, so the QTRY below fails instead of passing
        // by chance.
        if (blocking.start(OProcess::Blocking, OProcess::NoChannels))
            blockingExits = r.exits;
    }, Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(blockingExits, 1, vembatest::LongWait);
    // Each earlier child's end is still reported exactly once, after the Blocking run has read the
    // pipe.
    for (const auto &r : endedRecords)
        QTRY_COMPARE_WITH_TIMEOUT(r->exits, 1, vembatest::LongWait);

    // And the loop goes on serving the pipe.
    OProcess after;
    after << "true";
    Recorder afterRecord(&after);
    QVERIFY(after.start(OProcess::NotifyOnExit, OProcess::NoChannels));
    QTRY_COMPARE_WITH_TIMEOUT(afterRecord.exits, 1, vembatest::LongWait);
}

void TestOProcess::holdStdoutLeavesReadingToTheReceiver()
{
    OProcess p;
    p << "/bin/sh" << "-c" << "echo held; exec cat";
    Recorder r(&p);
    QByteArray read;
    int calls = 0;
    // With HoldStdout this form of receivedStdout gets the raw descriptor and len set to -1. The
    // receiver does its own read and writes back, through len, how much it took.
    connect(&p, qOverload<int, int &>(&OProcess::receivedStdout), &p, [&](int fd, int &len) {
        ++calls;
        QCOMPARE(len, -1);
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        len = int(n);
        if (n > 0)
            read.append(buffer, int(n));
    });
    QVERIFY(p.start(OProcess::NotifyOnExit,
                    OProcess::Communication(OProcess::AllChannels | OProcess::HoldStdout)));
    // For 200 ms the channel stays held and the receiver is never called, even though "held" is
    // waiting to be read.
    QTest::qWait(200);
    QCOMPARE(calls, 0);
    p.releaseStdout();
    QTRY_COMPARE_WITH_TIMEOUT(read, QByteArray("held\n"), vembatest::LongWait);
    // closeStdin succeeds while the channel is open, and cat then ends.
    QVERIFY(p.closeStdin());
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    QCOMPARE(read, QByteArray("held\n"));
    // Because the receiver reads the data itself, the buffer form of receivedStdout gets nothing.
    QVERIFY(r.out.isEmpty());
}

// A child that writes a line now and then is read after a short wait; a
// receiver that holds the channel while it is handed such a line must still
// be the one that lets reading go on.
void TestOProcess::holdFromAReceiverLastsUntilRelease()
{
    OProcess p;
    p << "/bin/sh" << "-c" << "echo a; sleep 0.1; echo b; sleep 0.1; echo c; exec cat";
    Recorder r(&p);
    connect(&p, qOverload<OProcess *, char *, int>(&OProcess::receivedStdout), &p,
            [&](OProcess *proc, char *buffer, int len) {
                // The hold is taken from inside the receiver of the block that holds "b".
                if (QByteArray(buffer, len).contains('b'))
                    proc->holdStdout();
            });
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QTRY_COMPARE_WITH_TIMEOUT(r.out, QByteArray("a\nb\n"), vembatest::LongWait);
    // Four hundred ms is well past the moment "c" is written, 0.1 s after "b", yet nothing new
    // arrives while the hold lasts.
    QTest::qWait(400);
    QCOMPARE(r.out, QByteArray("a\nb\n"));
    p.releaseStdout();
    QTRY_COMPARE_WITH_TIMEOUT(r.out, QByteArray("a\nb\nc\n"), vembatest::LongWait);
    QVERIFY(p.closeStdin());
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
}

void TestOProcess::childSeesOnlyStandardDescriptors_data()
{
    QTest::addColumn<int>("channels");
    QTest::newRow("all channels") << int(OProcess::AllChannels);
    QTest::newRow("no channels") << int(OProcess::NoChannels);
}

void TestOProcess::childSeesOnlyStandardDescriptors()
{
    QFETCH(int, channels);

    // A descriptor the rest of the program left inheritable.
    const int leaked = ::open("/dev/null", O_RDONLY);
    QVERIFY(leaked > 2);
    QTemporaryDir dir;
    const QString output = dir.filePath("fds");

    // A second child runs alongside, so its pipes are open in this program too. None of them may
    // reach the child started next.
    OProcess busy;
    busy << "cat";
    QVERIFY(busy.start(OProcess::NotifyOnExit, OProcess::AllChannels));

    OProcess p;
    // The helper writes the child's descriptor list to a file, since stdout is not a channel in
    // the no-channels row.
    p << "/bin/sh" << "-c" << QStringLiteral("%1 > '%2'").arg(PROCESS_FDLIST, output);
    Recorder r(&p);
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::Communication(channels)));
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    ::close(leaked);
    QVERIFY(p.exitedNormally());
    QCOMPARE(p.exitCode(), 0);
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only 0, 1 and 2 are present. Neither the leaked descriptor nor the busy child's pipes are
    // inherited, and the three standard descriptors exist even with no channels.
    QCOMPARE(file.readAll(), QByteArray("0 1 2\n"));

    QSignalSpy busyExited(&busy, &OProcess::processExited);
    busy.closeStdin();
    QTRY_COMPARE_WITH_TIMEOUT(busyExited.count(), 1, vembatest::LongWait);
}

void TestOProcess::highDescriptorNumbers()
{
    struct rlimit limit;
    QVERIFY(getrlimit(RLIMIT_NOFILE, &limit) == 0);
    const struct rlimit saved = limit;
    // The test is skipped when the hard limit is below 1200. Otherwise the soft limit is raised to
    // 1200 so that 1100 fillers fit.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 1200)
        QSKIP("the descriptor limit is too low for this test");
    if (limit.rlim_cur < 1200) {
        limit.rlim_cur = 1200;
        QVERIFY(setrlimit(RLIMIT_NOFILE, &limit) == 0);
    }
    QList<int> fillers;
    while (fillers.size() < 1100) {
        // O_CLOEXEC keeps the fillers from reaching the children. With them open, the pipes made
        // next get numbers above 1100.
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        fillers.append(fd);
    }

    const QByteArray expected = patterned(300000).toBase64();
    QTemporaryDir dir;
    const QString file = writeFile(dir, "data", expected);
    // Both the Blocking and the NotifyOnExit paths must handle high descriptor numbers.
    for (const OProcess::RunMode mode : {OProcess::Blocking, OProcess::NotifyOnExit}) {
        OProcess p;
        p << "cat" << file;
        Recorder r(&p);
        QVERIFY(p.start(mode, OProcess::AllChannels));
        QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
        QVERIFY(r.out == expected);
    }

    // The fillers are closed and the limit restored, so later tests run with the usual limits.
    for (int fd : std::as_const(fillers))
        ::close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
}

void TestOProcess::twoChildrenEndingTogether()
{
    std::unique_ptr<OProcess> processes[4];
    std::unique_ptr<Recorder> records[4];
    for (int i = 0; i < 4; ++i) {
        processes[i] = std::make_unique<OProcess>();
        *processes[i] << "/bin/sh" << "-c" << QStringLiteral("exit %1").arg(i + 10);
        records[i] = std::make_unique<Recorder>(processes[i].get());
    }
    for (auto &p : processes)
        QVERIFY(p->start(OProcess::NotifyOnExit, OProcess::AllChannels));
    for (int i = 0; i < 4; ++i) {
        QTRY_COMPARE_WITH_TIMEOUT(records[i]->exits, 1, vembatest::LongWait);
        QCOMPARE(processes[i]->exitCode(), i + 10);
    }
    // After the clean-up has run, every child is still reported exactly once.
    QTest::qWait(1200);
    for (auto &r : records)
        QCOMPARE(r->exits, 1);
}

void TestOProcess::qprocessBesideStillGetsItsExit()
{
    QProcess q;
    q.start("/bin/sh", {"-c", "exit 7"});
    QVERIFY(q.waitForStarted(vembatest::LongWait));
    // The QProcess child ends while this run keeps the event loop away and
    // the delayed clean-up runs from inside it.
    OProcess p;
    p << "/bin/sh" << "-c" << "sleep 1.5";
    QVERIFY(p.start(OProcess::Blocking, OProcess::NoChannels));
    // QProcess still gets its child's exit status, so OProcess's reaping never takes QProcess's
    // child.
    QVERIFY(q.waitForFinished(vembatest::LongWait));
    QCOMPARE(q.exitStatus(), QProcess::NormalExit);
    QCOMPARE(q.exitCode(), 7);

    QProcess q2;
    OProcess p2;
    p2 << "/bin/sh" << "-c" << "exit 2";
    Recorder r(&p2);
    QSignalSpy finished(&q2, &QProcess::finished);
    // Both children are started together and end at nearly the same moment.
    q2.start("/bin/sh", {"-c", "exit 5"});
    QVERIFY(p2.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, vembatest::LongWait);
    QTest::qWait(1200);
    QCOMPARE(q2.exitCode(), 5);
    QCOMPARE(q2.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p2.exitCode(), 2);
}

void TestOProcess::unknownChildLeftToItsOwner()
{
    // This child is forked directly, so OProcess knows nothing of it.
    const pid_t child = fork();
    if (child == 0)
        _exit(5);
    QVERIFY(child > 0);
    OProcess p;
    p << "true";
    Recorder r(&p);
    QVERIFY(p.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QTRY_COMPARE_WITH_TIMEOUT(r.exits, 1, vembatest::LongWait);
    // Past the delayed clean-up: the child must still be there to be reaped.
    QTest::qWait(1500);
    int status = 0;
    // waitpid still finds the child, so OProcess reaps only the children it started itself.
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 5);
}

void TestOProcess::destroyedObjectKillsAndReapsItsChild()
{
    QList<int> pids;
    for (int i = 0; i < 20; ++i) {
        auto p = std::make_unique<OProcess>();
        *p << "cat";
        QVERIFY(p->start(OProcess::NotifyOnExit, OProcess::AllChannels));
        pids.append(p->pid());
        QSignalSpy exited(p.get(), &OProcess::processExited);
        // Destroying the object while cat runs sends no processExited.
        p.reset();
        QCOMPARE(exited.count(), 0);
    }
    // The children of the destroyed objects are killed and reaped: no zombies remain, and none of
    // the 20 pids still exists.
    QTRY_COMPARE_WITH_TIMEOUT(zombieChildren(), 0, vembatest::LongWait);
    for (int pid : std::as_const(pids))
        QVERIFY(::kill(pid, 0) != 0);
}

VEMBA_TEST_MAIN_CORE(TestOProcess)
#include "tst_oprocess.moc"
