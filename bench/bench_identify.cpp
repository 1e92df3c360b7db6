// Adding 1000 tagged mp3 and ogg files through the player against the bare
// identification command on the same files: the player's own CPU against
// mplayer's, the time from the request to the last row, and the memory the
// player holds once the pass has ended. The same for 200 MP3 files whose only
// tag is ID3v2 (read by TagLib after the pass), how long the window waits at
// most while the tags of 1000 such files are read, and the identification
// parser alone.
//
//   bench_identify [FILES] [ROUNDS]

#include "testenv.h"

#include "benchmedia.h"
#include "identifyoutput.h"
#include "mediainfo.h"
#include "mediainfoparser.h"
#include "oprocess.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qpeapplication.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTextCodec>
#include <QTimer>

#include <malloc.h>

#include <cstdio>

namespace {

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

PlayerRun throughPlayer(const QStringList &names)
{
    PlayerRun run;
    Player player;
    PlaylistView *list = player.form->playlist;
    settle();
    const double heapBefore = heapInUseMiB();

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (list->topLevelItemCount() >= names.size() && !player.identifying && !player.process->isRunning())
            loop.quit();
    });
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);

    const double self0 = benchmedia::cpuSeconds(RUSAGE_SELF);
    const double child0 = benchmedia::cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    player.addingFiles = true;
    player.identifyFiles(names);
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
TaggedRun throughPlayerTagged(const QStringList &names)
{
    Player player;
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
        if (run.childMs == 0 && !player.process->isRunning())
            run.childMs = now;
        if (rowsAt < 0) {
            if (list->topLevelItemCount() < names.size() || player.identifying)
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
    player.addingFiles = true;
    player.identifyFiles(names);
    poll.start();
    loop.exec();
    if (filled != names.size())
        std::printf("warning: %d titles of %lld\n", filled, qlonglong(names.size()));
    return run;
}

struct BareRun
{
    double wallMs = 0;
    double cpuMs = 0;
};

BareRun bareMplayer(const QStringList &names, QByteArray *output)
{
    BareRun run;
    QProcess mplayer;
    QStringList args{"-identify", "-v", "-frames", "0", "-vo", "null", "-ao", "null"};
    args += names;
    const double child0 = benchmedia::cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    mplayer.start(QStringLiteral("mplayer"), args);
    mplayer.closeWriteChannel();
    mplayer.waitForFinished(300000);
    run.wallMs = double(clock.nsecsElapsed()) / 1e6;
    run.cpuMs = (benchmedia::cpuSeconds(RUSAGE_CHILDREN) - child0) * 1e3;
    *output = mplayer.readAllStandardOutput();
    return run;
}

void benchParser(const QByteArray &recorded)
{
    QByteArray big;
    while (big.size() < 16 * 1024 * 1024)
        big += recorded;
    QTextCodec *codec = QTextCodec::codecForLocale();

    QElapsedTimer clock;
    clock.start();
    const QList<IdentifyOutput::Line> lines = IdentifyOutput::split(big, codec);
    QMap<QString, MediaInfo> records;
    QString current;
    IdentifyOutput::Handlers handlers;
    handlers.playing = [&](const QString &name) { current = name; };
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

} // namespace

int main(int argc, char *argv[])
{
    vembatest::TestHome home;
    int appArgc = 1;
    QPEApplication app(appArgc, argv);
    const int fileCount = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;

    QTemporaryDir media;
    const QStringList names = benchmedia::taggedFiles(media.path(), fileCount);

    // "bench_identify N R player": the player's part alone, for a profiler.
    if (argc > 3 && QByteArray(argv[3]) == "player") {
        for (int round = 0; round < rounds; ++round) {
            const PlayerRun run = throughPlayer(names);
            std::printf("player %.0f ms, own CPU %.0f ms\n", run.wallMs, run.ownCpuMs);
        }
        return 0;
    }

    std::vector<double> bareWall, bareCpu, wall, own, mplayer, rss, kept;
    QByteArray recorded;
    for (int round = 0; round < rounds; ++round) {
        const BareRun bare = bareMplayer(names, &recorded);
        const PlayerRun run = throughPlayer(names);
        if (run.rows != names.size())
            std::printf("warning: %d rows of %lld\n", run.rows, qlonglong(names.size()));
        bareWall.push_back(bare.wallMs);
        bareCpu.push_back(bare.cpuMs);
        wall.push_back(run.wallMs);
        own.push_back(run.ownCpuMs);
        mplayer.push_back(run.mplayerCpuMs);
        rss.push_back(run.rssMiB);
        kept.push_back(run.heapKeptMiB);
        std::printf("round %d: player %.0f ms (own CPU %.0f ms, its mplayer %.0f ms), bare mplayer %.0f ms "
                    "(CPU %.0f ms), RSS %.1f MiB, heap kept %.1f MiB\n",
                    round + 1, run.wallMs, run.ownCpuMs, run.mplayerCpuMs, bare.wallMs, bare.cpuMs, run.rssMiB,
                    run.heapKeptMiB);
    }
    using benchmedia::median;
    std::printf("%d tagged files, medians of %d rounds:\n", fileCount, rounds);
    std::printf("  request to last row: player %.0f ms, bare mplayer %.0f ms, ratio %.2f\n", median(wall),
                median(bareWall), median(wall) / median(bareWall));
    std::printf("  player's own CPU %.0f ms, bare mplayer's CPU %.0f ms, ratio %.3f (mplayer under the player %.0f ms)\n",
                median(own), median(bareCpu), median(own) / median(bareCpu), median(mplayer));
    std::printf("  memory after adding: RSS %.1f MiB, heap still in use from the adding %.1f MiB\n", median(rss),
                median(kept));

    // MP3 files whose only tag is ID3v2, which TagLib reads after the pass.
    const int taggedCount = 200;
    QTemporaryDir taggedDir;
    const QStringList tagged = makeTaggedMp3s(taggedDir.path(), taggedCount);
    std::vector<double> taggedProgram, taggedBare, taggedTags;
    QByteArray ignored;
    for (int round = 0; round < rounds; ++round) {
        taggedBare.push_back(bareMplayer(tagged, &ignored).wallMs);
        const TaggedRun run = throughPlayerTagged(tagged);
        taggedProgram.push_back(run.ms);
        taggedTags.push_back(run.tagsMs);
        std::printf("ID3v2 round %d: player %.0f ms (child ended at %.0f ms, tags %.0f ms after the last row), "
                    "bare mplayer %.0f ms\n",
                    round + 1, run.ms, run.childMs, run.tagsMs, taggedBare.back());
    }
    const double tp = median(taggedProgram);
    const double tb = median(taggedBare);
    std::printf("%d ID3v2 MP3 files, median of %d: player to every title %.0f ms (tags %.0f ms), bare mplayer %.0f ms, "
                "ratio %.3f\n",
                taggedCount, rounds, tp, median(taggedTags), tb, tp / tb);

    QTemporaryDir manyDir;
    const QStringList many = makeTaggedMp3s(manyDir.path(), 1000);
    const TaggedRun manyRun = throughPlayerTagged(many);
    std::printf("1000 ID3v2 MP3 files: tags read %.0f ms after the last row; longest wait of the event loop "
                "meanwhile %.1f ms\n",
                manyRun.tagsMs, manyRun.longestGap);

    benchParser(recorded);
    return 0;
}
