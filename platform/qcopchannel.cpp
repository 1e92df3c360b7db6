/*
 * Registers each listener with the process-wide hub and turns the static send calls into frames.
 * frameOf checks and encodes a message once; send() hands it to local listeners through the hub's
 * queued post() and to other processes through their outgoing queues. sendAndWait() does the same,
 * then blocks in the hub's own event loop and combines the local registration with the peers'
 * outcome into an Answer. flush() polls the hub until its outgoing queues are written.
 * runtimeDir() and fallbackRuntimeDir() choose and check the per-user socket folder with the
 * stat-based helpers here.
 */
#include "qcopchannel.h"

#include "qcopframe.h"
#include "qcophub.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

// The transport itself is QCopHub's (the process's sockets, the peers, the
// answers); a channel is one listener registered there.

namespace {

// Deadline of the three-argument sendAndWait(); the four-argument form takes its own.
constexpr int answerTimeoutMs = 1000;

// The frame of a message; empty (with a warning) when it cannot be sent.
QByteArray frameOf(const QString &channel, const QString &msg, const QByteArray &data)
{
    // Checked before encoding, so send() and sendAndWait() refuse a nameless message the same way.
    if (channel.isEmpty() || msg.isEmpty()) {
        qWarning("QCop: a message needs a channel and a name");
        return QByteArray();
    }
    const QByteArray frame = QCopFrame::encode(channel, msg, data);
    // encode() returns empty only when the payload exceeds maxPayload, so an empty frame here
    // means too large, and callers read empty as "not sent".
    if (frame.isEmpty())
        qWarning("QCop: message %s on %s is larger than %u bytes; not sent", qPrintable(msg),
                 qPrintable(channel), QCopFrame::maxPayload);
    return frame;
}

QString systemError(int error)
{
    // The argument is errno read by the caller at the failing call, turned into the C library's
    // text in the local encoding.
    return QString::fromLocal8Bit(strerror(error));
}

// The session's own folder: it is there, and it is this user's (a terminal
// left from an earlier login or an su keeps a name that is neither).
bool isSessionFolder(const QString &dir, QString *why)
{
    struct stat st;
    // stat() follows a link, so a session folder reached through one is accepted when its target
    // is a folder of this user.
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0) {
        *why = QCopChannel::tr("the runtime folder %1 cannot be used: %2").arg(dir, systemError(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = QCopChannel::tr("the runtime folder %1 is not a folder").arg(dir);
        return false;
    }
    // Only the owner is checked; the mode is left alone, since the private subfolder gets its own
    // checks.
    if (st.st_uid != ::getuid()) {
        *why = QCopChannel::tr("the runtime folder %1 belongs to another user").arg(dir);
        return false;
    }
    return true;
}

// The folder made when missing; true when it is a folder (not a link) of
// this user, only this user's, that this user can write in.
bool isPrivateFolder(const QString &dir, QString *why)
{
    const QByteArray path = QFile::encodeName(dir);
    // EEXIST is let through; the existing entry is then examined with lstat(), which does not
    // follow links, so a link under that name is caught.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *why = QCopChannel::tr("%1 cannot be made: %2").arg(dir, systemError(errno));
        return false;
    }
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        *why = QCopChannel::tr("%1 cannot be used: %2").arg(dir, systemError(errno));
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        *why = QCopChannel::tr("%1 is a link").arg(dir);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = QCopChannel::tr("%1 is not a folder").arg(dir);
        return false;
    }
    if (st.st_uid != ::getuid()) {
        *why = QCopChannel::tr("%1 belongs to another user").arg(dir);
        return false;
    }
    // Any group or other bit leads to chmod 0700: a folder of mode 0755 becomes 0700, one of 0700
    // is not touched.
    if ((st.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        *why = QCopChannel::tr("%1 cannot be made private: %2").arg(dir, systemError(errno));
        return false;
    }
    if (::access(path.constData(), W_OK | X_OK) != 0) {
        *why = QCopChannel::tr("%1 is not writable: %2").arg(dir, systemError(errno));
        return false;
    }
    return true;
}

} // namespace

QCopChannel::QCopChannel(const QString &channel, QObject *parent)
    : QObject(parent), m_channel(channel)
{
    // instance() creates the hub on first use; add() starts the server when this is the first
    // listener.
    QCopHub::instance()->add(this);
}

QCopChannel::~QCopChannel()
{
    // existing() keeps the destructor from creating a hub; remove() stops the server when this was
    // the last listener.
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
    // The hub honours refuse() only while a delivery is running.
    if (QCopHub *hub = QCopHub::existing())
        hub->refuse();
}

void QCopChannel::acceptNow()
{
    if (QCopHub *hub = QCopHub::existing())
        hub->acceptNow();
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
    // Other processes get the frame whether or not anyone listens here; peers() picks them by
    // their published channel lists, and true is returned even when no peer exists.
    hub->queueForOthers(frame, channel);
    return true;
}

bool QCopChannel::sendAndWait(const QString &channel, const QString &msg, const QByteArray &data)
{
    // Only Taken becomes true; NobodyListens and NotTaken both give false.
    return sendAndWait(channel, msg, data, answerTimeoutMs) == Answer::Taken;
}

QCopChannel::Answer QCopChannel::sendAndWait(const QString &channel, const QString &msg, const QByteArray &data,
                                             int timeoutMs)
{
    const QByteArray frame = frameOf(channel, msg, data);
    if (frame.isEmpty())
        return Answer::NotTaken;
    QCopHub *hub = QCopHub::instance();
    // The local side counts as taken once a listener is registered; the post is delivered later,
    // so a local handler's refuse() does not change the Answer.
    const bool listenedHere = hub->isRegistered(channel);
    if (listenedHere)
        hub->post(channel, msg, data);
    // May run a local event loop, during which the queued local post and other queued events can
    // run.
    const QCopHub::Outcome outcome = hub->sendToOthersAndWait(frame, channel, timeoutMs);
    if (outcome.failed)
        return Answer::NotTaken;
    // With no local listener, a peer answering taken gives Taken; no peers, or peers that all
    // answered not taken or were gone, give NobodyListens.
    return listenedHere || outcome.listened ? Answer::Taken : Answer::NobodyListens;
}

bool QCopChannel::sendLocal(const QString &channel, const QString &msg, const QByteArray &data)
{
    // No frame is encoded, so maxPayload does not limit local messages.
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
    // No hub means nothing was ever queued, so there is nothing to wait for.
    if (!hub || hub->isWritten())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    // The loop stops at the first 5 ms check that finds everything written or msecs passed, so it
    // can run a few milliseconds past msecs.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (hub->isWritten() || clock.hasExpired(msecs))
            loop.quit();
    });
    check.start(5);
    // User input is held back while socket and timer events still run.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return hub->isWritten();
}

QString QCopChannel::runtimeDir(QString *why)
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (xdg.isEmpty())
        return fallbackRuntimeDir(why);
    // The bus uses a subfolder, so the session folder itself is only checked, never changed.
    const QString dir = xdg + QLatin1String("/vemba2-qcop");
    QString problem;
    // isPrivateFolder() is not tried when the session folder fails; problem then holds the first
    // failure.
    if (isSessionFolder(xdg, &problem) && isPrivateFolder(dir, &problem))
        return dir;
    QString fallbackProblem;
    const QString fallback = fallbackRuntimeDir(&fallbackProblem);
    if (fallback.isEmpty()) {
        if (why)
            *why = problem + QLatin1String("; ") + fallbackProblem;
        return QString();
    }
    // The static flag limits the fallback warning to once per process, although the folder is
    // looked up again for every message sent to others.
    static bool told = false;
    if (!told)
        qWarning("QCop: %s; the bus uses %s", qPrintable(problem), qPrintable(fallback));
    told = true;
    return fallback;
}

QString QCopChannel::fallbackRuntimeDir(QString *why)
{
    // The uid in the name keeps users apart in the shared /tmp; isPrivateFolder() refuses a folder
    // there that is a link or belongs to someone else.
    const QString dir = QStringLiteral("/tmp/vemba2-qcop-%1").arg(::getuid());
    QString problem;
    if (isPrivateFolder(dir, &problem))
        return dir;
    if (why)
        *why = problem;
    return QString();
}
