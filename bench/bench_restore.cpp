// The start-up restore of the automatic playlist as a user meets it: from
// the exec of the program until no child of it is left and its CPU is still
// (the restore's one-second delay subtracted), against the bare
// identification command on the same files, its output through a pipe, from
// exec until it has ended. The two take turns, round by round.
//
//   bench_restore [ROUNDS] [ENTRIES...]        (7 rounds of 2000 and 10000)
//   bench_restore player ROUNDS ENTRIES        the program's side alone, for a profiler
//
// VEMBA2_PROGRAM in the environment picks another build of the program.

#include "bareidentify.h"
#include "testmedia.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The restore waits this long after the start before it asks for the list.
constexpr double restoreDelayMs = 1000;
// The window counts as quiet once it has been still this long.
constexpr double quietMs = 500;
// The program is looked at this often: a watcher that woke more often would
// take from the machine what the bare run, which has none, keeps.
constexpr int sampleMs = 10;
// A sample in which the program used more CPU than this was a busy one;
// the idle turns of its event loop cost well under it.
constexpr long long busyNs = sampleMs * 1000000LL / 10;

QByteArray programPath()
{
    const QByteArray chosen = qgetenv("VEMBA2_PROGRAM");
    return chosen.isEmpty() ? QByteArray(VEMBA2_PROGRAM) : chosen;
}

// A home of its own for each run: the saved list, the setting that restores
// it, mplayer's configuration, the QCop runtime folder.
struct Home
{
    QTemporaryDir dir;

    explicit Home(const QStringList &names)
    {
        const QString home = dir.path();
        for (const char *sub : {"Settings", "Documents/.playlist", "runtime", ".mplayer"})
            QDir(home).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(home + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        testmedia::writeFile(home + QStringLiteral("/.mplayer/config"), "ao=null\nvo=null\n");
        testmedia::writeFile(home + QStringLiteral("/Settings/vemba2.conf"), "[Playlist]\nsaveplaylist = 1\n");
        QByteArray list;
        for (const QString &name : names)
            list += name.toUtf8() + '\n';
        testmedia::writeFile(home + QStringLiteral("/Documents/.playlist/Playlist.m3u"), list);
    }

    void enter() const
    {
        const QByteArray home = QFile::encodeName(dir.path());
        ::setenv("HOME", home.constData(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home + "/runtime").constData(), 1);
        ::setenv("MPLAYER_HOME", (home + "/.mplayer").constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
};

bool readWhole(const std::string &path, std::string *text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got <= 0)
        return false;
    text->assign(buffer, size_t(got));
    return true;
}

// CPU the program's threads used since the last call, in ns: each thread's
// own account, so that a thread that has ended meanwhile costs nothing.
class ThreadClock
{
public:
    explicit ThreadClock(pid_t pid) : folder("/proc/" + std::to_string(pid) + "/task") {}

    long long used()
    {
        long long delta = 0;
        DIR *tasks = ::opendir(folder.c_str());
        if (!tasks)
            return 0;
        while (const dirent *entry = ::readdir(tasks)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            std::string text;
            if (!readWhole(folder + "/" + entry->d_name + "/schedstat", &text))
                continue;
            const long long ns = std::stoll(text);
            long long &last = seen[std::stol(entry->d_name)];
            delta += ns - last;
            last = ns;
        }
        ::closedir(tasks);
        return delta;
    }

private:
    std::string folder;
    std::map<long, long long> seen;
};

// The children of one process. Its children come after it: each look reads
// only the processes made since the last one, and then follows those that
// were its children, so that watching costs the machine next to nothing.
class Children
{
public:
    explicit Children(pid_t parent) : parent(parent), cursor(parent) {}

    bool any()
    {
        std::string text;
        long newest = cursor;
        if (readWhole("/proc/loadavg", &text)) {
            const size_t slash = text.rfind(' ');
            newest = std::atol(text.c_str() + slash + 1);
        }
        for (long pid = cursor + 1; pid <= newest; ++pid) {
            if (parentOf(pid) == parent)
                known.push_back(pid);
        }
        cursor = std::max(cursor, newest);
        known.erase(std::remove_if(known.begin(), known.end(), [this](long pid) { return parentOf(pid) != parent; }),
                    known.end());
        return !known.empty();
    }

private:
    static long parentOf(long pid)
    {
        std::string text;
        if (!readWhole("/proc/" + std::to_string(pid) + "/stat", &text))
            return -1;
        // pid (comm) state ppid ...; comm may hold blanks and brackets.
        const size_t close = text.rfind(')');
        return close == std::string::npos ? -1 : std::atol(text.c_str() + close + 4);
    }

    long parent;
    long cursor;
    std::vector<long> known;
};

struct RestoreRun
{
    double ms = -1;     // exec to quiet, the delay subtracted
    double lastChildMs = -1; // exec to the last child seen, the delay subtracted
};

// exec -> no child left and the CPU still.
RestoreRun restoreOnce(const QStringList &names)
{
    Home home(names);
    home.enter();
    const QByteArray program = programPath();
    RestoreRun run;
    const double start = bench::monotonicMs();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execl(program.constData(), program.constData(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ThreadClock clock(pid);
    Children children(pid);
    bool childSeen = false;
    double busyAt = start;
    double childAt = start;
    for (;;) {
        ::usleep(sampleMs * 1000);
        const double now = bench::monotonicMs();
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "%s ended during the restore\n", program.constData());
            return run;
        }
        if (clock.used() > busyNs)
            busyAt = now;
        if (children.any()) {
            childSeen = true;
            childAt = busyAt = now;
        }
        if (childSeen && now - busyAt > quietMs)
            break;
        if (now - start > 900000) {
            std::fprintf(stderr, "no quiet window in 900 s\n");
            break;
        }
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.ms = busyAt - start - restoreDelayMs;
    run.lastChildMs = childAt - start - restoreDelayMs;
    return run;
}

void compare(const QStringList &all, int entries, int rounds)
{
    const QStringList names = all.mid(0, entries);
    std::vector<double> program, bare, ratio, tail;
    for (int round = 0; round < rounds; ++round) {
        bare.push_back(bench::pipedBareIdentify(names));
        const RestoreRun run = restoreOnce(names);
        program.push_back(run.ms);
        tail.push_back(run.ms - run.lastChildMs);
        ratio.push_back(run.ms / bare.back());
        std::printf("  %d entries, round %d: restore %.0f ms (quiet %.0f ms after its last child), piped bare "
                    "mplayer %.0f ms, ratio %.3f\n",
                    entries, round + 1, run.ms, tail.back(), bare.back(), ratio.back());
        std::fflush(stdout);
    }
    std::printf("restore of %d entries, exec -> quiet, median of %d: %.0f ms (quiet %.0f ms after the last child); "
                "piped bare mplayer %.0f ms; ratio %.3f (median of the rounds' ratios %.3f, %.3f-%.3f)\n",
                entries, rounds, bench::median(program), bench::median(tail), bench::median(bare),
                bench::median(program) / bench::median(bare), bench::median(ratio),
                *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool playerOnly = !args.isEmpty() && args.first() == QLatin1String("player");
    const QStringList numbers = playerOnly ? args.mid(1) : args;
    const int rounds = numbers.isEmpty() ? 7 : qMax(1, numbers.first().toInt());
    QList<int> counts;
    for (const QString &n : numbers.mid(1))
        counts << n.toInt();
    if (counts.isEmpty())
        counts = {2000, 10000};

    QTemporaryDir media;
    const QStringList all = testmedia::writeMixedFiles(media.path(), *std::max_element(counts.begin(), counts.end()));
    std::printf("program %s; files a third each WAV, ID3v1 MP3, video\n", programPath().constData());
    for (const int entries : std::as_const(counts)) {
        if (playerOnly) {
            for (int round = 0; round < rounds; ++round) {
                const RestoreRun run = restoreOnce(all.mid(0, entries));
                std::printf("restore %d: %.0f ms (%.0f after the last child)\n", entries, run.ms,
                            run.ms - run.lastChildMs);
            }
            continue;
        }
        compare(all, entries, rounds);
    }
    return 0;
}
