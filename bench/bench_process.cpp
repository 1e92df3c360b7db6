// Times the process layer against QProcess in the same run: start-and-exit
// cycles of /bin/true, and 100 MB of cat output through stdout.

#include "oprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int cycleCount = 1000;
constexpr int rounds = 7;
constexpr qint64 bulkBytes = 100 * 1024 * 1024;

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

void report(const char *what, double ours, double theirs)
{
    std::printf("%-34s OProcess %9.1f ms   QProcess %9.1f ms   ratio %.2f\n", what, ours, theirs,
                theirs > 0 ? ours / theirs : 0.0);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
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
    if (only == "bulk" || only == "cycles") {
        for (int i = 0; i < 10; ++i)
            only == "bulk" ? oprocessBulk(file) : oprocessCycles(cycleCount);
        return 0;
    }
    oprocessCycles(20);
    qprocessCycles(20);

    // The two take turns, so that a busy moment of the machine hits both.
    std::vector<double> ourCycles, theirCycles, ourBulk, theirBulk;
    for (int round = 0; round < rounds; ++round) {
        ourCycles.push_back(oprocessCycles(cycleCount));
        theirCycles.push_back(qprocessCycles(cycleCount));
        ourBulk.push_back(oprocessBulk(file));
        theirBulk.push_back(qprocessBulk(file));
        for (const std::vector<double> *v : {&ourCycles, &theirCycles, &ourBulk, &theirBulk}) {
            if (v->back() < 0) {
                std::fprintf(stderr, "a run did not complete\n");
                return 1;
            }
        }
    }
    std::printf("medians of %d rounds\n", rounds);
    report("1000 start-and-exit of /bin/true", median(ourCycles), median(theirCycles));
    report("100 MB of cat output via stdout", median(ourBulk), median(theirBulk));
    std::printf("(ratio = OProcess / QProcess; below 1 means OProcess is faster)\n");
    return 0;
}
