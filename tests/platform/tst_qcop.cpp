/*
 * Tests the local-socket message bus (QCopChannel, QCopEnvelope) and the command-line tool named
 * by VEMBA_QCOP_TOOL, against one another and against raw frames written by hand. Each process
 * listens on a Unix socket named after its pid in an owner-only folder under XDG_RUNTIME_DIR. A
 * frame is "QCP1", a four-byte big-endian length, then a QDataStream payload of channel, message
 * and data. Senders are answered with "QCA1" or "QCN1". The helpers start tool listeners, stop
 * them with SIGSTOP, or fake troubled peers with a QLocalServer named after a sleeping process.
 * Tests cover delivery, tool exit codes (0 accepted, 1 not accepted, 2 misuse), size limits,
 * garbage, stalled peers, bounded queues and how long the player's window is held.
 */
#include "mediainfo.h"
#include "oprocess.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qcopchannel.h"
#include "qcopenvelope.h"
#include "qpeapplication.h"
#include "testenv.h"
#include "testmedia.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <csignal>
#include <malloc.h>
#include <memory>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Path of the qcop tool; initTestCase fails the whole run unless it names an executable file.
QString tool()
{
    return qEnvironmentVariable("VEMBA_QCOP_TOOL");
}

// Sockets in the runtime folder are named by pid, so this is where this process's own server
// listens and where raw frames can be written to it.
QString ownSocket()
{
    return QCopChannel::runtimeDir() + QLatin1Char('/') + QString::number(::getpid());
}

// Builds a wire frame by hand so tests can send exact bytes, whole or cut, without going through
// QCopChannel.
QByteArray frame(const QString &channel, const QString &msg, const QByteArray &data)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    // The version is fixed so that the payload's encoding does not depend on the defaults of the
    // Qt build running the test.
    out.setVersion(QDataStream::Qt_6_0);
    out << channel << msg << data;
    QByteArray f("QCP1");
    const quint32 n = quint32(payload.size());
    // Big-endian length of the payload only, not counting the 8-byte header; for a 300-byte
    // payload the bytes are 00 00 01 2C.
    f.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return f + payload;
}

// Message data for a single QString argument, as a "(QString)" message expects it.
QByteArray args(const QString &s)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out << s;
    return data;
}

// Runs the tool to its end; its exit code.
int runTool(const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(tool(), arguments);
    if (!p.waitForFinished(vembatest::LongWait))
        return -1;
    // A crash or a timeout gives -1, so it cannot be mistaken for the tool's misuse code 2.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Starts the tool in the background; the events keep flowing meanwhile, so
// this process's own server can answer it.
bool startTool(QProcess &p, const QStringList &arguments)
{
    // Stderr is forwarded so the tool's warnings show in the test log; only the start is awaited,
    // and the caller checks the end with finished().
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(tool(), arguments);
    return p.waitForStarted(vembatest::LongWait);
}

// True once the process has ended (also when it already had).
bool finished(QProcess &p)
{
    // The state check comes first because QProcess::waitForFinished returns false for a process
    // that has already ended.
    return p.state() == QProcess::NotRunning || p.waitForFinished(vembatest::LongWait);
}

// A listener is reachable only once its socket file exists, so tests wait for it before sending; a
// message sent earlier would find no peer.
bool waitForSocketOf(qint64 pid)
{
    const QString path = QCopChannel::runtimeDir() + QLatin1Char('/') + QString::number(pid);
    return QTest::qWaitFor([&path] {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
    }, vembatest::LongWait);
}

// What a listener process has printed, line by line.
struct Listener
{
    // Held through unique_ptr so a Listener can be moved into a std::vector, which QProcess itself
    // does not allow.
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QStringList lines;
    // Bytes after the last newline, kept until the rest of that line arrives.
    QByteArray partial;

    // Appends new output and moves each complete line into lines; a line split across two reads
    // stays in partial until its newline comes.
    void read()
    {
        partial += process->readAllStandardOutput();
        qsizetype end;
        while ((end = partial.indexOf('\n')) >= 0) {
            lines << QString::fromUtf8(partial.left(end));
            partial.remove(0, end + 1);
        }
    }
};

// The other processes on the bus for one row: qcop listeners (some stopped
// by SIGSTOP) or a peer in trouble, a socket named after a live process.
class Peers
{
public:
    // A stopped process does not act on SIGTERM until it is continued, so each listener is sent
    // SIGCONT before terminate(); this also lets the wait end promptly.
    ~Peers()
    {
        for (Listener &l : listeners) {
            ::kill(pid_t(l.process->processId()), SIGCONT);
            l.process->terminate();
            l.process->waitForFinished(vembatest::LongWait);
        }
        fake.close();
        // Closes the fake peer's accepted connections before its sleeping namesake is killed.
        held.clear();
        if (sleeper.state() != QProcess::NotRunning) {
            sleeper.kill();
            sleeper.waitForFinished(vembatest::LongWait);
        }
    }

    // Kinds: "never reads" and "closes mid-frame" start a fake server; "64 stopped" starts 64 tool
    // listeners; any other kind starts one listener. Every listener except a "healthy" one is
    // stopped. Returns false as soon as a process or socket fails to appear.
    bool start(const QString &kind, const QString &channel)
    {
        if (kind == QLatin1String("never reads") || kind == QLatin1String("closes mid-frame"))
            return startFake(kind == QLatin1String("closes mid-frame"));
        const int count = kind == QLatin1String("64 stopped") ? 64 : 1;
        for (int i = 0; i < count; ++i) {
            Listener l;
            l.process->start(tool(), { QStringLiteral("--listen"), channel });
            if (!l.process->waitForStarted(vembatest::LongWait))
                return false;
            listeners.push_back(std::move(l));
        }
        // All listeners are started before any socket is awaited, so their start-ups overlap; each
        // is stopped only once its socket exists, so the bus sees a live peer that cannot serve
        // it.
        for (Listener &l : listeners) {
            if (!waitForSocketOf(l.process->processId()))
                return false;
            if (kind != QLatin1String("healthy"))
                ::kill(pid_t(l.process->processId()), SIGSTOP);
        }
        return true;
    }

    void resume()
    {
        for (Listener &l : listeners)
            ::kill(pid_t(l.process->processId()), SIGCONT);
    }

    // Every listener has printed these lines, in this order (others between).
    bool allPrinted(const QStringList &expected)
    {
        for (Listener &l : listeners) {
            l.read();
            qsizetype at = 0;
            for (const QString &line : expected) {
                at = l.lines.indexOf(line, at);
                if (at < 0)
                    return false;
                ++at;
            }
        }
        return true;
    }

    std::vector<Listener> listeners;

private:
    // A live sleep process lends its pid to the socket name, so the bus treats the server as a
    // live peer rather than a stale file; the server never answers a frame.
    bool startFake(bool closesMidFrame)
    {
        sleeper.start(QStringLiteral("sleep"), { QStringLiteral("120") });
        if (!sleeper.waitForStarted(vembatest::LongWait))
            return false;
        if (!fake.listen(QCopChannel::runtimeDir() + QLatin1Char('/') + QString::number(sleeper.processId())))
            return false;
        QObject::connect(&fake, &QLocalServer::newConnection, &fake, [this, closesMidFrame] {
            while (QLocalSocket *s = fake.nextPendingConnection()) {
                // Accepted sockets are kept open and owned here; in the "never reads" case they
                // are never read.
                held.emplace_back(s);
                if (!closesMidFrame)
                    continue;
                // Takes the first bytes of a frame, then goes away.
                s->setReadBufferSize(6);
                QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
                    s->read(6);
                    s->abort();
                });
            }
        });
        return true;
    }

    QProcess sleeper;
    QLocalServer fake;
    std::vector<std::unique_ptr<QLocalSocket>> held;
};

// Heap in use by this process, where the allocator can say it.
qint64 heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the allocator figures are not used; callers skip the memory check on
    // a negative value.
    return -1;
#else
    // uordblks is the number of bytes currently allocated through malloc.
    return qint64(mallinfo2().uordblks);
#endif
}

} // namespace

class TestQCop : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests; without the tool every test that starts it would fail for an
    // unrelated reason.
    void initTestCase()
    {
        QVERIFY2(QFileInfo(tool()).isExecutable(), "VEMBA_QCOP_TOOL must name the qcop tool");
        // The player's own channel carries this name.
        QCoreApplication::setApplicationName(QStringLiteral("vemba2"));
    }

    // A channel is created first, and the checks then expect the folder with mode 0700 (owner
    // only) and a socket named by this process's pid inside it.
    void runtimeFolderIsPrivateAndFollowsXdg()
    {
        QCopChannel ch(QStringLiteral("test/folder"));
        QCOMPARE(QCopChannel::runtimeDir(), qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/vemba2-qcop"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(QCopChannel::runtimeDir()).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(int(st.st_mode & 0777), 0700);
        // This process listens on a socket named after its pid.
        QCOMPARE(::stat(QFile::encodeName(ownSocket()).constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
    }

    // send() returns before delivery; the signal comes only from the event loop. The count is
    // therefore 0 right after send and reaches 1 later.
    void deliveryIsQueuedNeverInsideSend()
    {
        QCopChannel ch(QStringLiteral("test/queued"));
        QSignalSpy spy(&ch, &QCopChannel::received);
        QVERIFY(QCopChannel::send(QStringLiteral("test/queued"), QStringLiteral("ping(QString)"), args(QStringLiteral("x"))));
        QCOMPARE(spy.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, vembatest::LongWait);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("ping(QString)"));
        QCOMPARE(spy.at(0).at(1).toByteArray(), args(QStringLiteral("x")));
        // Exactly once: this process's own socket is not sent to.
        QTest::qWait(200);
        QCOMPARE(spy.count(), 1);
    }

    // a is on the heap so it can be deleted between a send and its delivery; isRegistered is true
    // only for a channel that has a listener.
    void everyListenerOfTheChannelGetsIt()
    {
        auto *a = new QCopChannel(QStringLiteral("test/many"));
        QCopChannel b(QStringLiteral("test/many"));
        QCopChannel other(QStringLiteral("test/other"));
        QVERIFY(QCopChannel::isRegistered(QStringLiteral("test/many")));
        QVERIFY(!QCopChannel::isRegistered(QStringLiteral("test/none")));
        QSignalSpy spyA(a, &QCopChannel::received);
        QSignalSpy spyB(&b, &QCopChannel::received);
        QSignalSpy spyOther(&other, &QCopChannel::received);
        QCopChannel::send(QStringLiteral("test/many"), QStringLiteral("hello()"));
        QTRY_COMPARE_WITH_TIMEOUT(spyB.count(), 1, vembatest::LongWait);
        QCOMPARE(spyA.count(), 1);
        QCOMPARE(spyOther.count(), 0);

        // A listener gone before the delivery is simply not reached.
        QCopChannel::send(QStringLiteral("test/many"), QStringLiteral("again()"));
        // b must still receive "again()" although a, a listener of the same channel, is gone by
        // the time the message is delivered.
        delete a;
        QTRY_COMPARE_WITH_TIMEOUT(spyB.count(), 2, vembatest::LongWait);
    }

    void envelopeSendsItsArgumentsWhenDestroyed()
    {
        QCopChannel ch(QStringLiteral("QPE/System"));
        QSignalSpy spy(&ch, &QCopChannel::received);
        {
            QCopEnvelope e(QStringLiteral("QPE/System"), QStringLiteral("setScreenSaverIntervals(int,int,int)"));
            e << 20 << 30 << 60;
        }
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, vembatest::LongWait);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("setScreenSaverIntervals(int,int,int)"));
        QDataStream in(spy.at(0).at(1).toByteArray());
        int dim = 0, light = 0, suspend = 0;
        in >> dim >> light >> suspend;
        QCOMPARE(in.status(), QDataStream::Ok);
        // atEnd proves the envelope added nothing after the three ints.
        QVERIFY(in.atEnd());
        QCOMPARE(dim, 20);
        QCOMPARE(light, 30);
        QCOMPARE(suspend, 60);
    }

    void toolMessageReachesThisProcess()
    {
        QCopChannel ch(QStringLiteral("QPE/Application/vemba2"));
        QSignalSpy spy(&ch, &QCopChannel::received);
        QProcess p;
        // The path holds non-ASCII letters and an ampersand, so the check covers command-line text
        // through to the decoded QString.
        QVERIFY(startTool(p, { QStringLiteral("QPE/Application/vemba2"), QStringLiteral("setDocument(QString)"),
                               QStringLiteral("/music/Grüße & more.mp3") }));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, vembatest::LongWait);
        QVERIFY(finished(p));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("setDocument(QString)"));
        QDataStream in(spy.at(0).at(1).toByteArray());
        QString doc;
        in >> doc;
        QCOMPARE(doc, QStringLiteral("/music/Grüße & more.mp3"));
    }

    void toolEncodesIntAndBoolAsInt32()
    {
        QCopChannel ch(QStringLiteral("test/types"));
        QSignalSpy spy(&ch, &QCopChannel::received);
        QProcess p;
        QVERIFY(startTool(p, { QStringLiteral("test/types"), QStringLiteral("m(int,bool,bool,QString)"),
                               QStringLiteral("-17"), QStringLiteral("1"), QStringLiteral("false"), QString() }));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, vembatest::LongWait);
        QDataStream in(spy.at(0).at(1).toByteArray());
        // Start values that the tool's data must overwrite, so a short or missing payload cannot
        // pass by accident.
        qint32 n = 0, t = 0, f = 1;
        QString s = QStringLiteral("not empty");
        in >> n >> t >> f >> s;
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(in.atEnd());
        QCOMPARE(n, -17);
        // The tool turns "1" into 1 and "false" into 0, both as 32-bit ints.
        QCOMPARE(t, 1);
        QCOMPARE(f, 0);
        QCOMPARE(s, QString());
        QVERIFY(finished(p));
    }

    void toolRefusesBadUse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Each row is a misuse the tool must refuse with exit code 2 before sending anything,
        // whether the problem is a missing part, an argument count that does not match the
        // signature, an unparsable number or an unsupported type.
        QTest::newRow("no arguments") << QStringList();
        QTest::newRow("no message") << QStringList { QStringLiteral("ch") };
        QTest::newRow("not a signature") << QStringList { QStringLiteral("ch"), QStringLiteral("msg") };
        QTest::newRow("too few arguments") << QStringList { QStringLiteral("ch"), QStringLiteral("m(int)") };
        QTest::newRow("too many arguments") << QStringList { QStringLiteral("ch"), QStringLiteral("m()"), QStringLiteral("1") };
        QTest::newRow("not a number") << QStringList { QStringLiteral("ch"), QStringLiteral("m(int)"), QStringLiteral("x") };
        QTest::newRow("unknown type") << QStringList { QStringLiteral("ch"), QStringLiteral("m(QRect)"), QStringLiteral("x") };
    }

    void toolRefusesBadUse()
    {
        QFETCH(QStringList, arguments);
        QCOMPARE(runTool(arguments), 2);
    }

    void toolListenPrintsEachMessageAsALine()
    {
        QProcess listener;
        QVERIFY(startTool(listener, { QStringLiteral("--listen"), QStringLiteral("test/listen") }));
        QVERIFY(waitForSocketOf(listener.processId()));

        // Sends a mix of raw data, envelopes, a message for another channel, quit() and a payload
        // that does not match its signature. All five messages for test/listen must be printed in
        // order, and nothing for test/elsewhere.
        QCopChannel::send(QStringLiteral("test/listen"), QStringLiteral("setDocument(QString)"), args(QStringLiteral("/a/b.mp3")));
        {
            QCopEnvelope e(QStringLiteral("test/listen"), QStringLiteral("msg(int)"));
            e << qint32(1);
        }
        {
            QCopEnvelope e(QStringLiteral("test/listen"), QStringLiteral("two(QString,int)"));
            e << QStringLiteral("line\nbreak") << qint32(-3);
        }
        QCopChannel::send(QStringLiteral("test/elsewhere"), QStringLiteral("notForIt()"));
        QCopChannel::send(QStringLiteral("test/listen"), QStringLiteral("quit()"));
        QCopChannel::send(QStringLiteral("test/listen"), QStringLiteral("odd(int)"), QByteArray("\x01\x02", 2));

        QStringList lines;
        QVERIFY(QTest::qWaitFor([&] {
            while (listener.canReadLine())
                lines << QString::fromUtf8(listener.readLine()).chopped(1);
            return lines.size() >= 5;
        }, vembatest::LongWait));
        listener.terminate();
        QVERIFY(finished(listener));
        // Expected output: text arguments with newlines escaped as \n, ints in decimal, and data
        // that does not decode as a byte count with hex. quit() is only printed, since the
        // listener goes on to print the next message.
        QCOMPARE(lines, QStringList({ QStringLiteral("setDocument(QString) /a/b.mp3"),
                                      QStringLiteral("msg(int) 1"),
                                      QStringLiteral("two(QString,int) line\\nbreak -3"),
                                      QStringLiteral("quit()"),
                                      QStringLiteral("odd(int) <2 bytes: 0102>") }));
        // A listener that was told to stop takes its socket away with it.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QCopChannel::runtimeDir() + QLatin1Char('/') + QString::number(listener.processId())), vembatest::LongWait);
    }

    void garbageOnTheSocketNeitherCrashesNorBlocks_data()
    {
        QTest::addColumn<QByteArray>("garbage");
        QTest::addColumn<QString>("warning");
        // Rows: bytes without the magic, a length header far above the limit, a payload that does
        // not decode, a well-framed payload with junk inside, and a well-formed frame whose
        // channel is empty. Each names the text the listener's warning must contain.
        QTest::newRow("not a frame") << QByteArray("GET / HTTP/1.0\r\n\r\nmore bytes here")
                                     << QStringLiteral("not a message");
        QTest::newRow("length above the limit") << QByteArray("QCP1\x7f\xff\xff\xff", 8)
                                                << QStringLiteral("above the size limit");
        QTest::newRow("payload that does not decode") << QByteArray("QCP1\x00\x00\x00\x04\xff\xff\xff\x01", 12)
                                                      << QStringLiteral("malformed");
        QTest::newRow("valid frame with junk inside the payload")
            << [] {
                   QByteArray f = frame(QStringLiteral("test/garbage"), QStringLiteral("x()"), QByteArray());
                   // Four junk bytes go in right after the 8-byte header, and the length is
                   // rewritten to match, so only the payload is broken.
                   f.insert(8, "junk");
                   const quint32 n = quint32(f.size() - 8);
                   f[4] = char(n >> 24); f[5] = char(n >> 16); f[6] = char(n >> 8); f[7] = char(n);
                   return f;
               }()
            << QStringLiteral("malformed");
        QTest::newRow("empty channel") << frame(QString(), QStringLiteral("x()"), QByteArray())
                                       << QStringLiteral("malformed");
    }

    void garbageOnTheSocketNeitherCrashesNorBlocks()
    {
        QFETCH(QByteArray, garbage);
        QFETCH(QString, warning);
        // A process of its own for each row: the first warning of a kind is
        // said at once, later ones within a few seconds only counted.
        QProcess listener;
        listener.setProcessChannelMode(QProcess::SeparateChannels);
        listener.start(tool(), { QStringLiteral("--listen"), QStringLiteral("test/garbage") });
        QVERIFY(listener.waitForStarted(vembatest::LongWait));
        QVERIFY(waitForSocketOf(listener.processId()));
        // The listener's socket, reached directly so the test can write bytes the bus itself would
        // never send.
        const QString path = QCopChannel::runtimeDir() + QLatin1Char('/') + QString::number(listener.processId());

        // A peer that starts a frame and then stalls must not hold anything up.
        QLocalSocket stalled;
        // A connection that sends 20 bytes of a larger frame and then stays open; it must neither
        // be dropped nor block the other connections.
        stalled.connectToServer(path);
        QVERIFY(stalled.waitForConnected(vembatest::LongWait));
        stalled.write(frame(QStringLiteral("test/garbage"), QStringLiteral("partial()"), QByteArray(100, 'p')).left(20));
        stalled.flush();

        QLocalSocket bad;
        bad.connectToServer(path);
        QVERIFY(bad.waitForConnected(vembatest::LongWait));
        bad.write(garbage);
        bad.flush();
        // The listener must close the bad connection itself and say so on stderr, with the row's
        // warning before "; connection dropped".
        QTRY_COMPARE_WITH_TIMEOUT(bad.state(), QLocalSocket::UnconnectedState, vembatest::LongWait);
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += listener.readAllStandardError()).contains("connection dropped"), vembatest::LongWait);
        QVERIFY2(QRegularExpression(QStringLiteral("QCop: .*%1.*; connection dropped\\n").arg(warning))
                     .match(QString::fromUtf8(err)).hasMatch(), err.constData());

        // Messages from another process still arrive meanwhile.
        QProcess p;
        QVERIFY(startTool(p, { QStringLiteral("test/garbage"), QStringLiteral("after(QString)"), QStringLiteral("fine") }));
        QTRY_VERIFY_WITH_TIMEOUT(listener.canReadLine(), vembatest::LongWait);
        QCOMPARE(listener.readLine(), QByteArray("after(QString) fine\n"));
        QVERIFY(finished(p));
        QCOMPARE(p.exitCode(), 0);
        // The stalled peer is still connected, so cutting off the bad connection did not take the
        // half-sent one with it.
        QCOMPARE(stalled.state(), QLocalSocket::ConnectedState);
        stalled.abort();
        listener.terminate();
        QVERIFY(finished(listener));
    }

    void garbageSentToAnotherProcessLeavesItWorking()
    {
        QProcess listener;
        QVERIFY(startTool(listener, { QStringLiteral("--listen"), QStringLiteral("test/robust") }));
        QVERIFY(waitForSocketOf(listener.processId()));
        const QString socketPath = QCopChannel::runtimeDir() + QLatin1Char('/') + QString::number(listener.processId());

        // 256 KiB of noise from a linear congruential generator with a fixed seed, so every run
        // sends the same bytes; each byte is the top 8 bits of the state.
        QByteArray noise;
        quint32 seed = 99;
        for (int i = 0; i < 256 * 1024; ++i) {
            seed = seed * 1664525u + 1013904223u;
            noise.append(char(seed >> 24));
        }
        // Random noise, a header claiming the largest possible length, and a bare magic with no
        // length are each written on their own connection, which is then aborted.
        for (const QByteArray &garbage : { noise, QByteArray("QCP1\xff\xff\xff\xff", 8), QByteArray("QCP1") }) {
            QLocalSocket s;
            s.connectToServer(socketPath);
            QVERIFY(s.waitForConnected(vembatest::LongWait));
            s.write(garbage);
            s.waitForBytesWritten(1000);
            s.abort();
        }
        QVERIFY(QCopChannel::send(QStringLiteral("test/robust"), QStringLiteral("still(int)"), [] {
            QByteArray d;
            QDataStream out(&d, QIODevice::WriteOnly);
            out << qint32(42);
            return d;
        }()));
        QVERIFY(listener.waitForReadyRead(vembatest::LongWait) || listener.canReadLine());
        QTRY_VERIFY_WITH_TIMEOUT(listener.canReadLine(), vembatest::LongWait);
        QCOMPARE(listener.readLine(), QByteArray("still(int) 42\n"));
        // After the garbage, the listener still prints the next message and is still running, and
        // it ends normally when terminated.
        QCOMPARE(listener.state(), QProcess::Running);
        listener.terminate();
        QVERIFY(finished(listener));
        QCOMPARE(listener.exitStatus(), QProcess::NormalExit);
    }

    void twoFramesInOneWriteAndOneFrameInPieces()
    {
        QCopChannel ch(QStringLiteral("test/pieces"));
        QSignalSpy spy(&ch, &QCopChannel::received);
        QLocalSocket s;
        s.connectToServer(ownSocket());
        QVERIFY(s.waitForConnected(vembatest::LongWait));
        // Two frames in one write must be split apart by the reader and delivered as two signals.
        s.write(frame(QStringLiteral("test/pieces"), QStringLiteral("one()"), QByteArray())
                + frame(QStringLiteral("test/pieces"), QStringLiteral("two()"), QByteArray("2")));
        s.flush();
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, vembatest::LongWait);
        const QByteArray third = frame(QStringLiteral("test/pieces"), QStringLiteral("three()"), QByteArray(5000, 't'));
        // The third frame arrives in 777-byte pieces with pauses between them; the reader must
        // buffer until the whole payload is there, and order must hold.
        for (int i = 0; i < third.size(); i += 777) {
            s.write(third.mid(i, 777));
            s.flush();
            QTest::qWait(5);
        }
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, vembatest::LongWait);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("one()"));
        QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("two()"));
        QCOMPARE(spy.at(2).at(0).toString(), QStringLiteral("three()"));
        QCOMPARE(spy.at(2).at(1).toByteArray(), QByteArray(5000, 't'));
    }

    void staleSocketsAreRemovedAndDeadPeersDoNotHang()
    {
        QCopChannel ch(QStringLiteral("test/stale"));
        // A file left by a process that is long gone: no pid is this large.
        const QString stale = QCopChannel::runtimeDir() + QStringLiteral("/2147483000");
        {
            QFile f(stale);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // A socket that is bound but never listened on, named after a live
        // process: refused, but not removed (its process may yet listen).
        QProcess sleeper;
        sleeper.start(QStringLiteral("sleep"), { QStringLiteral("30") });
        QVERIFY(sleeper.waitForStarted(vembatest::LongWait));
        const QString refusing = QCopChannel::runtimeDir() + QLatin1Char('/') + QString::number(sleeper.processId());
        // The address is zeroed, so the path is NUL-terminated as long as it is shorter than
        // sun_path. Without listen(), connections to this socket are refused.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(refusing);
        memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);

        // A peer that is stopped: it accepts nothing and reads nothing.
        QProcess frozen;
        // A listener stopped after its socket appears: connecting may succeed, but nothing is read
        // or answered.
        QVERIFY(startTool(frozen, { QStringLiteral("--listen"), QStringLiteral("test/stale") }));
        QVERIFY(waitForSocketOf(frozen.processId()));
        ::kill(pid_t(frozen.processId()), SIGSTOP);

        // The stopped peer cannot answer: the message is not known to be
        // accepted there, and send says so.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QCop: a peer \\(pid %1\\) did not accept").arg(frozen.processId())));
        QElapsedTimer t;
        t.start();
        // sendAndWait reports false because the stopped peer gives no answer, yet it must give up
        // well under 3 s. On the way it removes the stale file and keeps the refusing socket.
        QVERIFY(!QCopChannel::sendAndWait(QStringLiteral("test/stale"), QStringLiteral("hello()"), QByteArray()));
        QVERIFY2(t.elapsed() < 3000, qPrintable(QStringLiteral("send took %1 ms").arg(t.elapsed())));
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(refusing));

        // Woken up, the stopped peer still gets the message.
        ::kill(pid_t(frozen.processId()), SIGCONT);
        QVERIFY(frozen.waitForReadyRead(vembatest::LongWait) || frozen.canReadLine());
        QCOMPARE(frozen.readLine(), QByteArray("hello()\n"));
        frozen.terminate();
        QVERIFY(finished(frozen));

        ::close(fd);
        QFile::remove(refusing);
        sleeper.kill();
        sleeper.waitForFinished(vembatest::LongWait);
    }

    void messagesAboveTheLimitAreRefused()
    {
        QCopChannel ch(QStringLiteral("test/big"));
        QSignalSpy spy(&ch, &QCopChannel::received);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QCop: message big\\(QByteArray\\) on test/big is larger than")));
        // A 2 MiB payload is refused with a warning before anything is sent.
        QVERIFY(!QCopChannel::send(QStringLiteral("test/big"), QStringLiteral("big(QByteArray)"), QByteArray(2 * 1024 * 1024, 'b')));
        // Just below the limit goes through, also to another process.
        QProcess listener;
        QVERIFY(startTool(listener, { QStringLiteral("--listen"), QStringLiteral("test/big") }));
        QVERIFY(waitForSocketOf(listener.processId()));
        QByteArray data;
        {
            QDataStream out(&data, QIODevice::WriteOnly);
            // About 900 KiB of bytes plus the stream's length prefix, so the limit lies somewhere
            // between this and 2 MiB.
            out << QByteArray(900 * 1024, 'b');
        }
        QVERIFY(QCopChannel::send(QStringLiteral("test/big"), QStringLiteral("big(QByteArray)"), data));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, vembatest::LongWait);
        QByteArray line;
        // The frame goes out as the socket takes it, from the event loop.
        QVERIFY(QTest::qWaitFor([&] { return (line += listener.readAll()).endsWith('\n'); }, vembatest::LongWait));
        QVERIFY(line.startsWith("big(QByteArray) bbbb"));
        // The printed line is the signature, a space, the 900 × 1024 bytes as text and a newline,
        // nothing more.
        QCOMPARE(line.size(), qsizetype(QByteArray("big(QByteArray) \n").size() + 900 * 1024));
        listener.terminate();
        QVERIFY(finished(listener));
    }

    void idleAndTricklingPeersCannotKeepAMessageOut_data()
    {
        QTest::addColumn<int>("peers");
        QTest::addColumn<bool>("trickle");
        // Rows: many idle connections; connections that drip a byte every 100 ms; and connections
        // that first send 10 bytes of a frame and then drip. With 100 peers, which only the third
        // row has, the frame start is written.
        QTest::newRow("200 peers that send nothing") << 200 << false;
        QTest::newRow("64 peers that send a byte now and then") << 64 << true;
        QTest::newRow("100 peers, each a started frame then a byte now and then") << 100 << true;
    }

    void idleAndTricklingPeersCannotKeepAMessageOut()
    {
        QFETCH(int, peers);
        QFETCH(bool, trickle);
        QCopChannel ch(QStringLiteral("QPE/Application/vemba2"));
        QSignalSpy spy(&ch, &QCopChannel::received);
        std::vector<std::unique_ptr<QLocalSocket>> flood;
        for (int i = 0; i < peers; ++i) {
            auto s = std::make_unique<QLocalSocket>();
            s->connectToServer(ownSocket());
            QVERIFY(s->waitForConnected(vembatest::LongWait));
            // The server takes them in turn, as it would from other processes.
            QCoreApplication::processEvents();
            if (peers == 100)
                s->write(frame(QStringLiteral("x"), QStringLiteral("y()"), QByteArray(50, 'z')).left(10));
            flood.push_back(std::move(s));
        }
        QTimer drip;
        // Writes one byte every 100 ms to every socket still connected, so a peer never looks
        // fully idle.
        connect(&drip, &QTimer::timeout, this, [&] {
            for (auto &s : flood) {
                if (s->state() == QLocalSocket::ConnectedState)
                    s->write("Q", 1);
            }
        });
        if (trickle)
            drip.start(100);
        // Lets the dripping start before the real message is sent.
        QTest::qWait(50);

        QProcess p;
        QVERIFY(startTool(p, { QStringLiteral("QPE/Application/vemba2"), QStringLiteral("setDocument(QString)"),
                               QStringLiteral("/music/a.wav") }));
        // The tool's message must reach the channel despite the flood, and the tool must report it
        // accepted.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, vembatest::LongWait);
        QVERIFY(finished(p));
        QCOMPARE(p.exitCode(), 0);

        // And none of them is kept for long.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(flood.begin(), flood.end(), [](const auto &s) {
                                     return s->state() == QLocalSocket::UnconnectedState;
                                 }), vembatest::LongWait);
    }

    void toolSaysWhenItsMessageWasNotAccepted_data()
    {
        QTest::addColumn<QString>("peer");
        // In each row the tool sends to test/nobody, a channel no one listens on; it must exit 1
        // and say "was not accepted". When a fake peer is involved, that peer's pid must be named
        // too.
        QTest::newRow("no listener on the channel") << QStringLiteral("other channel");
        QTest::newRow("a process that closes at once") << QStringLiteral("closes");
        QTest::newRow("a process that never answers") << QStringLiteral("silent");
    }

    void toolSaysWhenItsMessageWasNotAccepted()
    {
        QFETCH(QString, peer);
        QCopChannel ch(QStringLiteral("test/other"));
        // A server named after a live process, standing for a peer in trouble.
        QProcess sleeper;
        QLocalServer fake;
        std::vector<std::unique_ptr<QLocalSocket>> held;
        if (peer != QLatin1String("other channel")) {
            sleeper.start(QStringLiteral("sleep"), { QStringLiteral("30") });
            QVERIFY(sleeper.waitForStarted(vembatest::LongWait));
            const QString path = QCopChannel::runtimeDir() + QLatin1Char('/') + QString::number(sleeper.processId());
            QVERIFY(fake.listen(path));
            connect(&fake, &QLocalServer::newConnection, this, [&] {
                while (QLocalSocket *s = fake.nextPendingConnection()) {
                    // "closes" drops each connection at once; "silent" keeps it open and never
                    // answers.
                    if (peer == QLatin1String("closes"))
                        s->abort();
                    else
                        held.emplace_back(s);
                }
            });
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(tool(), { QStringLiteral("test/nobody"), QStringLiteral("setDocument(QString)"), QStringLiteral("/a.wav") });
        QVERIFY(p.waitForStarted(vembatest::LongWait));
        QTRY_COMPARE_WITH_TIMEOUT(p.state(), QProcess::NotRunning, vembatest::LongWait);
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("was not accepted")), qPrintable(err));
        if (peer != QLatin1String("other channel"))
            QVERIFY2(err.contains(QStringLiteral("pid %1").arg(sleeper.processId())), qPrintable(err));
        fake.close();
        sleeper.kill();
        sleeper.waitForFinished(vembatest::LongWait);
    }

    void toolRefusesTextThatAQStringCannotCarry_data()
    {
        // Each argument is written in printf's octal escapes, and the shell turns it into raw
        // bytes. The rows show invalid UTF-8 and Latin-1 text refused for a QString with exit 1,
        // and the same bytes accepted for a QByteArray with exit 0.
        QTest::addColumn<QByteArray>("argument");   // as printf(1) writes it
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("not UTF-8 at all") << QByteArray("\\377\\376.wav") << "QString" << 1 << "(\\xff\\xfe.wav)";
        QTest::newRow("latin-1 name") << QByteArray("caf\\351.wav") << "QString" << 1 << "(caf\\xe9.wav)";
        QTest::newRow("bytes carry them") << QByteArray("\\377\\376.wav") << "QByteArray" << 0 << "";
    }

    void toolRefusesTextThatAQStringCannotCarry()
    {
        QFETCH(QByteArray, argument);
        QFETCH(QString, type);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QCopChannel ch(QStringLiteral("test/bytes"));
        QSignalSpy spy(&ch, &QCopChannel::received);
        // Only a shell can hand the tool bytes that are not text.
        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        // sh receives the tool's path as $0, and the argument is placed inside single quotes for
        // printf.
        p.start(QStringLiteral("sh"), { QStringLiteral("-c"),
                                        QStringLiteral("exec \"$0\" test/bytes \"m(%1)\" \"$(printf '%2')\"")
                                            .arg(type, QString::fromLatin1(argument)),
                                        tool() });
        QVERIFY(p.waitForStarted(vembatest::LongWait));
        QTRY_COMPARE_WITH_TIMEOUT(p.state(), QProcess::NotRunning, vembatest::LongWait);
        QCOMPARE(p.exitCode(), exitCode);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (exitCode != 0) {
            QVERIFY2(err.contains(said) && err.contains(QStringLiteral("cannot carry")), qPrintable(err));
            // A refused argument must not have been sent at all, so no delivery may arrive in the
            // next 100 ms.
            QTest::qWait(100);
            QCOMPARE(spy.count(), 0);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, vembatest::LongWait);
        QDataStream in(spy.at(0).at(1).toByteArray());
        QByteArray bytes;
        in >> bytes;
        QCOMPARE(bytes, QByteArray("\xff\xfe.wav"));
    }

    void aPeerNeverHoldsTheWindow_data()
    {
        QTest::addColumn<QString>("peers");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("toolExit");   // qcop's, while the peers are so
        // Ten rows, each of two window actions against each of five peer kinds; only healthy peers
        // let the tool exit 0, since every other kind leaves a peer that does not accept.
        for (const char *message : { "volume key", "play start" }) {
            for (const char *peers : { "healthy", "stopped", "never reads", "64 stopped", "closes mid-frame" }) {
                QTest::addRow("%s, %s peer", message, peers)
                    << QString::fromLatin1(peers) << QString::fromLatin1(message)
                    << (QByteArray(peers) == "healthy" ? 0 : 1);
            }
        }
    }

    void aPeerNeverHoldsTheWindow()
    {
        QFETCH(QString, peers);
        QFETCH(QString, message);
        QFETCH(int, toolExit);
        Peers others;
        QVERIFY(others.start(peers, QStringLiteral("QPE/System")));

        // The window sends to QPE/System while the other peers sit on it, and the time its own
        // call takes is measured.
        Player player;
        player.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player, vembatest::LongWait));
        QString expected;
        qint64 held = 0;
        qint64 bound = 0;
        if (message == QLatin1String("volume key")) {
            QElapsedTimer t;
            t.start();
            QTest::keyClick(&player, Qt::Key_VolumeUp);
            held = t.elapsed();
            // A volume key press must return within 500 ms and sends "volumeChange(bool) 0" to
            // QPE/System.
            bound = 500;
            expected = QStringLiteral("volumeChange(bool) 0");
        } else {
            const QString wav = QDir::homePath() + QStringLiteral("/Documents/bus.wav");
            QVERIFY(testmedia::writeWav(wav, 30));
            player.form->playlist->addToPlaylist(wav, MediaInfo());
            player.form->playlist->setCurrentItem(player.form->playlist->topLevelItem(0));
            QElapsedTimer t;
            t.start();
            QTest::mouseClick(player.form->play_button, Qt::LeftButton);
            held = t.elapsed();
            // Starting mplayer itself happens on the window's thread too.
            bound = 2000;
            // Starting playback sends setScreenSaverIntervals with all three values 0.
            expected = QStringLiteral("setScreenSaverIntervals(int,int,int) 0 0 0");
            QTRY_VERIFY_WITH_TIMEOUT(player.playing, vembatest::LongWait);
            QTest::mouseClick(player.form->stop_button, Qt::LeftButton);
            // The test waits for playing to start, then stops it and waits for the player's
            // process to end, so each row starts without one.
            QTRY_VERIFY_WITH_TIMEOUT(!player.process->isRunning(), vembatest::LongWait);
        }
        QVERIFY2(held < bound, qPrintable(QStringLiteral("the window was held %1 ms").arg(held)));

        QProcess p;
        // A marker sent after the window's message; its exit code tells whether every peer
        // accepted it.
        QVERIFY(startTool(p, { QStringLiteral("QPE/System"), QStringLiteral("marker(int)"), QStringLiteral("7") }));
        QTRY_COMPARE_WITH_TIMEOUT(p.state(), QProcess::NotRunning, vembatest::LongWait);
        QCOMPARE(p.exitCode(), toolExit);

        // Stopped ones get the window's message when they resume, and before qcop's.
        others.resume();
        // allPrinted finds the window's message before the marker in each resumed listener. Fake
        // peers have no listeners, so the check passes trivially for them.
        QTRY_VERIFY_WITH_TIMEOUT(others.allPrinted({ expected, QStringLiteral("marker(int) 7") }), vembatest::LongWait);
    }

    void toolAnswerDependsOnlyOnTheChannelsListeners_data()
    {
        QTest::addColumn<QString>("peers");
        // Each row puts peers only on QPE/System. The tool's setDocument goes to the player's
        // channel, so it must succeed with empty stderr however those peers behave.
        QTest::newRow("a stopped listener of another channel") << QStringLiteral("stopped");
        QTest::newRow("64 stopped listeners of another channel") << QStringLiteral("64 stopped");
        QTest::newRow("a listener of another channel") << QStringLiteral("healthy");
    }

    // The player takes the document; the others on the bus have nothing to
    // say about it.
    void toolAnswerDependsOnlyOnTheChannelsListeners()
    {
        QFETCH(QString, peers);
        Peers others;
        QVERIFY(others.start(peers, QStringLiteral("QPE/System")));
        const QString wav = QDir::homePath() + QStringLiteral("/Documents/taken.wav");
        QVERIFY(testmedia::writeWav(wav, 1));
        Player player;
        player.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player, vembatest::LongWait));

        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        QVERIFY(startTool(p, { QStringLiteral("QPE/Application/vemba2"), QStringLiteral("setDocument(QString)"), wav }));
        QTRY_COMPARE_WITH_TIMEOUT(p.state(), QProcess::NotRunning, vembatest::LongWait);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(p.exitCode(), 0);
        // The document becomes one playlist row. The test then waits for the player's process to
        // be idle before the Player is destroyed.
        QTRY_COMPARE_WITH_TIMEOUT(player.form->playlist->topLevelItemCount(), 1, vembatest::LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(!player.process->isRunning(), vembatest::LongWait);
    }

    void aPeerThatNeverReadsHoldsBoundedMemory()
    {
        Peers others;
        // One stopped listener of test/flood that never reads, so everything sent to it must be
        // queued or dropped by this process.
        QVERIFY(others.start(QStringLiteral("stopped"), QStringLiteral("test/flood")));
        Listener &peer = others.listeners.front();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
            "^QCop: a peer \\(pid %1\\) does not read its messages; the oldest ones").arg(peer.process->processId())));
        const QByteArray filler(4096, 'f');
        const qint64 before = heapInUse();
        QElapsedTimer t;
        t.start();
        // 10,000 envelopes of an int and 4096 bytes each, about 40 MB in all; each envelope sends
        // when it goes out of scope at the end of the loop body.
        for (qint32 i = 0; i < 10000; ++i) {
            QCopEnvelope e(QStringLiteral("test/flood"), QStringLiteral("n(int,QByteArray)"));
            e << i << filler;
        }
        const qint64 held = t.elapsed();
        // Sending all of them must take under 20 s even though the peer reads nothing.
        QVERIFY2(held < 20000, qPrintable(QStringLiteral("10,000 messages held the window %1 ms").arg(held)));
        // 40 MB of messages; what waits for the peer is a small part of it.
        if (before >= 0) {
            const qint64 grown = heapInUse() - before;
            // Heap growth under 8 MiB shows that only a bounded part of the 40 MB is held for the
            // peer; the check is skipped when heapInUse gives -1.
            QVERIFY2(grown < 8 * 1024 * 1024, qPrintable(QStringLiteral("heap grew by %1 bytes").arg(grown)));
        }

        others.resume();
        QTRY_VERIFY_WITH_TIMEOUT(others.allPrinted({ QStringLiteral("n(int,QByteArray) 9999 ") + QString::fromLatin1(filler) }), vembatest::LongWait);
        QList<int> numbers;
        for (const QString &line : std::as_const(peer.lines))
            numbers << line.section(QLatin1Char(' '), 1, 1).toInt();
        // The first ones were on their way already, the newest waited; in order.
        QCOMPARE(numbers.first(), 0);
        QCOMPARE(numbers.last(), 9999);
        // Fewer than 2000 of the 10,000 arrive, so older ones were dropped. They come sorted, and
        // adjacent_find on the sorted list finds no duplicate.
        QVERIFY2(numbers.size() < 2000, qPrintable(QString::number(numbers.size())));
        QVERIFY(std::is_sorted(numbers.cbegin(), numbers.cend()));
        QVERIFY(std::adjacent_find(numbers.cbegin(), numbers.cend()) == numbers.cend());
    }

    void documentBehindQuitIsNotAcceptedAndLost_data()
    {
        QTest::addColumn<bool>("oneWrite");
        QTest::newRow("both frames in one write") << true;
        QTest::newRow("qcop, one after the other") << false;
    }

    void documentBehindQuitIsNotAcceptedAndLost()
    {
        QFETCH(bool, oneWrite);
        auto *app = qobject_cast<QPEApplication *>(QCoreApplication::instance());
        QVERIFY(app);
        const QString wav = QDir::homePath() + QStringLiteral("/Documents/behind.wav");
        QVERIFY(testmedia::writeWav(wav, 1));
        Player player;
        // With the player as the main widget, quit() can close it; the test checks this through
        // player.isVisible().
        app->setMainWidget(&player);
        player.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player, vembatest::LongWait));

        QByteArray answers;
        if (oneWrite) {
            QLocalSocket s;
            s.connectToServer(ownSocket());
            QVERIFY(s.waitForConnected(vembatest::LongWait));
            // quit() and setDocument in one write: each frame is answered with four bytes. The
            // first answer must be "QCA1" for quit(), and the next four bytes are kept as the
            // answer for the document.
            s.write(frame(QStringLiteral("QPE/Application/vemba2"), QStringLiteral("quit()"), QByteArray())
                    + frame(QStringLiteral("QPE/Application/vemba2"), QStringLiteral("setDocument(QString)"), args(wav)));
            s.flush();
            QTRY_VERIFY_WITH_TIMEOUT((answers += s.readAll()).size() >= 8, vembatest::LongWait);
            QCOMPARE(answers.left(4), QByteArray("QCA1"));
            answers = answers.mid(4, 4);
        } else {
            QProcess quit;
            QVERIFY(startTool(quit, { QStringLiteral("QPE/Application/vemba2"), QStringLiteral("quit()") }));
            QTRY_COMPARE_WITH_TIMEOUT(quit.state(), QProcess::NotRunning, vembatest::LongWait);
            QCOMPARE(quit.exitCode(), 0);
            QProcess doc;
            doc.setProcessChannelMode(QProcess::SeparateChannels);
            doc.start(tool(), { QStringLiteral("QPE/Application/vemba2"), QStringLiteral("setDocument(QString)"), wav });
            QVERIFY(doc.waitForStarted(vembatest::LongWait));
            QTRY_COMPARE_WITH_TIMEOUT(doc.state(), QProcess::NotRunning, vembatest::LongWait);
            // In the two-process case, the tool's exit code stands for the answer: 0 as "QCA1",
            // otherwise "QCN1".
            answers = doc.exitCode() == 0 ? "QCA1" : "QCN1";
            // "was not accepted" appears on stderr exactly when the tool exits 1.
            QVERIFY(QString::fromUtf8(doc.readAllStandardError()).contains(QStringLiteral("was not accepted")) == (doc.exitCode() == 1));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!player.isVisible(), vembatest::LongWait);
        QTest::qWait(200);
        // Never both "accepted" and lost: accepted means it is a row.
        const bool isRow = player.form->playlist->topLevelItemCount() > 0 || player.isIdentifying();
        // An accepted answer must match a row, and the test expects neither: the document arriving
        // behind quit() is refused.
        QCOMPARE(answers == "QCA1", isRow);
        QCOMPARE(answers, QByteArray("QCN1"));
        // Cleared because player is a local that is destroyed when the function returns.
        app->setMainWidget(nullptr);
    }

    void garbageInALoopIsSaidWithACount()
    {
        QProcess listener;
        listener.setProcessChannelMode(QProcess::SeparateChannels);
        listener.start(tool(), { QStringLiteral("--listen"), QStringLiteral("test/loop") });
        QVERIFY(listener.waitForStarted(vembatest::LongWait));
        QVERIFY(waitForSocketOf(listener.processId()));
        const QString path = QCopChannel::runtimeDir() + QLatin1Char('/') + QString::number(listener.processId());
        int sent = 0;
        QElapsedTimer t;
        t.start();
        // For 1.5 s, connections are opened one after another. Even-numbered ones send the 8-byte
        // header plus one payload byte of a frame, odd-numbered ones send plain garbage, and each
        // is aborted right away.
        while (t.elapsed() < 1500) {
            QLocalSocket s;
            s.connectToServer(path);
            if (!s.waitForConnected(1000))
                continue;
            s.write(sent % 2 ? QByteArray("GARBAGE!GARBAGE!") : frame(QStringLiteral("test/loop"), QStringLiteral("x()"), QByteArray()).left(9));
            s.waitForBytesWritten(1000);
            s.abort();
            ++sent;
        }
        // More than 50 broken connections are needed for the warning to have to be counted rather
        // than repeated.
        QVERIFY(sent > 50);
        QVERIFY(QCopChannel::send(QStringLiteral("test/loop"), QStringLiteral("after()")));
        QTRY_VERIFY_WITH_TIMEOUT(listener.canReadLine(), vembatest::LongWait);
        QCOMPARE(listener.readLine(), QByteArray("after()\n"));
        // The first is said at once, the others counted at the end of the interval.
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += listener.readAllStandardError()).contains("more connections sent broken messages"), vembatest::LongWait);
        // However many connections were broken, the listener writes at most three warnings, the
        // last being the count at the end of the interval.
        QVERIFY2(err.count("QCop:") <= 3, err.constData());
        listener.terminate();
        QVERIFY(finished(listener));
    }

    void messagesNeedAChannelAndAName()
    {
        // An empty channel or an empty message name is refused with this warning and makes send()
        // return false.
        QTest::ignoreMessage(QtWarningMsg, "QCop: a message needs a channel and a name");
        QVERIFY(!QCopChannel::send(QString(), QStringLiteral("x()")));
        QTest::ignoreMessage(QtWarningMsg, "QCop: a message needs a channel and a name");
        QVERIFY(!QCopChannel::send(QStringLiteral("ch"), QString()));
    }
};

VEMBA_TEST_MAIN_APP(TestQCop, QPEApplication)
#include "tst_qcop.moc"
