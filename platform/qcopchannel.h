#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// A QCop listener. Messages are a channel, a signature such as
// "setDocument(QString)" and QDataStream-encoded arguments; they reach the
// listeners of this process and of every other process of the same user.
class QCopChannel : public QObject
{
    Q_OBJECT
public:
    explicit QCopChannel(const QString &channel, QObject *parent = nullptr);
    ~QCopChannel() override;

    QString channel() const;

    // Listeners of this process on the channel.
    static bool isRegistered(const QString &channel);
    // Delivers to this process's listeners of the channel (from the event
    // loop) and to the other processes that listen on it, without waiting
    // for any of them: the frame is queued for each process and written as
    // its socket takes it, from the event loop. False only
    // when the message cannot be sent at all (no channel or name, too large).
    // A process that reads nothing gets at most a bounded queue; the oldest
    // of it is dropped, with a warning naming the process.
    static bool send(const QString &channel, const QString &msg);
    static bool send(const QString &channel, const QString &msg, const QByteArray &data);
    // As send(), then waits (at most a second for all of them together) for
    // the answers of the other processes that listen on the channel, in an
    // event loop of its own. True when a listener of the channel, here or in
    // another process, takes it and every process it was sent to has
    // accepted it; false (with a warning naming the process) when one did
    // not, and when nobody listens. For a program that has nothing else to do.
    static bool sendAndWait(const QString &channel, const QString &msg, const QByteArray &data);
    // What a message met on the bus.
    enum class Answer {
        Taken,           // as sendAndWait() giving true
        NobodyListens,   // no process listens on the channel: it went nowhere
        NotTaken,        // a process did not take it, or did not answer in time
    };
    // As sendAndWait(), waiting at most timeoutMs for the answers.
    static Answer sendAndWait(const QString &channel, const QString &msg, const QByteArray &data,
                              int timeoutMs);
    // Delivers to this process's listeners only (from the event loop).
    static bool sendLocal(const QString &channel, const QString &msg,
                          const QByteArray &data = QByteArray());

    // Runs the event loop until everything sent to the other processes is
    // written to their sockets, at most msecs; false when something is
    // still waiting then. For a process about to end.
    static bool flush(int msecs);

    // Called from a received() handler that cannot take the message: its
    // sender is answered "not accepted". Does nothing elsewhere.
    void refuse();
    // Called from a received() handler whose handling goes on for a while
    // (a question, a loop of its own): its sender is answered "accepted" at
    // once, not when the handler returns. A refuse() after it is too late.
    // Does nothing elsewhere.
    void acceptNow();

    // The per-user folder of the cross-process sockets, made when missing:
    // $XDG_RUNTIME_DIR/vemba2-qcop when that is a folder of this user that
    // only this user can enter and write, else (as when XDG_RUNTIME_DIR is
    // unset) fallbackRuntimeDir(), said once a process. Every process of
    // the user in the same environment comes to the same folder. Empty when
    // neither can be used; *why then says what each one met.
    static QString runtimeDir(QString *why = nullptr);
    // /tmp/vemba2-qcop-UID, made when missing and checked as above; empty
    // (and *why) when it cannot be used.
    static QString fallbackRuntimeDir(QString *why = nullptr);

signals:
    void received(const QString &msg, const QByteArray &data);

private:
    QString m_channel;
};
