// Times the process layer against QProcess in the same run: start-and-exit
// cycles of /bin/true, 100 MB of cat output through stdout, and one-line
// requests to a child that answers each with one line (cat), one at a time.
//
//   bench_process [bulk|cycles|exchange]     (one part of OProcess only, for a profiler)
//   bench_process channels                  (bulk and exchanges against QProcess, no cycles)

#include "oprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

// The report labels repeat these figures as text. bulkBytes is 100 MiB, which is 104857600 bytes.
constexpr int cycleCount = 1000;
constexpr int rounds = 7;
constexpr qint64 bulkBytes = 100 * 1024 * 1024;
constexpr int exchangeCount = 300;

// The same OProcess is restarted from its own exit handler. The loop ends when the count is
// reached or a start fails. A failure at, say, cycle 400 leaves done at 400 and returns -1. The
// timer includes the first start.
double oprocessCycles(int cycles)
{
    OProcess p;
    p << "/bin/true";
    QEventLoop loop;
    int done = 0;
    QObject::connect(&p, &OProcess::processExited, &loop, [&](OProcess *) {
        if (++done == cycles || !p.start(OProcess::NotifyOnExit, OProcess::AllChannels))
            loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    if (!p.start(OProcess::NotifyOnExit, OProcess::AllChannels))
        return -1;
    loop.exec();
    return done == cycles ? timer.nsecsElapsed() / 1e6 : -1;
}

// Each restart happens inside finished. An error quits the loop early, so done falls short of
// cycles and the result is -1.
double qprocessCycles(int cycles)
{
    QProcess p;
    QEventLoop loop;
    int done = 0;
    QObject::connect(&p, &QProcess::finished, &loop, [&](int, QProcess::ExitStatus) {
        if (++done == cycles)
            loop.quit();
        else
            p.start(QStringLiteral("/bin/true"), {});
    });
    QObject::connect(&p, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError) { loop.quit(); });
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral("/bin/true"), {});
    loop.exec();
    return done == cycles ? timer.nsecsElapsed() / 1e6 : -1;
}

// Only the lengths are summed; the bytes themselves are not copied. The result is -1 unless
// exactly bulkBytes arrived before the exit.
double oprocessBulk(const QString &file)
{
    OProcess p;
    p << "cat" << file;
    qint64 received = 0;
    QEventLoop loop;
    QObject::connect(&p, qOverload<OProcess *, char *, int>(&OProcess::receivedStdout), &loop,
                     [&](OProcess *, char *, int len) { received += len; });
    QObject::connect(&p, &OProcess::processExited, &loop, [&](OProcess *) { loop.quit(); });
    QElapsedTimer timer;
    timer.start();
    if (!p.start(OProcess::NotifyOnExit, OProcess::AllChannels))
        return -1;
    loop.exec();
    return received == bulkBytes ? timer.nsecsElapsed() / 1e6 : -1;
}

double qprocessBulk(const QString &file)
{
    QProcess p;
    qint64 received = 0;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::readyReadStandardOutput, &loop,
                     [&] { received += p.readAllStandardOutput().size(); });
    // The finished handler reads once more, so output still buffered when the process ends is
    // counted too.
    QObject::connect(&p, &QProcess::finished, &loop, [&](int, QProcess::ExitStatus) {
        received += p.readAllStandardOutput().size();
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral("cat"), {file});
    loop.exec();
    return received == bulkBytes ? timer.nsecsElapsed() / 1e6 : -1;
}

// Each request is written once the answer to the one before has arrived.
double oprocessExchanges(int exchanges)
{
    OProcess p;
    p << "cat";
    static const char request[] = "request\n";
    QByteArray answer;
    int answered = 0;
    QEventLoop loop;
    // OProcess takes one write at a time: the next request goes once the
    // answer has come and the last request has been taken.
    bool written = false;
    // `written` means the last request was taken, and `due` means its answer is complete. Either
    // event may come first, so both handlers call next(), and the request goes only when both are
    // true.
    bool due = false;
    const auto next = [&] {
        if (!written || !due)
            return;
        written = due = false;
        p.writeStdin(request, int(sizeof request - 1));
    };
    QObject::connect(&p, &OProcess::wroteStdin, &loop, [&] {
        written = true;
        next();
    });
    QObject::connect(&p, qOverload<OProcess *, char *, int>(&OProcess::receivedStdout), &loop,
                     [&](OProcess *, char *buffer, int len) {
                         // An answer may come in pieces, so the bytes are gathered until they end
                         // with a newline.
                         answer.append(buffer, len);
                         if (!answer.endsWith('\n'))
                             return;
                         answer.clear();
                         if (++answered == exchanges) {
                             loop.quit();
                             return;
                         }
                         due = true;
                         next();
                     });
    QObject::connect(&p, &OProcess::processExited, &loop, [&](OProcess *) { loop.quit(); });
    if (!p.start(OProcess::NotifyOnExit, OProcess::AllChannels))
        return -1;
    // The timer starts only after a successful start, so the exchanges exclude the child's
    // start-up, unlike the cycles.
    QElapsedTimer timer;
    timer.start();
    // The first request goes directly. `written` is still false, so the next request waits for
    // wroteStdin from this one.
    p.writeStdin(request, int(sizeof request - 1));
    loop.exec();
    const double ms = timer.nsecsElapsed() / 1e6;
    // cat never ends on its own while its input stays open, so it is killed.
    p.kill(SIGKILL);
    return answered == exchanges ? ms : -1;
}

double qprocessExchanges(int exchanges)
{
    QProcess p;
    QByteArray answer;
    int answered = 0;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::readyReadStandardOutput, &loop, [&] {
        answer += p.readAllStandardOutput();
        if (!answer.endsWith('\n'))
            return;
        answer.clear();
        if (++answered == exchanges)
            loop.quit();
        else
            p.write("request\n");
    });
    QObject::connect(&p, &QProcess::finished, &loop, [&](int, QProcess::ExitStatus) { loop.quit(); });
    p.start(QStringLiteral("cat"), {});
    // Waiting for the start before the timer keeps start-up out of the figure, as on the OProcess
    // side. QProcess buffers writes, so this side needs no write bookkeeping.
    if (!p.waitForStarted())
        return -1;
    QElapsedTimer timer;
    timer.start();
    p.write("request\n");
    loop.exec();
    const double ms = timer.nsecsElapsed() / 1e6;
    p.kill();
    // Kills cat and waits until it has ended, before the QProcess is destroyed.
    p.waitForFinished();
    return answered == exchanges ? ms : -1;
}

void report(const char *what, double ours, double theirs)
{
    // A non-positive reference prints a ratio of 0 instead of dividing.
    std::printf("%-34s OProcess %9.1f ms   QProcess %9.1f ms   ratio %.2f\n", what, ours, theirs,
                theirs > 0 ? ours / theirs : 0.0);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Takes the upper middle for even sizes; with 7 rounds, it is the fourth smallest.
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bulk"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        // The file is 100 blocks of 1 MiB, each filled with a repeating a-to-z pattern. bulkBytes
        // is a whole number of blocks, so exactly bulkBytes is written.
        QByteArray block(1024 * 1024, 'v');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char('a' + i % 26);
        for (qint64 written = 0; written < bulkBytes; written += block.size())
            out.write(block);
    }

    // Warm the page cache and the dynamic linker's first runs.
    qprocessBulk(file);
    // "bench_process bulk" or "cycles": only OProcess's part, for a profiler.
    const QByteArray only = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    // In a profiler mode, one OProcess part runs ten times, its results are dropped, and the
    // program ends before any comparison.
    if (only == "bulk" || only == "cycles" || only == "exchange") {
        for (int i = 0; i < 10; ++i) {
            if (only == "bulk")
                oprocessBulk(file);
            else if (only == "cycles")
                oprocessCycles(cycleCount);
            else
                oprocessExchanges(exchangeCount);
        }
        return 0;
    }
    // Short warm-up runs of each kind; their results are dropped.
    oprocessCycles(20);
    qprocessCycles(20);
    oprocessExchanges(5);
    qprocessExchanges(5);

    // The two take turns, so that a busy moment of the machine hits both.
    std::vector<double> ourCycles, theirCycles, ourBulk, theirBulk, ourExchanges, theirExchanges;
    // Only "channels" turns the cycles off. Their slots then hold 0, which passes the check below,
    // and they are left out of the report.
    const bool withCycles = only != "channels";
    for (int round = 0; round < rounds; ++round) {
        ourCycles.push_back(withCycles ? oprocessCycles(cycleCount) : 0);
        theirCycles.push_back(withCycles ? qprocessCycles(cycleCount) : 0);
        ourBulk.push_back(oprocessBulk(file));
        theirBulk.push_back(qprocessBulk(file));
        ourExchanges.push_back(oprocessExchanges(exchangeCount));
        theirExchanges.push_back(qprocessExchanges(exchangeCount));
        for (const std::vector<double> *v :
             {&ourCycles, &theirCycles, &ourBulk, &theirBulk, &ourExchanges, &theirExchanges}) {
            // A -1 from any run ends the whole benchmark with exit status 1.
            if (v->back() < 0) {
                std::fprintf(stderr, "a run did not complete\n");
                return 1;
            }
        }
    }
    std::printf("medians of %d rounds\n", rounds);
    if (withCycles)
        report("1000 start-and-exit of /bin/true", median(ourCycles), median(theirCycles));
    report("100 MB of cat output via stdout", median(ourBulk), median(theirBulk));
    report("300 one-line request/answer (cat)", median(ourExchanges), median(theirExchanges));
    std::printf("(ratio = OProcess / QProcess; below 1 means OProcess is faster)\n");
    return 0;
}
