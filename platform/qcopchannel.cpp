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
#include <QSaveFile>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

// Transport. Every process that has at least one QCopChannel listens on a
// local socket named after its pid in the per-user runtime folder. send()
// delivers to this process's channels from the event loop and queues one
// frame (see QCopFrame) for every other socket in the folder.
//
// A message is accepted by a process when it has been handed to that
// process's listeners: it answers with four bytes, "QCA1" when one of its
// channels listens on the message's channel and none refused it, "QCN1"
// otherwise. Answers go back in the order of the frames. A sender that sees
// no answer, or the connection closed, knows the message was not accepted
// there. Senders that do not read the answers (the frame format is
// unchanged) still work.
//
// The sending side never waits: a connection to each other process carries
// its frames in order, written as the socket takes them, and the answers are
// read when they come; a process that reads nothing (stopped, busy) holds a
// bounded number of frames in flight and a bounded queue behind them, whose
// oldest frames give way. Once everything sent is answered the connection
// closes. Only sendAndWait(), for the command-line tool, waits for answers.
//
// A receiver reads without blocking into a buffer per connection; a frame
// with a wrong tag, a length above the limit or a payload that does not
// decode ends that connection with a warning. A connection must complete a
// frame within a short time of opening (or of its previous frame), and when
// all places are taken the connection that has waited longest for its frame
// makes room: idle or trickling peers cannot keep a real message out.
//
// Beside its socket each process keeps the names of the channels it listens
// on (a file "PID.channels"), so that a message goes only to the processes
// that can take it: one that listens elsewhere, stopped or busy, costs a
// sender nothing and says nothing about whether the message was taken. A
// socket without that file is sent everything, as before.

namespace {

constexpr int answerTimeoutMs = 1000;
constexpr int connectRetryMs = 10;
constexpr int frameTimeoutMs = 3000;
constexpr int maxConnections = 64;
constexpr int answerSize = 4;
const char acceptedHere[] = "QCA1";
const char acceptedElsewhere[] = "QCN1";
// Warnings of one kind are said at most this often, the rest with a count.
constexpr int warningIntervalMs = 5000;
// What waits for one process: written and not answered, and not yet written.
constexpr int maxInFlight = 512;
constexpr qsizetype maxInFlightBytes = 256 * 1024;
constexpr int maxQueued = 1000;
constexpr qsizetype maxQueuedBytes = 1024 * 1024;
// Answers a peer leaves unread are not kept beyond this.
constexpr qint64 maxUnreadAnswers = 64 * 1024;

class Hub;
Hub *hubInstance = nullptr;

// Says the first warning of a kind at once; the ones that follow within the
// interval are counted and said as one line at its end.
class WarningLimit : public QObject
{
public:
    // many: the line for the counted ones, "%1" standing for their number.
    explicit WarningLimit(const QString &many, QObject *parent = nullptr) : QObject(parent), m_many(many)
    {
        m_window.setSingleShot(true);
        m_window.setInterval(warningIntervalMs);
        connect(&m_window, &QTimer::timeout, this, [this] {
            if (m_unsaid == 0)
                return;
            qWarning("%s", qPrintable(m_many.arg(m_unsaid)));
            m_unsaid = 0;
            m_window.start();
        });
    }

    void warn(const QString &text)
    {
        if (m_window.isActive()) {
            ++m_unsaid;
            return;
        }
        qWarning("%s", qPrintable(text));
        m_window.start();
    }

private:
    QString m_many;
    QTimer m_window;
    int m_unsaid = 0;
};

// One incoming connection: what arrived and not yet formed a frame, and the
// answers owed for frames handed on.
class Incoming : public QObject
{
public:
    Incoming(QLocalSocket *socket, Hub *hub);
    ~Incoming() override;
    // Since when it has been waiting for the frame it has not completed.
    qint64 waitingSince() const { return m_since; }
    // Closes it for being idle; said by the hub, counted.
    void closeIdle();
    // The frame of that ticket has been delivered (taken or not).
    void answer(quint64 ticket, bool taken);

private:
    void readFrames();
    void drop(const QString &why);
    void close();

    QLocalSocket *m_socket;
    Hub *m_hub;
    QCopFrame::Decoder m_decoder;
    QTimer m_idle;
    qint64 m_since = 0;
    // Answers in frame order: -1 while its delivery is to come.
    std::deque<int> m_answers;
    quint64 m_firstTicket = 0;
};

// The connection to one other process and what waits to go there.
class Outgoing : public QObject
{
public:
    Outgoing(Hub *hub, qint64 pid, const QString &path) : m_hub(hub), m_pid(pid), m_path(path) {}
    ~Outgoing() override { closeSocket(); }

    void enqueue(const QByteArray &frame, const QString &channel);
    bool isIdle() const { return !m_socket && m_queue.empty() && m_inFlight.empty(); }

private:
    struct Frame
    {
        QByteArray bytes;
        QString channel;
    };
    struct Sent
    {
        QString channel;
        qsizetype size;
    };

    void open();
    void writeMore();
    void readAnswers();
    void failed(QLocalSocket::LocalSocketError error);
    void lost();
    void closeSocket();
    void finishedIfIdle();

    Hub *m_hub;
    qint64 m_pid;
    QString m_path;
    QLocalSocket *m_socket = nullptr;
    bool m_connected = false;
    bool m_progress = false;   // this connection has carried a frame
    std::deque<Frame> m_queue;
    qsizetype m_queuedBytes = 0;
    std::deque<Sent> m_inFlight;
    qsizetype m_inFlightBytes = 0;
    QByteArray m_answer;
    bool m_dropping = false;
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
        const bool known = m_channels.contains(ch->channel());
        m_channels.insert(ch->channel(), ch);
        if (!m_server)
            startServer();
        else if (!known)
            publishChannels();
    }

    void remove(QCopChannel *ch)
    {
        m_channels.remove(ch->channel(), ch);
        if (m_channels.isEmpty())
            stopServer();
        else if (!m_channels.contains(ch->channel()))
            publishChannels();
    }

    bool isRegistered(const QString &channel) const { return m_channels.contains(channel); }

    // Later, from the event loop: never inside send() or a socket handler.
    // A frame from another process is answered once it has been delivered.
    void post(const QString &channel, const QString &msg, const QByteArray &data,
              Incoming *from = nullptr, quint64 ticket = 0)
    {
        QPointer<Incoming> guard(from);
        QMetaObject::invokeMethod(this, [this, channel, msg, data, guard, from, ticket] {
            const bool taken = deliver(channel, msg, data);
            if (from && guard)
                guard->answer(ticket, taken);
        }, Qt::QueuedConnection);
    }

    void refuse()
    {
        if (m_delivering > 0)
            m_refused = true;
    }

    // What the other processes made of a frame.
    struct Outcome
    {
        bool listened = false;  // a process has a listener on the channel
        bool failed = false;    // a process did not take it
    };
    void queueForOthers(const QByteArray &frame, const QString &channel);
    Outcome sendToOthersAndWait(const QByteArray &frame, const QString &channel, int timeoutMs);

    void connectionOpened(Incoming *in) { m_incoming.append(in); }
    void connectionClosed(Incoming *in) { m_incoming.removeOne(in); }
    void idleClosed() { m_idleWarnings.warn(QStringLiteral("QCop: a connection sent no complete message in time; connection dropped")); }
    void broken(const QString &why) { m_brokenWarnings.warn(why); }
    void notAccepted(const QString &why) { m_lostWarnings.warn(why); }
    void outgoingIdle(Outgoing *out);
    qint64 now() const { return m_clock.elapsed(); }

    static void shutdown()
    {
        if (!hubInstance)
            return;
        hubInstance->stopServer();
        // What is already written stays with the peer's socket.
        qDeleteAll(hubInstance->m_outgoing);
        hubInstance->m_outgoing.clear();
        hubInstance->m_appGone = true;
    }

private:
    Hub()
        : m_idleWarnings(QStringLiteral("QCop: %1 more connections sent no complete message in time; connections dropped"), this),
          m_brokenWarnings(QStringLiteral("QCop: %1 more connections sent broken messages; connections dropped"), this),
          m_lostWarnings(QStringLiteral("QCop: %1 more messages were not accepted by a peer; they may be lost there"), this)
    {
    }

    // True when a listener took it: one listens and none refused.
    bool deliver(const QString &channel, const QString &msg, const QByteArray &data)
    {
        const QList<QCopChannel *> targets = m_channels.values(channel);
        QList<QPointer<QCopChannel>> guarded;
        guarded.reserve(targets.size());
        // values() gives the most recent first; deliver in creation order.
        for (auto it = targets.crbegin(); it != targets.crend(); ++it)
            guarded.append(*it);
        // A handler may run an event loop of its own, delivering others inside.
        const bool outer = m_refused;
        m_refused = false;
        ++m_delivering;
        bool listened = false;
        for (const QPointer<QCopChannel> &ch : guarded) {
            if (ch) {
                listened = true;
                emit ch->received(msg, data);
            }
        }
        --m_delivering;
        const bool refused = m_refused;
        m_refused = outer;
        return listened && !refused;
    }

    QStringList peers(QString *dir, const QString &channel);
    void publishChannels();
    void startServer();
    void stopServer();
    void acceptConnections();

    QMultiHash<QString, QCopChannel *> m_channels;
    QLocalServer *m_server = nullptr;
    QString m_channelsFile;
    QList<Incoming *> m_incoming;
    QHash<qint64, Outgoing *> m_outgoing;
    QElapsedTimer m_clock;
    WarningLimit m_idleWarnings;
    WarningLimit m_brokenWarnings;
    WarningLimit m_lostWarnings;
    int m_delivering = 0;
    bool m_refused = false;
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

QString channelsFileOf(const QString &socketPath)
{
    return socketPath + QLatin1String(".channels");
}

// A socket file whose process is gone: nobody will ever listen there.
void removeIfStale(const QString &path, qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
        QFile::remove(path);
        QFile::remove(channelsFileOf(path));
    }
}

// False only when the process beside that socket has said which channels it
// listens on and this is not one of them.
bool mayListen(const QString &socketPath, const QString &channel)
{
    QFile file(channelsFileOf(socketPath));
    if (!file.open(QIODevice::ReadOnly))
        return true;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_0);
    QStringList channels;
    in >> channels;
    return in.status() != QDataStream::Ok || channels.contains(channel);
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
    // The list is there before the socket: whoever finds the socket knows
    // what this process listens on.
    m_channelsFile = channelsFileOf(name);
    publishChannels();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        qWarning("QCop: cannot listen on %s: %s", qPrintable(name),
                 qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        QFile::remove(m_channelsFile);
        m_channelsFile.clear();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &Hub::acceptConnections);
}

// Written whole and renamed into place: a sender never reads half a list.
void Hub::publishChannels()
{
    if (m_channelsFile.isEmpty())
        return;
    QSaveFile file(m_channelsFile);
    if (!file.open(QIODevice::WriteOnly)) {
        QFile::remove(m_channelsFile);
        return;
    }
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_0);
    out << QStringList(m_channels.uniqueKeys());
    if (!file.commit())
        QFile::remove(m_channelsFile);
}

void Hub::stopServer()
{
    if (!m_server)
        return;
    m_server->close();   // removes the socket file
    delete m_server;     // and the open connections, its children
    m_server = nullptr;
    QFile::remove(m_channelsFile);
    m_channelsFile.clear();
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

// The pids of the other processes that have a socket in the folder and may
// listen on the channel.
QStringList Hub::peers(QString *dir, const QString &channel)
{
    bool warned = m_warnedDir;
    *dir = ensureRuntimeDir(&warned);
    m_warnedDir = warned;
    if (dir->isEmpty())
        return QStringList();
    const QString self = QString::number(::getpid());
    QStringList pids;
    const QStringList names = QDir(*dir).entryList(QDir::System | QDir::Files | QDir::Hidden
                                                   | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        if (isPid && pid > 0 && name != self && mayListen(*dir + QLatin1Char('/') + name, channel))
            pids.append(name);
    }
    return pids;
}

void Hub::queueForOthers(const QByteArray &frame, const QString &channel)
{
    QString dir;
    const QStringList pids = peers(&dir, channel);
    for (const QString &name : pids) {
        const qint64 pid = name.toLongLong();
        Outgoing *&out = m_outgoing[pid];
        if (!out)
            out = new Outgoing(this, pid, dir + QLatin1Char('/') + name);
        out->enqueue(frame, channel);
    }
}

void Hub::outgoingIdle(Outgoing *out)
{
    for (auto it = m_outgoing.begin(); it != m_outgoing.end(); ++it) {
        if (it.value() == out) {
            m_outgoing.erase(it);
            break;
        }
    }
    out->deleteLater();
}

// All peers at once, on plain sockets: the event loop (and with it this
// process's own deliveries) does not run meanwhile.
Hub::Outcome Hub::sendToOthersAndWait(const QByteArray &frame, const QString &channel, int timeoutMs)
{
    Outcome outcome;
    QString dir;
    const QStringList pids = peers(&dir, channel);
    struct Peer
    {
        qint64 pid = 0;
        QByteArray path;
        int fd = -1;
        qsizetype written = 0;
        QByteArray answer;
        bool done = false;
        bool failed = false;
    };
    std::vector<Peer> all;
    for (const QString &name : pids) {
        Peer p;
        p.pid = name.toLongLong();
        p.path = QFile::encodeName(dir + QLatin1Char('/') + name);
        if (size_t(p.path.size()) >= sizeof(sockaddr_un::sun_path))
            continue;
        all.push_back(p);
    }
    const auto tryConnect = [](Peer &p) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            p.done = p.failed = true;
            return;
        }
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        memcpy(addr.sun_path, p.path.constData(), size_t(p.path.size()));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
            p.fd = fd;
            return;
        }
        const int error = errno;
        ::close(fd);
        if (error == EAGAIN)
            return;   // its queue of connections is full: again shortly
        // Nobody listens there (a stale socket when its process is gone).
        if (error == ECONNREFUSED)
            removeIfStale(QFile::decodeName(p.path), p.pid);
        p.done = true;
    };

    QElapsedTimer timer;
    timer.start();
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Peer *> polled;
        bool connecting = false;
        for (Peer &p : all) {
            if (p.done)
                continue;
            if (p.fd < 0) {
                tryConnect(p);
                if (p.done)
                    continue;
                if (p.fd < 0) {
                    connecting = true;
                    continue;
                }
            }
            const bool writing = p.written < frame.size();
            fds.push_back({ p.fd, short(writing ? POLLOUT : POLLIN), 0 });
            polled.push_back(&p);
        }
        const qint64 left = timeoutMs - timer.elapsed();
        if ((fds.empty() && !connecting) || left <= 0)
            break;
        const int wait = int(connecting ? qMin<qint64>(left, connectRetryMs) : left);
        if (::poll(fds.data(), nfds_t(fds.size()), wait) < 0 && errno != EINTR)
            break;
        for (size_t i = 0; i < fds.size(); ++i) {
            Peer &p = *polled[i];
            if (fds[i].revents == 0)
                continue;
            if (p.written < frame.size()) {
                const ssize_t n = ::send(p.fd, frame.constData() + p.written, size_t(frame.size() - p.written),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    p.written += n;
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    p.done = p.failed = true;
                continue;
            }
            char buffer[answerSize];
            const ssize_t n = ::recv(p.fd, buffer, size_t(answerSize - p.answer.size()), MSG_DONTWAIT);
            if (n > 0)
                p.answer.append(buffer, n);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                p.done = p.failed = true;
            if (p.answer.size() == answerSize)
                p.done = true;
        }
    }
    for (Peer &p : all) {
        if (p.fd >= 0)
            ::close(p.fd);
        const bool answered = p.done && !p.failed;
        if (answered && p.answer == acceptedHere) {
            outcome.listened = true;
        } else if (!(answered && p.answer == acceptedElsewhere) && (p.fd >= 0 || !p.done)) {
            outcome.failed = true;
            qWarning("QCop: a peer (pid %lld) did not accept message for %s; it may be lost there",
                     p.pid, qPrintable(channel));
        }
    }
    return outcome;
}

void Outgoing::enqueue(const QByteArray &frame, const QString &channel)
{
    m_queue.push_back({ frame, channel });
    m_queuedBytes += frame.size();
    int dropped = 0;
    while (m_queue.size() > size_t(maxQueued) || (m_queuedBytes > maxQueuedBytes && m_queue.size() > 1)) {
        m_queuedBytes -= m_queue.front().bytes.size();
        m_queue.pop_front();
        ++dropped;
    }
    if (dropped > 0 && !m_dropping) {
        m_dropping = true;
        qWarning("QCop: a peer (pid %lld) does not read its messages; the oldest ones queued for it are dropped",
                 m_pid);
    }
    if (!m_socket)
        open();
    else
        writeMore();
}

void Outgoing::open()
{
    if (m_socket || m_queue.empty())
        return;
    m_connected = false;
    m_progress = false;
    m_answer.clear();
    m_socket = new QLocalSocket(this);
    QLocalSocket *socket = m_socket;
    connect(socket, &QLocalSocket::connected, this, [this] {
        m_connected = true;
        writeMore();
    });
    connect(socket, &QLocalSocket::bytesWritten, this, &Outgoing::writeMore);
    connect(socket, &QLocalSocket::readyRead, this, &Outgoing::readAnswers);
    connect(socket, &QLocalSocket::disconnected, this, &Outgoing::lost);
    connect(socket, &QLocalSocket::errorOccurred, this, &Outgoing::failed);
    socket->connectToServer(m_path, QIODevice::ReadWrite);
    if (m_socket == socket && !m_connected && socket->state() == QLocalSocket::ConnectedState) {
        m_connected = true;
        writeMore();
    }
}

void Outgoing::writeMore()
{
    if (!m_socket || !m_connected)
        return;
    bool wrote = false;
    while (!m_queue.empty() && m_inFlight.size() < size_t(maxInFlight)
           && (m_inFlightBytes < maxInFlightBytes || m_inFlight.empty())) {
        Frame f = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= f.bytes.size();
        m_socket->write(f.bytes);
        m_inFlight.push_back({ f.channel, f.bytes.size() });
        m_inFlightBytes += f.bytes.size();
        wrote = true;
    }
    if (wrote) {
        m_progress = true;
        // Into the socket now, not when the event loop gets to it: a
        // process may end right after sending.
        m_socket->flush();
    }
    if (m_queue.empty())
        m_dropping = false;
}

void Outgoing::readAnswers()
{
    if (!m_socket)
        return;
    m_answer += m_socket->readAll();
    qsizetype at = 0;
    for (; m_answer.size() - at >= answerSize; at += answerSize) {
        if (m_inFlight.empty())
            continue;
        const QByteArray a = m_answer.mid(at, answerSize);
        const Sent sent = m_inFlight.front();
        m_inFlight.pop_front();
        m_inFlightBytes -= sent.size;
        if (a != acceptedHere && a != acceptedElsewhere)
            m_hub->notAccepted(QStringLiteral("QCop: a peer (pid %1) did not accept message for %2; it may be lost there")
                                   .arg(m_pid).arg(sent.channel));
    }
    m_answer.remove(0, at);
    writeMore();
    if (m_queue.empty() && m_inFlight.empty()) {
        closeSocket();
        finishedIfIdle();
    }
}

void Outgoing::failed(QLocalSocket::LocalSocketError error)
{
    if (m_connected) {
        lost();
        return;
    }
    // Never connected: nobody is there to take what waits.
    if (error == QLocalSocket::ConnectionRefusedError)
        removeIfStale(m_path, m_pid);
    const bool gone = error == QLocalSocket::ConnectionRefusedError || error == QLocalSocket::ServerNotFoundError;
    if (!gone && !m_queue.empty())
        m_hub->notAccepted(QStringLiteral("QCop: cannot reach a peer (pid %1): %2; %3 messages not sent")
                               .arg(m_pid).arg(m_socket->errorString()).arg(m_queue.size()));
    m_queue.clear();
    m_queuedBytes = 0;
    closeSocket();
    QMetaObject::invokeMethod(this, [this] { finishedIfIdle(); }, Qt::QueuedConnection);
}

void Outgoing::lost()
{
    if (!m_socket)
        return;
    readAnswers();
    if (!m_socket)
        return;
    if (!m_inFlight.empty()) {
        m_hub->notAccepted(m_inFlight.size() == 1
                               ? QStringLiteral("QCop: a peer (pid %1) did not accept message for %2; it may be lost there")
                                     .arg(m_pid).arg(m_inFlight.front().channel)
                               : QStringLiteral("QCop: a peer (pid %1) did not accept %2 messages (the first for %3); "
                                                "they may be lost there")
                                     .arg(m_pid).arg(m_inFlight.size()).arg(m_inFlight.front().channel));
    }
    m_inFlight.clear();
    m_inFlightBytes = 0;
    const bool progress = m_progress;
    closeSocket();
    if (!progress) {
        m_queue.clear();
        m_queuedBytes = 0;
    }
    // What waits goes on a new connection, from the event loop.
    QMetaObject::invokeMethod(this, [this] {
        open();
        finishedIfIdle();
    }, Qt::QueuedConnection);
}

void Outgoing::closeSocket()
{
    if (!m_socket)
        return;
    QLocalSocket *socket = m_socket;
    m_socket = nullptr;
    m_connected = false;
    disconnect(socket, nullptr, this, nullptr);
    // Closed once back in the event loop, not inside one of its own signals;
    // what was written stays readable for the peer.
    socket->deleteLater();
}

void Outgoing::finishedIfIdle()
{
    if (isIdle())
        m_hub->outgoingIdle(this);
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
            m_hub->broken(QStringLiteral("QCop: a peer went away in the middle of a message; it is dropped"));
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
    m_hub->broken(QStringLiteral("QCop: %1; connection dropped").arg(why));
    close();
}

void Incoming::answer(quint64 ticket, bool taken)
{
    const quint64 index = ticket - m_firstTicket;
    if (index >= m_answers.size())
        return;
    m_answers[size_t(index)] = taken ? 1 : 0;
    bool wrote = false;
    while (!m_answers.empty() && m_answers.front() >= 0) {
        // A peer that never reads its answers is not given more of them.
        if (m_socket->state() == QLocalSocket::ConnectedState && m_socket->bytesToWrite() < maxUnreadAnswers) {
            m_socket->write(m_answers.front() ? acceptedHere : acceptedElsewhere, answerSize);
            wrote = true;
        }
        m_answers.pop_front();
        ++m_firstTicket;
    }
    if (wrote)
        m_socket->flush();
}

void Incoming::readFrames()
{
    if (m_socket->bytesAvailable() <= 0)
        return;
    const QList<QCopFrame::Message> messages = m_decoder.feed(m_socket->readAll());
    for (const QCopFrame::Message &m : messages) {
        m_hub->post(m.channel, m.msg, m.data, this, m_firstTicket + m_answers.size());
        m_answers.push_back(-1);
        m_since = m_hub->now();
        m_idle.start();
    }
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

void QCopChannel::refuse()
{
    if (hubInstance)
        hubInstance->refuse();
}

namespace {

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

bool QCopChannel::send(const QString &channel, const QString &msg)
{
    return send(channel, msg, QByteArray());
}

bool QCopChannel::send(const QString &channel, const QString &msg, const QByteArray &data)
{
    const QByteArray frame = frameOf(channel, msg, data);
    if (frame.isEmpty())
        return false;
    Hub *hub = Hub::instance();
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
    Hub *hub = Hub::instance();
    const bool listenedHere = hub->isRegistered(channel);
    if (listenedHere)
        hub->post(channel, msg, data);
    const Hub::Outcome outcome = hub->sendToOthersAndWait(frame, channel, timeoutMs);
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
