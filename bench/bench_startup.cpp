// From exec to the first mapped window, and the resident memory once the
// program idles, for vemba2 and for the minimal Qt 6 window beside it. Runs
// under the X display of DISPLAY; the two programs take turns, and the
// figures are medians.
//
//   DISPLAY=:16 bench_startup [ROUNDS] [IDLE_MS]

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Sorts its own copy; empty gives 0, and an even count averages the middle two: {4, 1, 3, 2} gives
// 2.5.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// VmRSS of another process in MiB; 0 when the file cannot be opened or has no such line. atof
// stops at the " kB" unit, so "VmRSS:  20480 kB" gives 20.0.
double residentMiB(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE *f = std::fopen(path.c_str(), "re");
    if (!f)
        return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kib = std::atof(line + 6);
    }
    std::fclose(f);
    return kib / 1024.0;
}

// only_if_exists is 0, so the atom is created if absent; a failed reply gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// A window without _NET_WM_PID, or with under 4 bytes of it, gives 0, which no forked child's pid
// equals.
pid_t windowPid(xcb_connection_t *c, xcb_window_t w, xcb_atom_t netWmPid)
{
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, netWmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    pid_t pid = 0;
    if (r && xcb_get_property_value_length(r) >= 4)
        pid = pid_t(*static_cast<uint32_t *>(xcb_get_property_value(r)));
    std::free(r);
    return pid;
}

// mappedMs stays -1 when no window of the child was seen; rssMiB stays 0 unless one was.
struct Run
{
    double mappedMs = -1;
    double rssMiB = 0;
};

// Starts the program and waits for a window of it to be mapped on the root.
Run measure(xcb_connection_t *c, xcb_atom_t netWmPid, const std::vector<std::string> &command, int idleMs)
{
    Run run;
    std::vector<char *> argv;
    for (const std::string &s : command)
        argv.push_back(const_cast<char *>(s.c_str()));
    argv.push_back(nullptr);

    // The clock starts before fork, so fork and exec count toward the time to map.
    const double start = nowMs();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child's output goes to /dev/null; _exit(127) on a failed exec skips the parent's
        // exit handlers and shows up below as an early end.
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const int fd = xcb_get_file_descriptor(c);
    while (run.mappedMs < 0) {
        xcb_generic_event_t *event = xcb_poll_for_event(c);
        if (!event) {
            int status = 0;
            // Checked only while no event is queued; a child that has ended leaves mappedMs at -1.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                std::fprintf(stderr, "%s ended before it showed a window\n", argv[0]);
                return run;
            }
            if (nowMs() - start > 30000) {
                std::fprintf(stderr, "%s showed no window in 30 s\n", argv[0]);
                break;
            }
            // Sleeps until the connection is readable or 20 ms pass, so an exit or the timeout is
            // noticed without busy polling.
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            timeval wait{0, 20000};
            ::select(fd + 1, &set, nullptr, nullptr, &wait);
            continue;
        }
        // The 0x7f mask drops the sent-event bit. The time is taken before the property round
        // trip, so its latency is not counted.
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const double at = nowMs();
            auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            // Override-redirect windows and windows of other processes are passed over and the
            // wait goes on.
            if (!map->override_redirect && windowPid(c, map->window, netWmPid) == pid)
                run.mappedMs = at - start;
        }
        std::free(event);
    }
    if (run.mappedMs >= 0) {
        ::usleep(useconds_t(idleMs) * 1000);
        run.rssMiB = residentMiB(pid);
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Drain what the window's end produced.
    xcb_flush(c);
    // Discards the events of the child's end so the next run's loop does not start with them.
    while (xcb_generic_event_t *event = xcb_poll_for_event(c))
        std::free(event);
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    // A non-numeric argument gives 0 through atoi: zero rounds and medians of 0.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 11;
    const int idleMs = argc > 2 ? std::atoi(argv[2]) : 2000;

    char home[] = "/tmp/vemba2-startup-XXXXXX";
    if (!::mkdtemp(home))
        return 1;
    const std::string h = home;
    // A fresh home for the children: a runtime directory with mode 700 as XDG_RUNTIME_DIR
    // requires, and mplayer with null audio and video. The environment set below is inherited
    // across fork and exec.
    std::system(("mkdir -p " + h + "/Settings " + h + "/Documents " + h + "/runtime " + h + "/.mplayer && chmod 700 "
                 + h + "/runtime && printf 'ao=null\\nvo=null\\n' > " + h + "/.mplayer/config").c_str());
    ::setenv("HOME", home, 1);
    ::setenv("XDG_RUNTIME_DIR", (h + "/runtime").c_str(), 1);
    ::setenv("MPLAYER_HOME", (h + "/.mplayer").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display (set DISPLAY)\n");
        return 1;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Substructure notification on the root is what reports each top-level window's MapNotify.
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t netWmPid = atom(c, "_NET_WM_PID");
    xcb_flush(c);

    // execv does not search PATH, so each command's first element must be a path.
    const std::vector<std::string> floor{BENCH_FLOOR};
    const std::vector<std::string> player{VEMBA2_PROGRAM};
    // The first start of each loads the libraries from disk: not counted.
    measure(c, netWmPid, floor, 200);
    measure(c, netWmPid, player, 200);

    std::vector<double> floorMapped, floorRss, playerMapped, playerRss;
    for (int round = 0; round < rounds; ++round) {
        // The order alternates: even rounds run floor first, odd rounds vemba2 first.
        const bool floorFirst = round % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool isFloor = (k == 0) == floorFirst;
            const Run r = measure(c, netWmPid, isFloor ? floor : player, idleMs);
            // A failed run is left out of both samples, so medians cover successful runs while the
            // header prints the requested count.
            if (r.mappedMs < 0)
                continue;
            (isFloor ? floorMapped : playerMapped).push_back(r.mappedMs);
            (isFloor ? floorRss : playerRss).push_back(r.rssMiB);
        }
    }
    xcb_disconnect(c);
    std::system(("rm -rf " + h).c_str());

    const double fm = median(floorMapped), pm = median(playerMapped);
    const double fr = median(floorRss), pr = median(playerRss);
    std::printf("start-up under X, medians of %d rounds (idle RSS read %d ms after mapping)\n", rounds, idleMs);
    // vemba2 over floor: 150 ms against 100 ms prints 1.50; a zero floor median prints 0.
    std::printf("exec -> window mapped   vemba2 %7.1f ms   floor %7.1f ms   ratio %.2f\n", pm, fm, fm > 0 ? pm / fm : 0);
    std::printf("idle RSS                vemba2 %7.1f MiB  floor %7.1f MiB  ratio %.2f\n", pr, fr, fr > 0 ? pr / fr : 0);
    return 0;
}
