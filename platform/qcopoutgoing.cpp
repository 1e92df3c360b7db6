/*
 * Holds the frames bound for one peer process in a bounded queue, writes them over a local socket
 * opened only when something waits, and matches the fixed-size answers to the written frames in
 * order. enqueue trims the queue from its front, then opens the socket or writes more; writeMore
 * moves frames from the queue to the in-flight list within its limits; readAnswers takes one
 * in-flight entry per answer and closes the socket once nothing is queued or in flight. failed and
 * lost settle the waited replies or report the unwaited frames to the hub, then leave the rest to
 * the event loop. A reply is settled at most once, and the hub hears of each settlement.
 */
#include "qcopoutgoing.h"

#include "qcopframe.h"
#include "qcophub.h"

#include <algorithm>

namespace {

// What waits for one process: written and not answered, and not yet written.
constexpr int maxInFlight = 512;
constexpr qsizetype maxInFlightBytes = 256 * 1024;
constexpr int maxQueued = 1000;
constexpr qsizetype maxQueuedBytes = 1024 * 1024;

} // namespace

QCopOutgoing::QCopOutgoing(QCopHub *hub, qint64 pid, const QString &path) : m_hub(hub), m_pid(pid), m_path(path)
{
}

QCopOutgoing::~QCopOutgoing()
{
    closeSocket();
}

void QCopOutgoing::settle(const std::shared_ptr<Reply> &reply, Reply::State state)
{
    // Only a waiting reply changes, so a frame dropped from the queue and later reached again is
    // not settled or counted twice.
    if (!reply || reply->state != Reply::Waiting)
        return;
    reply->state = state;
    m_hub->replied();
}

int QCopOutgoing::dropQueue(Reply::State state)
{
    int unwaited = 0;
    for (const Frame &f : m_queue) {
        if (f.reply)
            settle(f.reply, state);
        else
            ++unwaited;
    }
    m_queue.clear();
    m_queuedBytes = 0;
    return unwaited;
}

void QCopOutgoing::enqueue(const QByteArray &frame, const QString &channel, const std::shared_ptr<Reply> &reply)
{
    m_queue.push_back({ frame, channel, reply });
    m_queuedBytes += frame.size();
    int dropped = 0;
    // The count limit always applies; the byte limit spares the last frame, so a single frame
    // above 1 MiB is still queued alone. With 1000 frames queued, a new one drops the oldest.
    while (m_queue.size() > size_t(maxQueued) || (m_queuedBytes > maxQueuedBytes && m_queue.size() > 1)) {
        m_queuedBytes -= m_queue.front().bytes.size();
        const std::shared_ptr<Reply> lost = m_queue.front().reply;
        m_queue.pop_front();
        settle(lost, Reply::Failed);
        ++dropped;
    }
    // Warned once per stretch of dropping; writeMore clears the flag once the queue has emptied.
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

void QCopOutgoing::open()
{
    // Without anything queued no connection is made.
    if (m_socket || m_queue.empty())
        return;
    m_connected = false;
    m_progress = false;
    // Leftover partial answer bytes belong to the old connection and must not be matched to this
    // one's frames.
    m_answer.clear();
    m_socket = new QLocalSocket(this);
    QLocalSocket *socket = m_socket;
    connect(socket, &QLocalSocket::connected, this, [this] {
        m_connected = true;
        writeMore();
    });
    connect(socket, &QLocalSocket::bytesWritten, this, &QCopOutgoing::writeMore);
    connect(socket, &QLocalSocket::readyRead, this, &QCopOutgoing::readAnswers);
    connect(socket, &QLocalSocket::disconnected, this, &QCopOutgoing::lost);
    connect(socket, &QLocalSocket::errorOccurred, this, &QCopOutgoing::failed);
    socket->connectToServer(m_path, QIODevice::ReadWrite);
    // The connection may already be made, or have failed, while connectToServer runs; failed()
    // would have cleared m_socket, and the connected handler would have set m_connected, so this
    // writes only when neither happened.
    if (m_socket == socket && !m_connected && socket->state() == QLocalSocket::ConnectedState) {
        m_connected = true;
        writeMore();
    }
}

void QCopOutgoing::writeMore()
{
    if (!m_socket || !m_connected)
        return;
    bool wrote = false;
    // The byte limit lets one frame through when nothing is in flight, so a frame above 256 KiB
    // still goes out.
    while (!m_queue.empty() && m_inFlight.size() < size_t(maxInFlight)
           && (m_inFlightBytes < maxInFlightBytes || m_inFlight.empty())) {
        Frame f = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= f.bytes.size();
        m_socket->write(f.bytes);
        m_inFlight.push_back({ f.channel, f.bytes.size(), f.reply });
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

void QCopOutgoing::readAnswers()
{
    if (!m_socket)
        return;
    m_answer += m_socket->readAll();
    qsizetype at = 0;
    // Only whole answers are used; a partial one stays in m_answer for the next read.
    for (; m_answer.size() - at >= QCopFrame::answerSize; at += QCopFrame::answerSize) {
        // An answer with no frame in flight is consumed and ignored.
        if (m_inFlight.empty())
            continue;
        const QByteArray a = m_answer.mid(at, QCopFrame::answerSize);
        const Sent sent = m_inFlight.front();
        m_inFlight.pop_front();
        m_inFlightBytes -= sent.size;
        const bool taken = a == QCopFrame::ack();
        // Anything but the two known answers counts as a failure.
        const bool answered = taken || a == QCopFrame::notTaken();
        if (sent.reply)
            settle(sent.reply, taken ? Reply::Taken : answered ? Reply::NotTaken : Reply::Failed);
        else if (!answered)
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

void QCopOutgoing::failed(QLocalSocket::LocalSocketError error)
{
    // After a connection was made, any error is handled as its loss.
    if (m_connected) {
        lost();
        return;
    }
    // Never connected: nobody is there to take what waits.
    if (error == QLocalSocket::ConnectionRefusedError)
        QCopHub::removeIfStale(m_path, m_pid);
    const bool gone = error == QLocalSocket::ConnectionRefusedError || error == QLocalSocket::ServerNotFoundError;
    const QString why = m_socket->errorString();
    const int unwaited = dropQueue(gone ? Reply::Gone : Reply::Failed);
    if (!gone && unwaited > 0)
        m_hub->notAccepted(QStringLiteral("QCop: cannot reach a peer (pid %1): %2; %3 messages not sent")
                               .arg(m_pid).arg(why).arg(unwaited));
    closeSocket();
    // The hub is told from the event loop, once this error handler has returned.
    QMetaObject::invokeMethod(this, [this] { finishedIfIdle(); }, Qt::QueuedConnection);
}

void QCopOutgoing::lost()
{
    if (!m_socket)
        return;
    // Answers already received settle their frames first; this may close the socket when
    // everything is answered, hence the check after it.
    readAnswers();
    if (!m_socket)
        return;
    int unwaited = 0;
    for (const Sent &sent : m_inFlight) {
        if (sent.reply)
            settle(sent.reply, Reply::Failed);
        else
            ++unwaited;
    }
    if (unwaited > 0) {
        const QString first = std::find_if(m_inFlight.cbegin(), m_inFlight.cend(), [](const Sent &s) {
                                  return !s.reply;
                              })->channel;
        m_hub->notAccepted(unwaited == 1
                               ? QStringLiteral("QCop: a peer (pid %1) did not accept message for %2; it may be lost there")
                                     .arg(m_pid).arg(first)
                               : QStringLiteral("QCop: a peer (pid %1) did not accept %2 messages (the first for %3); "
                                                "they may be lost there")
                                     .arg(m_pid).arg(unwaited).arg(first));
    }
    m_inFlight.clear();
    m_inFlightBytes = 0;
    const bool progress = m_progress;
    closeSocket();
    // A connection that carried no frame drops the queue as failed instead of retrying, so a peer
    // that closes at once does not cause endless reconnects.
    if (!progress)
        dropQueue(Reply::Failed);
    // What waits goes on a new connection, from the event loop.
    QMetaObject::invokeMethod(this, [this] {
        // With an empty queue open() makes no socket and the object is reported idle.
        open();
        finishedIfIdle();
    }, Qt::QueuedConnection);
}

void QCopOutgoing::closeSocket()
{
    if (!m_socket)
        return;
    QLocalSocket *socket = m_socket;
    // Cleared before the socket goes, so code reached again from its signals sees no socket.
    m_socket = nullptr;
    m_connected = false;
    disconnect(socket, nullptr, this, nullptr);
    // Closed once back in the event loop, not inside one of its own signals;
    // what was written stays readable for the peer.
    socket->deleteLater();
}

void QCopOutgoing::finishedIfIdle()
{
    if (isIdle())
        m_hub->outgoingIdle(this);
}
