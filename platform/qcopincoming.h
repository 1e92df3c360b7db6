#pragma once

#include "qcopframe.h"

#include <QObject>
#include <QTimer>

#include <deque>

class QCopHub;
class QLocalSocket;

// One connection from another process: what arrived and not yet formed a
// frame, and the answers owed for frames handed on. A frame with a wrong
// tag, a length above the limit or a payload that does not decode ends the
// connection with a warning; so does a frame not completed within a short
// time of the opening or of the previous frame.
class QCopIncoming : public QObject
{
public:
    QCopIncoming(QLocalSocket *socket, QCopHub *hub);
    ~QCopIncoming() override;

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
    QCopHub *m_hub;
    QCopFrame::Decoder m_decoder;
    QTimer m_idle;
    qint64 m_since = 0;
    // Answers in frame order: -1 while its delivery is to come.
    std::deque<int> m_answers;
    quint64 m_firstTicket = 0;
};
