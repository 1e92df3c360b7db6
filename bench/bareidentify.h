#pragma once

// What the player's identification is measured against: mplayer run bare on
// the same files, its output read at the end. Unless a figure says
// otherwise the bare run has the options the player's passes have; the plain
// command is what a user would type, which also has mplayer look for
// subtitles beside every file.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace bench {

enum BareOptions { AsThePass, Plain };

inline QList<QByteArray> bareOptions(BareOptions options)
{
    if (options == Plain)
        return {"-identify", "-v", "-frames", "0", "-vo", "null", "-ao", "null"};
    return {"-identify", "-v", "-noautosub", "-frames", "0", "-vo", "null", "-ao", "null"};
}

// Milliseconds from the start to the end of the run; the output when asked.
inline double bareIdentify(const QStringList &names, QByteArray *output = nullptr,
                           BareOptions options = AsThePass)
{
    QProcess mplayer;
    QStringList args;
    for (const QByteArray &option : bareOptions(options))
        args << QString::fromLatin1(option);
    args += names;
    QElapsedTimer clock;
    clock.start();
    mplayer.start(QStringLiteral("mplayer"), args);
    mplayer.closeWriteChannel();
    mplayer.waitForFinished(600000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (output)
        *output = mplayer.readAllStandardOutput();
    return ms;
}

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The one-minute load average, to go with each figure: on a shared machine
// only ratios taken in the same round say anything.
inline double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

inline double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The same command as a shell runs "mplayer ... 2>&1 | cat >/dev/null":
// milliseconds from the exec until both have ended.
inline double pipedBareIdentify(const QStringList &names, BareOptions options = AsThePass)
{
    std::vector<QByteArray> words{"mplayer"};
    for (const QByteArray &option : bareOptions(options))
        words.push_back(option);
    for (const QString &name : names)
        words.push_back(name.startsWith(QLatin1Char('-')) ? "./" + name.toUtf8() : name.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return -1;
    const double start = monotonicMs();
    const pid_t mplayer = ::fork();
    if (mplayer == 0) {
        ::dup2(pipe[1], 1);
        ::dup2(pipe[1], 2);
        const int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, 0);
        ::execvp("mplayer", argv.data());
        ::_exit(127);
    }
    const pid_t cat = ::fork();
    if (cat == 0) {
        ::dup2(pipe[0], 0);
        const int none = ::open("/dev/null", O_WRONLY);
        ::dup2(none, 1);
        ::execlp("cat", "cat", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[0]);
    ::close(pipe[1]);
    int status = 0;
    ::waitpid(mplayer, &status, 0);
    ::waitpid(cat, &status, 0);
    return monotonicMs() - start;
}

} // namespace bench
