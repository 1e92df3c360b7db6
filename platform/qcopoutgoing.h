#pragma once

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>

class QCopHub;

// The connection to one other process and what waits to go there. Frames
// go in order, written as the socket takes them; the answers are read as
// they come. A process that reads nothing (stopped, busy) holds a bounded
// number of frames in flight and a bounded queue behind them, whose oldest
// frames give way. Once everything sent is answered the connection closes.
class QCopOutgoing : public QObject
{
public:
    // What the process made of a frame that a sender waits on.
    struct Reply
    {
        enum State {
            Waiting,
            Taken,        // a listener of its channel took it
            NotTaken,     // the process answered that none did
            Failed,       // no answer, a wrong one, or the connection lost first
            Gone,         // nobody was there to take it: the process has ended
        };
        State state = Waiting;
    };

    QCopOutgoing(QCopHub *hub, qint64 pid, const QString &path);
    ~QCopOutgoing() override;

    qint64 pid() const { return m_pid; }
    // With a reply the sender waits for this frame: it is told in the reply
    // (and the hub hears of it) instead of a warning.
    void enqueue(const QByteArray &frame, const QString &channel, const std::shared_ptr<Reply> &reply = {});
    bool isIdle() const { return !m_socket && m_queue.empty() && m_inFlight.empty(); }
    // Nothing waits to be written (answers may still come).
    bool isWritten() const { return m_queue.empty() && (!m_socket || m_socket->bytesToWrite() == 0); }

private:
    struct Frame
    {
        QByteArray bytes;
        QString channel;
        std::shared_ptr<Reply> reply;
    };
    struct Sent
    {
        QString channel;
        qsizetype size;
        std::shared_ptr<Reply> reply;
    };

    void open();
    void writeMore();
    void readAnswers();
    void failed(QLocalSocket::LocalSocketError error);
    void lost();
    void closeSocket();
    void finishedIfIdle();
    void settle(const std::shared_ptr<Reply> &reply, Reply::State state);
    // Settles the queue's waited frames; the number of frames nobody waits on.
    int dropQueue(Reply::State state);

    QCopHub *m_hub;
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
