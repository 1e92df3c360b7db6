// The player's own cost while mplayer plays: the CPU time the window uses
// against mplayer's own over one real run, and the status parser alone over
// a recorded stream. Prints its figures; built, never run by ctest.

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
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>

class PlayerTestAccess
{
public:
    static void feed(Player *p, QByteArray &block) { p->receivedStdout(p->process, block.data(), int(block.size())); }
    static void newRun(Player *p) { p->run->end(); }
};

namespace {

double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

QString writeFile(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// mplayer's playback output for a file, as it writes it with no sound device.
QByteArray recordStream(const QString &file)
{
    QProcess mplayer;
    mplayer.start(QStringLiteral("mplayer"), {QStringLiteral("-slave"), QStringLiteral("-nortc"),
                                              QStringLiteral("-vo"), QStringLiteral("null"),
                                              QStringLiteral("-nocache"), file});
    mplayer.waitForFinished(60000);
    return mplayer.readAllStandardOutput();
}

QList<QByteArray> blocksOf(const QByteArray &stream)
{
    QList<QByteArray> blocks;
    for (qsizetype at = 0; at < stream.size(); at += 1024)
        blocks.append(stream.mid(at, 1024));
    return blocks;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("Settings"));
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QDir(home.path()).mkpath(QStringLiteral(".mplayer"));
    writeFile(QDir(home.path()), QStringLiteral(".mplayer/config"), "ao=null\nvo=null\n");
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ::setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath(QStringLiteral("runtime"))).constData(), 1);
    ::setenv("MPLAYER_HOME", QFile::encodeName(home.filePath(QStringLiteral(".mplayer"))).constData(), 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    int appArgc = 1;
    QPEApplication app(appArgc, argv);
    QTextStream out(stdout);
    const QDir media(home.path());
    // The length of the played file in seconds; 60 unless the first argument says otherwise.
    const int playSeconds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 60;
    const QString longWav = writeFile(media, QStringLiteral("sixty.wav"), testmedia::wavBytes(playSeconds));

    {
        Player player;
        player.show();
        MediaInfo info;
        info.length = playSeconds;
        player.mediaInfo[longWav] = info;
        player.form->playlist->addToPlaylist(longWav, info);
        player.setCurrentFile(longWav);

        qint64 blocks = 0;
        qint64 bytes = 0;
        QObject::connect(player.process, qOverload<OProcess *, char *, int>(&OProcess::receivedStdout),
                         [&](OProcess *, char *, int length) {
                             ++blocks;
                             bytes += length;
                         });
        QEventLoop loop;
        QObject::connect(player.process, &OProcess::processExited, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);

        // The window idle first: its first paint is not playback's cost.
        const int idleSeconds = 5;
        const double idleBefore = cpuSeconds(RUSAGE_SELF);
        QTimer::singleShot(idleSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double idle = cpuSeconds(RUSAGE_SELF) - idleBefore;

        const double selfBefore = cpuSeconds(RUSAGE_SELF);
        const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
        QElapsedTimer wall;
        wall.start();
        player.form->play_button->click();
        const double startCost = cpuSeconds(RUSAGE_SELF) - selfBefore;
        QTimer::singleShot((playSeconds + 30) * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double wallSeconds = wall.elapsed() / 1000.0;
        const double self = cpuSeconds(RUSAGE_SELF) - selfBefore;
        const double child = cpuSeconds(RUSAGE_CHILDREN) - childBefore;

        out << "Playback of a " << playSeconds << " s WAV (no sound device), " << wallSeconds << " s wall\n";
        out << "  stdout: " << blocks << " blocks, " << bytes << " bytes\n";
        out << "  mplayer CPU: " << child << " s; player CPU: " << self << " s\n";
        out << "  player / mplayer: " << (child > 0 ? self / child : 0.0) << "\n";
        out << "  of the player's CPU, starting the child: " << startCost << " s\n";
        out << "  the window's first seconds after showing (first paint, no child): " << idle / idleSeconds * 1000
            << " ms a second\n";
        out << "  last time label: " << player.form->time->text() << "\n";
        out.flush();
    }

    const QString shortWav = writeFile(media, QStringLiteral("five.wav"), testmedia::wavBytes(5));
    const QByteArray stream = recordStream(shortWav);
    const QList<QByteArray> blocks = blocksOf(stream);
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
            LineSplitter splitter;
            for (const QByteArray &block : blocks) {
                const QList<QByteArray> found = splitter.feed(block);
                for (const QByteArray &line : found) {
                    ++lines;
                    positions += StatusParser::parse(line).position;
                }
            }
        }
        const double elapsed = timer.nsecsElapsed() / 1e9;
        out << "Splitter and parser over a recorded stream of " << stream.size() << " bytes ("
            << blocks.size() << " blocks of 1024 bytes), " << rounds << " rounds\n";
        out << "  " << qint64(blocks.size() * rounds / elapsed) << " blocks/s, " << qint64(lines / elapsed)
            << " lines/s (checksum " << positions << ")\n";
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
        player.playing = true;
        const int rounds = 20;
        QElapsedTimer timer;
        timer.start();
        for (int round = 0; round < rounds; ++round) {
            for (QByteArray block : blocks)
                PlayerTestAccess::feed(&player, block);
        }
        const double elapsed = timer.nsecsElapsed() / 1e9;
        player.playing = false;
        out << "The window's status handling over the same stream, " << rounds << " rounds\n";
        out << "  " << qint64(blocks.size() * rounds / elapsed) << " blocks/s\n";
    }
    return 0;
}
