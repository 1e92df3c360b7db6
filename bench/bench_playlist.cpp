// Adding files and restoring the automatic playlist through the player at
// any length, against the bare identification command on the same files in
// the same run, and the saved playlist's write once a row is gone (the list
// changed, so the file is written anew: its inode changes), against the same
// lines written with QSaveFile in the same round.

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
#include <QSaveFile>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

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

ino_t inodeOf(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

struct Save
{
    double ms = 0;
    double referenceMs = 0;
    bool written = false;
};

// The same lines as the saved list holds, written with QSaveFile (write,
// fsync, rename) beside it.
double savedWithQSaveFile(const QStringList &names)
{
    const QString path = Player::autoPlaylistPath() + QStringLiteral(".reference");
    QElapsedTimer clock;
    clock.start();
    QByteArray bytes;
    for (const QString &name : names)
        bytes += name.toUtf8() + '\n';
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.commit();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    QFile::remove(path);
    return ms;
}

// From the restore's start to its last row. Then the first row goes, and
// the save that follows has a changed list to write.
double restoreThroughPlayer(const QStringList &names, Save *save)
{
    writeSavedPlaylist(names);
    auto player = std::make_unique<Player>();
    QElapsedTimer clock;
    clock.start();
    player->loadPlaylist();
    const double ms = waitForRows(*player, int(names.size()), clock);
    PlaylistView *list = player->form->playlist;
    list->setCurrentItem(list->topLevelItem(0));
    list->removeCurrent();
    const QString path = Player::autoPlaylistPath();
    const ino_t before = inodeOf(path);
    clock.restart();
    player->savePlaylist(path);
    save->ms = double(clock.nsecsElapsed()) / 1e6;
    save->written = inodeOf(path) != before;
    save->referenceMs = savedWithQSaveFile(names.mid(1));
    if (!save->written)
        std::printf("warning: the save left the file as it was\n");
    return ms;
}

void benchAdd(const QStringList &names, int rounds)
{
    QList<double> program, bare;
    for (int round = 0; round < rounds; ++round) {
        bare << bench::bareIdentify(names);
        program << addThroughPlayer(names);
        std::printf("  add %lld, round %d (load %.1f): player %.0f ms, bare mplayer %.0f ms\n",
                    qlonglong(names.size()), round + 1, bench::loadAverage(), program.last(), bare.last());
    }
    const double p = bench::median(program);
    const double b = bench::median(bare);
    std::printf("adding %lld files, median of %d: player %.0f ms, bare mplayer %.0f ms, ratio %.3f\n",
                qlonglong(names.size()), rounds, p, b, p / b);
}

// Gives the restore's cost per entry in milliseconds.
double benchRestore(const QStringList &names, int rounds)
{
    QList<double> program, bare, save, reference;
    int written = 0;
    for (int round = 0; round < rounds; ++round) {
        bare << bench::bareIdentify(names);
        Save saved;
        program << restoreThroughPlayer(names, &saved);
        save << saved.ms;
        reference << saved.referenceMs;
        written += saved.written ? 1 : 0;
        std::printf("  restore %lld, round %d (load %.1f): player %.0f ms, bare mplayer %.0f ms; save of a row "
                    "fewer %.1f ms (%s), QSaveFile %.1f ms\n",
                    qlonglong(names.size()), round + 1, bench::loadAverage(), program.last(), bare.last(),
                    save.last(), saved.written ? "written" : "NOT written", reference.last());
    }
    const double p = bench::median(program);
    const double b = bench::median(bare);
    const double s = bench::median(save);
    const double r = bench::median(reference);
    std::printf("restoring %lld entries, median of %d: player %.0f ms, bare mplayer %.0f ms, ratio %.3f; "
                "save %.1f ms (%.2f us per entry, written in %d of %d rounds), QSaveFile %.1f ms, ratio %.2f\n",
                qlonglong(names.size()), rounds, p, b, p / b, s, 1000.0 * s / double(names.size()), written, rounds,
                r, s / r);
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
