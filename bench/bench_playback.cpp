// The player while mplayer plays: the CPU time the window uses against
// mplayer's own over a real run of a WAV; the CPU the window uses while that
// WAV and a 640x480 MPEG-4 video play against a minimal front end that runs
// mplayer with the same arguments and only reads its status lines (QProcess,
// lines split, the position read), the two taking turns; how far the time label
// lags behind the position lines mplayer writes (their times taken by
// strace on mplayer's writes). Then the status splitter and parser alone
// over a recorded stream. Built, never run by ctest.
//
//   bench_playback [SECONDS] [CPU_ROUNDS] [LATENCY_ROUNDS] [VIDEO_ROUNDS]

#include "bareidentify.h"
#include "benchmedia.h"
#include "linesplitter.h"
#include "oprocess.h"
#include "playbackrun.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qpeapplication.h"
#include "statusparser.h"
#include "testmedia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <time.h>

// Reaches straight into a Player's members so the benchmark can push mplayer output through the
// window's own stdout handler without any child process running.
class PlayerTestAccess
{
public:
    // Hands the block to the window's stdout slot as if its process had emitted it; the non-const
    // reference supplies the writable char pointer the slot takes.
    static void feed(Player *p, QByteArray &block) { p->receivedStdout(p->process, block.data(), int(block.size())); }
    // Ends the window's current run object before the blocks are fed, so the fed stream is handled
    // as a fresh run.
    static void newRun(Player *p) { p->run->end(); }
};

namespace {

// Wall-clock seconds since the epoch, not a monotonic clock, because strace's -ttt timestamps in
// the write log are epoch seconds too. The label times and the write times can then be subtracted
// directly.
double realtimeSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Writes the bytes under the directory and returns the full path, so a caller can both create a
// file and pass its path in one step.
QString writeFile(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    testmedia::writeFile(path, bytes);
    return path;
}

// mplayer's playback output for a file, as it writes it with no sound device.
QByteArray recordStream(const QString &file)
{
    // Blocks until mplayer exits or 60 s pass, then returns everything it wrote to stdout in one
    // piece. The HOME config set up in main supplies the null audio output.
    QProcess mplayer;
    mplayer.start(QStringLiteral("mplayer"), {QStringLiteral("-slave"), QStringLiteral("-nortc"),
                                              QStringLiteral("-vo"), QStringLiteral("null"),
                                              QStringLiteral("-nocache"), file});
    mplayer.waitForFinished(60000);
    return mplayer.readAllStandardOutput();
}

// Seconds shown by a time text "MM:SS/MM:SS"; -1 for anything else.
int shownSeconds(const QString &text)
{
    // Only the part before the first '/' is read. For example, "01:05/02:00" gives "01:05", which
    // splits into ["01", "05"] and yields 65; anything not splitting into exactly two fields gives
    // -1.
    const QStringList parts = text.section(QLatin1Char('/'), 0, 0).split(QLatin1Char(':'));
    if (parts.size() != 2)
        return -1;
    return parts[0].toInt() * 60 + parts[1].toInt();
}

// What one playback measured: CPU of this process and of waited-for children, wall time, and how
// many stdout reads happened.
struct PlayRun
{
    double selfCpu = 0;
    double childCpu = 0;
    double wall = 0;
    // Counts stdout deliveries, not lines, so it shows how finely the output arrived.
    qint64 blocks = 0;
    QMap<int, double> labelAt; // shown second -> when it was first shown
    // The player's window size, reused by referencePlay so its clock window is drawn at the same
    // size.
    QSize window;
};

// One playback of the file through the window, from the Play button to the
// end of the run; with watchLabel, when the time label showed each second
// (which costs the window's side a look at the label per block).
PlayRun play(const QString &file, int seconds, bool watchLabel)
{
    // The file is given a known length and put on the playlist before play, so the window shows a
    // MM:SS total and the Play button has something to start.
    PlayRun run;
    Player player;
    player.show();
    MediaInfo info;
    info.length = seconds;
    player.mediaInfo[file] = info;
    player.form->playlist->addToPlaylist(file, info);
    player.setCurrentFile(file);

    // lastText starts at the label's idle text, so a second is only recorded once the label
    // actually changes.
    QLabel *time = player.form->time;
    QString lastText = time->text();
    // Connected after the window's own slot: it sees the label as each block left it.
    QObject::connect(player.process, qOverload<OProcess *, char *, int>(&OProcess::receivedStdout),
                     [&](OProcess *, char *, int) {
                         ++run.blocks;
                         // Without watchLabel the slot only counts blocks, keeping the label reads
                         // out of the CPU runs.
                         if (!watchLabel || time->text() == lastText)
                             return;
                         lastText = time->text();
                         const int shown = shownSeconds(lastText);
                         // Only the first time each second appears is kept, so later repaints of
                         // the same text cannot move it.
                         if (shown >= 0 && !run.labelAt.contains(shown))
                             run.labelAt.insert(shown, realtimeSeconds());
                         if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
                             std::fprintf(stdout, "  label %d at cpu %.4f blocks %lld\n", shown, benchmedia::cpuSeconds(RUSAGE_SELF), qlonglong(run.blocks));
                     });
    QEventLoop loop;
    QObject::connect(player.process, &OProcess::processExited, &loop, &QEventLoop::quit, Qt::QueuedConnection);

    // The window idle first: its first paint is not playback's cost.
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    // This first exec returns only on the 2-second timer, since mplayer has not been started yet.
    loop.exec();

    // RUSAGE_CHILDREN counts only children that have ended and been waited for, so childCpu
    // includes mplayer only if it exits inside the loop below.
    const double self0 = benchmedia::cpuSeconds(RUSAGE_SELF);
    const double child0 = benchmedia::cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer wall;
    wall.start();
    player.form->play_button->click();
    // The loop ends at the queued processExited or, failing that, 30 s after the file's length. A
    // hung mplayer therefore cannot stall the benchmark.
    QTimer::singleShot((seconds + 30) * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    run.wall = wall.elapsed() / 1000.0;
    run.selfCpu = benchmedia::cpuSeconds(RUSAGE_SELF) - self0;
    run.childCpu = benchmedia::cpuSeconds(RUSAGE_CHILDREN) - child0;
    // Read before the Player is destroyed on return; main passes it to referencePlay to size the
    // clock window.
    run.window = player.size();
    return run;
}

// The floor of a front end: mplayer run with the arguments the player gave
// it, its output read as it comes, split into lines and the position read
// from each status line, nothing shown. With a clock, the floor of a front
// end that shows what the player's page shows while a file plays: a window
// of the player's size with a slider and a time label beside it, both set
// when the shown second changes, as any Qt front end would set them.
PlayRun referencePlay(QStringList args, int seconds, const QSize &clockWindow = QSize())
{
    // args is taken by value because the -wid value is rewritten below.
    PlayRun run;
    // With a display the picture goes into a window of its own, shown.
    QWidget picture;
    // Only a "-wid" followed by a value counts; the player's own window id is swapped for this
    // native window's id, so mplayer draws into a shown 640x480 window.
    const qsizetype wid = args.indexOf(QStringLiteral("-wid"));
    if (wid >= 0 && wid + 1 < args.size()) {
        picture.setAttribute(Qt::WA_NativeWindow);
        picture.resize(640, 480);
        picture.show();
        args[wid + 1] = QString::number(picture.winId());
    }
    QWidget window;
    auto *slider = new QSlider(Qt::Horizontal, &window);
    auto *label = new QLabel(QStringLiteral("00:00/00:00"), &window);
    // Without a clock size the slider and label are created but never shown or laid out, and
    // showClock returns at once. The floor run therefore does no widget work per line.
    if (clockWindow.isValid()) {
        auto *page = new QVBoxLayout(&window);
        page->addStretch();
        auto *row = new QHBoxLayout;
        row->addWidget(slider);
        row->addWidget(label);
        page->addLayout(row);
        slider->setRange(0, seconds);
        window.resize(clockWindow);
        window.show();
        // Lets the window sit for 2 seconds with a predicate that never holds, so its first paint
        // falls outside the measured span, as in play.
        benchmedia::runUntil([] { return false; }, 2000);
    }
    int shown = -1;
    // Sets the label and slider only when the whole second changes. For example, position 65 of a
    // 120-second file gives "01:05/02:00" and slider value 65.
    const auto showClock = [&](int position) {
        if (!clockWindow.isValid() || position == shown)
            return;
        shown = position;
        label->setText(QString::asprintf("%02d:%02d/%02d:%02d", position / 60, position % 60, seconds / 60,
                                         seconds % 60));
        slider->setValue(position);
    };
    QProcess mplayer;
    QByteArray pending;
    // The last position read so far; it stays -1 if no status line was parsed, which triggers the
    // warning below.
    int position = -1;
    QObject::connect(&mplayer, &QProcess::readyReadStandardOutput, [&] {
        ++run.blocks;
        pending += mplayer.readAllStandardOutput();
        qsizetype from = 0;
        // mplayer rewrites its status line with '\r', so both '\r' and '\n' end a line. Given "A:
        // 1.0 ...\rA: 1", the first line is parsed and "A: 1" stays pending until more output
        // arrives.
        for (qsizetype i = 0; i < pending.size(); ++i) {
            if (pending.at(i) != '\r' && pending.at(i) != '\n')
                continue;
            // A view, so no line is copied; it is valid only until pending is modified after the
            // loop.
            const QByteArrayView line = QByteArrayView(pending).sliced(from, i - from);
            if (line.startsWith("A:") || line.startsWith("V:"))
                position = StatusParser::position(line);
            from = i + 1;
        }
        // Drops the consumed bytes, keeping only an unfinished line for the next read.
        pending.remove(0, from);
        // Called once per read with the last position found, so several status lines in one block
        // cost one clock update.
        showClock(position);
    });
    QEventLoop loop;
    // Queued so the quit is delivered after QProcess has finished its own handling of the exit.
    QObject::connect(&mplayer, &QProcess::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    const double self0 = benchmedia::cpuSeconds(RUSAGE_SELF);
    const double child0 = benchmedia::cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer wall;
    wall.start();
    mplayer.start(QStringLiteral("mplayer"), args);
    loop.exec();
    run.wall = wall.elapsed() / 1000.0;
    run.selfCpu = benchmedia::cpuSeconds(RUSAGE_SELF) - self0;
    run.childCpu = benchmedia::cpuSeconds(RUSAGE_CHILDREN) - child0;
    // A run that parsed no status line at all still returns its numbers, but the warning flags
    // that the reference did not do the per-line work it stands for.
    if (position < 0)
        std::printf("warning: the reference read no position\n");
    return run;
}

// From strace's log of mplayer's writes: when each whole second first appeared in a position line.
QMap<int, double> positionWrites(const QString &log)
{
    // Maps each whole second to the timestamp of the first write that contained it; an unreadable
    // log gives an empty map.
    QMap<int, double> first;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return first;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        // Only writes to stdout are considered; strace prints the -ttt timestamp before the call.
        const int call = line.indexOf(" write(1, \"");
        if (call < 0)
            continue;
        const double at = line.left(call).toDouble();
        // Skips the 11 characters of ` write(1, "` to reach the written text.
        QByteArray text = line.mid(call + 11);
        int a = text.indexOf("A:");
        while (a >= 0) {
            // Reads the digits and dots after each "A:". For example, "A:  12.3 ..." trims to
            // "12.3 ...", end stops at 4, and the second is 12.
            const QByteArray rest = text.mid(a + 2).trimmed();
            int end = 0;
            while (end < rest.size() && (QChar::isDigit(uchar(rest[end])) || rest[end] == '.'))
                ++end;
            bool ok = false;
            const int second = int(rest.left(end).toDouble(&ok));
            if (ok && end > 0 && !first.contains(second))
                first.insert(second, at);
            // A single write can hold several status lines, so every "A:" in it is scanned.
            a = text.indexOf("A:", a + 2);
        }
    }
    return first;
}

} // namespace

int main(int argc, char *argv[])
{
    // HOME and its directories are set up before the QPEApplication exists, so the application and
    // every mplayer run read settings, documents and config only from this temporary tree.
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("Settings"));
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QDir(home.path()).mkpath(QStringLiteral(".mplayer"));
    QDir(home.path()).mkpath(QStringLiteral("bin"));
    // Null audio and video outputs let mplayer run without a sound card or display in every run
    // that reads this config.
    writeFile(QDir(home.path()), QStringLiteral(".mplayer/config"), "ao=null\nvo=null\n");
    // The runtime directory is made owner-only, the mode Qt expects for XDG_RUNTIME_DIR.
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ::setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath(QStringLiteral("runtime"))).constData(), 1);
    ::setenv("MPLAYER_HOME", QFile::encodeName(home.filePath(QStringLiteral(".mplayer"))).constData(), 1);
    // Runs headless unless the caller chose a platform, for example to watch the windows.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // Only the program name is passed on, so the benchmark's numeric arguments are not read as Qt
    // options.
    int appArgc = 1;
    QPEApplication app(appArgc, argv);
    QTextStream out(stdout);
    const QDir media(home.path());
    // The length is at least 1 second; round counts of 0 or less, or non-numbers, which toInt
    // turns into 0, skip their section.
    const int playSeconds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 60;
    const int cpuRounds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    const int latencyRounds = argc > 3 ? QByteArray(argv[3]).toInt() : 3;
    const QString wav = writeFile(media, QStringLiteral("long.wav"), testmedia::wavBytes(playSeconds));

    // The arguments the player gives mplayer, taken by a stand-in on the path
    // and given to the minimal front end of the same round.
    const QString taken = home.filePath(QStringLiteral("arguments"));
    // Looked up before PATH is changed, so the wrapper script execs the real binary and not
    // itself.
    const QString realMplayer = QStandardPaths::findExecutable(QStringLiteral("mplayer"));
    // The script writes each argument on its own line to the arguments file, then execs mplayer
    // with the same arguments.
    writeFile(media, QStringLiteral("bin/mplayer"),
              QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexec '%2' \"$@\"\n").arg(taken, realMplayer).toUtf8());
    QFile::setPermissions(home.filePath(QStringLiteral("bin/mplayer")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The script's directory is placed first on PATH so the player's "mplayer" resolves to it.
    const QByteArray standInPath = QFile::encodeName(home.filePath(QStringLiteral("bin"))) + ':' + path;
    struct Pair
    {
        PlayRun own;
        PlayRun floor;
        PlayRun clock;
    };
    // The player's run through the stand-in, then the minimal front end with
    // its arguments, without and (for a video) with a clock shown.
    const auto playPair = [&](const QString &file, bool withClock) {
        // PATH points at the script only during the player's run. It is restored before the
        // reference runs, so they start mplayer directly and do not rewrite the arguments file.
        Pair pair;
        ::setenv("PATH", standInPath.constData(), 1);
        pair.own = play(file, playSeconds, false);
        ::setenv("PATH", path.constData(), 1);
        QFile file2(taken);
        file2.open(QIODevice::ReadOnly);
        // One argument per line, as the script wrote them, gives the reference exactly the
        // player's command line.
        const QStringList args = QString::fromUtf8(file2.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        pair.floor = referencePlay(args, playSeconds);
        if (withClock)
            pair.clock = referencePlay(args, playSeconds, pair.own.window);
        return pair;
    };
    // Formats "min-max" of a series; it is only called on series filled by at least one round.
    const auto range = [](const std::vector<double> &values) {
        return QStringLiteral("%1-%2")
            .arg(*std::min_element(values.begin(), values.end()))
            .arg(*std::max_element(values.begin(), values.end()));
    };

    std::vector<double> ratios, selfCpu, childCpu, wavFloor, wavFloorRatio;
    for (int round = 0; round < cpuRounds; ++round) {
        const Pair pair = playPair(wav, false);
        const PlayRun &run = pair.own;
        // A zero denominator yields a ratio of 0 instead of a division by zero.
        ratios.push_back(run.childCpu > 0 ? run.selfCpu / run.childCpu : 0);
        selfCpu.push_back(run.selfCpu);
        childCpu.push_back(run.childCpu);
        wavFloor.push_back(pair.floor.selfCpu);
        wavFloorRatio.push_back(pair.floor.selfCpu > 0 ? run.selfCpu / pair.floor.selfCpu : 0);
        out << "cpu round " << round + 1 << " (load " << bench::loadAverage() << "): player " << run.selfCpu
            << " s, mplayer " << run.childCpu << " s, ratio " << ratios.back() << ", " << run.blocks << " blocks, "
            << run.wall << " s wall; minimal front end " << pair.floor.selfCpu << " s (" << pair.floor.blocks
            << " blocks, its mplayer " << pair.floor.childCpu << " s), ratio " << wavFloorRatio.back() << "\n";
        out.flush();
    }
    // The guard keeps median and range off empty series when no CPU rounds ran.
    if (cpuRounds > 0) {
        out << "Playback of a " << playSeconds << " s WAV, medians of " << cpuRounds << ": player CPU "
            << benchmedia::median(selfCpu) << " s, mplayer CPU " << benchmedia::median(childCpu)
            << " s, player / mplayer " << benchmedia::median(ratios) << " (rounds " << range(ratios)
            << "); minimal front end " << benchmedia::median(wavFloor) << " s, player / minimal "
            << benchmedia::median(wavFloorRatio) << " (rounds " << range(wavFloorRatio) << "); load "
            << bench::loadAverage() << "\n";
        out.flush();
    }

    const int videoRounds = argc > 4 ? QByteArray(argv[4]).toInt() : 3;
    // An empty path means no ffmpeg was found, and the video section is reported and skipped.
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (videoRounds > 0 && ffmpeg.isEmpty()) {
        out << "video: needs ffmpeg on the path\n";
    } else if (videoRounds > 0) {
        const QString video = home.filePath(QStringLiteral("video.avi"));
        QProcess make;
        // Builds a test-pattern video of playSeconds at 640x480 and 25 fps with a 440 Hz tone,
        // MPEG-4 video and MP2 audio in an AVI file.
        make.start(ffmpeg, {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                            QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("testsrc=size=640x480:rate=25:duration=%1").arg(playSeconds),
                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("sine=frequency=440:duration=%1").arg(playSeconds),
                            QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"),
                            QStringLiteral("5"), QStringLiteral("-c:a"), QStringLiteral("mp2"), QStringLiteral("-y"),
                            video});
        // Waits up to ten minutes for the encode.
        make.waitForFinished(600000);
        std::vector<double> player, reference, ratio, playerChild, referenceChild, clock, clockRatio;
        for (int round = 0; round < videoRounds; ++round) {
            const Pair pair = playPair(video, true);
            const PlayRun &own = pair.own;
            const PlayRun &floor = pair.floor;
            player.push_back(own.selfCpu);
            reference.push_back(floor.selfCpu);
            playerChild.push_back(own.childCpu);
            referenceChild.push_back(floor.childCpu);
            // Each ratio compares the player's own CPU with a reference run started with the same
            // mplayer arguments in the same round.
            ratio.push_back(floor.selfCpu > 0 ? own.selfCpu / floor.selfCpu : 0);
            clock.push_back(pair.clock.selfCpu);
            clockRatio.push_back(pair.clock.selfCpu > 0 ? own.selfCpu / pair.clock.selfCpu : 0);
            out << "video round " << round + 1 << " (load " << bench::loadAverage() << "): player " << own.selfCpu
                << " s (" << own.blocks << " blocks, its mplayer " << own.childCpu << " s), minimal front end "
                << floor.selfCpu << " s (" << floor.blocks << " blocks, its mplayer " << floor.childCpu
                << " s), ratio " << ratio.back() << "; with a clock shown " << pair.clock.selfCpu << " s ("
                << pair.clock.blocks << " blocks), ratio " << clockRatio.back() << "\n";
            out.flush();
        }
        out << "Playback of a " << playSeconds << " s 640x480 MPEG-4 video, medians of " << videoRounds
            << ": player CPU " << benchmedia::median(player) << " s, minimal front end " << benchmedia::median(reference)
            << " s, ratio " << benchmedia::median(ratio) << " (rounds " << range(ratio)
            << "); minimal front end with a clock shown " << benchmedia::median(clock) << " s, ratio "
            << benchmedia::median(clockRatio) << " (rounds " << range(clockRatio) << "); mplayer "
            << benchmedia::median(playerChild) << " s / " << benchmedia::median(referenceChild) << " s; load "
            << bench::loadAverage() << "\n";
        out.flush();
    }

    // Setting this variable stops after the CPU comparisons, skipping the latency and parser
    // sections.
    if (qEnvironmentVariableIsSet("BENCH_ONLY_CPU"))
        return 0;
    // The same through strace, which notes when mplayer wrote each line.
    const QString mplayer = QStandardPaths::findExecutable(QStringLiteral("mplayer"));
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (latencyRounds > 0 && (mplayer.isEmpty() || strace.isEmpty())) {
        out << "latency: needs mplayer and strace on the path\n";
    } else if (latencyRounds > 0) {
        const QString log = home.filePath(QStringLiteral("writes.log"));
        const QString wrapper = home.filePath(QStringLiteral("bin/mplayer"));
        // Replaces the arguments-recording script with one that runs mplayer under strace. Only
        // write calls are logged, with epoch timestamps to the microsecond, at most 64 characters
        // of each string, and signals left out.
        writeFile(media, QStringLiteral("bin/mplayer"),
                  QStringLiteral("#!/bin/sh\nexec '%1' -qq -ttt -s 64 -e trace=write -e signal=none -o '%2' '%3' \"$@\"\n")
                      .arg(strace, log, mplayer)
                      .toUtf8());
        QFile::setPermissions(wrapper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ::setenv("PATH", (QFile::encodeName(home.filePath(QStringLiteral("bin"))) + ':' + path).constData(), 1);
        // Latency runs are capped at 20 seconds.
        const int latencySeconds = qMin(playSeconds, 20);
        const QString shortWav = writeFile(media, QStringLiteral("latency.wav"), testmedia::wavBytes(latencySeconds));
        std::vector<double> lags;
        for (int round = 0; round < latencyRounds; ++round) {
            // Removes the previous round's log, so positionWrites reads only this round's writes.
            QFile::remove(log);
            const PlayRun run = play(shortWav, latencySeconds, true);
            const QMap<int, double> written = positionWrites(log);
            // Each second the label showed is paired with the second first written by mplayer. For
            // example, written at 100.250 and shown at 100.262 gives a lag of 12 ms.
            for (auto it = run.labelAt.cbegin(); it != run.labelAt.cend(); ++it) {
                if (it.key() > 0 && written.contains(it.key()))
                    lags.push_back((it.value() - written.value(it.key())) * 1e3);
                if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
                    out << "  second " << it.key() << ": shown " << qint64(it.value() * 1e6) << ", written "
                        << qint64(written.value(it.key()) * 1e6) << "\n";
            }
        }
        ::setenv("PATH", path.constData(), 1);
        // Sorted so back() is the largest lag; an empty list prints 0 as the worst.
        std::sort(lags.begin(), lags.end());
        out << "Time label behind mplayer's position line (" << latencyRounds << " runs of " << latencySeconds
            << " s, " << lags.size() << " changes): median " << benchmedia::median(lags) << " ms, worst "
            << (lags.empty() ? 0.0 : lags.back()) << " ms\n";
        out.flush();
    }

    // A 5-second file keeps the recorded stream short; each later pass replays it many times.
    const QString shortWav = writeFile(media, QStringLiteral("five.wav"), testmedia::wavBytes(5));
    const QByteArray stream = recordStream(shortWav);
    QList<QByteArray> blocks;
    // Splits the stream into 1024-byte pieces, with the last one shorter. For example, 5000 bytes
    // gives four pieces of 1024 and one of 904.
    for (qsizetype at = 0; at < stream.size(); at += 1024)
        blocks.append(stream.mid(at, 1024));
    // Without mplayer the stream is empty and neither offline pass can run, so the program exits
    // with 1.
    if (blocks.isEmpty()) {
        out << "no recorded stream: is mplayer installed?\n";
        return 1;
    }
    {
        qint64 lines = 0;
        qint64 positions = 0;
        const int rounds = 50;
        QElapsedTimer timer;
        timer.start();
        for (int round = 0; round < rounds; ++round) {
            // A new splitter each round keeps a half line left over from one round out of the
            // next.
            LineSplitter splitter;
            for (const QByteArray &block : blocks) {
                const QList<QByteArray> found = splitter.feed(block);
                for (const QByteArray &line : found) {
                    ++lines;
                    // The summed positions are printed as a checksum, so the parse results are
                    // used and two runs over the same stream can be compared.
                    positions += StatusParser::parse(line).position;
                }
            }
        }
        // Rate is blocks × rounds / seconds. For example, 40 blocks × 50 rounds in 0.2 s gives
        // 10000 blocks/s.
        const double elapsed = timer.nsecsElapsed() / 1e9;
        out << "Splitter and parser over a recorded stream of " << stream.size() << " bytes (" << blocks.size()
            << " blocks of 1024 bytes), " << rounds << " rounds: " << qint64(blocks.size() * rounds / elapsed)
            << " blocks/s, " << qint64(lines / elapsed) << " lines/s (checksum " << positions << ")\n";
    }
    {
        Player player;
        player.show();
        MediaInfo info;
        info.length = 5;
        player.mediaInfo[shortWav] = info;
        player.form->playlist->addToPlaylist(shortWav, info);
        player.setCurrentFile(shortWav);
        // The window's own path, without a child: as if mplayer were playing.
        PlayerTestAccess::newRun(&player);
        // Set only around the feed loop and cleared before the report.
        player.playing = true;
        const int rounds = 20;
        QElapsedTimer timer;
        timer.start();
        for (int round = 0; round < rounds; ++round) {
            // Each block is copied, because feed takes a non-const reference; the shared list is
            // untouched for the next round.
            for (QByteArray block : blocks)
                PlayerTestAccess::feed(&player, block);
        }
        const double elapsed = timer.nsecsElapsed() / 1e9;
        player.playing = false;
        // Comparing this rate with the splitter-and-parser rate above shows how much of the
        // window's per-block cost comes after parsing.
        out << "The window's status handling over the same stream, " << rounds << " rounds: "
            << qint64(blocks.size() * rounds / elapsed) << " blocks/s\n";
    }
    return 0;
}
