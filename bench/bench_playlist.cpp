// Adding files and restoring the automatic playlist through the player at
// any length, against the bare identification command on the same files in
// the same run, and the saved playlist's write.

#include "bareidentify.h"
#include "testenv.h"
#include "testmedia.h"

#include "identifyqueue.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qpeapplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>

class PlayerTestAccess
{
public:
    static void add(Player &p, const QStringList &names) { p.identify(names, IdentifyQueue::Add); }
};

namespace {

// Runs the event loop until the playlist holds `rows` rows and nothing is
// being identified; milliseconds from `clock`'s start.
double waitForRows(Player &player, int rows, const QElapsedTimer &clock)
{
    PlaylistView *list = player.form->playlist;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (list->topLevelItemCount() >= rows && !player.isIdentifying())
            loop.quit();
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (list->topLevelItemCount() != rows)
        std::printf("warning: %d rows of %d\n", list->topLevelItemCount(), rows);
    return ms;
}

double addThroughPlayer(const QStringList &names)
{
    Player player;
    QElapsedTimer clock;
    clock.start();
    PlayerTestAccess::add(player, names);
    return waitForRows(player, int(names.size()), clock);
}

void writeSavedPlaylist(const QStringList &names)
{
    const QString path = Player::autoPlaylistPath();
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (const QString &name : names)
        file.write(name.toUtf8() + '\n');
}

// From the restore's start to its last row; the save at the end timed too.
double restoreThroughPlayer(const QStringList &names, double *saveMs)
{
    writeSavedPlaylist(names);
    auto player = std::make_unique<Player>();
    QElapsedTimer clock;
    clock.start();
    player->loadPlaylist();
    const double ms = waitForRows(*player, int(names.size()), clock);
    clock.restart();
    player->savePlaylist(Player::autoPlaylistPath());
    *saveMs = double(clock.nsecsElapsed()) / 1e6;
    return ms;
}

void benchAdd(const QStringList &names, int rounds)
{
    QList<double> program, bare;
    for (int round = 0; round < rounds; ++round) {
        bare << bench::bareIdentify(names);
        program << addThroughPlayer(names);
        std::printf("  add %lld, round %d: player %.0f ms, bare mplayer %.0f ms\n", qlonglong(names.size()),
                    round + 1, program.last(), bare.last());
    }
    const double p = bench::median(program);
    const double b = bench::median(bare);
    std::printf("adding %lld files, median of %d: player %.0f ms, bare mplayer %.0f ms, ratio %.3f\n",
                qlonglong(names.size()), rounds, p, b, p / b);
}

// Gives the restore's cost per entry in milliseconds.
double benchRestore(const QStringList &names, int rounds)
{
    QList<double> program, bare, save;
    for (int round = 0; round < rounds; ++round) {
        bare << bench::bareIdentify(names);
        double saveMs = 0;
        program << restoreThroughPlayer(names, &saveMs);
        save << saveMs;
        std::printf("  restore %lld, round %d: player %.0f ms, bare mplayer %.0f ms, save %.1f ms\n",
                    qlonglong(names.size()), round + 1, program.last(), bare.last(), save.last());
    }
    const double p = bench::median(program);
    const double b = bench::median(bare);
    const double s = bench::median(save);
    std::printf("restoring %lld entries, median of %d: player %.0f ms, bare mplayer %.0f ms, ratio %.3f; "
                "save %.1f ms (%.2f us per entry)\n",
                qlonglong(names.size()), rounds, p, b, p / b, s, 1000.0 * s / double(names.size()));
    std::printf("  per entry: restore %.3f ms, bare mplayer %.3f ms\n", p / double(names.size()),
                b / double(names.size()));
    return p / double(names.size());
}

} // namespace

int main(int argc, char *argv[])
{
    vembatest::TestHome home;
    QPEApplication app(argc, argv);
    // The player's own traces would dominate the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    QTemporaryDir media;
    const QStringList all = testmedia::writeMixedFiles(media.path(), 10000);

    benchAdd(all.mid(0, 200), 5);
    benchAdd(all.mid(0, 1000), 3);
    benchRestore(all.mid(0, 2000), 3);
    const double perEntry1000 = benchRestore(all.mid(0, 1000), 3);
    const double perEntry10000 = benchRestore(all, 1);
    std::printf("restore cost per entry at 10,000 / at 1000: %.3f\n", perEntry10000 / perEntry1000);
    return 0;
}
