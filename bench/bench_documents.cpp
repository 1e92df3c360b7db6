// Identification through the running program, from the message to the last
// row, against the bare command with the options the player's passes have (its
// output piped to `cat`, as a shell runs it),
// on the same names in the same round: one request of 1000 names, one `.m3u`
// document that lists them, and 221 names given on the command line (one
// setDocument message each, all posted at once as the program posts its
// command line's). The time to the first document's playback is told too.
//
//   bench_documents [ROUNDS]                   (5 rounds)

#include "benchmedia.h"
#include "bareidentify.h"
#include "testenv.h"
#include "testmedia.h"

#include "identifyqueue.h"
#include "oprocess.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qcopchannel.h"
#include "qpeapplication.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

class PlayerTestAccess
{
public:
    static void add(Player &p, const QStringList &names) { p.identify(names, IdentifyQueue::Add); }
    static bool playing(Player &p) { return p.process->isRunning(); }
};

namespace {

void postDocuments(const QStringList &documents)
{
    for (const QString &document : documents) {
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        out << document;
        QCopChannel::sendLocal(QStringLiteral("QPE/Application/vemba2"), QStringLiteral("setDocument(QString)"),
                               data);
    }
}

struct Run
{
    double rowsMs = 0;
    double playMs = -1;
};

// From the request (or the messages) to the last of `rows` rows; for
// documents also to the start of the first one's playback.
Run throughPlayer(const std::function<void(Player &)> &ask, int rows, bool plays)
{
    Run run;
    Player player;
    PlaylistView *list = player.form->playlist;
    benchmedia::runUntil([] { return false; }, 30, 1);
    QElapsedTimer clock;
    clock.start();
    ask(player);
    benchmedia::runUntil([&] { return list->topLevelItemCount() >= rows && !player.isIdentifying(); }, 900000, 1);
    run.rowsMs = double(clock.nsecsElapsed()) / 1e6;
    if (list->topLevelItemCount() != rows)
        std::printf("warning: %d rows of %d\n", list->topLevelItemCount(), rows);
    if (plays) {
        benchmedia::runUntil([&] { return PlayerTestAccess::playing(player); }, 60000, 1);
        run.playMs = PlayerTestAccess::playing(player) ? double(clock.nsecsElapsed()) / 1e6 : -1;
    }
    return run;
}

void compare(const char *what, const QStringList &names, const std::function<void(Player &)> &ask, bool plays,
             int rounds)
{
    std::vector<double> program, bare, ratio, play;
    for (int round = 0; round < rounds; ++round) {
        bare.push_back(bench::pipedBareIdentify(names));
        const Run run = throughPlayer(ask, int(names.size()), plays);
        program.push_back(run.rowsMs);
        ratio.push_back(run.rowsMs / bare.back());
        if (plays)
            play.push_back(run.playMs);
        std::printf("  %s, round %d (load %.1f): player %.0f ms, bare mplayer %.0f ms, ratio %.2f", what, round + 1,
                    bench::loadAverage(), run.rowsMs, bare.back(), ratio.back());
        if (plays)
            std::printf("; first document playing after %.0f ms", run.playMs);
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("%s, message to last row, median of %d: player %.0f ms, bare mplayer %.0f ms, ratio %.2f (rounds "
                "%.2f-%.2f), load %.1f",
                what, rounds, bench::median(program), bench::median(bare), bench::median(ratio),
                *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()),
                bench::loadAverage());
    if (plays)
        std::printf("; first document playing after %.0f ms", bench::median(play));
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    vembatest::TestHome home;
    int appArgc = 1;
    QPEApplication app(appArgc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const int rounds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 5;

    QTemporaryDir media;
    const QStringList names = testmedia::writeMixedFiles(media.path(), 1000);
    QByteArray m3u;
    for (const QString &name : names)
        m3u += name.toUtf8() + '\n';
    const QString list = media.path() + QStringLiteral("/all.m3u");
    testmedia::writeFile(list, m3u);
    const QStringList commandLine = names.mid(0, 221);

    std::printf("files a third each WAV, ID3v1 MP3, video; %d rounds, load %.1f\n", rounds, bench::loadAverage());
    compare("one request of 1000 names", names, [&](Player &p) { PlayerTestAccess::add(p, names); }, false, rounds);
    compare("a .m3u document of 1000 names", names, [&](Player &) { postDocuments({list}); }, true, rounds);
    compare("221 names on the command line", commandLine, [&](Player &) { postDocuments(commandLine); }, true,
            rounds);
    return 0;
}
