// How long one message on the bus holds the window's thread: a volume
// message sent the player's way (QCopEnvelope), with one `qcop --listen
// QPE/System` as the peer, first healthy, then stopped by SIGSTOP. The
// reference is the waiting send the qcop tool uses for its exit code.
//
//   bench_bus [MESSAGES] [WAITING_ROUNDS]

#include "qcopchannel.h"
#include "qcopenvelope.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

#include <sys/stat.h>

namespace {

struct Figures
{
    double median = 0;
    double worst = 0;
};

Figures figures(std::vector<double> ms)
{
    Figures f;
    if (ms.empty())
        return f;
    std::sort(ms.begin(), ms.end());
    f.median = ms[ms.size() / 2];
    f.worst = ms.back();
    return f;
}

// Lets the event loop read answers and write what waits, between messages.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

Figures queued(int messages)
{
    std::vector<double> ms;
    for (int i = 0; i < messages; ++i) {
        QElapsedTimer t;
        t.start();
        {
            QCopEnvelope e(QStringLiteral("QPE/System"), QStringLiteral("volumeChange(bool)"));
            e << qint32(i % 2);
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        settle(5);
    }
    return figures(ms);
}

Figures waiting(int rounds)
{
    std::vector<double> ms;
    QByteArray data;
    QDataStream(&data, QIODevice::WriteOnly) << qint32(0);
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        QCopChannel::sendAndWait(QStringLiteral("QPE/System"), QStringLiteral("volumeChange(bool)"), data);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        settle(5);
    }
    return figures(ms);
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QCoreApplication app(argc, argv);
    const int messages = argc > 1 ? atoi(argv[1]) : 500;
    const int rounds = argc > 2 ? atoi(argv[2]) : 3;

    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.setStandardOutputFile(QProcess::nullDevice());
    peer.start(QStringLiteral(VEMBA_QCOP_TOOL), { QStringLiteral("--listen"), QStringLiteral("QPE/System") });
    if (!peer.waitForStarted(10000))
        return 1;
    const QByteArray socket = QFile::encodeName(QCopChannel::runtimeDir() + QLatin1Char('/')
                                                + QString::number(peer.processId()));
    struct stat st;
    for (int i = 0; i < 1000 && ::stat(socket.constData(), &st) != 0; ++i)
        QThread::msleep(10);

    // The warnings of the stopped rounds are the point of them, not news.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    settle(100);
    const Figures healthy = queued(messages);
    const Figures healthyWaiting = waiting(rounds * 10);
    ::kill(pid_t(peer.processId()), SIGSTOP);
    settle(100);
    const Figures stopped = queued(messages);
    const Figures stoppedWaiting = waiting(rounds);
    ::kill(pid_t(peer.processId()), SIGCONT);
    settle(500);
    peer.terminate();
    peer.waitForFinished(5000);

    std::printf("window held per message, healthy peer: median %.3f ms, worst %.3f ms (waiting send %.3f ms)\n",
                healthy.median, healthy.worst, healthyWaiting.median);
    std::printf("window held per message, stopped peer: median %.3f ms, worst %.3f ms (waiting send %.1f ms)\n",
                stopped.median, stopped.worst, stoppedWaiting.median);
    return 0;
}
