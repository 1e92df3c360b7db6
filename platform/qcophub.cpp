/*
 * Holds the process-wide state of the bus: the listeners by channel, the local server with its
 * published channel list, the incoming connections and one outgoing queue per peer pid. Local and
 * remote messages both arrive through post(), which calls deliver() later from the event loop.
 * deliver() saves and restores m_refused and m_delivery, so deliveries nested in a handler's own
 * event loop keep their own state. Outgoing frames go to the pids found in the runtime folder,
 * filtered by their channel files; sendToOthersAndWait() runs a loop that replied() ends once no
 * reply of that Wait is still waiting.
 */
#include "qcophub.h"

#include "qcopchannel.h"
#include "qcopincoming.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int maxConnections = 64;

// Set by instance() and never deleted here; shutdown() only stops the server and drops the queues.
QCopHub *hubInstance = nullptr;

// The folder, made when missing; empty (with a warning, once) when neither
// the session's folder nor the fallback can be used.
QString ensureRuntimeDir(bool *warned)
{
    QString why;
    const QString dir = QCopChannel::runtimeDir(&why);
    if (dir.isEmpty() && !*warned) {
        qWarning("QCop: %s; messages stay in this process", qPrintable(why));
        *warned = true;
    }
    return dir;
}

QString channelsFileOf(const QString &socketPath)
{
    return socketPath + QLatin1String(".channels");
}

// False only when the process beside that socket has said which channels it
// listens on and this is not one of them.
bool mayListen(const QString &socketPath, const QString &channel)
{
    QFile file(channelsFileOf(socketPath));
    // With no list to read, the process is sent everything.
    if (!file.open(QIODevice::ReadOnly))
        return true;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_0);
    QStringList channels;
    in >> channels;
    // A list that does not decode counts as listening, so a damaged file cannot hide a process.
    return in.status() != QDataStream::Ok || channels.contains(channel);
}

} // namespace

QCopHub::QCopHub()
    : m_idleWarnings(QStringLiteral("QCop: %1 more connections sent no complete message in time; connections dropped"), this),
      m_brokenWarnings(QStringLiteral("QCop: %1 more connections sent broken messages; connections dropped"), this),
      m_lostWarnings(QStringLiteral("QCop: %1 more messages were not accepted by a peer; they may be lost there"), this)
{
}

QCopHub *QCopHub::instance()
{
    if (!hubInstance) {
        hubInstance = new QCopHub;
        // now() gives milliseconds since the hub was created.
        hubInstance->m_clock.start();
    }
    return hubInstance;
}

QCopHub *QCopHub::existing()
{
    return hubInstance;
}

void QCopHub::shutdown()
{
    if (!hubInstance)
        return;
    hubInstance->stopServer();
    // What is already written stays with the peer's socket.
    qDeleteAll(hubInstance->m_outgoing);
    hubInstance->m_outgoing.clear();
    // Keeps startServer() from listening again once the application object is gone.
    hubInstance->m_appGone = true;
}

void QCopHub::add(QCopChannel *ch)
{
    // Read before the insert, so the list is republished only for a channel name new to this
    // process, not for a second listener on it.
    const bool known = m_channels.contains(ch->channel());
    m_channels.insert(ch->channel(), ch);
    if (!m_server)
        startServer();
    else if (!known)
        publishChannels();
}

void QCopHub::remove(QCopChannel *ch)
{
    // Removes only this listener; others on the same channel stay.
    m_channels.remove(ch->channel(), ch);
    if (m_channels.isEmpty())
        stopServer();
    else if (!m_channels.contains(ch->channel()))
        publishChannels();
}

void QCopHub::post(const QString &channel, const QString &msg, const QByteArray &data, QCopIncoming *from,
                   quint64 ticket)
{
    // guard turns null if the incoming connection is deleted before the queued call runs, and the
    // answer is then skipped.
    QPointer<QCopIncoming> guard(from);
    QMetaObject::invokeMethod(this, [this, channel, msg, data, guard, from, ticket] {
        Delivery delivery;
        if (from)
            delivery.from = guard;
        delivery.ticket = ticket;
        const bool taken = deliver(channel, msg, data, &delivery);
        // answered is set when acceptNow() has already replied.
        if (delivery.from && !delivery.answered)
            delivery.from->answer(ticket, taken);
    }, Qt::QueuedConnection);
}

void QCopHub::refuse()
{
    // The flag is read by deliver() after all handlers have run: one refusing listener makes the
    // message not taken for all of them.
    if (m_delivering > 0)
        m_refused = true;
}

void QCopHub::acceptNow()
{
    // Ignored after refuse(), on a second call, and outside a delivery; for a local delivery it
    // only marks the delivery answered.
    if (m_delivering == 0 || !m_delivery || m_delivery->answered || m_refused)
        return;
    m_delivery->answered = true;
    if (m_delivery->from)
        m_delivery->from->answer(m_delivery->ticket, true);
}

bool QCopHub::deliver(const QString &channel, const QString &msg, const QByteArray &data, Delivery *delivery)
{
    const QList<QCopChannel *> targets = m_channels.values(channel);
    QList<QPointer<QCopChannel>> guarded;
    guarded.reserve(targets.size());
    // values() gives the most recent first; deliver in creation order.
    for (auto it = targets.crbegin(); it != targets.crend(); ++it)
        guarded.append(*it);
    // A handler may run an event loop of its own, delivering others inside.
    const bool outer = m_refused;
    Delivery *const outerDelivery = m_delivery;
    m_refused = false;
    m_delivery = delivery;
    ++m_delivering;
    bool listened = false;
    for (const QPointer<QCopChannel> &ch : guarded) {
        // A listener deleted by an earlier handler of the same delivery is skipped.
        if (ch) {
            listened = true;
            emit ch->received(msg, data);
        }
    }
    --m_delivering;
    const bool refused = m_refused;
    m_refused = outer;
    m_delivery = outerDelivery;
    // Two listeners with one refusing give false; no live listener gives false.
    return listened && !refused;
}

void QCopHub::removeIfStale(const QString &path, qint64 pid)
{
    // Signal 0 only probes the process; ESRCH means no such process, while EPERM leaves the files
    // alone.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
        QFile::remove(path);
        QFile::remove(channelsFileOf(path));
    }
}

void QCopHub::startServer()
{
    if (m_server || m_appGone || !QCoreApplication::instance())
        return;
    const QString dir = ensureRuntimeDir(&m_warnedDir);
    if (dir.isEmpty())
        return;
    if (!m_postRoutine) {
        qAddPostRoutine(&QCopHub::shutdown);
        m_postRoutine = true;
    }
    const QString name = dir + QLatin1Char('/') + QString::number(::getpid());
    // A new process can get the pid of one that ended without removing its socket.
    QLocalServer::removeServer(name);   // a file left by an earlier process of this pid
    // The list is there before the socket: whoever finds the socket knows
    // what this process listens on.
    m_channelsFile = channelsFileOf(name);
    publishChannels();
    m_server = new QLocalServer(this);
    // Only this user may connect to the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        qWarning("QCop: cannot listen on %s: %s", qPrintable(name),
                 qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        // No list is left behind without a socket.
        QFile::remove(m_channelsFile);
        m_channelsFile.clear();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &QCopHub::acceptConnections);
}

// Written whole and renamed into place: a sender never reads half a list.
void QCopHub::publishChannels()
{
    if (m_channelsFile.isEmpty())
        return;
    QSaveFile file(m_channelsFile);
    if (!file.open(QIODevice::WriteOnly)) {
        QFile::remove(m_channelsFile);
        return;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_0);
    // uniqueKeys() gives one entry per channel, however many listeners it has.
    out << QStringList(m_channels.uniqueKeys());
    if (!file.commit())
        QFile::remove(m_channelsFile);
}

void QCopHub::stopServer()
{
    if (!m_server)
        return;
    m_server->close();   // removes the socket file
    delete m_server;     // and the open connections, its children
    m_server = nullptr;
    QFile::remove(m_channelsFile);
    m_channelsFile.clear();
}

void QCopHub::acceptConnections()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        // When all places are taken, the connection waiting longest for its frame is closed before
        // the new one is accepted.
        if (m_incoming.size() >= maxConnections) {
            QCopIncoming *longest = m_incoming.first();
            for (QCopIncoming *in : std::as_const(m_incoming)) {
                if (in->waitingSince() < longest->waitingSince())
                    longest = in;
            }
            longest->closeIdle();
        }
        new QCopIncoming(socket, this);
    }
}

void QCopHub::idleClosed()
{
    m_idleWarnings.warn(QStringLiteral("QCop: a connection sent no complete message in time; connection dropped"));
}

// The pids of the other processes that have a socket in the folder and may
// listen on the channel.
QStringList QCopHub::peers(QString *dir, const QString &channel)
{
    // A local copy because ensureRuntimeDir() takes a bool pointer; the folder warning stays at
    // once per hub.
    bool warned = m_warnedDir;
    *dir = ensureRuntimeDir(&warned);
    m_warnedDir = warned;
    if (dir->isEmpty())
        return QStringList();
    const QString self = QString::number(::getpid());
    QStringList pids;
    // Socket files are listed as System entries; names such as "123.channels" fail the number
    // parse and are skipped.
    const QStringList names = QDir(*dir).entryList(QDir::System | QDir::Files | QDir::Hidden
                                                   | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        // The own pid is left out, since local listeners get post() instead.
        if (isPid && pid > 0 && name != self && mayListen(*dir + QLatin1Char('/') + name, channel))
            pids.append(name);
    }
    return pids;
}

QCopOutgoing *QCopHub::outgoingTo(const QString &dir, const QString &name)
{
    const qint64 pid = name.toLongLong();
    // The reference creates the map slot if needed; one QCopOutgoing per pid is reused for every
    // later frame.
    QCopOutgoing *&out = m_outgoing[pid];
    if (!out)
        out = new QCopOutgoing(this, pid, dir + QLatin1Char('/') + name);
    return out;
}

void QCopHub::queueForOthers(const QByteArray &frame, const QString &channel)
{
    QString dir;
    const QStringList pids = peers(&dir, channel);
    for (const QString &name : pids)
        outgoingTo(dir, name)->enqueue(frame, channel);
}

void QCopHub::outgoingIdle(QCopOutgoing *out)
{
    for (auto it = m_outgoing.begin(); it != m_outgoing.end(); ++it) {
        if (it.value() == out) {
            m_outgoing.erase(it);
            break;
        }
    }
    // deleteLater(), as the caller may still be running inside this object.
    out->deleteLater();
}

bool QCopHub::Wait::settled() const
{
    return std::none_of(replies.cbegin(), replies.cend(), [](const auto &r) {
        // With no replies at all the wait is settled at once and no loop runs.
        return r->state == QCopOutgoing::Reply::Waiting;
    });
}

void QCopHub::replied()
{
    // Each nested wait is checked; only settled ones quit their loop.
    for (Wait *wait : std::as_const(m_waits)) {
        if (wait->settled())
            wait->loop->quit();
    }
}

QCopHub::Outcome QCopHub::sendToOthersAndWait(const QByteArray &frame, const QString &channel, int timeoutMs)
{
    QString dir;
    const QStringList pids = peers(&dir, channel);
    Wait wait;
    std::vector<qint64> whose;
    for (const QString &name : pids) {
        auto reply = std::make_shared<QCopOutgoing::Reply>();
        QCopOutgoing *out = outgoingTo(dir, name);
        wait.replies.push_back(reply);
        whose.push_back(out->pid());
        out->enqueue(frame, channel, reply);
    }
    if (!wait.settled()) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(timeoutMs);
        wait.loop = &loop;
        m_waits.append(&wait);
        // One deadline covers all peers together, not one per peer.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // Removed before the Wait goes out of scope, so replied() never reaches it afterwards.
        m_waits.removeOne(&wait);
    }
    Outcome outcome;
    for (size_t i = 0; i < wait.replies.size(); ++i) {
        switch (wait.replies[i]->state) {
        case QCopOutgoing::Reply::Taken:
            outcome.listened = true;
            break;
        case QCopOutgoing::Reply::NotTaken:
        case QCopOutgoing::Reply::Gone:
            break;
        // Waiting after the loop means the deadline passed; like Failed it counts as not accepted,
        // while NotTaken and Gone do not.
        case QCopOutgoing::Reply::Waiting:
        case QCopOutgoing::Reply::Failed:
            outcome.failed = true;
            qWarning("QCop: a peer (pid %lld) did not accept message for %s; it may be lost there", whose[i],
                     qPrintable(channel));
            break;
        }
    }
    return outcome;
}

bool QCopHub::isWritten() const
{
    // With no outgoing queues everything counts as written.
    for (const QCopOutgoing *out : m_outgoing) {
        if (!out->isWritten())
            return false;
    }
    return true;
}
