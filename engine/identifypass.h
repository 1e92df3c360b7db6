#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "identifyqueue.h"

class OProcess;
class QTimer;

// One identification pass: its own mplayer child beside any playback, the
// names it serves and what their requests asked for, and the raw output,
// walked once the child has ended. The owner deletes it after finished().
class IdentifyPass : public QObject
{
    Q_OBJECT
public:
    enum End {
        // mplayer went through the names and exited.
        Completed,
        // mplayer ended by a signal or an error of its own.
        Died,
        // The user cancelled it.
        Cancelled,
        // It printed nothing for too long.
        Silent
    };

    explicit IdentifyPass(const IdentifyQueue::Batch &batch, QObject *parent = nullptr);
    ~IdentifyPass() override;

    // The fixed words before the names.
    static QList<QByteArray> fixedArguments();

    // False when no child could be started; startError() says why.
    bool start();
    int startError() const;
    bool isRunning() const;
    // Ends the child; finished() follows as for any end.
    void cancel();
    // How long the child may stay silent before the pass is ended.
    void setSilenceLimit(int ms);

    const IdentifyQueue::Batch &batch() const { return served; }
    const QList<QByteArray> &arguments() const;
    const QByteArray &output() const { return raw; }
    End end() const { return how; }
    // The name mplayer was on last: the last one it announced, else the
    // first; and its place in the batch.
    QString lastName() const;
    int lastIndex() const;

    // The child's whole argument list, program first.
    QList<QByteArray> commandLine() const;

signals:
    // The child has ended and all its output is in output().
    void finished(IdentifyPass *pass);

private:
    void received(const char *buffer, int length);
    void childEnded();
    void silenceReached();

    IdentifyQueue::Batch served;
    OProcess *child = nullptr;
    QTimer *silence = nullptr;
    QByteArray raw;
    End how = Completed;
};
