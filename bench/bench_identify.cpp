// Adding 1000 tagged mp3 and ogg files through the player against the bare
// identification command on the same files (the player's own CPU against
// mplayer's, the time to the last row, the memory held once the pass has
// ended); adding 200 generated files the same way; the same for 200 MP3 files
// whose only tag is ID3v2 (read by TagLib after the pass), how long the
// window waits at most while the tags of 1000 such files are read, and the
// identification parser alone; the end of a 1000-name pass (from the
// child's exit to a quiet window), the heap a pass's output takes while it
// comes and is walked, and the RSS before a pass of 1000 tagged files, after
// it and after every row is removed again.
//
//   bench_identify [TAGGED_FILES] [ROUNDS] [pass|tags|player]

#include "bareidentify.h"
#include "benchmedia.h"
#include "testenv.h"
#include "testmedia.h"

#include "identifypass.h"
#include "identifyoutput.h"
#include "identifyqueue.h"
#include "mediainfo.h"
#include "mediainfoparser.h"
#include "oprocess.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qpeapplication.h"

#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QProcess>
#include <QTextCodec>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

class IdentifyPassTestAccess
{
public:
    static void receive(IdentifyPass &pass, const char *data, qsizetype size) { pass.received(data, int(size)); }
};

class PlayerTestAccess
{
public:
    static void add(Player &p, const QStringList &names) { p.identify(names, IdentifyQueue::Add); }
    static bool passRunning(Player &p) { return p.pass && p.pass->isRunning(); }
    static void removeAll(Player &p)
    {
        while (const int count = p.form->playlist->topLevelItemCount()) {
            p.form->playlist->setCurrentItem(p.form->playlist->topLevelItem(0));
            p.removeFromPlaylist();
            // The button is off while a pass runs: the row and its record go as it would take them.
            if (p.form->playlist->topLevelItemCount() == count) {
                p.mediaInfo.remove(p.form->playlist->currentItem()->text(0));
                p.form->playlist->removeCurrent();
            }
        }
    }
};

namespace {

constexpr int fileCount = 200;
int rounds = 5;

struct PlayerRun
{
    double wallMs = 0;
    double ownCpuMs = 0;
    double mplayerCpuMs = 0;
    double rssMiB = 0;
    double heapKeptMiB = 0;
    int rows = 0;
};

double heapInUseMiB()
{
    const struct mallinfo2 info = mallinfo2();
    // Large blocks are mapped apart from the heap proper.
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The player's own CPU and its child's while the files are added, and what
// it holds afterwards. The end is looked for every pollMs: often enough for
// the time, seldom enough not to add to the CPU figure.
PlayerRun measuredThroughPlayer(const QStringList &names, int pollMs = 10)
{
    PlayerRun run;
    Player player;
    PlaylistView *list = player.form->playlist;
    settle();
    const double heapBefore = heapInUseMiB();

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(pollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (list->topLevelItemCount() >= names.size() && !player.isIdentifying())
            loop.quit();
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);

    const double self0 = benchmedia::cpuSeconds(RUSAGE_SELF);
    const double child0 = benchmedia::cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    PlayerTestAccess::add(player, names);
    poll.start();
    loop.exec();
    run.wallMs = double(clock.nsecsElapsed()) / 1e6;
    run.ownCpuMs = (benchmedia::cpuSeconds(RUSAGE_SELF) - self0) * 1e3;
    run.mplayerCpuMs = (benchmedia::cpuSeconds(RUSAGE_CHILDREN) - child0) * 1e3;
    run.rows = list->topLevelItemCount();
    settle();
    run.rssMiB = benchmedia::residentMiB();
    run.heapKeptMiB = heapInUseMiB() - heapBefore;
    return run;
}

void benchTagged(const QStringList &names)
{
    std::vector<double> bareWall, bareCpu, wall, own, mplayer, rss, kept;
    for (int round = 0; round < rounds; ++round) {
        const double child0 = benchmedia::cpuSeconds(RUSAGE_CHILDREN);
        bareWall.push_back(bench::bareIdentify(names));
        bareCpu.push_back((benchmedia::cpuSeconds(RUSAGE_CHILDREN) - child0) * 1e3);
        const PlayerRun run = measuredThroughPlayer(names);
        if (run.rows != names.size())
            std::printf("warning: %d rows of %lld\n", run.rows, qlonglong(names.size()));
        wall.push_back(run.wallMs);
        own.push_back(run.ownCpuMs);
        mplayer.push_back(run.mplayerCpuMs);
        rss.push_back(run.rssMiB);
        kept.push_back(run.heapKeptMiB);
        std::printf("tagged round %d: player %.0f ms (own CPU %.0f ms, its mplayer %.0f ms), bare mplayer %.0f ms "
                    "(CPU %.0f ms), RSS %.1f MiB, heap kept %.1f MiB\n",
                    round + 1, run.wallMs, run.ownCpuMs, run.mplayerCpuMs, bareWall.back(), bareCpu.back(),
                    run.rssMiB, run.heapKeptMiB);
    }
    using benchmedia::median;
    std::printf("%lld tagged mp3/ogg files, medians of %d rounds:\n", qlonglong(names.size()), rounds);
    std::printf("  request to last row: player %.0f ms, bare mplayer %.0f ms, ratio %.2f\n", median(wall),
                median(bareWall), median(wall) / median(bareWall));
    std::printf("  player's own CPU %.0f ms, bare mplayer's CPU %.0f ms, ratio %.3f (mplayer under the player "
                "%.0f ms)\n",
                median(own), median(bareCpu), median(own) / median(bareCpu), median(mplayer));
    std::printf("  memory after adding: RSS %.1f MiB, heap still in use from the adding %.1f MiB\n", median(rss),
                median(kept));
}

// From the request to the last row, in milliseconds, watched closely.
double throughPlayer(const QStringList &names)
{
    const PlayerRun run = measuredThroughPlayer(names, 1);
    if (run.rows != names.size())
        std::printf("warning: %d rows of %lld\n", run.rows, qlonglong(names.size()));
    return run.wallMs;
}

QStringList makeTaggedMp3s(const QString &dir, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const QString name = dir + QStringLiteral("/t%1.mp3").arg(i, 4, 10, QLatin1Char('0'));
        const QByteArray n = QByteArray::number(i);
        testmedia::writeMp3Id3v2(name, {{"TIT2", "Title " + n}, {"TPE1", "Artist"}, {"TALB", "Album"}, {"TRCK", n}},
                                 40);
        names << name;
    }
    return names;
}

struct TaggedRun
{
    double ms = 0;         // request to last row with every title filled
    double childMs = 0;    // request to the end of the mplayer child
    double tagsMs = 0;     // last row to every title filled
    double longestGap = 0; // longest wait of the event loop while the tags came in
};

// Rows fill in list order, so the first row still without a title tells
// how far the tags have come.
// With firstStart the window is shown and the columns are in automatic
// width, as at a first start (the settings that earlier players saved are
// removed first): the tags widen them as they land.
TaggedRun throughPlayerTagged(const QStringList &names, bool firstStart = false)
{
    if (firstStart)
        QFile::remove(QPEApplication::settingsDir() + QStringLiteral("/vemba2.conf"));
    Player player;
    if (firstStart) {
        player.resize(1024, 700);
        player.show();
        player.showPlaylist(true);
        settle();
    }
    PlaylistView *list = player.form->playlist;
    const int titleColumn = list->columnNames().indexOf(QStringLiteral("Title"));
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QElapsedTimer clock;
    TaggedRun run;
    double rowsAt = -1;
    double lastTick = 0;
    int filled = 0;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (rowsAt >= 0)
            run.longestGap = std::max(run.longestGap, now - lastTick);
        lastTick = now;
        if (run.childMs == 0 && !PlayerTestAccess::passRunning(player))
            run.childMs = now;
        if (rowsAt < 0) {
            if (list->topLevelItemCount() < names.size() || player.isIdentifying())
                return;
            rowsAt = now;
        }
        while (filled < list->topLevelItemCount() && !list->topLevelItem(filled)->text(titleColumn).isEmpty())
            ++filled;
        if (filled == names.size()) {
            run.ms = now;
            run.tagsMs = now - rowsAt;
            loop.quit();
        }
    });
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);

    clock.start();
    PlayerTestAccess::add(player, names);
    poll.start();
    loop.exec();
    if (filled != names.size())
        std::printf("warning: %d titles of %lld\n", filled, qlonglong(names.size()));
    return run;
}

void benchParser(const QByteArray &recorded, const QStringList &names)
{
    QByteArray big;
    QList<QByteArray> arguments;
    while (big.size() < 16 * 1024 * 1024) {
        big += recorded;
        for (const QString &name : names)
            arguments << name.toUtf8();
    }
    QTextCodec *codec = QTextCodec::codecForLocale();

    QElapsedTimer clock;
    clock.start();
    const QList<IdentifyOutput::Line> lines = IdentifyOutput::split(big, codec, arguments);
    QMap<QString, MediaInfo> records;
    QString current;
    IdentifyOutput::Handlers handlers;
    handlers.playing = [&](int name) { current = QString::fromUtf8(arguments.at(name)); };
    handlers.info = [&](const QString &u, const QString &t) {
        const int row = MediaInfoParser::match(u, t);
        if (row >= 0)
            MediaInfoParser::apply(row, records[current], u, t);
    };
    IdentifyOutput::walk(lines, handlers);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("parser: %lld lines (%.1f MiB) split, decoded twice and parsed in %.3f s: %.0f lines/s\n",
                qlonglong(lines.size()), double(big.size()) / (1024.0 * 1024.0), seconds,
                double(lines.size()) / seconds);
}

// From the last moment the pass's child was seen running to the end of the
// last wait of the event loop longer than 2 ms after it, the window shown.
struct PassEnd
{
    double endMs = 0;     // child's exit -> quiet window
    double longestMs = 0; // the longest single wait in it
};

// With firstStart the columns are in automatic width, as at a first start:
// the pass's rows measure them.
PassEnd endOfPass(const QStringList &names, bool firstStart = false)
{
    if (firstStart)
        QFile::remove(QPEApplication::settingsDir() + QStringLiteral("/vemba2.conf"));
    Player player;
    player.resize(1024, 700);
    player.show();
    player.showPlaylist(true);
    settle();
    PlaylistView *list = player.form->playlist;
    QElapsedTimer clock;
    double lastRunning = -1, lastTick = 0, quietFrom = -1, endedAt = -1;
    PassEnd end;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(1);
    clock.start();
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        const double gap = now - lastTick;
        lastTick = now;
        if (PlayerTestAccess::passRunning(player)) {
            lastRunning = now;
            return;
        }
        if (lastRunning < 0)
            return;
        if (endedAt < 0) {
            if (list->topLevelItemCount() < names.size() || player.isIdentifying())
                return;
            endedAt = now;
        }
        if (gap > 2) {
            quietFrom = now;
            end.longestMs = std::max(end.longestMs, gap);
        }
        if (now - endedAt > 300)
            loop.quit();
    });
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    PlayerTestAccess::add(player, names);
    tick.start();
    loop.exec();
    end.endMs = std::max(quietFrom, endedAt) - lastRunning;
    return end;
}

void benchPassEnd(const QStringList &names, int rounds)
{
    for (const bool firstStart : {false, true}) {
        std::vector<double> ends, longest;
        for (int round = 0; round < rounds; ++round) {
            const PassEnd end = endOfPass(names, firstStart);
            ends.push_back(end.endMs);
            longest.push_back(end.longestMs);
            std::printf("end of pass round %d%s (load %.1f): %.1f ms (longest wait %.1f ms)\n", round + 1,
                        firstStart ? " (columns in automatic width)" : "", bench::loadAverage(), end.endMs,
                        end.longestMs);
        }
        std::printf("end of a %lld-name pass%s, child's exit -> quiet window, median of %d: %.1f ms (rounds "
                    "%.1f-%.1f), longest wait %.1f ms\n",
                    qlonglong(names.size()), firstStart ? " with the columns in automatic width" : "", rounds,
                    benchmedia::median(ends), *std::min_element(ends.begin(), ends.end()),
                    *std::max_element(ends.begin(), ends.end()), benchmedia::median(longest));
    }
}

// The heap a pass's output takes while it comes and is walked: the output
// fed to a pass the way its child's output reaches it (reads handed on in
// blocks of 1 KiB), the walk staging what the player keeps of it, and the
// highest heap in use meanwhile, against the output's size. The recording
// itself stands for the pipe and is not counted.
void benchPassHeap(const QStringList &names)
{
    QByteArray raw;
    bench::bareIdentify(names, &raw);
    IdentifyQueue queue;
    queue.add(names, IdentifyQueue::Add);
    QTextCodec *codec = QTextCodec::codecForLocale();
    malloc_trim(0);
    const double before = heapInUseMiB();
    double peak = before;
    double staged = 0;
    qsizetype stagedLines = 0;
    {
        IdentifyPass pass(queue.take(1 << 30));
        pass.setWalk(codec, [](const IdentifyOutput::Line &line) {
            return MediaInfoParser::match(line.utf8, line.text) >= 0;
        });
        constexpr qsizetype block = 1024;
        for (qsizetype at = 0; at < raw.size(); at += block) {
            IdentifyPassTestAccess::receive(pass, raw.constData() + at, qMin(block, raw.size() - at));
            peak = std::max(peak, heapInUseMiB());
        }
        pass.walk().finish();
        peak = std::max(peak, heapInUseMiB());
        staged = heapInUseMiB() - before;
        stagedLines = pass.walk().stagedCount();
    }
    const double output = double(raw.size()) / (1024.0 * 1024.0);
    std::printf("pass heap: output %.2f MiB; the pass holds at most %.2f MiB while its output comes and is walked, "
                "%.2f x the output; %lld staged lines, %.2f MiB at its end\n",
                output, peak - before, (peak - before) / output, qlonglong(stagedLines), staged);
}

void benchPassRss(const QStringList &names)
{
    Player player;
    PlaylistView *list = player.form->playlist;
    settle();
    // One pass first, so that what the first pass of a run sets up for
    // good (the tag reader, codecs, fonts) is not counted.
    QStringList warm = names.mid(0, 10);
    PlayerTestAccess::add(player, warm);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    int wanted = warm.size();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (list->topLevelItemCount() >= wanted && !player.isIdentifying())
            loop.quit();
    });
    poll.start();
    loop.exec();
    PlayerTestAccess::removeAll(player);
    settle();
    const double before = benchmedia::residentMiB();
    const double heapBefore = heapInUseMiB();
    wanted = names.size();
    PlayerTestAccess::add(player, names);
    loop.exec();
    settle();
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    const double after = benchmedia::residentMiB();
    const double heapAfter = heapInUseMiB();
    PlayerTestAccess::removeAll(player);
    settle();
    const double removed = benchmedia::residentMiB();
    const double heapRemoved = heapInUseMiB();
    std::printf("RSS around a pass of %lld tagged files: before %.1f MiB, after %.1f MiB (%.2f), every row removed "
                "%.1f MiB (%.2f)\n",
                qlonglong(names.size()), before, after, after / before, removed, removed / before);
    // What the program still holds, apart from what the allocator keeps.
    std::printf("heap in use around that pass: before %.1f MiB, after %.1f MiB, every row removed %.1f MiB\n",
                heapBefore, heapAfter, heapRemoved);
}

// 200 ID3v2 MP3s until every title is shown, against the bare run; the
// longest wait of the event loop while the tags of 1000 land.
void benchId3v2()
{
    QTemporaryDir taggedDir;
    const QStringList tagged = makeTaggedMp3s(taggedDir.path(), fileCount);

    QList<double> taggedProgram, taggedBare, taggedTags;
    QByteArray ignored;
    for (int round = 0; round < rounds; ++round) {
        taggedBare << bench::bareIdentify(tagged, &ignored);
        const TaggedRun run = throughPlayerTagged(tagged);
        taggedProgram << run.ms;
        taggedTags << run.tagsMs;
        std::printf("ID3v2 round %d: player %.0f ms (child ended at %.0f ms, tags %.0f ms after the last row), "
                    "bare mplayer %.0f ms\n",
                    round + 1, run.ms, run.childMs, run.tagsMs, taggedBare.last());
    }
    const double tp = bench::median(taggedProgram);
    const double tb = bench::median(taggedBare);
    std::printf("%d ID3v2 MP3 files, median of %d: player to every title %.0f ms (tags %.0f ms), bare mplayer %.0f ms, "
                "ratio %.3f\n",
                fileCount, rounds, tp, bench::median(taggedTags), tb, tp / tb);

    QTemporaryDir manyDir;
    const QStringList many = makeTaggedMp3s(manyDir.path(), 1000);
    const TaggedRun manyRun = throughPlayerTagged(many);
    std::printf("1000 ID3v2 MP3 files: tags read %.0f ms after the last row; longest wait of the event loop "
                "meanwhile %.1f ms\n",
                manyRun.tagsMs, manyRun.longestGap);
    const TaggedRun firstRun = throughPlayerTagged(many, true);
    std::printf("1000 ID3v2 MP3 files, window shown, columns in automatic width: tags read %.0f ms after the last "
                "row; longest wait of the event loop meanwhile %.1f ms\n",
                firstRun.tagsMs, firstRun.longestGap);

}

} // namespace

int main(int argc, char *argv[])
{
    vembatest::TestHome home;
    int appArgc = 1;
    QPEApplication app(appArgc, argv);
    const int taggedCount = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    if (argc > 2)
        rounds = qMax(1, QByteArray(argv[2]).toInt());

    QTemporaryDir taggedMedia;
    const QStringList taggedNames = benchmedia::taggedFiles(taggedMedia.path(), taggedCount);
    // "bench_identify N R pass": the end of the pass and its memory alone.
    if (argc > 3 && QByteArray(argv[3]) == "pass") {
        // The RSS first, before other passes have grown the heap.
        benchPassRss(taggedNames);
        benchPassEnd(taggedNames, rounds);
        benchPassHeap(taggedNames);
        return 0;
    }
    // "bench_identify N R tags": the tags read after the pass alone.
    if (argc > 3 && QByteArray(argv[3]) == "tags") {
        benchId3v2();
        return 0;
    }
    // "bench_identify N R player": the player's part alone, for a profiler.
    if (argc > 3 && QByteArray(argv[3]) == "player") {
        for (int round = 0; round < rounds; ++round) {
            const PlayerRun run = measuredThroughPlayer(taggedNames);
            std::printf("player %.0f ms, own CPU %.0f ms\n", run.wallMs, run.ownCpuMs);
        }
        return 0;
    }
    benchTagged(taggedNames);
    benchPassEnd(taggedNames, rounds);
    benchPassHeap(taggedNames);
    benchPassRss(taggedNames);

    QTemporaryDir media;
    const QStringList names = testmedia::writeMixedFiles(media.path(), fileCount);

    QList<double> program, bare;
    QByteArray recorded;
    for (int round = 0; round < rounds; ++round) {
        bare << bench::bareIdentify(names, &recorded);
        program << throughPlayer(names);
        std::printf("round %d: player %.0f ms, bare mplayer %.0f ms\n", round + 1, program.last(), bare.last());
    }
    const double p = bench::median(program);
    const double b = bench::median(bare);
    std::printf("%d files, median of %d: player %.0f ms, bare mplayer %.0f ms, ratio %.3f\n", fileCount,
                rounds, p, b, p / b);

    benchId3v2();

    benchParser(recorded, names);
    return 0;
}
