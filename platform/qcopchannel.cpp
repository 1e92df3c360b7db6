#include "qcopchannel.h"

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
// frame to every other socket in the folder:
//
//   "QCP1"  quint32 length (big-endian)  payload of that length
//   payload: QDataStream (Qt 6.0 format) of QString channel, QString
//            message, QByteArray data
//
// A receiver reads without blocking into a buffer per connection; a frame
// with a wrong tag, a length above maxPayload or a payload that does not
// decode ends that connection with a warning.

namespace {

constexpr char frameTag[4] = { 'Q', 'C', 'P', '1' };
constexpr int headerSize = 8;
constexpr quint32 maxPayload = 1024 * 1024;
constexpr int connectTimeoutMs = 250;
constexpr int writeTimeoutMs = 1000;
constexpr int idleTimeoutMs = 10000;
constexpr int maxConnections = 64;

class Hub;
Hub *hubInstance = nullptr;

// One incoming connection: a buffer of what arrived and not yet formed a frame.
class Incoming : public QObject
{
public:
    Incoming(QLocalSocket *socket, Hub *hub);

private:
    void readFrames();
    void drop(const char *why);

    QLocalSocket *m_socket;
    Hub *m_hub;
    QByteArray m_buffer;
    QTimer m_idle;
};

class Hub : public QObject
{
public:
    static Hub *instance()
    {
        if (!hubInstance)
            hubInstance = new Hub;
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

    void sendToOthers(const QByteArray &frame);

    void connectionOpened() { ++m_connections; }
    void connectionClosed() { --m_connections; }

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
    int m_connections = 0;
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
        if (m_connections >= maxConnections) {
            qWarning("QCop: too many connections; one refused");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new Incoming(socket, this);
    }
}

void Hub::sendToOthers(const QByteArray &frame)
{
    bool warned = m_warnedDir;
    const QString dir = ensureRuntimeDir(&warned);
    m_warnedDir = warned;
    if (dir.isEmpty())
        return;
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
        socket.connectToServer(path, QIODevice::WriteOnly);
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
        while (socket.bytesToWrite() > 0 && timer.elapsed() < writeTimeoutMs) {
            if (!socket.waitForBytesWritten(int(writeTimeoutMs - timer.elapsed())))
                break;
        }
        if (socket.bytesToWrite() > 0)
            qWarning("QCop: a peer (pid %lld) does not read; message dropped for it", pid);
        socket.abort();
    }
}

Incoming::Incoming(QLocalSocket *socket, Hub *hub)
    : QObject(socket), m_socket(socket), m_hub(hub)
{
    m_hub->connectionOpened();
    m_socket->setReadBufferSize(headerSize + maxPayload);
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleTimeoutMs);
    connect(&m_idle, &QTimer::timeout, this, [this] { drop("a connection sent no complete message in time"); });
    connect(m_socket, &QLocalSocket::readyRead, this, &Incoming::readFrames);
    connect(m_socket, &QLocalSocket::disconnected, this, [this] {
        readFrames();
        if (!m_buffer.isEmpty()) {
            qWarning("QCop: a peer went away in the middle of a message; it is dropped");
            m_buffer.clear();
        }
        m_idle.stop();
        m_socket->deleteLater();
    });
    connect(m_socket, &QObject::destroyed, m_hub, [hub = m_hub] { hub->connectionClosed(); });
    m_idle.start();
    // What the peer wrote before this connection was taken is read now, so
    // that messages of connections accepted in turn keep their order.
    if (!m_socket->waitForReadyRead(0))
        readFrames();
}

void Incoming::drop(const char *why)
{
    qWarning("QCop: %s; connection dropped", why);
    m_buffer.clear();
    m_idle.stop();
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
    m_socket->deleteLater();
}

void Incoming::readFrames()
{
    if (m_socket->bytesAvailable() > 0)
        m_buffer += m_socket->readAll();
    while (m_buffer.size() >= headerSize) {
        if (memcmp(m_buffer.constData(), frameTag, 4) != 0) {
            drop("a peer sent something that is not a message");
            return;
        }
        const uchar *h = reinterpret_cast<const uchar *>(m_buffer.constData()) + 4;
        const quint32 length = (quint32(h[0]) << 24) | (quint32(h[1]) << 16) | (quint32(h[2]) << 8) | h[3];
        if (length > maxPayload) {
            drop("a peer announced a message above the size limit");
            return;
        }
        if (m_buffer.size() < headerSize + qsizetype(length))
            break;
        const QByteArray payload = m_buffer.mid(headerSize, length);
        m_buffer.remove(0, headerSize + length);

        QDataStream in(payload);
        in.setVersion(QDataStream::Qt_6_0);
        QString channel;
        QString msg;
        QByteArray data;
        in >> channel >> msg >> data;
        if (in.status() != QDataStream::Ok || !in.atEnd() || channel.isEmpty() || msg.isEmpty()) {
            drop("a peer sent a malformed message");
            return;
        }
        m_hub->post(channel, msg, data);
        m_idle.start();
    }
    if (m_buffer.isEmpty() && m_socket->state() == QLocalSocket::UnconnectedState)
        m_idle.stop();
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
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << channel << msg << data;
    }
    if (quint32(payload.size()) > maxPayload) {
        qWarning("QCop: message %s on %s is larger than %u bytes; not sent", qPrintable(msg),
                 qPrintable(channel), maxPayload);
        return false;
    }
    Hub *hub = Hub::instance();
    hub->post(channel, msg, data);

    QByteArray frame(frameTag, 4);
    const quint32 n = quint32(payload.size());
    frame.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    frame += payload;
    hub->sendToOthers(frame);
    return true;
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
