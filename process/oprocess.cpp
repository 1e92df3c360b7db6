// One child's whole life: its channels, the vfork and exec, reading that
// rests between small writes, the bounded stop and the drain at its end.
// They share the descriptors and the state of one run, so they stay in one
// file; what a start decides before any child exists is OProcessChildPlan's.
#include "oprocess.h"
#include "oprocesschildplan.h"
#include "oprocesscontroller.h"

#include <QFile>
#include <QMap>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

struct OProcessExtras
{
    bool useShell = false;
    QMap<QString, QString> environment;
    QString workingDirectory;
    QByteArray shell;
};

namespace {

// One wake-up takes up to this much of what the child wrote: a child that
// writes fast would otherwise cost one event-loop pass per block.
constexpr ssize_t readSize = 64 * 1024;
// What a receiver is handed at a time.
constexpr ssize_t blockSize = 1024;
// What a pipe to the child may hold.
constexpr int pipeSize = 1024 * 1024;
// A read that finds less than this means the child writes in small pieces.
constexpr ssize_t trickleSize = 4096;
// How long such a child may fill the pipe before the next read: long enough
// to take several of its lines at once, short enough not to be seen behind
// what it says.
constexpr int restMs = 30;
// Pieces that come at least this far apart are not worth a rest: it would
// end before the next one came and gather nothing, and would cost a timer's
// wake-up and the notifier turned off and on for every piece (a video's
// status line comes every 40 ms). Each such piece is handed on as it comes.
constexpr qint64 sparseNs = qint64(restMs) * 1000 * 1000;

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the pipe holds now; -1 when the system cannot tell.
int bytesWaiting(int fd)
{
    int count = 0;
    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

void closeFd(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool makePair(int pair[2])
{
    closeFd(pair[0]);
    closeFd(pair[1]);
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    pair[0] = fds[0];
    pair[1] = fds[1];
    return true;
}

// The child's output goes through a pipe: a pipe joins small writes in its
// pages, where a socket keeps every write as a buffer of its own, so a child
// that writes many short lines would soon fill a socket and wait for us.
// [0] is the reading end, as for the output socket pairs.
bool makePipe(int pair[2])
{
    closeFd(pair[0]);
    closeFd(pair[1]);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // Room for what a child writes while its channel rests, so that it
    // does not wait for us. Pages are only taken while they hold data; above
    // the system's limit the default size stays.
    ::fcntl(fds[0], F_SETPIPE_SZ, pipeSize);
    pair[0] = fds[0];
    pair[1] = fds[1];
    return true;
}

void dropNotifier(QSocketNotifier *&notifier)
{
    if (!notifier)
        return;
    // The notifier may be the sender of the signal being handled right now.
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

void writeText(int fd, const char *text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= size_t(n);
    }
}

// The parent learns why from the errno the child sends before it leaves.
[[noreturn]] void childFailed(int statusFd, int error)
{
    while (::write(statusFd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(255);
}

// Moves a descriptor that sits on 0, 1 or 2 out of the way, so that the
// duplications onto 0, 1 and 2 cannot overwrite one source with another.
void liftAbove2(int &fd)
{
    if (fd >= 0 && fd < 3) {
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (moved >= 0)
            fd = moved;
    }
}

bool attach(int fd, int target, int nullMode)
{
    bool ownFd = false;
    if (fd < 0) {
        fd = ::open("/dev/null", nullMode | O_CLOEXEC);
        if (fd < 0)
            return false;
        ownFd = true;
    }
    bool ok;
    if (fd == target) {
        ok = ::fcntl(target, F_SETFD, 0) == 0;
        ownFd = false;
    } else {
        int r;
        do {
            r = ::dup2(fd, target);
        } while (r < 0 && errno == EINTR);
        ok = r == target;
    }
    if (ownFd)
        ::close(fd);
    return ok;
}

// Whatever the rest of the program opened without close-on-exec must not
// reach the child; only 0, 1 and 2 survive the exec.
void markDescriptorsCloseOnExec()
{
#ifdef CLOSE_RANGE_CLOEXEC
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        struct Entry
        {
            uint64_t ino;
            int64_t off;
            unsigned short reclen;
            unsigned char type;
            char name[1];
        };
        alignas(8) char buffer[4096];
        for (;;) {
            const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (long off = 0; off < n;) {
                const auto *entry = reinterpret_cast<const Entry *>(buffer + off);
                int fd = 0;
                bool digits = entry->name[0] != '\0';
                for (const char *c = entry->name; *c; ++c) {
                    if (*c < '0' || *c > '9') {
                        digits = false;
                        break;
                    }
                    fd = fd * 10 + (*c - '0');
                }
                if (digits && fd >= 3 && fd != dir)
                    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
                off += entry->reclen;
            }
        }
        ::close(dir);
        return;
    }
    struct rlimit limit;
    long max = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        max = long(limit.rlim_cur);
    for (long fd = 3; fd < max; ++fd)
        ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
}

} // namespace

OProcess::OProcess(QObject *parent, const char *name)
    : QObject(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    init();
}

OProcess::OProcess(const QString &argument, QObject *parent, const char *name)
    : QObject(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    init();
    addArgument(argument);
}

OProcess::OProcess(const QStringList &arguments, QObject *parent, const char *name)
    : QObject(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    init();
    addArguments(arguments);
}

void OProcess::init()
{
    if (!OProcessController::theOProcessController)
        new OProcessController;
    OProcessController::theOProcessController->addOProcess(this);
}

OProcess::~OProcess()
{
    OProcessController *controller = OProcessController::theOProcessController;
    if (controller)
        controller->removeOProcess(this);
    if (running && childPid > 0) {
        if (runMode != Detached)
            ::kill(childPid, SIGKILL);
        // No longer listed, so nobody would report it; it is only reaped.
        if (controller && controller->unwatchChild(childPid))
            controller->adoptOrphan(childPid);
    }
    closeStdin();
    closeStdout();
    closeStderr();
    closeChannelPairs();
    delete extras;
}

OProcess &OProcess::addArgument(const QString &argument)
{
    arguments.append(QFile::encodeName(argument));
    return *this;
}

OProcess &OProcess::addArgument(const char *argument)
{
    arguments.append(QByteArray(argument ? argument : ""));
    return *this;
}

OProcess &OProcess::addArgument(const QByteArray &argument)
{
    arguments.append(argument);
    return *this;
}

OProcess &OProcess::addArguments(const QStringList &list)
{
    for (const QString &argument : list)
        arguments.append(QFile::encodeName(argument));
    return *this;
}

void OProcess::clearArguments()
{
    arguments.clear();
}

bool OProcess::setProgram(const QString &program)
{
    if (running || program.isEmpty())
        return false;
    if (!arguments.isEmpty())
        arguments.removeFirst();
    arguments.prepend(QFile::encodeName(program));
    return true;
}

OProcessExtras *OProcess::ensureExtras()
{
    if (!extras)
        extras = new OProcessExtras;
    return extras;
}

void OProcess::setEnvironment(const QString &name, const QString &value)
{
    ensureExtras()->environment.insert(name, value);
}

void OProcess::setWorkingDirectory(const QString &directory)
{
    ensureExtras()->workingDirectory = directory;
}

void OProcess::setShellMode(bool useShell, const char *shell)
{
    OProcessExtras *e = ensureExtras();
    e->useShell = useShell;
    e->shell = shell ? QByteArray(shell) : QByteArray();
    if (e->shell.isEmpty())
        e->shell = findShell();
}

QByteArray OProcess::findShell() const
{
    const QByteArray shell = qgetenv("SHELL").trimmed();
    if (isExecutableFile(shell))
        return shell;
    return QByteArrayLiteral("/bin/sh");
}

bool OProcess::isExecutableFile(const QByteArray &path)
{
    if (path.isEmpty())
        return false;
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return false;
    if (S_ISCHR(info.st_mode) || S_ISDIR(info.st_mode) || S_ISBLK(info.st_mode)
        || S_ISSOCK(info.st_mode) || S_ISFIFO(info.st_mode))
        return false;
    return ::access(path.constData(), X_OK) == 0;
}

QString OProcess::shellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\"'\"'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

void OProcess::closeChannelPairs()
{
    closeFd(inPair[0]);
    closeFd(inPair[1]);
    closeFd(outPair[0]);
    closeFd(outPair[1]);
    closeFd(errPair[0]);
    closeFd(errPair[1]);
}

void OProcess::failStart(int error)
{
    lastStartError = error;
    dropNotifier(stdinNotifier);
    dropNotifier(stdoutNotifier);
    dropNotifier(stderrNotifier);
    closeChannelPairs();
    communication = NoChannels;
    childPid = 0;
}

bool OProcess::start(RunMode runmode, Communication comm)
{
    if (running || draining || arguments.isEmpty()) {
        lastStartError = running || draining ? EBUSY : EINVAL;
        return false;
    }
    lastStartError = 0;

    runMode = runmode;
    waitStatus = 0;
    // The last child's end is no longer described once its status is gone.
    childPid = 0;

    OProcessController *controller = OProcessController::theOProcessController;
    // Without the self-pipe the end of the child could never be reported.
    if (!controller || !controller->ensurePipe()) {
        lastStartError = errno ? errno : EAGAIN;
        return false;
    }

    OProcessChildPlan plan;
    int planError = 0;
    static const QMap<QString, QString> noEnvironment;
    if (!plan.prepare(arguments, extras && extras->useShell, extras ? extras->shell : QByteArray(),
                      extras ? extras->environment : noEnvironment,
                      extras ? extras->workingDirectory : QString(), environ, &planError)) {
        if (planError == ENOENT)
            qWarning("Could not find a valid shell");
        lastStartError = planError;
        return false;
    }
    return launch(plan, comm);
}

// The launch of a prepared plan: the channels, the child, and what it said
// of its exec.
bool OProcess::launch(OProcessChildPlan &plan, Communication comm)
{
    OProcessController *controller = OProcessController::theOProcessController;
    if (!setupCommunication(comm)) {
        qWarning("Could not setup Communication!");
        failStart(errno ? errno : EMFILE);
        return false;
    }

    plan.uid = ::getuid();
    plan.gid = ::getgid();

    int statusPipe[2];
    if (::pipe2(statusPipe, O_CLOEXEC) != 0) {
        failStart(errno);
        return false;
    }
    plan.statusRead = statusPipe[0];
    plan.statusWrite = statusPipe[1];

    // Every signal waits: SIGCHLD until the id is entered, so that the
    // handler cannot miss a child that ends at once, and all of them while
    // the child still shares this program's memory and handlers.
    sigset_t allSignals;
    sigfillset(&allSignals);
    ::pthread_sigmask(SIG_SETMASK, &allSignals, &plan.signalMask);

    running = true;
    // The child borrows this program's memory until it has exec'ed: nothing
    // is copied, which makes a start several times cheaper than a fork.
    const pid_t pid = ::vfork();
    if (pid == 0)
        runChild(plan);

    if (pid < 0) {
        const int forkError = errno;
        ::pthread_sigmask(SIG_SETMASK, &plan.signalMask, nullptr);
        running = false;
        childPid = 0;
        closeFd(plan.statusRead);
        closeFd(plan.statusWrite);
        failStart(forkError);
        return false;
    }

    childPid = pid;
    controller->watchChild(pid);
    ::pthread_sigmask(SIG_SETMASK, &plan.signalMask, nullptr);

    closeFd(plan.statusWrite);
    inputData = nullptr;

    int childError = 0;
    ssize_t got;
    do {
        got = ::read(plan.statusRead, &childError, sizeof childError);
    } while (got < 0 && (errno == EINTR || errno == ECHILD));
    closeFd(plan.statusRead);

    if (got > 0) {
        running = false;
        childPid = 0;
        // The child is about to leave through _exit; nobody else waits for it.
        if (controller->unwatchChild(pid)) {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        failStart(got == ssize_t(sizeof childError) && childError ? childError : ENOEXEC);
        return false;
    }

    if (!commSetupDoneP())
        qWarning("Could not finish comm setup in parent!");

    if (runMode == Blocking) {
        commClose();
        while (running) {
            if (controller->waitForRecord(1000))
                controller->slotDoHousekeeping(0);
            else
                controller->delayedChildrenCleanup();
        }
        running = false;
        emit processExited(this);
    }
    return true;
}

void OProcess::runChild(OProcessChildPlan &plan)
{
    ::close(plan.statusRead);

    // A handler of this program must never run in the child, which still
    // shares its memory.
    for (int signo = 1; signo < NSIG; ++signo) {
        struct sigaction current;
        if (::sigaction(signo, nullptr, &current) != 0)
            continue;
        if (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN) {
            struct sigaction reset;
            std::memset(&reset, 0, sizeof reset);
            reset.sa_handler = SIG_DFL;
            sigemptyset(&reset.sa_mask);
            ::sigaction(signo, &reset, nullptr);
        }
    }

    if (!keepPrivileges) {
        // The system calls themselves: the C library's wrappers would make
        // the threads of the program, whose memory the child shares, change
        // their ids too. A child that cannot give up the extra rights must
        // not run at all.
        if (::syscall(SYS_setgid, plan.gid) != 0 || ::syscall(SYS_setuid, plan.uid) != 0)
            childFailed(plan.statusWrite, errno);
    }

    if (!commSetupDoneC())
        writeText(2, "Could not finish comm setup in child!\n");

    if (plan.workingDirectory && ::chdir(plan.workingDirectory) != 0)
        childFailed(plan.statusWrite, errno);

    if (runMode == Detached)
        ::setpgid(0, 0);

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGPIPE);
    action.sa_flags = 0;
    ::sigaction(SIGPIPE, &action, nullptr);
    ::sigprocmask(SIG_SETMASK, &plan.signalMask, nullptr);

    markDescriptorsCloseOnExec();

    // As execvp reports it: a program found but not executable says so even
    // when a later folder of the path does not hold it.
    int error = ENOENT;
    bool denied = false;
    for (char *candidate : plan.candidates) {
        ::execve(candidate, plan.argv.data(), plan.envp.data());
        error = errno;
        if (error == ENOEXEC) {
            plan.shellArgv[1] = candidate;
            ::execve(plan.shellArgv[0], plan.shellArgv.data(), plan.envp.data());
            error = errno;
        }
        denied = denied || error == EACCES;
        if (error != EACCES && error != ENOENT && error != ESTALE && error != ENOTDIR
            && error != ENODEV && error != ETIMEDOUT)
            break;
    }
    childFailed(plan.statusWrite, denied && error != E2BIG ? EACCES : error);
}

bool OProcess::kill(int signo)
{
    if (running && childPid > 0)
        return ::kill(childPid, signo) == 0;
    return false;
}

void OProcess::stop(int graceMs, bool asked)
{
    if (!running || childPid <= 0)
        return;
    if (graceMs <= 0) {
        ::kill(childPid, SIGKILL);
        return;
    }
    if (!stopTimer) {
        stopTimer = new QTimer(this);
        stopTimer->setSingleShot(true);
        connect(stopTimer, &QTimer::timeout, this, &OProcess::hurryStop);
    }
    // A stop already under way keeps its ladder.
    if (stopPid == childPid && stopTimer->isActive())
        return;
    stopPid = childPid;
    stopGraceMs = graceMs;
    stopSignalsSent = 0;
    if (asked)
        stopTimer->start(graceMs);
    else
        hurryStop();
}

bool OProcess::isStopping() const
{
    return running && stopPid == childPid && stopTimer && stopTimer->isActive();
}

void OProcess::hurryStop()
{
    if (!running || childPid != stopPid)
        return;
    ::kill(childPid, stopSignalsSent == 0 ? SIGTERM : SIGKILL);
    if (++stopSignalsSent < 2)
        stopTimer->start(stopGraceMs);
}

void OProcess::detachChild()
{
    OProcessController *controller = OProcessController::theOProcessController;
    if (running && childPid > 0 && controller && controller->unwatchChild(childPid))
        controller->adoptOrphan(childPid);
    running = false;
    childPid = 0;
    closeStdin();
    closeStdout();
    closeStderr();
}

bool OProcess::exitedNormally() const
{
    return childPid != 0 && !running && (waitStatus & 0x7f) == 0;
}

int OProcess::exitCode() const
{
    return (waitStatus >> 8) & 0xff;
}

int OProcess::exitSignal() const
{
    if (childPid == 0 || running || !WIFSIGNALED(waitStatus))
        return 0;
    return WTERMSIG(waitStatus);
}

bool OProcess::setupCommunication(Communication comm)
{
    communication = comm;
    resting = NoChannels;
    stdoutHeld = false;
    lastOutData = 0;
    lastErrData = 0;
    answerAwaited = NoChannels;
    bool ok = true;
    if (comm & Stdin)
        ok = makePair(inPair) && ok;
    if (comm & Stdout)
        ok = makePipe(outPair) && ok;
    if (comm & Stderr)
        ok = makePipe(errPair) && ok;
    return ok;
}

bool OProcess::commSetupDoneC()
{
    if (communication & Stdin)
        ::close(inPair[1]);
    if (communication & Stdout)
        ::close(outPair[0]);
    if (communication & Stderr)
        ::close(errPair[0]);

    int in = (communication & Stdin) ? inPair[0] : -1;
    int out = (communication & Stdout) ? outPair[1] : -1;
    int err = (communication & Stderr) ? errPair[1] : -1;
    liftAbove2(in);
    liftAbove2(out);
    liftAbove2(err);

    bool ok = attach(in, 0, O_RDONLY);
    ok = attach(out, 1, O_WRONLY) && ok;
    ok = attach(err, 2, O_WRONLY) && ok;
    return ok;
}

bool OProcess::commSetupDoneP()
{
    if (communication == NoChannels)
        return true;

    if (communication & Stdin)
        closeFd(inPair[0]);
    if (communication & Stdout)
        closeFd(outPair[1]);
    if (communication & Stderr)
        closeFd(errPair[1]);

    if (runMode == Blocking)
        return true;

    bool ok = true;
    if (communication & Stdin) {
        // A blocking write would hang the event loop while the child is not
        // reading, and with it the reading of the child's own output.
        ok = setNonBlocking(inPair[1]) && ok;
        stdinNotifier = new QSocketNotifier(inPair[1], QSocketNotifier::Write, this);
        stdinNotifier->setEnabled(false);
        connect(stdinNotifier, &QSocketNotifier::activated, this,
                [this](QSocketDescriptor fd) { slotSendData(int(fd)); });
    }
    if (communication & Stdout) {
        stdoutNotifier = new QSocketNotifier(outPair[0], QSocketNotifier::Read, this);
        connect(stdoutNotifier, &QSocketNotifier::activated, this,
                [this](QSocketDescriptor fd) { slotChildOutput(int(fd)); });
        if (communication & HoldStdout)
            holdStdout();
    }
    if (communication & Stderr) {
        stderrNotifier = new QSocketNotifier(errPair[0], QSocketNotifier::Read, this);
        connect(stderrNotifier, &QSocketNotifier::activated, this,
                [this](QSocketDescriptor fd) { slotChildError(int(fd)); });
    }
    return ok;
}

bool OProcess::writeStdin(const char *buffer, int buflen)
{
    if (inputData || !running || !(communication & Stdin) || !stdinNotifier)
        return false;
    if (buflen < 0 || (!buffer && buflen > 0))
        return false;
    inputData = buffer ? buffer : "";
    inputSent = 0;
    inputTotal = buflen;
    // The child's answer is read as soon as it comes, not after a rest.
    answerAwaited = Stdout | Stderr;
    if ((resting & Stdout) && stdoutNotifier && !stdoutHeld) {
        resting = Communication(resting & ~Stdout);
        stdoutNotifier->setEnabled(true);
    }
    if ((resting & Stderr) && stderrNotifier) {
        resting = Communication(resting & ~Stderr);
        stderrNotifier->setEnabled(true);
    }
    slotSendData(0);
    if (inputData && stdinNotifier)
        stdinNotifier->setEnabled(true);
    return true;
}

void OProcess::slotSendData(int)
{
    if (!inputData) {
        if (stdinNotifier)
            stdinNotifier->setEnabled(false);
        return;
    }
    if (inputSent == inputTotal) {
        if (stdinNotifier)
            stdinNotifier->setEnabled(false);
        inputData = nullptr;
        emit wroteStdin(this);
        return;
    }
    const ssize_t n = ::send(inPair[1], inputData + inputSent, size_t(inputTotal - inputSent),
                             MSG_NOSIGNAL);
    if (n > 0) {
        inputSent += int(n);
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // The child closed its input or is gone: trying again would only spin.
    qWarning("OProcess: could not write to the child's stdin: %s",
             n < 0 ? std::strerror(errno) : "nothing written");
    inputData = nullptr;
    closeStdin();
    emit wroteStdin(this);
}

void OProcess::flushStdin()
{
    while (inputData && inputSent < inputTotal) {
        const int before = inputSent;
        slotSendData(0);
        if (!inputData)
            return;
        if (inputSent == before)
            return;
        if (inputSent == inputTotal) {
            slotSendData(0);
            return;
        }
    }
}

int OProcess::readChildStdout(int fdno)
{
    if (communication & HoldStdout) {
        int len = -1;
        emit receivedStdout(fdno, len);
        errno = 0;
        return len;
    }
    char buffer[readSize];
    const ssize_t n = ::read(fdno, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n && channelStillOpen(Stdout, outPair[0], fdno); at += blockSize)
        emit receivedStdout(this, buffer + at, int(qMin<ssize_t>(blockSize, n - at)));
    return int(n);
}

int OProcess::readChildStderr(int fdno)
{
    char buffer[readSize];
    const ssize_t n = ::read(fdno, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n && channelStillOpen(Stderr, errPair[0], fdno); at += blockSize)
        emit receivedStderr(this, buffer + at, int(qMin<ssize_t>(blockSize, n - at)));
    return int(n);
}

// A receiver may close the channel while a read's blocks are handed on;
// what it has not seen yet then goes with the channel.
bool OProcess::channelStillOpen(Communication channel, int current, int fdno) const
{
    return (communication & channel) && current == fdno;
}

void OProcess::slotChildOutput(int fdno)
{
    if ((communication & Stdout) && fdno == outPair[0])
        readStdoutNow();
}

void OProcess::slotChildError(int fdno)
{
    if ((communication & Stderr) && fdno == errPair[0])
        readStderrNow();
}

void OProcess::readStdoutNow(bool afterRest)
{
    const int n = readChildStdout(outPair[0]);
    if (n == 0)
        closeStdout();
    else if (n > 0 && keepsWriting(Stdout, afterRest) && n < trickleSize && !(communication & HoldStdout)
             && !stdoutHeld)
        rest(Stdout);
}

void OProcess::readStderrNow(bool afterRest)
{
    const int n = readChildStderr(errPair[0]);
    if (n == 0)
        closeStderr();
    else if (n > 0 && keepsWriting(Stderr, afterRest) && n < trickleSize)
        rest(Stderr);
}

// A read found data. Is the child writing a dense stream of pieces (the
// read before found data less than a rest ago, or a rest that just ended
// found more), rather than a lone piece or a sparse train of them: the first
// after a quiet while, one that comes a rest's length or more after the
// last, or the answer to what was just written to it? Only a dense stream is
// worth resting for; a lone piece would only wait, and what answers it would
// wait again.
bool OProcess::keepsWriting(Communication channel, bool afterRest)
{
    qint64 &last = channel == Stdout ? lastOutData : lastErrData;
    const qint64 now = steadyNs();
    const bool stream = afterRest || (last != 0 && now - last < sparseNs);
    last = now;
    if (answerAwaited & channel) {
        answerAwaited = Communication(answerAwaited & ~channel);
        return false;
    }
    return stream;
}

// The read found only a little, and the child keeps writing such pieces;
// each would wake us on its own. The channel rests for a moment while its
// pieces gather in the pipe, and the next read takes them all; a read that
// finds plenty goes back to reading at every wake-up.
void OProcess::rest(Communication channel)
{
    if (!(communication & channel))
        return;
    QSocketNotifier *notifier = channel == Stdout ? stdoutNotifier : stderrNotifier;
    if (!notifier)
        return;
    notifier->setEnabled(false);
    resting = Communication(resting | channel);
    if (!restTimer) {
        restTimer = new QTimer(this);
        restTimer->setSingleShot(true);
        restTimer->setTimerType(Qt::CoarseTimer);
        connect(restTimer, &QTimer::timeout, this, &OProcess::endRest);
    }
    if (!restTimer->isActive())
        restTimer->start(restMs);
}

void OProcess::endRest()
{
    const Communication ended = resting;
    resting = NoChannels;
    if ((ended & Stdout) && (communication & Stdout) && !stdoutHeld) {
        if (bytesWaiting(outPair[0]) > 0)
            readStdoutNow(true);
        // A receiver may have held the channel while it was handed the output.
        if ((communication & Stdout) && !(resting & Stdout) && !stdoutHeld && stdoutNotifier)
            stdoutNotifier->setEnabled(true);
    }
    if ((ended & Stderr) && (communication & Stderr)) {
        if (bytesWaiting(errPair[0]) > 0)
            readStderrNow(true);
        if ((communication & Stderr) && !(resting & Stderr) && stderrNotifier)
            stderrNotifier->setEnabled(true);
    }
}

void OProcess::holdStdout()
{
    if ((communication & Stdout) && stdoutNotifier) {
        stdoutHeld = true;
        resting = Communication(resting & ~Stdout);
        stdoutNotifier->setEnabled(false);
    }
}

void OProcess::releaseStdout()
{
    if ((communication & Stdout) && stdoutNotifier) {
        stdoutHeld = false;
        stdoutNotifier->setEnabled(true);
    }
}

bool OProcess::closeStdin()
{
    if (!(communication & Stdin))
        return false;
    communication = Communication(communication & ~Stdin);
    dropNotifier(stdinNotifier);
    closeFd(inPair[1]);
    return true;
}

bool OProcess::closeStdout()
{
    if (!(communication & Stdout))
        return false;
    communication = Communication(communication & ~Stdout);
    resting = Communication(resting & ~Stdout);
    dropNotifier(stdoutNotifier);
    closeFd(outPair[0]);
    return true;
}

bool OProcess::closeStderr()
{
    if (!(communication & Stderr))
        return false;
    communication = Communication(communication & ~Stderr);
    resting = Communication(resting & ~Stderr);
    dropNotifier(stderrNotifier);
    closeFd(errPair[0]);
    return true;
}

void OProcess::processHasExited(int state)
{
    if (!running)
        return;
    running = false;
    waitStatus = state;
    if (stopTimer)
        stopTimer->stop();
    stopPid = 0;
    commClose();
    if (runMode != Detached)
        emit processExited(this);
}

void OProcess::commClose()
{
    if (communication == NoChannels)
        return;

    const bool inOpen = communication & Stdin;
    const bool outOpen = communication & Stdout;
    const bool errOpen = communication & Stderr;

    // The child may be waiting for the end of its input before it closes
    // its output (a Blocking run drains while the child still runs).
    if (inOpen) {
        dropNotifier(stdinNotifier);
        communication = Communication(communication & ~Stdin);
        closeFd(inPair[1]);
    }

    // The drain reads whatever gathered.
    resting = NoChannels;
    if (restTimer)
        restTimer->stop();

    if (outOpen || errOpen) {
        draining = true;
        bool drainOut = outOpen;
        bool drainErr = errOpen;
        if (drainOut) {
            setNonBlocking(outPair[0]);
            dropNotifier(stdoutNotifier);
        }
        if (drainErr) {
            setNonBlocking(errPair[0]);
            dropNotifier(stderrNotifier);
        }
        const auto finished = [](int result) {
            return result == 0
                || (result < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        };
        for (;;) {
            // A receiver may close a channel itself while its output is delivered.
            drainOut = drainOut && (communication & Stdout);
            drainErr = drainErr && (communication & Stderr);
            if (!drainOut && !drainErr)
                break;
            struct pollfd fds[2];
            int count = 0;
            int outIndex = -1;
            int errIndex = -1;
            if (drainOut) {
                outIndex = count;
                fds[count++] = {outPair[0], POLLIN, 0};
            }
            if (drainErr) {
                errIndex = count;
                fds[count++] = {errPair[0], POLLIN, 0};
            }
            const int ready = ::poll(fds, nfds_t(count), running ? -1 : 0);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            if (outIndex >= 0 && fds[outIndex].revents != 0) {
                int result;
                do {
                    result = readChildStdout(outPair[0]);
                } while (result > 0 && (communication & Stdout));
                if (finished(result))
                    drainOut = false;
            }
            if (errIndex >= 0 && fds[errIndex].revents != 0 && (communication & Stderr)) {
                int result;
                do {
                    result = readChildStderr(errPair[0]);
                } while (result > 0 && (communication & Stderr));
                if (finished(result))
                    drainErr = false;
            }
        }
        draining = false;
    }

    if (outOpen && (communication & Stdout)) {
        communication = Communication(communication & ~Stdout);
        closeFd(outPair[0]);
    }
    if (errOpen && (communication & Stderr)) {
        communication = Communication(communication & ~Stderr);
        closeFd(errPair[0]);
    }
}
