// What a start would run, decided before anything is started, and the one
// bounded way a child is stopped.

#include "oprocess.h"
#include "oprocesschildplan.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {

// Converts a null-terminated array into a list, writing a null entry as "<null>" so that the
// terminator can be compared with the test data.
QList<QByteArray> strings(const std::vector<char *> &array)
{
    QList<QByteArray> list;
    for (char *entry : array)
        list.append(entry ? QByteArray(entry) : QByteArrayLiteral("<null>"));
    return list;
}

// Splits on single spaces only, so "echo 'a b'" gives echo, 'a and b'.
QList<QByteArray> split(const char *text)
{
    return QByteArray(text).split(' ');
}

} // namespace

class TestOProcessStop : public QObject
{
    Q_OBJECT

private slots:
    void plan_data();
    void plan();
    void planRefuses();
    void stop_data();
    void stop();
    void stopOnlyHurriesItsChild();
};

// candidates holds the paths the child would try in turn, and parentEnvironment stands in for the
// environment the child inherits.
void TestOProcessStop::plan_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<bool>("useShell");
    QTest::addColumn<QStringList>("overrides");
    QTest::addColumn<QList<QByteArray>>("parentEnvironment");
    QTest::addColumn<QList<QByteArray>>("argv");
    QTest::addColumn<QList<QByteArray>>("envp");
    QTest::addColumn<QList<QByteArray>>("candidates");

    const QList<QByteArray> parent = {"HOME=/h", "PATH=/a:/b"};
    QTest::newRow("search along PATH")
        << split("mplayer -slave x.mp3") << false << QStringList() << parent
        << split("mplayer -slave x.mp3 <null>") << QList<QByteArray>{"HOME=/h", "PATH=/a:/b", "<null>"}
        << split("/a/mplayer /b/mplayer");
    // A name with a slash yields one candidate and PATH is not searched.
    QTest::newRow("a program with a slash is taken as it is")
        << split("./run -x") << false << QStringList() << parent << split("./run -x <null>")
        << QList<QByteArray>{"HOME=/h", "PATH=/a:/b", "<null>"} << split("./run");
    // Without PATH the search falls back to /bin and then /usr/bin.
    QTest::newRow("no PATH at all")
        << split("ls") << false << QStringList() << QList<QByteArray>{"HOME=/h"} << split("ls <null>")
        << QList<QByteArray>{"HOME=/h", "<null>"} << split("/bin/ls /usr/bin/ls");
    // The empty entry between the two colons yields the bare name, which is looked up from the
    // working folder.
    QTest::newRow("an empty PATH entry is the working folder")
        << split("ls") << false << QStringList() << QList<QByteArray>{"PATH=/a::/b"} << split("ls <null>")
        << QList<QByteArray>{"PATH=/a::/b", "<null>"} << split("/a/ls ls /b/ls");
    // Overrides replace the parent's values, and the overridden PATH is the one searched.
    QTest::newRow("an override replaces the name and its PATH is searched")
        << split("ls") << false << QStringList{"PATH", "/o", "HOME", "/n"} << parent << split("ls <null>")
        << QList<QByteArray>{"HOME=/n", "PATH=/o", "<null>"} << split("/o/ls");
    // A name with '=' or an empty name is dropped, and its value with it; a new name is added.
    QTest::newRow("names that cannot be set are left out")
        << split("ls") << false << QStringList{"A=B", "x", "", "y", "MPLAYER_HOME", "/m"} << parent
        << split("ls <null>") << QList<QByteArray>{"HOME=/h", "PATH=/a:/b", "MPLAYER_HOME=/m", "<null>"}
        << split("/a/ls /b/ls");
    // Each argument is followed by one space, so the split pieces join back to "echo 'a b' " as
    // one -c command.
    QTest::newRow("the shell form is one command")
        << split("echo 'a b'") << true << QStringList() << parent
        << QList<QByteArray>{"/bin/sh", "-c", "echo 'a b' ", "<null>"}
        << QList<QByteArray>{"HOME=/h", "PATH=/a:/b", "<null>"} << split("/bin/sh");
}

// Overrides are read two at a time as name and value; an odd last element is ignored.
void TestOProcessStop::plan()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(bool, useShell);
    QFETCH(QStringList, overrides);
    QFETCH(QList<QByteArray>, parentEnvironment);

    QMap<QString, QString> environment;
    for (int i = 0; i + 1 < overrides.size(); i += 2)
        environment.insert(overrides.at(i), overrides.at(i + 1));
    // The array points into parentEnvironment's own bytes and ends in null, like the process
    // environment.
    std::vector<char *> parentArray;
    for (QByteArray &entry : parentEnvironment)
        parentArray.push_back(entry.data());
    parentArray.push_back(nullptr);

    OProcessChildPlan plan;
    // Starts at -1 so that the check below proves prepare set it to 0.
    int error = -1;
    QVERIFY(plan.prepare(arguments, useShell, QByteArrayLiteral("/bin/sh"), environment, QString(),
                         parentArray.data(), &error));
    QCOMPARE(error, 0);
    QTEST(strings(plan.argv), "argv");
    QList<QByteArray> envp = strings(plan.envp);
    QTEST(envp, "envp");
    QTEST(strings(plan.candidates), "candidates");
    // An empty working folder leaves the pointer null, so the child does not change folder.
    QCOMPARE(plan.workingDirectory, nullptr);
    // The shell a candidate of no executable format is handed to gets the same arguments.
    QCOMPARE(QByteArray(plan.shellArgv.front()), QByteArrayLiteral("/bin/sh"));
    // shellArgv is argv with the shell's path put in front, hence one entry longer.
    QCOMPARE(plan.shellArgv.size(), plan.argv.size() + 1);
}

// No arguments gives EINVAL, a shell form with an empty shell path gives ENOENT, and a working
// folder is kept as given.
void TestOProcessStop::planRefuses()
{
    char *none[] = {nullptr};
    OProcessChildPlan empty;
    int error = 0;
    QVERIFY(!empty.prepare({}, false, QByteArray(), {}, QString(), none, &error));
    QCOMPARE(error, EINVAL);

    OProcessChildPlan noShell;
    QVERIFY(!noShell.prepare({"ls"}, true, QByteArray(), {}, QString(), none, &error));
    QCOMPARE(error, ENOENT);

    OProcessChildPlan inFolder;
    QVERIFY(inFolder.prepare({"ls"}, false, QByteArray(), {}, QStringLiteral("/tmp"), none, &error));
    QCOMPARE(QByteArray(inFolder.workingDirectory), QByteArrayLiteral("/tmp"));
}

// atLeastMs is the shortest time the row's stop may take, for example 400 for asked and deaf: two
// graces of 200, one before SIGTERM and one before SIGKILL.
void TestOProcessStop::stop_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("graceMs");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("endingSignal");
    QTest::addColumn<int>("atLeastMs");

    // exec, so that the signal reaches the sleeping program itself; "ready"
    // once the shell has set its trap.
    QTest::newRow("ends on SIGTERM at once") << "echo ready; exec sleep 30" << 2000 << false << int(SIGTERM) << 0;
    QTest::newRow("ignores SIGTERM: SIGKILL after the grace")
        << "trap '' TERM; echo ready; while :; do sleep 0.05; done" << 300 << false << int(SIGKILL) << 300;
    QTest::newRow("asked: the grace, then SIGTERM") << "echo ready; exec sleep 30" << 300 << true << int(SIGTERM) << 300;
    QTest::newRow("asked and deaf: SIGTERM, then SIGKILL")
        << "trap '' TERM; echo ready; while :; do sleep 0.05; done" << 200 << true << int(SIGKILL) << 400;
    QTest::newRow("no grace: SIGKILL at once") << "trap '' TERM; echo ready; exec sleep 30" << 0 << false << int(SIGKILL) << 0;
    QTest::newRow("a stopped child is killed all the same")
        << "kill -STOP $$; sleep 30" << 200 << true << int(SIGKILL) << 200;
}

// Waits until the shell is ready, stops it, then checks both the time taken and the signal that
// ended it.
void TestOProcessStop::stop()
{
    QFETCH(QString, script);
    QFETCH(int, graceMs);
    QFETCH(bool, asked);
    QFETCH(int, endingSignal);
    QFETCH(int, atLeastMs);

    OProcess child;
    child << "sh" << "-c" << script;
    QSignalSpy exited(&child, &OProcess::processExited);
    QByteArray out;
    connect(&child, qOverload<OProcess *, char *, int>(&OProcess::receivedStdout), &child,
            [&out](OProcess *, char *buffer, int len) { out.append(buffer, len); });
    QVERIFY(child.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    // The shell must have set its trap (or stopped itself) before it is signalled.
    const auto stopped = [&child] {
        // The state letter sits two characters after the last ')', which ends the command name
        // even when that name holds a ')'; 'T' means stopped.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child.pid()));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) == "T";
    };
    QVERIFY(QTest::qWaitFor([&] { return out.contains("ready\n") || stopped(); }, vembatest::LongWait));
    QElapsedTimer clock;
    clock.start();
    child.stop(graceMs, asked);
    QVERIFY(exited.wait(vembatest::LongWait));
    // A coarse timer may fire a twentieth early.
    QVERIFY(clock.elapsed() >= atLeastMs * 19 / 20);
    QCOMPARE(child.exitSignal(), endingSignal);
    QVERIFY(!child.isStopping());
}

// The second child sleeps 3 s, longer than the 1500 ms grace, so any timer left from the first
// stop would reach it and set exitSignal.
void TestOProcessStop::stopOnlyHurriesItsChild()
{
    // The first child ends by itself within the grace; the next one, started
    // right away, must not get the signals meant for the first.
    OProcess child;
    child << "sh" << "-c" << "sleep 0.1";
    QSignalSpy exited(&child, &OProcess::processExited);
    QVERIFY(child.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    child.stop(1500, true);
    QVERIFY(exited.wait(vembatest::LongWait));
    QCOMPARE(child.exitSignal(), 0);

    child.clearArguments();
    child << "sh" << "-c" << "sleep 3";
    QVERIFY(child.start(OProcess::NotifyOnExit, OProcess::AllChannels));
    QVERIFY(exited.wait(vembatest::LongWait));
    QCOMPARE(exited.count(), 2);
    QCOMPARE(child.exitSignal(), 0);
    QVERIFY(child.exitedNormally());
}

VEMBA_TEST_MAIN_CORE(TestOProcessStop)
#include "tst_oprocessstop.moc"
