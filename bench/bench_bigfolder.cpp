// A folder of 10,000 files as a user with a big collection meets it: the
// longest wait of the window's event loop while the file page lists the
// folder, and while the folder is added (from the request until the last of
// its rows is in and the window is quiet); then identification of 1000 WAVs
// that lie in that folder against the same 1000 in a folder of their own,
// and against the bare command with the options the player's passes have
// (`-noautosub`: no search of the folder for subtitles) on the names in the
// big folder. The sides take turns, round by round.
//
//   bench_bigfolder [ROUNDS] [FILES]          (3 rounds, 10000 files)

#include "benchmedia.h"
#include "bareidentify.h"
#include "testenv.h"
#include "testmedia.h"

#include "identifyqueue.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qpeapplication.h"
#include "slfileselector.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

class PlayerTestAccess
{
public:
    static void add(Player &p, const QStringList &names) { p.identify(names, IdentifyQueue::Add); }
};

namespace {

// Ticks of a 1 ms timer: the longest time between two of them is the
// longest the event loop was held.
class LoopWatch
{
public:
    LoopWatch()
    {
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, &tick, [this] {
            const double now = double(clock.nsecsElapsed()) / 1e6;
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        tick.start();
    }
    // Also counts a wait that has not ended in a tick yet.
    double longestMs() const { return std::max(longest, double(clock.nsecsElapsed()) / 1e6 - last); }

    QTimer tick;
    QElapsedTimer clock;
    double last = 0;
    double longest = 0;
};

void settle(int ms = 200)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Held
{
    double listMs = 0;  // longest wait while the file page lists the folder
    double addMs = 0;   // longest wait from the Add until every row is in
    double addWallMs = 0;
    int rows = 0;
    int listed = 0;
};

Held heldByFolder(const QString &folder, int files)
{
    Held held;
    Player player;
    player.resize(1024, 700);
    player.show();
    settle();
    SlFileSelector *page = player.fileSelector;
    page->show();
    settle();
    {
        // The list as the user sees it: asking the page about its entries
        // would have it list them all at once.
        auto *shown = page->findChild<QTreeWidget *>(QStringLiteral("fileList"));
        LoopWatch watch;
        QTimer::singleShot(0, page, [&] { page->setCurrentDir(folder); });
        benchmedia::runUntil([&] { return shown->topLevelItemCount() > files && watch.clock.elapsed() > 100; }, 60000);
        settle(100);
        held.listMs = watch.longestMs();
        held.listed = shown->topLevelItemCount();
    }
    PlaylistView *list = player.form->playlist;
    {
        LoopWatch watch;
        QElapsedTimer wall;
        wall.start();
        QTimer::singleShot(0, &player, [&] { player.addDirectory(QFileInfo(folder)); });
        benchmedia::runUntil([&] { return wall.elapsed() > 100 && !player.isIdentifying() && list->topLevelItemCount() >= files; },
                 900000);
        held.addWallMs = double(wall.nsecsElapsed()) / 1e6;
        settle(100);
        held.addMs = watch.longestMs();
        held.rows = list->topLevelItemCount();
    }
    return held;
}

double throughPlayer(const QStringList &names)
{
    Player player;
    PlaylistView *list = player.form->playlist;
    settle(50);
    QElapsedTimer clock;
    clock.start();
    PlayerTestAccess::add(player, names);
    benchmedia::runUntil([&] { return list->topLevelItemCount() >= names.size() && !player.isIdentifying(); }, 900000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (list->topLevelItemCount() != names.size())
        std::printf("warning: %d rows of %lld\n", list->topLevelItemCount(), qlonglong(names.size()));
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    vembatest::TestHome home;
    int appArgc = 1;
    QPEApplication app(appArgc, argv);
    const int rounds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 3;
    const int files = argc > 2 ? qMax(1000, QByteArray(argv[2]).toInt()) : 10000;

    // The 1000 WAVs alone, and the same 1000 among files-1000 others (links
    // to them, all of the types the player lists).
    QTemporaryDir own, big;
    const QByteArray wav = testmedia::wavBytes(1);
    QStringList ownNames, bigNames, allBig;
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("/f%1.wav").arg(i, 5, 10, QLatin1Char('0'));
        if (i < 1000) {
            testmedia::writeFile(own.path() + name, wav);
            ownNames << own.path() + name;
            bigNames << big.path() + name;
        }
        const QString source = own.path() + QStringLiteral("/f%1.wav").arg(i % 1000, 5, 10, QLatin1Char('0'));
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(big.path() + name).constData()) != 0)
            testmedia::writeFile(big.path() + name, wav);
        allBig << big.path() + name;
    }
    // Every thousandth of the big folder, so that the 1000 names are spread over it.
    QStringList spreadNames;
    for (int i = 0; i < 1000; ++i)
        spreadNames << allBig.at(i * files / 1000);

    std::printf("folder of %d WAVs, %d rounds, load %.1f\n", files, rounds, bench::loadAverage());
    std::vector<double> list, add, addWall, inBig, inOwn, bare, ratioOwn, ratioBare;
    for (int round = 0; round < rounds; ++round) {
        const Held held = heldByFolder(big.path(), files);
        list.push_back(held.listMs);
        add.push_back(held.addMs);
        addWall.push_back(held.addWallMs);
        std::printf("round %d (load %.1f): file page lists %d entries, longest wait %.1f ms; adding the folder: "
                    "%d rows in %.0f ms, longest wait %.1f ms\n",
                    round + 1, bench::loadAverage(), held.listed, held.listMs, held.rows, held.addWallMs, held.addMs);
        std::fflush(stdout);
        inOwn.push_back(throughPlayer(ownNames));
        inBig.push_back(throughPlayer(spreadNames));
        bare.push_back(bench::bareIdentify(spreadNames));
        ratioOwn.push_back(inBig.back() / inOwn.back());
        ratioBare.push_back(inBig.back() / bare.back());
        std::printf("round %d (load %.1f): 1000 names from the big folder %.0f ms, from their own folder %.0f ms "
                    "(%.2f), bare command in the big folder %.0f ms (%.2f)\n",
                    round + 1, bench::loadAverage(), inBig.back(), inOwn.back(), ratioOwn.back(), bare.back(),
                    ratioBare.back());
        std::fflush(stdout);
    }
    using bench::median;
    auto range = [](const std::vector<double> &v) {
        return std::make_pair(*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    };
    std::printf("file page listing %d files: longest wait %.1f ms (rounds %.1f-%.1f)\n", files, median(list),
                range(list).first, range(list).second);
    std::printf("adding the folder of %d files: longest wait %.1f ms (rounds %.1f-%.1f), last row after %.0f ms\n",
                files, median(add), range(add).first, range(add).second, median(addWall));
    std::printf("1000 names from a folder of %d: %.0f ms, from their own folder %.0f ms, ratio %.2f (rounds "
                "%.2f-%.2f); bare command %.0f ms, ratio %.2f (rounds %.2f-%.2f)\n",
                files, median(inBig), median(inOwn), median(ratioOwn), range(ratioOwn).first, range(ratioOwn).second,
                median(bare), median(ratioBare), range(ratioBare).first, range(ratioBare).second);
    return 0;
}
