#pragma once

#include "qcopoutgoing.h"
#include "qcopwarninglimit.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QCopChannel;
class QCopIncoming;
class QEventLoop;
class QLocalServer;

// This process's end of the bus. Every process that has at least one
// QCopChannel listens on a local socket named after its pid in the per-user
// runtime folder; beside it a file "PID.channels" names the channels it
// listens on, so that a message goes only to the processes that can take it
// (one that listens elsewhere, stopped or busy, costs a sender nothing and
// has no say in whether the message was taken; a socket without that file
// is sent everything).
//
// A message is accepted by a process when it has been handed to that
// process's listeners: it answers with four bytes (see QCopFrame), in the
// order of the frames. A sender that sees no answer, or the connection
// closed, knows the message was not accepted there. Senders that do not
// read the answers still work.
//
// Sending never waits: each other process has one QCopOutgoing carrying its
// frames. Only sendToOthersAndWait(), for a program that has nothing else to
// do, waits for the answers, on those same connections, in an event loop of
// its own with one deadline.
//
// Incoming connections (QCopIncoming) are bounded in number: when all places
// are taken the one that has waited longest for its frame makes room, so
// idle or trickling peers cannot keep a real message out.
class QCopHub : public QObject
{
public:
    static QCopHub *instance();
    // The hub if one exists, else null.
    static QCopHub *existing();
    // The socket file goes with the application object.
    static void shutdown();

    void add(QCopChannel *ch);
    void remove(QCopChannel *ch);
    bool isRegistered(const QString &channel) const { return m_channels.contains(channel); }

    // Later, from the event loop: never inside send() or a socket handler.
    // A frame from another process is answered once it has been delivered.
    void post(const QString &channel, const QString &msg, const QByteArray &data,
              QCopIncoming *from = nullptr, quint64 ticket = 0);
    void refuse();
    // The message being delivered is answered "taken" now.
    void acceptNow();

    // What the other processes made of a frame.
    struct Outcome
    {
        bool listened = false;  // a process has a listener on the channel
        bool failed = false;    // a process did not take it
    };
    void queueForOthers(const QByteArray &frame, const QString &channel);
    Outcome sendToOthersAndWait(const QByteArray &frame, const QString &channel, int timeoutMs);

    void connectionOpened(QCopIncoming *in) { m_incoming.append(in); }
    void connectionClosed(QCopIncoming *in) { m_incoming.removeOne(in); }
    void idleClosed();
    void broken(const QString &why) { m_brokenWarnings.warn(why); }
    void notAccepted(const QString &why) { m_lostWarnings.warn(why); }
    void outgoingIdle(QCopOutgoing *out);
    // A waited frame has its answer.
    void replied();
    qint64 now() const { return m_clock.elapsed(); }
    // Everything queued for the other processes is written to their sockets.
    bool isWritten() const;

    // A socket file whose process is gone: nobody will ever listen there.
    static void removeIfStale(const QString &path, qint64 pid);

private:
    QCopHub();

    // The frame being handed to the listeners and who waits for its answer.
    struct Delivery
    {
        QPointer<QCopIncoming> from;
        quint64 ticket = 0;
        bool answered = false;
    };

    // True when a listener took it: one listens and none refused.
    bool deliver(const QString &channel, const QString &msg, const QByteArray &data, Delivery *delivery);
    QStringList peers(QString *dir, const QString &channel);
    QCopOutgoing *outgoingTo(const QString &dir, const QString &name);
    void publishChannels();
    void startServer();
    void stopServer();
    void acceptConnections();

    // One sendToOthersAndWait() in progress (a handler may start another).
    struct Wait
    {
        std::vector<std::shared_ptr<QCopOutgoing::Reply>> replies;
        QEventLoop *loop = nullptr;
        bool settled() const;
    };

    QMultiHash<QString, QCopChannel *> m_channels;
    QLocalServer *m_server = nullptr;
    QString m_channelsFile;
    QList<QCopIncoming *> m_incoming;
    QHash<qint64, QCopOutgoing *> m_outgoing;
    QList<Wait *> m_waits;
    QElapsedTimer m_clock;
    QCopWarningLimit m_idleWarnings;
    QCopWarningLimit m_brokenWarnings;
    QCopWarningLimit m_lostWarnings;
    int m_delivering = 0;
    Delivery *m_delivery = nullptr;
    bool m_refused = false;
    bool m_postRoutine = false;
    bool m_appGone = false;
    bool m_warnedDir = false;
};
