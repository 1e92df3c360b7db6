// The built program started more than once in one session (one HOME, one
// runtime folder), with the real mplayer: the copies after the first hand
// their documents to it and end; only it saves.

#include "qcopframe.h"
#include "testenv.h"
#include "testmedia.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Session
{
public:
    Session()
    {
        for (const char *sub : {"Settings", "Documents/.playlist", "runtime", ".mplayer", "media"})
            QDir().mkpath(home.path() + QLatin1Char('/') + QLatin1String(sub));
        QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        testmedia::writeFile(home.path() + QStringLiteral("/.mplayer/config"), "ao=null\nvo=null\n");
        testmedia::writeFile(home.path() + QStringLiteral("/Settings/vemba2.conf"), "[Playlist]\nsaveplaylist = 1\n");
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("MPLAYER_HOME"), home.path() + QStringLiteral("/.mplayer"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    ~Session()
    {
        for (auto &p : players) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(vembatest::LongWait);
            }
        }
    }

    bool ok() const { return home.isValid(); }

    // The session's bus folder, where the sockets and the lock are.
    QString busDir() const { return home.path() + QStringLiteral("/runtime/vemba2-qcop"); }

    QString media(const QString &name)
    {
        const QString path = home.path() + QStringLiteral("/media/") + name;
        return testmedia::writeWav(path, 1) ? path : QString();
    }

    QString path() const { return home.path(); }
    void setEnvironment(const QString &name, const QString &value) { env.insert(name, value); }

    // From now on the programs run as that user, whose home this becomes.
    bool runAs(uid_t user)
    {
        uid = user;
        bool ok = ::lchown(QFile::encodeName(home.path()).constData(), uid, uid) == 0;
        QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            ok = ::lchown(QFile::encodeName(it.next()).constData(), uid, uid) == 0 && ok;
        return ok;
    }

    QProcess *start(const QStringList &arguments)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(home.path() + QStringLiteral("/media"));
        p->setProcessChannelMode(QProcess::SeparateChannels);
        startAsUser(*p, QStringLiteral(VEMBA_PLAYER), arguments);
        players.push_back(std::move(p));
        return players.back().get();
    }

    // The tool printing a channel's messages, in the background.
    QProcess *listen(const QString &channel)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        startAsUser(*p, qEnvironmentVariable("VEMBA_QCOP_TOOL"), {QStringLiteral("--listen"), channel});
        players.push_back(std::move(p));
        return players.back().get();
    }

    int qcop(const QStringList &arguments)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        startAsUser(p, qEnvironmentVariable("VEMBA_QCOP_TOOL"), arguments);
        if (!p.waitForFinished(vembatest::LongWait))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // As the launcher closes it; a close while something plays only stops
    // it, so it is asked again until it has gone.
    bool close(QProcess *player)
    {
        QElapsedTimer t;
        t.start();
        while (player->state() != QProcess::NotRunning && t.elapsed() < vembatest::LongWait) {
            qcop({QStringLiteral("QPE/Application/vemba2"), QStringLiteral("quit()")});
            player->waitForFinished(3000);
        }
        return player->state() == QProcess::NotRunning && player->exitStatus() == QProcess::NormalExit
            && player->exitCode() == 0;
    }

    QString socketOf(qint64 pid) const
    {
        return home.path() + QStringLiteral("/runtime/vemba2-qcop/") + QString::number(pid);
    }

    // What a process has said on stderr so far (it may still be running).
    QString errorsOf(QProcess *p)
    {
        QByteArray &said = errors[p];
        said += p->readAllStandardError();
        return QString::fromUtf8(said);
    }

    QStringList savedList() const
    {
        QFile f(home.path() + QStringLiteral("/Documents/.playlist/Playlist.m3u"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    std::vector<std::unique_ptr<QProcess>> players;

private:
    // setpriv gives the program that user's ids and nothing else of root's
    // and becomes it: the process is the program's own.
    void startAsUser(QProcess &p, const QString &program, const QStringList &arguments) const
    {
        if (uid == 0) {
            p.start(program, arguments);
            return;
        }
        p.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                                                        QStringLiteral("--clear-groups"), QStringLiteral("--"), program}
                                               + arguments);
    }

    QTemporaryDir home;
    QProcessEnvironment env;
    uid_t uid = 0;
    QHash<QProcess *, QByteArray> errors;
};

// The per-user folder that the bus and the lock fall back to, for a user of
// the test's own; gone again with the test.
class FallbackFolder
{
public:
    explicit FallbackFolder(uid_t user) : path(QStringLiteral("/tmp/vemba2-qcop-%1").arg(user)) { QDir(path).removeRecursively(); }
    ~FallbackFolder() { QDir(path).removeRecursively(); }
    const QString path;
};

// A user of this test alone (no two test processes have one pid at a
// time), so that the per-user folder in /tmp is this test's and no other
// player of the machine's is met there.
uid_t testUser()
{
    return uid_t(2000000000u + uid_t(::getpid()));
}

// The command lines of a process's children.
QList<QByteArray> childrenOf(qint64 pid)
{
    QList<QByteArray> commands;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The name in parentheses may hold blanks; the fields after it do not.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields.at(1).toLongLong() != pid)
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (cmd.open(QIODevice::ReadOnly))
            commands << cmd.readAll();
    }
    return commands;
}

bool anyChildNames(qint64 pid, const QString &name)
{
    const QList<QByteArray> commands = childrenOf(pid);
    return std::any_of(commands.cbegin(), commands.cend(),
                       [&](const QByteArray &c) { return c.contains(QFile::encodeName(name)); });
}

// A child naming the file has been seen. Such a child may live only for a
// moment (an identification of a short file), so the first sight counts: a
// QTRY macro would look again after it and fail on a child already gone.
bool seesChildNaming(qint64 pid, const QString &name, int ms)
{
    return QTest::qWaitFor([&] { return anyChildNames(pid, name); }, ms);
}

// The player has nothing more to identify or play: no child for a while.
bool settles(qint64 pid)
{
    QElapsedTimer t;
    t.start();
    int quiet = 0;
    while (t.elapsed() < vembatest::LongWait) {
        quiet = childrenOf(pid).isEmpty() ? quiet + 1 : 0;
        if (quiet >= 5)
            return true;
        QTest::qWait(200);
    }
    qWarning("children left: %s", childrenOf(pid).join(' ').replace('\0', ' ').constData());
    return false;
}

// A player between taking the lock and listening on its channel: it holds
// the lock, and its socket on the bus answers every message as not taken
// (nothing in it listens there yet). It counts the documents offered to it.
class StartingPlayer
{
public:
    explicit StartingPlayer(const QString &busDir)
    {
        QDir().mkpath(busDir);
        QFile::setPermissions(busDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        lock = ::open(QFile::encodeName(busDir + QStringLiteral("/vemba2.lock")).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        locked = lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0;
        QObject::connect(&socket, &QLocalServer::newConnection, &socket, [this] {
            while (QLocalSocket *peer = socket.nextPendingConnection()) {
                auto decoder = std::make_shared<QCopFrame::Decoder>();
                QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer, decoder] {
                    for (const QCopFrame::Message &m : decoder->feed(peer->readAll())) {
                        if (m.channel == QLatin1String("QPE/Application/vemba2")
                            && m.msg == QLatin1String("setDocument(QString)"))
                            ++offered;
                        peer->write(QCopFrame::notTaken());
                    }
                });
            }
        });
        listening = socket.listen(busDir + QLatin1Char('/') + QString::number(QCoreApplication::applicationPid()));
    }
    ~StartingPlayer() { unlock(); }

    bool ok() const { return locked && listening; }
    // As the player's end would let it go, for the real one to take.
    void unlock()
    {
        if (lock >= 0)
            ::close(lock);
        lock = -1;
    }
    void stopListening() { socket.close(); }

    int offered = 0;

private:
    int lock = -1;
    bool locked = false;
    bool listening = false;
    QLocalServer socket;
};

} // namespace

class TestOnePlayer : public QObject
{
    Q_OBJECT

private slots:
    void aSecondCopyHandsItsDocumentsToTheRunningPlayer()
    {
        Session session;
        QVERIFY(session.ok());
        const QString a = session.media(QStringLiteral("a.wav"));
        const QString b = session.media(QStringLiteral("b.wav"));
        const QString c = session.media(QStringLiteral("c.wav"));
        QProcess *first = session.start({a});
        QVERIFY(first->waitForStarted(vembatest::LongWait));
        // It has taken its own document: mplayer works on it.
        QVERIFY(seesChildNaming(first->processId(), a, vembatest::LongWait));

        // Relative names, two of them: they reach the player whole, in order.
        QProcess *second = session.start({QStringLiteral("b.wav"), QStringLiteral("c.wav")});
        QVERIFY(second->waitForStarted(vembatest::LongWait));
        QVERIFY(second->waitForFinished(vembatest::LongWait));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(QString::fromUtf8(second->readAllStandardError()), QString());
        QCOMPARE(first->state(), QProcess::Running);
        QVERIFY(seesChildNaming(first->processId(), c, vembatest::LongWait));
        QVERIFY(settles(first->processId()));

        QVERIFY(session.close(first));
        QCOMPARE(session.savedList(), QStringList({a, b, c}));
    }

    // A copy started while the player holds the lock but does not listen
    // yet (it is still opening its channels) waits for it and hands over.
    void aCopyWaitsForAPlayerThatListensLate()
    {
        Session session;
        QVERIFY(session.ok());
        const QString b = session.media(QStringLiteral("b.wav"));
        StartingPlayer starting(session.busDir());
        QVERIFY(starting.ok());
        QProcess *copy = session.start({b});
        QVERIFY(copy->waitForStarted(vembatest::LongWait));
        // It has been told, at least once, that nobody takes its document.
        QTRY_VERIFY_WITH_TIMEOUT(starting.offered > 0 || copy->state() == QProcess::NotRunning, vembatest::LongWait);
        QVERIFY(starting.offered > 0);

        // The player now gets its channels open.
        starting.unlock();
        QProcess *player = session.start({});
        QVERIFY(player->waitForStarted(vembatest::LongWait));
        // The events go on meanwhile: the starting player's socket answers.
        QTRY_VERIFY_WITH_TIMEOUT(copy->state() == QProcess::NotRunning, vembatest::LongWait);
        QCOMPARE(copy->exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromUtf8(copy->readAllStandardError()), QString());
        QCOMPARE(copy->exitCode(), 0);
        QVERIFY(starting.offered > 1);
        starting.stopListening();
        QVERIFY(seesChildNaming(player->processId(), b, vembatest::LongWait));
        QVERIFY(settles(player->processId()));
        QVERIFY(session.close(player));
        QCOMPARE(session.savedList(), QStringList{b});
    }

    // A running player that cannot answer (stopped in a terminal): the
    // copy says so and ends, it does not wait for it.
    void aCopyBesideAStoppedPlayerSaysSoAndEnds()
    {
        Session session;
        QVERIFY(session.ok());
        const QString b = session.media(QStringLiteral("b.wav"));
        QProcess *first = session.start({});
        QVERIFY(first->waitForStarted(vembatest::LongWait));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(session.socketOf(first->processId())), vembatest::LongWait);
        // Up and listening on its channel: a name that is no file is taken and ignored.
        QCOMPARE(session.qcop({QStringLiteral("QPE/Application/vemba2"), QStringLiteral("setDocument(QString)"),
                               QStringLiteral("/nonexistent/none.wav")}),
                 0);
        QCOMPARE(::kill(pid_t(first->processId()), SIGSTOP), 0);
        QProcess *second = session.start({b});
        QVERIFY(second->waitForFinished(vembatest::LongWait));
        ::kill(pid_t(first->processId()), SIGCONT);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 1);
        const QString err = QString::fromUtf8(second->readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("did not take")) && err.contains(b), qPrintable(err));
        QCOMPARE(first->state(), QProcess::Running);
        QVERIFY(session.close(first));
    }

    void copiesStartedAtOnceLeaveOnePlayer_data()
    {
        QTest::addColumn<int>("copies");
        QTest::newRow("two") << 2;
        QTest::newRow("four") << 4;
    }

    // Exactly one stays; it has every copy's document once, and a launcher's
    // document handed over afterwards once more.
    void copiesStartedAtOnceLeaveOnePlayer()
    {
        QFETCH(int, copies);
        Session session;
        QVERIFY(session.ok());
        QStringList documents;
        for (int i = 0; i < copies; ++i)
            documents << session.media(QStringLiteral("copy%1.wav").arg(i));
        for (const QString &doc : std::as_const(documents))
            session.start({doc});
        for (auto &p : session.players)
            QVERIFY(p->waitForStarted(vembatest::LongWait));
        const auto running = [&] {
            return std::count_if(session.players.cbegin(), session.players.cend(),
                                 [](const auto &p) { return p->state() != QProcess::NotRunning; });
        };
        QTRY_COMPARE_WITH_TIMEOUT(running(), 1, vembatest::LongWait);
        QProcess *player = nullptr;
        for (auto &p : session.players) {
            if (p->state() != QProcess::NotRunning) {
                player = p.get();
                continue;
            }
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        QTest::qWait(1000);
        QCOMPARE(running(), 1);

        const QString launched = session.media(QStringLiteral("launched.wav"));
        QCOMPARE(session.qcop({QStringLiteral("QPE/Application/vemba2"), QStringLiteral("setDocument(QString)"),
                               launched}),
                 0);
        // A launcher's document plays once identified.
        QVERIFY(seesChildNaming(player->processId(), launched, vembatest::LongWait));
        QVERIFY(settles(player->processId()));
        QVERIFY(session.close(player));
        QStringList saved = session.savedList();
        saved.sort();
        QStringList expected = documents + QStringList{launched};
        expected.sort();
        QCOMPARE(saved, expected);
    }

    void onePlayerWhenTheLockCannotBeTakenWhereItShouldBe_data()
    {
        QTest::addColumn<QString>("place");
        // Where the bus's sockets are: the per-user fallback folder, or the
        // session's runtime folder that holds the broken lock.
        QTest::addColumn<bool>("busFallsBack");
        QTest::newRow("runtime folder missing") << QStringLiteral("missing") << true;
        QTest::newRow("runtime folder not writable") << QStringLiteral("not writable") << true;
        QTest::newRow("runtime folder another user's") << QStringLiteral("another user's") << true;
        QTest::newRow("the lock a folder") << QStringLiteral("folder") << false;
        QTest::newRow("the lock a link") << QStringLiteral("link") << false;
    }

    // Two starts with a file each where the lock can't be taken in the
    // session's runtime folder: the first is the one player, the second
    // hands its file over, both are saved, and the broken lock is left as
    // it was.
    void onePlayerWhenTheLockCannotBeTakenWhereItShouldBe()
    {
        QFETCH(QString, place);
        QFETCH(bool, busFallsBack);
        if (::getuid() != 0)
            QSKIP("the copies run as a user of the test's own, so that the per-user folder in /tmp is the "
                  "test's alone and the runtime folder's modes hold; that needs root");
        Session session;
        QVERIFY(session.ok());
        const uid_t user = testUser();
        const FallbackFolder fallback(user);
        const QString a = session.media(QStringLiteral("a.wav"));
        const QString b = session.media(QStringLiteral("b.wav"));
        const QString runtime = session.path() + QStringLiteral("/runtime");
        const QString ownFolder = runtime + QStringLiteral("/vemba2-qcop");
        const QString lock = ownFolder + QStringLiteral("/vemba2.lock");
        const QString linked = session.path() + QStringLiteral("/elsewhere.lock");
        if (place == QLatin1String("missing")) {
            // A terminal left from an earlier login.
            session.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), session.path() + QStringLiteral("/gone/run"));
        } else if (place == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(lock));
        } else if (place == QLatin1String("link")) {
            QVERIFY(QDir().mkpath(ownFolder));
            QVERIFY(testmedia::writeFile(linked, "kept\n"));
            QVERIFY(QFile::link(linked, lock));
        }
        QVERIFY(session.runAs(user));
        if (place == QLatin1String("not writable"))
            QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0500), 0);
        else if (place == QLatin1String("another user's"))
            QCOMPARE(::lchown(QFile::encodeName(runtime).constData(), 0, 0), 0);
        const QString busFolder = busFallsBack ? fallback.path : ownFolder;

        QProcess *first = session.start({a});
        QVERIFY(first->waitForStarted(vembatest::LongWait));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(busFolder + QLatin1Char('/') + QString::number(first->processId())),
                                 vembatest::LongWait);
        QVERIFY(seesChildNaming(first->processId(), a, vembatest::LongWait));

        QProcess *second = session.start({b});
        QVERIFY(second->waitForFinished(vembatest::LongWait));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QVERIFY2(second->exitCode() == 0, qPrintable(session.errorsOf(second)));
        QCOMPARE(first->state(), QProcess::Running);
        // Where it can't be had in the runtime folder, the lock is the fallback's.
        QVERIFY(QFileInfo(fallback.path + QStringLiteral("/vemba2.lock")).isFile());
        QVERIFY(seesChildNaming(first->processId(), b, vembatest::LongWait));
        QVERIFY(settles(first->processId()));
        QVERIFY(session.close(first));
        QCOMPARE(session.savedList(), QStringList({a, b}));
        if (place == QLatin1String("folder"))
            QVERIFY(QFileInfo(lock).isDir());
        if (place == QLatin1String("link")) {
            QCOMPARE(QFileInfo(lock).symLinkTarget(), linked);
            QCOMPARE(QFileInfo(linked).size(), qint64(5));
        }
    }

    // Neither the session's runtime folder nor the per-user one can be used
    // (this one is another user's): nobody could tell a second player from
    // the first, so the start is refused, with a box and on stderr.
    void aStartWithoutAnyLockIsRefused()
    {
        if (::getuid() != 0)
            QSKIP("the start runs as a user of the test's own, so that the per-user folder in /tmp is the "
                  "test's alone; that needs root");
        Session session;
        QVERIFY(session.ok());
        const uid_t user = testUser();
        const FallbackFolder fallback(user);
        QVERIFY(QDir().mkpath(fallback.path));
        QCOMPARE(::chmod(QFile::encodeName(fallback.path).constData(), 0700), 0);
        QCOMPARE(::lchown(QFile::encodeName(fallback.path).constData(), user + 1, user + 1), 0);
        session.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), session.path() + QStringLiteral("/gone/run"));
        const QString a = session.media(QStringLiteral("a.wav"));
        QVERIFY(session.runAs(user));

        QProcess *p = session.start({a});
        QVERIFY(p->waitForStarted(vembatest::LongWait));
        QTRY_VERIFY_WITH_TIMEOUT(session.errorsOf(p).contains(QStringLiteral("Vemba2 was not started")), vembatest::LongWait);
        const QString err = session.errorsOf(p);
        QVERIFY2(err.contains(fallback.path + QStringLiteral(" belongs to another user")), qPrintable(err));
        QVERIFY2(err.contains(session.path() + QStringLiteral("/gone/run")), qPrintable(err));
        // Its box waits for the user; nothing of a player has started.
        QCOMPARE(p->state(), QProcess::Running);
        QVERIFY(!anyChildNames(p->processId(), a));
        QVERIFY(QDir(fallback.path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        p->kill();
        QVERIFY(p->waitForFinished(vembatest::LongWait));
    }

    // The launcher's quit() while the close asks its question (the playlist
    // can't be saved): the tool is answered at once, as it is for a message
    // that opens nothing; the question stays, and a signal then closes.
    void quitIsAnsweredBeforeTheClosesQuestion()
    {
        Session session;
        QVERIFY(session.ok());
        const QString folder = session.path() + QStringLiteral("/Documents/.playlist");
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(testmedia::writeFile(folder, ""));
        QProcess *player = session.start({});
        QVERIFY(player->waitForStarted(vembatest::LongWait));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(session.socketOf(player->processId())), vembatest::LongWait);

        // The tool's own time on this machine, warm: a message taken at once.
        QElapsedTimer clock;
        QCOMPARE(session.qcop({QStringLiteral("QPE/Application/vemba2"), QStringLiteral("raise()")}), 0);
        clock.start();
        QCOMPARE(session.qcop({QStringLiteral("QPE/Application/vemba2"), QStringLiteral("raise()")}), 0);
        const qint64 takenAtOnce = clock.elapsed();
        clock.restart();
        QCOMPARE(session.qcop({QStringLiteral("QPE/Application/vemba2"), QStringLiteral("quit()")}), 0);
        const qint64 quitTook = clock.elapsed();
        QVERIFY2(quitTook < takenAtOnce + 500,
                 qPrintable(QStringLiteral("%1 ms, a message taken at once %2 ms").arg(quitTook).arg(takenAtOnce)));
        const QRegularExpression saveFailed(QStringLiteral("Could not (save|write) the playlist"));
        QTRY_VERIFY_WITH_TIMEOUT(session.errorsOf(player).contains(saveFailed), vembatest::LongWait);
        // The question waits; a second quit() is taken and acted on once.
        QCOMPARE(session.qcop({QStringLiteral("QPE/Application/vemba2"), QStringLiteral("quit()")}), 0);
        QCOMPARE(player->state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(player->processId()), SIGTERM), 0);
        QVERIFY(player->waitForFinished(vembatest::LongWait));
        QCOMPARE(player->exitStatus(), QProcess::NormalExit);
        QCOMPARE(player->exitCode(), 0);
        QCOMPARE(session.errorsOf(player).count(saveFailed), 1);
    }

    // A second start without documents, as a click on the program's icon:
    // the running player is asked on its channel to come to the front and
    // takes it; the copy ends at once and says nothing.
    void aSecondStartWithoutDocumentsBringsThePlayerToTheFront()
    {
        Session session;
        QVERIFY(session.ok());
        QProcess *first = session.start({});
        QVERIFY(first->waitForStarted(vembatest::LongWait));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(session.socketOf(first->processId())), vembatest::LongWait);
        // Who else hears the player's channel: what the copy sends there.
        QProcess *channel = session.listen(QStringLiteral("QPE/Application/vemba2"));
        QTRY_VERIFY_WITH_TIMEOUT(session.errorsOf(channel).contains(QStringLiteral("listening")), vembatest::LongWait);

        QProcess *second = session.start({});
        QVERIFY(second->waitForFinished(vembatest::LongWait));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(session.errorsOf(second), QString());
        QByteArray heard;
        QTRY_VERIFY_WITH_TIMEOUT((heard += channel->readAllStandardOutput()).contains("raise()\n"), vembatest::LongWait);
        QCOMPARE(heard, QByteArray("raise()\n"));
        QCOMPARE(first->state(), QProcess::Running);
        QVERIFY(session.close(first));
    }
};

VEMBA_TEST_MAIN_CORE(TestOnePlayer)

#include "tst_oneplayer.moc"
