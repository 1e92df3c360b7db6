#include "qcopincoming.h"

#include "qcophub.h"

#include <QLocalSocket>

namespace {

constexpr int frameTimeoutMs = 3000;
// Answers a peer leaves unread are not kept beyond this.
constexpr qint64 maxUnreadAnswers = 64 * 1024;

} // namespace

QCopIncoming::QCopIncoming(QLocalSocket *socket, QCopHub *hub)
    : QObject(socket), m_socket(socket), m_hub(hub), m_since(hub->now())
{
    m_hub->connectionOpened(this);
    m_socket->setReadBufferSize(8 + QCopFrame::maxPayload);
    m_idle.setSingleShot(true);
    m_idle.setInterval(frameTimeoutMs);
    connect(&m_idle, &QTimer::timeout, this, &QCopIncoming::closeIdle);
    connect(m_socket, &QLocalSocket::readyRead, this, &QCopIncoming::readFrames);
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

QCopIncoming::~QCopIncoming()
{
    // Also when the server goes and takes its connections with it.
    m_hub->connectionClosed(this);
}

void QCopIncoming::close()
{
    m_idle.stop();
    m_hub->connectionClosed(this);
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
    m_socket->deleteLater();
}

void QCopIncoming::closeIdle()
{
    m_hub->idleClosed();
    close();
}

void QCopIncoming::drop(const QString &why)
{
    m_hub->broken(QStringLiteral("QCop: %1; connection dropped").arg(why));
    close();
}

void QCopIncoming::answer(quint64 ticket, bool taken)
{
    const quint64 index = ticket - m_firstTicket;
    if (index >= m_answers.size())
        return;
    m_answers[size_t(index)] = taken ? 1 : 0;
    bool wrote = false;
    while (!m_answers.empty() && m_answers.front() >= 0) {
        // A peer that never reads its answers is not given more of them.
        if (m_socket->state() == QLocalSocket::ConnectedState && m_socket->bytesToWrite() < maxUnreadAnswers) {
            m_socket->write(m_answers.front() ? QCopFrame::ack() : QCopFrame::notTaken());
            wrote = true;
        }
        m_answers.pop_front();
        ++m_firstTicket;
    }
    if (wrote)
        m_socket->flush();
}

void QCopIncoming::readFrames()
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
