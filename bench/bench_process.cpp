// Times the process layer against QProcess in the same run: start-and-exit
// cycles of /bin/true, and 100 MB of cat output through stdout.

#include "oprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int cycleCount = 1000;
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
    oprocessCycles(20);
    qprocessCycles(20);

    const double ourCycles = oprocessCycles(cycleCount);
    const double theirCycles = qprocessCycles(cycleCount);
    const double ourBulk = oprocessBulk(file);
    const double theirBulk = qprocessBulk(file);
    if (ourCycles < 0 || theirCycles < 0 || ourBulk < 0 || theirBulk < 0) {
        std::fprintf(stderr, "a run did not complete\n");
        return 1;
    }
    report("1000 start-and-exit of /bin/true", ourCycles, theirCycles);
    report("100 MB of cat output via stdout", ourBulk, theirBulk);
    std::printf("(ratio = OProcess / QProcess; below 1 means OProcess is faster)\n");
    return 0;
}
