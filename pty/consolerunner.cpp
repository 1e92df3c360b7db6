#include "consolerunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// The places execvp would try, worked out before fork so that the child only
// has to call execve.
std::vector<std::string> execCandidates(const char *path)
{
    std::vector<std::string> result;
    const std::string name(path);
    if (name.empty())
        return result;
    if (name.find('/') != std::string::npos) {
        result.push_back(name);
        return result;
    }
    const char *env = std::getenv("PATH");
    const std::string search = env ? env : "/bin:/usr/bin";
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = search.find(':', start);
        std::string dir = search.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (dir.empty())
            dir = ".";
        result.push_back(dir + '/' + name);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return result;
}

// Bytes written, 0 when the terminal takes nothing now, -1 when it refuses.
ssize_t writeSome(int fd, const char *data, size_t len)
{
    for (;;) {
        const ssize_t n = ::write(fd, data, len);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
}

QByteArray slavePath(int master)
{
    QByteArray name(64, '\0');
    for (;;) {
        const int rc = ::ptsname_r(master, name.data(), size_t(name.size()));
        if (rc == 0)
            return QByteArray(name.constData());
        if (rc != ERANGE || name.size() > 4096)
            return QByteArray();
        name.resize(name.size() * 2);
    }
}

} // namespace

ConsoleRunner::ConsoleRunner()
    : QObject(nullptr)
{
}

ConsoleRunner::~ConsoleRunner()
{
    donePty();
}

int ConsoleRunner::openPty(int *slave)
{
    int master = -1;
    int s = -1;
    if (::openpty(&master, &s, nullptr, nullptr, nullptr) < 0)
        return -1;
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(s, F_SETFD, FD_CLOEXEC);
    // A blocked read or write would stall the whole event loop.
    const int flags = ::fcntl(master, F_GETFL);
    if (flags >= 0)
        ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
    ttyName = slavePath(master);
    *slave = s;
    return master;
}

int ConsoleRunner::run(const char *path, char *const argv[])
{
    if (masterFd >= 0 || !path || !argv || !argv[0])
        return -1;

    // The child of a program that may have threads may only do
    // async-signal-safe work, so everything it needs is made here.
    const std::vector<std::string> candidates = execCandidates(path);
    std::vector<const char *> candidatePaths;
    candidatePaths.reserve(candidates.size());
    for (const std::string &c : candidates)
        candidatePaths.push_back(c.c_str());

    // A file without a #! line is run by the shell, as execvp does.
    std::vector<char *> shellArgv;
    shellArgv.push_back(const_cast<char *>("/bin/sh"));
    shellArgv.push_back(nullptr);
    for (int i = 1; argv[i]; ++i)
        shellArgv.push_back(argv[i]);
    shellArgv.push_back(nullptr);

    struct sigaction defaultAction;
    std::memset(&defaultAction, 0, sizeof defaultAction);
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t allSignals;
    sigfillset(&allSignals);
    sigset_t parentMask;

    unsigned int fdLimit = 1024;
    struct rlimit rl;
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        fdLimit = unsigned(qMin<rlim_t>(rl.rlim_cur, 1u << 20));
    char **const env = environ;

    int slave = -1;
    const int master = openPty(&slave);
    if (master < 0) {
        // The runner is all a program using it does; without a terminal
        // there is nothing left to run, so the program is asked to end.
        qWarning("ConsoleRunner::run(): no pseudo-terminal: %s", std::strerror(errno));
        QCoreApplication::exit(1);
        return -1;
    }

    // Until the child has put every handler back to the default, a signal
    // must not run one of the program's handlers in it.
    ::pthread_sigmask(SIG_SETMASK, &allSignals, &parentMask);
    const pid_t pid = ::fork();
    const int forkError = errno;
    if (pid != 0)
        ::pthread_sigmask(SIG_SETMASK, &parentMask, nullptr);
    if (pid < 0) {
        qWarning("ConsoleRunner::run(): fork failed: %s", std::strerror(forkError));
        ::close(slave);
        ::close(master);
        return -1;
    }

    if (pid == 0) {
        for (int sig = 1; sig < NSIG; ++sig)
            ::sigaction(sig, &defaultAction, nullptr);
        ::sigprocmask(SIG_SETMASK, &noSignals, nullptr);
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        int s = slave;
        // dup2 of a descriptor onto itself would leave it close-on-exec.
        if (s <= STDERR_FILENO)
            s = ::fcntl(slave, F_DUPFD, STDERR_FILENO + 1);
        if (s < 0)
            ::_exit(255);
        ::dup2(s, STDIN_FILENO);
        ::dup2(s, STDOUT_FILENO);
        ::dup2(s, STDERR_FILENO);
        if (::close_range(STDERR_FILENO + 1, ~0u, 0) != 0) {
            for (unsigned int fd = STDERR_FILENO + 1; fd < fdLimit; ++fd)
                ::close(int(fd));
        }
        for (const char *candidate : candidatePaths) {
            ::execve(candidate, argv, env);
            if (errno == ENOEXEC) {
                shellArgv[1] = const_cast<char *>(candidate);
                ::execve("/bin/sh", shellArgv.data(), env);
            }
        }
        // What the program sees of a command that could not be run: exit
        // status 255.
        ::_exit(255);
    }

    ::close(slave);
    masterFd = master;
    childPid = pid;

    readNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    connect(readNotifier, &QSocketNotifier::activated, this, &ConsoleRunner::readPty);
    exceptionNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Exception, this);
    connect(exceptionNotifier, &QSocketNotifier::activated, this, &ConsoleRunner::error);
    writeNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Write, this);
    writeNotifier->setEnabled(false);
    connect(writeNotifier, &QSocketNotifier::activated, this, &ConsoleRunner::writePty);
    return 0;
}

void ConsoleRunner::donePty()
{
    endConnection(true);
}

void ConsoleRunner::endConnection(bool hangUpAtOnce)
{
    if (masterFd < 0)
        return;
    dropNotifiers();
    pending.clear();
    int status = 0;
    bool waited = childPid <= 0;
    // A command that has let go of the terminal is usually on its way out;
    // a hang-up now would be reported in place of its own exit.
    if (!waited && !hangUpAtOnce)
        waited = waitChild(hangupGraceMs, &status);
    ::close(masterFd);
    masterFd = -1;
    if (!waited)
        status = hangUpChild();
    emit done(status);
}

const char *ConsoleRunner::deviceName() const
{
    return ttyName.constData();
}

void ConsoleRunner::send_bytes(const char *data, int len)
{
    if (masterFd < 0 || !data || len <= 0)
        return;
    if (!pending.isEmpty()) {
        pending.append(data, len);
        return;
    }
    const ssize_t n = writeSome(masterFd, data, size_t(len));
    // A refused write is not reported: the read side sees the end.
    if (n < 0 || n == len)
        return;
    pending.append(data + n, len - int(n));
    writeNotifier->setEnabled(true);
}

void ConsoleRunner::send_string(const char *s)
{
    if (s)
        send_bytes(s, int(std::strlen(s)));
}

void ConsoleRunner::readPty()
{
    if (masterFd < 0)
        return;
    char buffer[4097];
    ssize_t n;
    do
        n = ::read(masterFd, buffer, 4096);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    // EIO is how the master reports that every holder of the slave is gone;
    // end-of-file stays readable for ever, so either one ends the connection.
    if (n <= 0) {
        endConnection(false);
        return;
    }
    buffer[n] = '\0';
    emit block_in(buffer, int(n));
}

void ConsoleRunner::error()
{
    donePty();
}

void ConsoleRunner::writePty()
{
    if (masterFd < 0 || pending.isEmpty())
        return;
    const ssize_t n = writeSome(masterFd, pending.constData(), size_t(pending.size()));
    if (n < 0)
        pending.clear();
    else
        pending.remove(0, qsizetype(n));
    if (pending.isEmpty())
        writeNotifier->setEnabled(false);
}

void ConsoleRunner::dropNotifiers()
{
    // They may be in the middle of their own activation, so they go later.
    for (QSocketNotifier **notifier : { &readNotifier, &exceptionNotifier, &writeNotifier }) {
        if (!*notifier)
            continue;
        (*notifier)->setEnabled(false);
        (*notifier)->disconnect(this);
        (*notifier)->deleteLater();
        *notifier = nullptr;
    }
}

bool ConsoleRunner::waitChild(int ms, int *status)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const pid_t r = ::waitpid(childPid, status, WNOHANG);
        if (r == childPid)
            return true;
        if (r < 0 && errno == EINTR)
            continue;
        // Waited for by someone else: no status to report.
        if (r < 0) {
            *status = 0;
            return true;
        }
        if (clock.elapsed() >= ms)
            return false;
        const struct timespec pause = { 0, 2 * 1000 * 1000 };
        ::nanosleep(&pause, nullptr);
    }
}

int ConsoleRunner::hangUpChild()
{
    // The child leads its own session, so its process group is its terminal's
    // jobs; until it has called setsid only the child itself can be reached.
    const auto signalChild = [this](int sig) {
        ::kill(childPid, sig);
        ::kill(-childPid, sig);
    };
    int status = 0;
    signalChild(SIGHUP);
    if (waitChild(hangupGraceMs, &status))
        return status;
    signalChild(SIGKILL);
    if (waitChild(killGraceMs, &status))
        return status;
    qWarning("ConsoleRunner::donePty(): child %d did not end", int(childPid));
    return 0;
}
