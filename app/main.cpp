#include "instancelock.h"
#include "player.h"

#include "qcopchannel.h"
#include "qpeapplication.h"

#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

namespace {

// How long a copy started beside a running player waits for it to take its
// documents; the player may itself be starting on a loaded machine.
constexpr int handOverMs = 10000;
constexpr int retryMs = 50;

QString tr(const char *text)
{
    return QCoreApplication::translate("main", text);
}

// One message on the player's channel. Only "nobody listens yet" (a player
// that holds the lock and is still opening its channels) is tried again: a
// message that reached the player is never sent twice.
QCopChannel::Answer sendToPlayer(const QString &channel, const QString &msg, const QByteArray &data,
                                 const QElapsedTimer &clock)
{
    for (;;) {
        const int left = int(qMax<qint64>(1, handOverMs - clock.elapsed()));
        const QCopChannel::Answer answer = QCopChannel::sendAndWait(channel, msg, data, left);
        if (answer != QCopChannel::Answer::NobodyListens || clock.elapsed() + retryMs >= handOverMs)
            return answer;
        QThread::msleep(retryMs);
    }
}

// Each document as setDocument(QString) on the player's channel, in the
// order given, each one taken before the next goes. Without documents the
// running player is asked to come to the front, as a click on the
// program's icon means.
int handOver(const QString &channel, const QStringList &documents)
{
    QElapsedTimer clock;
    clock.start();
    if (documents.isEmpty()) {
        const QCopChannel::Answer answer = sendToPlayer(channel, QStringLiteral("raise()"), QByteArray(), clock);
        if (answer == QCopChannel::Answer::Taken)
            return 0;
        const QString why = answer == QCopChannel::Answer::NobodyListens
            ? tr("vemba2: a player is running, but nothing listens on %1; it was not brought to the front")
            : tr("vemba2: the running player did not answer on %1 in time; it was not brought to the front");
        std::fprintf(stderr, "%s\n", qPrintable(why.arg(channel)));
        return 1;
    }
    for (const QString &document : documents) {
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        out << document;
        const QCopChannel::Answer answer = sendToPlayer(channel, QStringLiteral("setDocument(QString)"), data, clock);
        if (answer == QCopChannel::Answer::Taken)
            continue;
        const QString why = answer == QCopChannel::Answer::NobodyListens
            ? tr("vemba2: a player is running, but nothing listens on %1; %2 was not handed over")
            : tr("vemba2: the running player did not take %2 on %1 in time");
        std::fprintf(stderr, "%s\n", qPrintable(why.arg(channel, document)));
        return 1;
    }
    return 0;
}

// Without a lock nobody can tell whether a player runs already: a second
// one would restore and save the same playlist and settings as the first,
// and the last to close would overwrite what the other added.
int refuseToStart(int &argc, char **argv, const QString &why)
{
    QApplication app(argc, argv);
    const QString text = tr("Vemba2 was not started: it cannot make sure that it is the only player of this "
                            "session (%1). A second player would save over the playlist and the settings "
                            "of the first.").arg(why);
    std::fprintf(stderr, "vemba2: %s\n", qPrintable(text));
    std::fflush(stderr);
    QMessageBox::critical(nullptr, tr("Vemba2"), text);
    return 1;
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
    if (lock.state() == InstanceLock::State::Unavailable)
        return refuseToStart(argc, argv, lock.error());
    if (lock.state() == InstanceLock::State::HeldElsewhere) {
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
