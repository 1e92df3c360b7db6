#include "qcopchannel.h"

#include "qcopframe.h"
#include "qcophub.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

// The transport itself is QCopHub's (the process's sockets, the peers, the
// answers); a channel is one listener registered there.

namespace {

constexpr int answerTimeoutMs = 1000;

// The frame of a message; empty (with a warning) when it cannot be sent.
QByteArray frameOf(const QString &channel, const QString &msg, const QByteArray &data)
{
    if (channel.isEmpty() || msg.isEmpty()) {
        qWarning("QCop: a message needs a channel and a name");
        return QByteArray();
    }
    const QByteArray frame = QCopFrame::encode(channel, msg, data);
    if (frame.isEmpty())
        qWarning("QCop: message %s on %s is larger than %u bytes; not sent", qPrintable(msg),
                 qPrintable(channel), QCopFrame::maxPayload);
    return frame;
}

} // namespace

QCopChannel::QCopChannel(const QString &channel, QObject *parent)
    : QObject(parent), m_channel(channel)
{
    QCopHub::instance()->add(this);
}

QCopChannel::~QCopChannel()
{
    if (QCopHub *hub = QCopHub::existing())
        hub->remove(this);
}

QString QCopChannel::channel() const
{
    return m_channel;
}

bool QCopChannel::isRegistered(const QString &channel)
{
    const QCopHub *hub = QCopHub::existing();
    return hub && hub->isRegistered(channel);
}

void QCopChannel::refuse()
{
    if (QCopHub *hub = QCopHub::existing())
        hub->refuse();
}

bool QCopChannel::send(const QString &channel, const QString &msg)
{
    return send(channel, msg, QByteArray());
}

bool QCopChannel::send(const QString &channel, const QString &msg, const QByteArray &data)
{
    const QByteArray frame = frameOf(channel, msg, data);
    if (frame.isEmpty())
        return false;
    QCopHub *hub = QCopHub::instance();
    // Nothing is held for a channel nobody here listens on.
    if (hub->isRegistered(channel))
        hub->post(channel, msg, data);
    hub->queueForOthers(frame, channel);
    return true;
}

bool QCopChannel::sendAndWait(const QString &channel, const QString &msg, const QByteArray &data)
{
    return sendAndWait(channel, msg, data, answerTimeoutMs) == Answer::Taken;
}

QCopChannel::Answer QCopChannel::sendAndWait(const QString &channel, const QString &msg, const QByteArray &data,
                                             int timeoutMs)
{
    const QByteArray frame = frameOf(channel, msg, data);
    if (frame.isEmpty())
        return Answer::NotTaken;
    QCopHub *hub = QCopHub::instance();
    const bool listenedHere = hub->isRegistered(channel);
    if (listenedHere)
        hub->post(channel, msg, data);
    const QCopHub::Outcome outcome = hub->sendToOthersAndWait(frame, channel, timeoutMs);
    if (outcome.failed)
        return Answer::NotTaken;
    return listenedHere || outcome.listened ? Answer::Taken : Answer::NobodyListens;
}

bool QCopChannel::sendLocal(const QString &channel, const QString &msg, const QByteArray &data)
{
    if (channel.isEmpty() || msg.isEmpty()) {
        qWarning("QCop: a message needs a channel and a name");
        return false;
    }
    QCopHub::instance()->post(channel, msg, data);
    return true;
}

bool QCopChannel::flush(int msecs)
{
    QCopHub *hub = QCopHub::existing();
    if (!hub || hub->isWritten())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (hub->isWritten() || clock.hasExpired(msecs))
            loop.quit();
    });
    check.start(5);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return hub->isWritten();
}

QString QCopChannel::runtimeDir()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty())
        return xdg + QLatin1String("/vemba2-qcop");
    return QStringLiteral("/tmp/vemba2-qcop-%1").arg(::getuid());
}
