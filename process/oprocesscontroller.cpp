#include "oprocesscontroller.h"
#include "oprocess.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

OProcessController *OProcessController::theOProcessController = nullptr;
bool OProcessController::handlerSet = false;
struct sigaction OProcessController::oldChildHandlerData;

namespace {

using ChildExitRecord = OProcessController::ChildRecord;
static_assert(sizeof(ChildExitRecord) == 8, "one record is one 8-byte write");
static_assert(std::atomic<pid_t>::is_always_lock_free, "the handler needs lock-free ids");
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free ints");

// The only data the SIGCHLD handler reads or writes: plain lock-free atomics
// with static storage, never a Qt container. A slot holds the id of a child
// the handler may reap, 0 when free.
constexpr int watchSlots = 1024;
std::atomic<pid_t> watched[watchSlots];
std::atomic<int> watchedTop{0};
std::atomic<int> pipeWriteFd{-1};
// At most one clean-up request waits in the pipe, so a storm of SIGCHLD
// from other children can never fill it and push a child's record out.
std::atomic<bool> cleanupRequested{false};

} // namespace

OProcessController::OProcessController()
{
    pipeFds[0] = -1;
    pipeFds[1] = -1;
    if (theOProcessController)
        qFatal("ASSERT: \"theOProcessController == 0\"");
    createPipe();
    cleanupTimer.setSingleShot(true);
    cleanupTimer.setInterval(1000);
    connect(&cleanupTimer, &QTimer::timeout, this, &OProcessController::delayedChildrenCleanup);
    theOProcessController = this;
    setupHandlers();
}

OProcessController::~OProcessController()
{
    if (theOProcessController != this)
        qFatal("ASSERT: \"theOProcessController == this\"");
    resetHandlers();
    if (notifier)
        notifier->setEnabled(false);
    pipeWriteFd.store(-1);
    for (int &fd : pipeFds) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    delete notifier;
    notifier = nullptr;
    theOProcessController = nullptr;
}

bool OProcessController::createPipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (!pipeFailureReported) {
            pipeFailureReported = true;
            qWarning("OProcessController: could not create the child-exit pipe (%s); "
                     "no child can be started",
                     std::strerror(errno));
        }
        return false;
    }
    // Neither end may block: the handler must never wait, and the reader
    // may be called when another reader has just emptied the pipe.
    bool nonBlocking = true;
    for (const int fd : fds) {
        const int flags = ::fcntl(fd, F_GETFL);
        nonBlocking = nonBlocking && flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
    }
    if (!nonBlocking) {
        if (!pipeFailureReported) {
            pipeFailureReported = true;
            qWarning("OProcessController: could not set up the child-exit pipe (%s); "
                     "no child can be started",
                     std::strerror(errno));
        }
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    pipeFds[0] = fds[0];
    pipeFds[1] = fds[1];
    pipeWriteFd.store(fds[1]);
    notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read);
    connect(notifier, &QSocketNotifier::activated, this,
            [this](QSocketDescriptor fd) { slotDoHousekeeping(int(fd)); });
    notifier->setEnabled(true);
    return true;
}

bool OProcessController::ensurePipe()
{
    return pipeFds[0] >= 0 || createPipe();
}

void OProcessController::setupHandlers()
{
    if (handlerSet)
        return;

    sigset_t childSignal;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    ::pthread_sigmask(SIG_UNBLOCK, &childSignal, nullptr);

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = theSigCHLDHandler;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGCHLD);
    action.sa_flags = SA_SIGINFO | SA_NOCLDSTOP | SA_RESTART;
    ::sigaction(SIGCHLD, &action, &oldChildHandlerData);

    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaddset(&ignore.sa_mask, SIGPIPE);
    ignore.sa_flags = 0;
    ::sigaction(SIGPIPE, &ignore, nullptr);

    handlerSet = true;
}

void OProcessController::resetHandlers()
{
    if (!handlerSet)
        return;
    ::sigaction(SIGCHLD, &oldChildHandlerData, nullptr);
    handlerSet = false;
}

void OProcessController::addOProcess(OProcess *process)
{
    processList.append(process);
}

void OProcessController::removeOProcess(OProcess *process)
{
    processList.removeAll(process);
}

void OProcessController::watchChild(pid_t pid)
{
    if (pid <= 0)
        return;
    const int top = watchedTop.load();
    for (int i = 0; i < top; ++i) {
        pid_t empty = 0;
        if (watched[i].compare_exchange_strong(empty, pid))
            return;
    }
    if (top < watchSlots) {
        watched[top].store(pid);
        watchedTop.store(top + 1);
        return;
    }
    unslotted.append(pid);
}

bool OProcessController::unwatchChild(pid_t pid)
{
    if (pid <= 0)
        return false;
    const int top = watchedTop.load();
    for (int i = 0; i < top; ++i) {
        pid_t expected = pid;
        if (watched[i].compare_exchange_strong(expected, 0))
            return true;
    }
    return unslotted.removeAll(pid) > 0;
}

void OProcessController::adoptOrphan(pid_t pid)
{
    if (pid <= 0)
        return;
    orphans.append(pid);
    // Its SIGCHLD may already have come and gone.
    if (!cleanupTimer.isActive())
        cleanupTimer.start();
}

bool OProcessController::writeRecord(pid_t pid, int status)
{
    const int fd = pipeWriteFd.load();
    if (fd < 0)
        return false;
    const ChildExitRecord record = {int32_t(pid), int32_t(status)};
    ssize_t n;
    do {
        n = ::write(fd, &record, sizeof record);
    } while (n < 0 && errno == EINTR);
    return n == ssize_t(sizeof record);
}

void OProcessController::theSigCHLDHandler(int signo, siginfo_t *info, void *context)
{
    const int savedErrno = errno;

    const int top = watchedTop.load();
    for (int i = 0; i < top; ++i) {
        pid_t pid = watched[i].load();
        if (pid <= 0)
            continue;
        int status = 0;
        pid_t reaped;
        do {
            reaped = ::waitpid(pid, &status, WNOHANG);
        } while (reaped < 0 && errno == EINTR);
        if (reaped == pid) {
            watched[i].compare_exchange_strong(pid, 0);
            writeRecord(reaped, status);
        }
    }

    // Signals of several children merge into one, so the previous owner
    // may have a child of its own among them: it is always told.
    const struct sigaction &previous = oldChildHandlerData;
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction && previous.sa_sigaction != theSigCHLDHandler)
            previous.sa_sigaction(signo, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN
               && previous.sa_handler) {
        previous.sa_handler(signo);
    }

    if (!cleanupRequested.exchange(true)) {
        if (!writeRecord(0, 0))
            cleanupRequested.store(false);
    }

    errno = savedErrno;
}

bool OProcessController::waitForRecord(int timeoutMs)
{
    if (pipeFds[0] < 0)
        return false;
    struct pollfd fd = {pipeFds[0], POLLIN, 0};
    return ::poll(&fd, 1, timeoutMs) > 0 && (fd.revents & POLLIN);
}

void OProcessController::slotDoHousekeeping(int)
{
    if (pipeFds[0] < 0)
        return;

    // The notifier and a Blocking start both read here, so a call may find
    // the pipe emptied by the other one in between: the read end never
    // blocks, and each call handles every record that waits.
    for (;;) {
        char *bytes = reinterpret_cast<char *>(&pendingRecord);
        const ssize_t n = ::read(pipeFds[0], bytes + pendingBytes, sizeof pendingRecord - pendingBytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && !pipeFailureReported) {
                pipeFailureReported = true;
                qWarning("OProcessController: the child-exit pipe cannot be read (%s)", std::strerror(errno));
            }
            return;
        }
        pendingBytes += size_t(n);
        if (pendingBytes < sizeof pendingRecord)
            continue;
        pendingBytes = 0;
        // A receiver of the record may start a process, which may read
        // here itself: the record is taken out of the buffer first.
        const ChildRecord record = pendingRecord;
        handleRecord(record.pid, record.status);
    }
}

void OProcessController::handleRecord(pid_t pid, int status)
{
    if (pid == 0) {
        cleanupRequested.store(false);
        cleanupTimer.start();
        return;
    }

    OProcess *owner = nullptr;
    for (OProcess *process : std::as_const(processList)) {
        if (process->pid() == pid) {
            owner = process;
            break;
        }
    }
    if (!owner)
        return;
    if (owner->runMode == OProcess::Blocking) {
        if (owner->running) {
            owner->running = false;
            owner->waitStatus = status;
        }
        return;
    }
    owner->processHasExited(status);
}

void OProcessController::delayedChildrenCleanup()
{
    for (int i = orphans.size() - 1; i >= 0; --i) {
        const pid_t pid = orphans.at(i);
        const pid_t reaped = ::waitpid(pid, nullptr, WNOHANG);
        if (reaped == pid || (reaped < 0 && errno == ECHILD))
            orphans.removeAt(i);
    }

    // Ends the handler missed: a child whose id was entered after its
    // signal was already handled, or one that did not fit into the slots.
    for (OProcess *process : std::as_const(processList)) {
        if (!process->running || process->childPid <= 0)
            continue;
        int status = 0;
        const pid_t pid = process->childPid;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            unwatchChild(pid);
            writeRecord(pid, status);
        }
    }
}
