#include "qcopchannel.h"

#include "qcopframe.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Transport. Every process that has at least one QCopChannel listens on a
// local socket named after its pid in the per-user runtime folder. send()
// delivers to this process's channels from the event loop and writes one
// frame (see QCopFrame) to every other socket in the folder.
//
// A message is accepted by a process when that process has decoded its frame
// and queued it for delivery: it answers with four bytes, "QCA1" when one of
// its channels listens on the message's channel, "QCN1" when none does. A
// sender that sees no answer within a second, or the connection closed,
// knows the message was not accepted there. Senders that do not wait for the
// answer (the frame format is unchanged) still work.
//
// A receiver reads without blocking into a buffer per connection; a frame
// with a wrong tag, a length above the limit or a payload that does not
// decode ends that connection with a warning. A connection must complete a
// frame within a short time of opening (or of its previous frame), and when
// all places are taken the connection that has waited longest for its frame
// makes room: idle or trickling peers cannot keep a real message out.

namespace {

constexpr int connectTimeoutMs = 250;
constexpr int answerTimeoutMs = 1000;
constexpr int frameTimeoutMs = 3000;
constexpr int maxConnections = 64;
constexpr int answerSize = 4;
const char acceptedHere[] = "QCA1";
const char acceptedElsewhere[] = "QCN1";
// Closing idle connections is said at most this often, with a count.
constexpr int idleWarningIntervalMs = 5000;

class Hub;
Hub *hubInstance = nullptr;

// One incoming connection: what arrived and not yet formed a frame.
class Incoming : public QObject
{
public:
    Incoming(QLocalSocket *socket, Hub *hub);
    ~Incoming() override;
    // Since when it has been waiting for the frame it has not completed.
    qint64 waitingSince() const { return m_since; }
    // Closes it for being idle; said by the hub, counted.
    void closeIdle();

private:
    void readFrames();
    void drop(const QString &why);
    void close();

    QLocalSocket *m_socket;
    Hub *m_hub;
    QCopFrame::Decoder m_decoder;
    QTimer m_idle;
    qint64 m_since = 0;
};

class Hub : public QObject
{
public:
    static Hub *instance()
    {
        if (!hubInstance) {
            hubInstance = new Hub;
            hubInstance->m_clock.start();
        }
        return hubInstance;
    }

    void add(QCopChannel *ch)
    {
        m_channels.insert(ch->channel(), ch);
        startServer();
    }

    void remove(QCopChannel *ch)
    {
        m_channels.remove(ch->channel(), ch);
        if (m_channels.isEmpty())
            stopServer();
    }

    bool isRegistered(const QString &channel) const { return m_channels.contains(channel); }

    // Later, from the event loop: never inside send() or a socket handler.
    void post(const QString &channel, const QString &msg, const QByteArray &data)
    {
        QMetaObject::invokeMethod(this, [this, channel, msg, data] { deliver(channel, msg, data); },
                                  Qt::QueuedConnection);
    }

    // What the other processes made of a frame.
    struct Outcome
    {
        bool listened = false;  // a process has a listener on the channel
        bool failed = false;    // a process did not take it
    };
    Outcome sendToOthers(const QByteArray &frame, const QString &channel);

    void connectionOpened(Incoming *in) { m_incoming.append(in); }
    void connectionClosed(Incoming *in) { m_incoming.removeOne(in); }
    void idleClosed();
    qint64 now() const { return m_clock.elapsed(); }

    static void shutdown()
    {
        if (hubInstance)
            hubInstance->stopServer();
        if (hubInstance)
            hubInstance->m_appGone = true;
    }

private:
    void deliver(const QString &channel, const QString &msg, const QByteArray &data)
    {
        const QList<QCopChannel *> targets = m_channels.values(channel);
        QList<QPointer<QCopChannel>> guarded;
        guarded.reserve(targets.size());
        // values() gives the most recent first; deliver in creation order.
        for (auto it = targets.crbegin(); it != targets.crend(); ++it)
            guarded.append(*it);
        for (const QPointer<QCopChannel> &ch : guarded) {
            if (ch)
                emit ch->received(msg, data);
        }
    }

    void startServer();
    void stopServer();
    void acceptConnections();

    QMultiHash<QString, QCopChannel *> m_channels;
    QLocalServer *m_server = nullptr;
    QList<Incoming *> m_incoming;
    QElapsedTimer m_clock;
    qint64 m_lastIdleWarning = -idleWarningIntervalMs;
    int m_idleUnsaid = 0;
    bool m_postRoutine = false;
    bool m_appGone = false;
    bool m_warnedDir = false;
};

// The folder, made when missing; empty (with a warning, once) when it is not
// a folder of this user that only this user can enter.
QString ensureRuntimeDir(bool *warned)
{
    const QString dir = QCopChannel::runtimeDir();
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        if (!*warned)
            qWarning("QCop: cannot create %s: %s", path.constData(), strerror(errno));
        *warned = true;
        return QString();
    }
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        if (!*warned)
            qWarning("QCop: %s is not a folder of this user; messages stay in this process",
                     path.constData());
        *warned = true;
        return QString();
    }
    if ((st.st_mode & 0077) != 0)
        ::chmod(path.constData(), 0700);
    return dir;
}

void Hub::startServer()
{
    if (m_server || m_appGone || !QCoreApplication::instance())
        return;
    const QString dir = ensureRuntimeDir(&m_warnedDir);
    if (dir.isEmpty())
        return;
    if (!m_postRoutine) {
        // The socket file goes with the application object.
        qAddPostRoutine(&Hub::shutdown);
        m_postRoutine = true;
    }
    const QString name = dir + QLatin1Char('/') + QString::number(::getpid());
    QLocalServer::removeServer(name);   // a file left by an earlier process of this pid
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        qWarning("QCop: cannot listen on %s: %s", qPrintable(name),
                 qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &Hub::acceptConnections);
}

void Hub::stopServer()
{
    if (!m_server)
        return;
    m_server->close();   // removes the socket file
    delete m_server;     // and the open connections, its children
    m_server = nullptr;
}

void Hub::acceptConnections()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        if (m_incoming.size() >= maxConnections) {
            Incoming *longest = m_incoming.first();
            for (Incoming *in : std::as_const(m_incoming)) {
                if (in->waitingSince() < longest->waitingSince())
                    longest = in;
            }
            longest->closeIdle();
        }
        new Incoming(socket, this);
    }
}

void Hub::idleClosed()
{
    ++m_idleUnsaid;
    if (now() - m_lastIdleWarning < idleWarningIntervalMs)
        return;
    if (m_idleUnsaid == 1)
        qWarning("QCop: a connection sent no complete message in time; connection dropped");
    else
        qWarning("QCop: %d connections sent no complete message in time; connections dropped",
                 m_idleUnsaid);
    m_idleUnsaid = 0;
    m_lastIdleWarning = now();
}

Hub::Outcome Hub::sendToOthers(const QByteArray &frame, const QString &channel)
{
    Outcome outcome;
    bool warned = m_warnedDir;
    const QString dir = ensureRuntimeDir(&warned);
    m_warnedDir = warned;
    if (dir.isEmpty())
        return outcome;
    const QString self = QString::number(::getpid());
    const QStringList names = QDir(dir).entryList(QDir::System | QDir::Files | QDir::Hidden
                                                  | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        if (!isPid || pid <= 0 || name == self)
            continue;
        const QString path = dir + QLatin1Char('/') + name;
        QLocalSocket socket;
        socket.connectToServer(path, QIODevice::ReadWrite);
        if (!socket.waitForConnected(connectTimeoutMs)) {
            // Nobody listens there and the process is gone: a stale socket.
            if (socket.error() == QLocalSocket::ConnectionRefusedError
                && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
                QFile::remove(path);
            }
            continue;
        }
        socket.write(frame);
        QElapsedTimer timer;
        timer.start();
        while ((socket.bytesToWrite() > 0 || socket.bytesAvailable() < answerSize)
               && socket.state() == QLocalSocket::ConnectedState && timer.elapsed() < answerTimeoutMs) {
            const int left = int(answerTimeoutMs - timer.elapsed());
            if (socket.bytesToWrite() > 0)
                socket.waitForBytesWritten(left);
            else
                socket.waitForReadyRead(left);
        }
        const QByteArray answer = socket.read(answerSize);
        if (answer == acceptedHere) {
            outcome.listened = true;
        } else if (answer != acceptedElsewhere) {
            outcome.failed = true;
            qWarning("QCop: a peer (pid %lld) did not accept message for %s; it may be lost there",
                     pid, qPrintable(channel));
        }
        socket.abort();
    }
    return outcome;
}

Incoming::Incoming(QLocalSocket *socket, Hub *hub)
    : QObject(socket), m_socket(socket), m_hub(hub), m_since(hub->now())
{
    m_hub->connectionOpened(this);
    m_socket->setReadBufferSize(8 + QCopFrame::maxPayload);
    m_idle.setSingleShot(true);
    m_idle.setInterval(frameTimeoutMs);
    connect(&m_idle, &QTimer::timeout, this, &Incoming::closeIdle);
    connect(m_socket, &QLocalSocket::readyRead, this, &Incoming::readFrames);
    connect(m_socket, &QLocalSocket::disconnected, this, [this] {
        readFrames();
        if (m_decoder.pending() && !m_decoder.failed())
            qWarning("QCop: a peer went away in the middle of a message; it is dropped");
        close();
    });
    m_idle.start();
    // What the peer wrote before this connection was taken is read now, so
    // that messages of connections accepted in turn keep their order.
    if (!m_socket->waitForReadyRead(0))
        readFrames();
}

Incoming::~Incoming()
{
    // Also when the server goes and takes its connections with it.
    m_hub->connectionClosed(this);
}

void Incoming::close()
{
    m_idle.stop();
    m_hub->connectionClosed(this);
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
    m_socket->deleteLater();
}

void Incoming::closeIdle()
{
    m_hub->idleClosed();
    close();
}

void Incoming::drop(const QString &why)
{
    qWarning("QCop: %s; connection dropped", qPrintable(why));
    close();
}

void Incoming::readFrames()
{
    if (m_socket->bytesAvailable() <= 0)
        return;
    const QList<QCopFrame::Message> messages = m_decoder.feed(m_socket->readAll());
    for (const QCopFrame::Message &m : messages) {
        m_hub->post(m.channel, m.msg, m.data);
        m_socket->write(m_hub->isRegistered(m.channel) ? acceptedHere : acceptedElsewhere, answerSize);
        m_since = m_hub->now();
        m_idle.start();
    }
    // Now, not when the event loop gets to it: a listener may be held up
    // for long in delivering, and the sender waits for the answer.
    if (!messages.isEmpty())
        m_socket->flush();
    if (m_decoder.failed())
        drop(m_decoder.error());
}

} // namespace

QCopChannel::QCopChannel(const QString &channel, QObject *parent)
    : QObject(parent), m_channel(channel)
{
    Hub::instance()->add(this);
}

QCopChannel::~QCopChannel()
{
    if (hubInstance)
        hubInstance->remove(this);
}

QString QCopChannel::channel() const
{
    return m_channel;
}

bool QCopChannel::isRegistered(const QString &channel)
{
    return hubInstance && hubInstance->isRegistered(channel);
}

bool QCopChannel::send(const QString &channel, const QString &msg)
{
    return send(channel, msg, QByteArray());
}

bool QCopChannel::send(const QString &channel, const QString &msg, const QByteArray &data)
{
    if (channel.isEmpty() || msg.isEmpty()) {
        qWarning("QCop: a message needs a channel and a name");
        return false;
    }
    const QByteArray frame = QCopFrame::encode(channel, msg, data);
    if (frame.isEmpty()) {
        qWarning("QCop: message %s on %s is larger than %u bytes; not sent", qPrintable(msg),
                 qPrintable(channel), QCopFrame::maxPayload);
        return false;
    }
    Hub *hub = Hub::instance();
    const bool listenedHere = hub->isRegistered(channel);
    hub->post(channel, msg, data);
    const Hub::Outcome outcome = hub->sendToOthers(frame, channel);
    return (listenedHere || outcome.listened) && !outcome.failed;
}

bool QCopChannel::sendLocal(const QString &channel, const QString &msg, const QByteArray &data)
{
    if (channel.isEmpty() || msg.isEmpty()) {
        qWarning("QCop: a message needs a channel and a name");
        return false;
    }
    Hub::instance()->post(channel, msg, data);
    return true;
}

QString QCopChannel::runtimeDir()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty())
        return xdg + QLatin1String("/vemba2-qcop");
    return QStringLiteral("/tmp/vemba2-qcop-%1").arg(::getuid());
}
