#include "instancelock.h"
#include "player.h"

#include "qcopchannel.h"
#include "qpeapplication.h"

#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

namespace {

// How long a copy started beside a running player waits for it to take its
// documents; the player may itself be starting on a loaded machine.
constexpr int handOverMs = 10000;
constexpr int retryMs = 50;

// Each document as setDocument(QString) on the player's channel, in the
// order given, each one taken before the next goes. Only "nobody listens
// yet" (a player that holds the lock and is still opening its channels) is
// tried again: a message that reached the player is never sent twice.
int handOver(const QString &channel, const QStringList &documents)
{
    if (documents.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(QCoreApplication::translate("main", "vemba2: a player is already running")));
        return 0;
    }
    QElapsedTimer clock;
    clock.start();
    for (const QString &document : documents) {
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        out << document;
        for (;;) {
            const int left = int(qMax<qint64>(1, handOverMs - clock.elapsed()));
            const QCopChannel::Answer answer
                = QCopChannel::sendAndWait(channel, QStringLiteral("setDocument(QString)"), data, left);
            if (answer == QCopChannel::Answer::Taken)
                break;
            if (answer == QCopChannel::Answer::NobodyListens && clock.elapsed() + retryMs < handOverMs) {
                QThread::msleep(retryMs);
                continue;
            }
            const QString why = answer == QCopChannel::Answer::NobodyListens
                ? QCoreApplication::translate("main", "vemba2: a player is running, but nothing listens on %1; "
                                                      "%2 was not handed over")
                : QCoreApplication::translate("main", "vemba2: the running player did not take %2 on %1 in time");
            std::fprintf(stderr, "%s\n", qPrintable(why.arg(channel, document)));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The launcher's channel carries this name, whatever the program file is called.
    QCoreApplication::setApplicationName(QStringLiteral("vemba2"));
    // One player a session: only it acts on the bus's messages and saves the
    // playlist and the settings. A copy started beside it hands its
    // documents over and ends, before it listens on any channel.
    const InstanceLock lock(QCoreApplication::applicationName());
    if (!lock.isHeld()) {
        QApplication app(argc, argv);
        return handOver(QStringLiteral("QPE/Application/") + QCoreApplication::applicationName(),
                        QPEApplication::commandLineDocuments(app.arguments()));
    }
    QPEApplication app(argc, argv, QPEApplication::GuiClient);
    int result = 0;
    {
        Player player;
        app.setMainWidget(&player);
        player.showMaximized();
        result = app.exec();
    }
    return result;
}
