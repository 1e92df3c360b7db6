// Which kind of channel carries mplayer's identification output best: a
// socket pair or a pipe, read at once on every wake-up or after a short
// gather. The child is the real identification command over 1000 tagged
// files; the reader is a bare poll loop, so only the channel differs.

#include "benchmedia.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One way to carry the child's output: a pipe or a socket pair, how many bytes each read takes,
// and how long to sleep after a wake-up before reading.
struct Mode
{
    const char *name;
    bool pipe;
    int readSize;
    int gatherMs;
};

struct Result
{
    double wallMs = 0;
    double readerMs = 0;
    double childMs = 0;
    long wakeups = 0;
    long bytes = 0;
};

// Both ends are close-on-exec; the child's dup2 onto 0, 1 and 2 clears that flag, so after exec
// the child keeps only its stdout and stderr write ends, and the reader sees end of file once the
// child exits.
bool makeChannel(bool pipe, int fds[2])
{
    if (pipe)
        return ::pipe2(fds, O_CLOEXEC) == 0;
    return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0;
}

// Runs the command once over fresh channels and counts wake-ups and bytes while both streams
// drain; returns an all-zero Result if a channel cannot be made.
Result run(const Mode &mode, const std::vector<QByteArray> &args)
{
    Result result;
    int out[2], err[2];
    if (!makeChannel(mode.pipe, out) || !makeChannel(mode.pipe, err))
        return result;
    std::vector<char *> argv;
    for (const QByteArray &a : args)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);

    const double wall0 = benchmedia::monotonicMs();
    const double self0 = benchmedia::cpuSeconds(RUSAGE_SELF);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Standard input comes from /dev/null so the child never waits on a terminal.
        const int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execvp(argv[0], argv.data());
        ::_exit(255);
    }
    ::close(out[1]);
    ::close(err[1]);
    // With a readSize of 1024, a 64 KiB burst costs 64 reads, and at least as many wake-ups, where
    // a 65536 buffer may take it in one.
    std::vector<char> buffer(size_t(mode.readSize));
    bool open[2] = {true, true};
    const int fds[2] = {out[0], err[0]};
    while (open[0] || open[1]) {
        pollfd p[2];
        int n = 0;
        int which[2];
        // Packs the still-open streams into p; which maps each poll slot back to its index in fds
        // and open.
        for (int i = 0; i < 2; ++i) {
            if (open[i]) {
                which[n] = i;
                p[n++] = {fds[i], POLLIN, 0};
            }
        }
        // No timeout; an interrupted poll is retried, and any other error ends the loop.
        if (::poll(p, nfds_t(n), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        ++result.wakeups;
        // The gather lets more output pile up before the reads, so one read takes more. For
        // example, 5 ms becomes timespec{0, 5000000}.
        if (mode.gatherMs > 0) {
            timespec pause{0, long(mode.gatherMs) * 1000000L};
            ::nanosleep(&pause, nullptr);
        }
        for (int k = 0; k < n; ++k) {
            if (!p[k].revents)
                continue;
            // One read per ready stream per wake-up. A hang-up also sets revents, and its read
            // returns 0, which closes that stream.
            const ssize_t got = ::read(fds[which[k]], buffer.data(), buffer.size());
            if (got > 0)
                result.bytes += got;
            else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                open[which[k]] = false;
        }
    }
    int status = 0;
    // wait4 reports the CPU of this child alone, unlike RUSAGE_CHILDREN, which sums every child
    // the process has waited for.
    rusage child{};
    ::wait4(pid, &status, 0, &child);
    ::close(out[0]);
    ::close(err[0]);
    result.wallMs = benchmedia::monotonicMs() - wall0;
    result.readerMs = (benchmedia::cpuSeconds(RUSAGE_SELF) - self0) * 1e3;
    // User plus system time in ms. For example, 1 s 200000 µs of user time and 0 s 300000 µs of
    // system time give 1500 ms.
    result.childMs = (double(child.ru_utime.tv_sec + child.ru_stime.tv_sec)
                      + double(child.ru_utime.tv_usec + child.ru_stime.tv_usec) / 1e6)
        * 1e3;
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    QTemporaryDir home;
    // MPLAYER_HOME points at a config with null audio and video outputs.
    QDir(home.path()).mkpath(QStringLiteral(".mplayer"));
    testmedia::writeFile(home.filePath(QStringLiteral(".mplayer/config")), "ao=null\nvo=null\n");
    ::setenv("MPLAYER_HOME", QFile::encodeName(home.filePath(QStringLiteral(".mplayer"))).constData(), 1);
    QTemporaryDir media;
    const QStringList names = benchmedia::taggedFiles(media.path(), files);

    std::vector<QByteArray> args{"mplayer", "-identify", "-v", "-frames", "0", "-vo", "null", "-ao", "null"};
    for (const QString &name : names)
        args.push_back(QFile::encodeName(name));

    const Mode modes[] = {
        {"socket pair, 1 KB a wake-up", false, 1024, 0},
        {"socket pair, 64 KB a wake-up", false, 65536, 0},
        {"socket pair, 64 KB, 5 ms gather", false, 65536, 5},
        {"pipe, 64 KB a wake-up", true, 65536, 0},
        {"pipe, 64 KB, 1 ms gather", true, 65536, 1},
        {"pipe, 64 KB, 5 ms gather", true, 65536, 5},
    };
    const int modeCount = int(sizeof modes / sizeof modes[0]);
    std::vector<std::vector<Result>> results(static_cast<size_t>(modeCount));
    // Each round runs every mode once in turn, so changes in machine load over time reach all
    // modes alike.
    for (int round = 0; round < rounds; ++round) {
        for (int m = 0; m < modeCount; ++m)
            results[size_t(m)].push_back(run(modes[m], args));
    }
    std::printf("identification of %d tagged files, medians of %d runs\n", files, rounds);
    std::printf("%-34s %9s %11s %11s %9s %10s\n", "channel", "wall ms", "reader ms", "mplayer ms", "wake-ups",
                "bytes");
    for (int m = 0; m < modeCount; ++m) {
        std::vector<double> wall, reader, child, wakeups, bytes;
        for (const Result &r : results[size_t(m)]) {
            wall.push_back(r.wallMs);
            reader.push_back(r.readerMs);
            child.push_back(r.childMs);
            wakeups.push_back(double(r.wakeups));
            bytes.push_back(double(r.bytes));
        }
        // Every column is the median of that mode's rounds, taken on its own, so one row can mix
        // figures from different runs.
        std::printf("%-34s %9.0f %11.1f %11.0f %9.0f %10.0f\n", modes[m].name, benchmedia::median(wall),
                    benchmedia::median(reader), benchmedia::median(child), benchmedia::median(wakeups),
                    benchmedia::median(bytes));
    }
    return 0;
}
