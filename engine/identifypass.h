#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "announcements.h"
#include "identifyqueue.h"
#include "identifywalk.h"

#include <memory>

class OProcess;
class QTextCodec;
class QTimer;

// One identification pass: its own mplayer child beside any playback, the
// names it serves and what their requests asked for, and the walk over its
// output, which takes each file's stretch as soon as it has come. The owner
// deletes it after finished().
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
        // mplayer was on one name for longer than the limit.
        Silent,
        // mplayer printed more about one name than a pass holds.
        Flooded
    };

    // What a pass keeps of mplayer's output about one name; a file or
    // device that makes it print without end is given up there.
    static constexpr qsizetype outputPerName = 1024 * 1024;

    explicit IdentifyPass(const IdentifyQueue::Batch &batch, QObject *parent = nullptr);
    ~IdentifyPass() override;

    // The fixed words before the names.
    static QList<QByteArray> fixedArguments();

    // How the output is decoded and what of it is staged; set before start().
    void setWalk(QTextCodec *tagCodec, IdentifyWalk::Keep keep);
    IdentifyWalk &walk() { return *walker; }

    // False when no child could be started; startError() says why.
    bool start();
    int startError() const;
    bool isRunning() const;
    // Ends the child; finished() follows as for any end.
    void cancel();
    // How long mplayer may take over one name, counted from the moment it
    // took up that name (the start of the pass for the first), whatever it
    // prints meanwhile; the pass is ended there.
    void setSilenceLimit(int ms);
    int silenceLimit() const;

    const IdentifyQueue::Batch &batch() const { return served; }
    const QList<QByteArray> &arguments() const;
    // The output the walk has not taken yet.
    const QByteArray &output() const { return walker->pending(); }
    End end() const { return how; }
    // The name mplayer was on last: the last one it announced, else the
    // first; and its place in the batch. Once the child has ended, asking
    // finishes the walk.
    QString lastName() const;
    int lastIndex() const;

    // The child's whole argument list, program first.
    QList<QByteArray> commandLine() const;

signals:
    // The child has ended and all its output has come to the walk.
    void finished(IdentifyPass *pass);

private:
    friend class IdentifyPassTestAccess;

    void received(const char *buffer, int length);
    void scanAnnouncements();
    int announcedAt(qsizetype lineStart, qsizetype &end);
    void childEnded();
    void silenceReached();

    IdentifyQueue::Batch served;
    OProcess *child = nullptr;
    QTimer *silence = nullptr;
    std::unique_ptr<IdentifyWalk> walker;
    End how = Completed;
    // Offsets into the whole output. Output before this one has been
    // searched for announcements.
    qsizetype scanned = 0;
    // The line that begins at scanned holds no break before this offset.
    qsizetype breakSearched = 0;
    // The name mplayer is on, as far as the output so far tells, and where
    // its output begins.
    int current = -1;
    qsizetype currentStart = 0;
    Announcements announcements{served.arguments, Announcements::Arriving};
};
