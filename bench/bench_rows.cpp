// The memory a playlist row costs: the RSS and the heap in use of the
// running window before a long list is added (one short list added and
// removed first, so that what a first pass sets up for good is not counted),
// once its rows are in, and once every row and its record is taken again.
// The files are links to 1000 WAVs, identified by mplayer through the
// player's own passes.
//
//   bench_rows [ROWS...]                       (10000 and 100000)

#include "bareidentify.h"
#include "benchmedia.h"
#include "testenv.h"
#include "testmedia.h"

#include "identifyqueue.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qpeapplication.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

class PlayerTestAccess
{
public:
    static void add(Player &p, const QStringList &names) { p.identify(names, IdentifyQueue::Add); }
    // What Remove frees, every row and its record, without the window's
    // work for each (it lays the list out again for every row taken, which
    // at 100,000 rows takes hours).
    static void takeAll(Player &p)
    {
        PlaylistView *list = p.form->playlist;
        for (int i = list->topLevelItemCount() - 1; i >= 0; --i) {
            QTreeWidgetItem *row = list->takeTopLevelItem(i);
            p.mediaInfo.remove(row->text(0));
            delete row;
        }
    }
};

namespace {

double heapInUseMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void settle(int ms = 500)
{
    benchmedia::runUntil([] { return false; }, ms);
}

void addAndWait(Player &player, const QStringList &names)
{
    PlaylistView *list = player.form->playlist;
    PlayerTestAccess::add(player, names);
    benchmedia::runUntil([&] { return list->topLevelItemCount() >= names.size() && !player.isIdentifying(); }, 1800000);
    if (list->topLevelItemCount() != names.size())
        std::printf("warning: %d rows of %lld\n", list->topLevelItemCount(), qlonglong(names.size()));
}

void measure(const QStringList &names)
{
    Player player;
    player.resize(1024, 700);
    player.show();
    settle();
    addAndWait(player, names.mid(0, 20));
    PlayerTestAccess::takeAll(player);
    settle();
    const double rssBefore = benchmedia::residentMiB();
    const double heapBefore = heapInUseMiB();
    QElapsedTimer clock;
    clock.start();
    addAndWait(player, names);
    const double addMs = double(clock.nsecsElapsed()) / 1e6;
    settle();
    const double rssRows = benchmedia::residentMiB();
    const double heapRows = heapInUseMiB();
    clock.restart();
    PlayerTestAccess::takeAll(player);
    const double removeMs = double(clock.nsecsElapsed()) / 1e6;
    settle();
    const double rssAfter = benchmedia::residentMiB();
    const double heapAfter = heapInUseMiB();
    const double rows = double(names.size());
    std::printf("%lld rows (load %.1f, added in %.0f ms, removed in %.0f ms): RSS before %.1f MiB, with the rows "
                "%.1f MiB, every row removed %.1f MiB (%.2f of before); %.0f bytes a row (heap in use %.0f bytes "
                "a row: %.1f / %.1f / %.1f MiB)\n",
                qlonglong(names.size()), bench::loadAverage(), addMs, removeMs, rssBefore, rssRows, rssAfter,
                rssAfter / rssBefore, (rssRows - rssBefore) * 1048576.0 / rows,
                (heapRows - heapBefore) * 1048576.0 / rows, heapBefore, heapRows, heapAfter);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    vembatest::TestHome home;
    int appArgc = 1;
    QPEApplication app(appArgc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << qMax(100, QByteArray(argv[i]).toInt());
    if (counts.isEmpty())
        counts = {10000, 100000};
    const int most = *std::max_element(counts.begin(), counts.end());

    QTemporaryDir media;
    const QByteArray wav = testmedia::wavBytes(1);
    QStringList names;
    for (int i = 0; i < most; ++i) {
        const QString name = media.path() + QStringLiteral("/track%1.wav").arg(i, 6, 10, QLatin1Char('0'));
        const QString source = media.path() + QStringLiteral("/track%1.wav").arg(i % 1000, 6, 10, QLatin1Char('0'));
        if (i < 1000 || ::link(QFile::encodeName(source).constData(), QFile::encodeName(name).constData()) != 0)
            testmedia::writeFile(name, wav);
        names << name;
    }
    for (const int count : std::as_const(counts))
        measure(names.mid(0, count));
    return 0;
}
