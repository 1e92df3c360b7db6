#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

class OProcess;
class QSocketNotifier;

// The one owner of the program's SIGCHLD handling. The handler reaps only
// the children this layer started and hands their ends to the event loop
// through a self-pipe; everything else happens in the event loop.
class OProcessController : public QObject
{
    Q_OBJECT

public:
    OProcessController();
    ~OProcessController() override;

    static OProcessController *theOProcessController;

    void addOProcess(OProcess *process);
    void removeOProcess(OProcess *process);

    // False when the self-pipe does not exist and cannot be made now; the
    // first failure is reported on the warning channel, later ones are not.
    bool ensurePipe();

    // Child ids the signal handler may reap. Only ids of children started
    // by an OProcess are ever entered, so other children of the program
    // (a QProcess, a system() call) are left to their owners.
    void watchChild(pid_t pid);
    // True when the id was still watched, that is, the handler has not
    // reaped it and no longer will.
    bool unwatchChild(pid_t pid);

    // A child nobody reports any more (killed by a destroyed process,
    // detached): reaped by the delayed clean-up once it ends.
    void adoptOrphan(pid_t pid);

    // Waits at most timeoutMs for a record on the pipe; false on timeout.
    bool waitForRecord(int timeoutMs);

    static void setupHandlers();
    static void resetHandlers();

    static void theSigCHLDHandler(int signo, siginfo_t *info, void *context);

    // One child's end on the self-pipe; pid 0 asks for the delayed clean-up.
    struct ChildRecord
    {
        int32_t pid;
        int32_t status;
    };

public Q_SLOTS:
    void slotDoHousekeeping(int);

private Q_SLOTS:
    void delayedChildrenCleanup();

private:
    friend class OProcess;

    bool createPipe();
    static bool writeRecord(pid_t pid, int status);
    void handleRecord(pid_t pid, int status);

    int pipeFds[2];
    QSocketNotifier *notifier = nullptr;
    QList<OProcess *> processList;
    QTimer cleanupTimer;
    QList<pid_t> orphans;
    // Ids that did not fit into the handler's slots; only the delayed
    // clean-up looks for their ends.
    QList<pid_t> unslotted;
    bool pipeFailureReported = false;
    // A record read only in part waits here for the rest of its bytes.
    ChildRecord pendingRecord = {0, 0};
    size_t pendingBytes = 0;

    static bool handlerSet;
    static struct sigaction oldChildHandlerData;
};
