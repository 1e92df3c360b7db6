#pragma once

// Every test process gets a home of its own: settings, documents, the QCop
// runtime folder and mplayer's configuration never touch the real user's.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtTest/QtTest>
#include <cstdlib>

#include <sys/resource.h>

namespace vembatest {

// The bound of every wait for a condition. A wait ends as soon as its
// condition holds, so a long bound costs nothing; it only has to lie beyond
// what a slow or busy machine ever needs, so that no row depends on the
// machine's speed. A wait whose time is the behaviour under test states its
// own bound.
constexpr int LongWait = 120000;

class TestHome
{
public:
    TestHome()
    {
        dir.setAutoRemove(true);
        const QString home = dir.path();
        QDir(home).mkpath(QStringLiteral("Settings"));
        QDir(home).mkpath(QStringLiteral("Documents"));
        QDir(home).mkpath(QStringLiteral("runtime"));
        QDir(home).mkpath(QStringLiteral(".mplayer"));
        QFile cfg(home + QStringLiteral("/.mplayer/config"));
        if (cfg.open(QIODevice::WriteOnly))
            cfg.write("ao=null\nvo=null\n");
        QFile::setPermissions(home + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ::setenv("HOME", QFile::encodeName(home).constData(), 1);
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(home + QStringLiteral("/runtime")).constData(), 1);
        ::setenv("MPLAYER_HOME", QFile::encodeName(home + QStringLiteral("/.mplayer")).constData(), 1);
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

// While it lives, the system's bound on one argument vector (a quarter of
// the stack limit, 128 KiB at the least) is at its floor, for this program
// and the children it starts, so that a list of a few thousand names does
// not fit into one run.
class SmallArgumentLimit
{
public:
    SmallArgumentLimit()
    {
        ok = ::getrlimit(RLIMIT_STACK, &saved) == 0;
        rlimit small = saved;
        small.rlim_cur = 512 * 1024;
        ok = ok && ::setrlimit(RLIMIT_STACK, &small) == 0;
    }
    ~SmallArgumentLimit() { ::setrlimit(RLIMIT_STACK, &saved); }
    bool isSet() const { return ok; }

private:
    rlimit saved{};
    bool ok = false;
};

// A file under the tests' data folder (tests/engine/data/): the test's
// VEMBA_TEST_DATA is the tests' root or the engine folder, depending on who
// registered the test. Fatal when the file is missing.
inline QString dataPath(const QString &name)
{
    const QString root = qEnvironmentVariable("VEMBA_TEST_DATA");
    for (const QString &dir : {root + QStringLiteral("/engine/data/"), root + QStringLiteral("/data/")}) {
        if (QFile::exists(dir + name))
            return dir + name;
    }
    qFatal("missing test data");
    return QString();
}

// The bytes of a file under the tests' data folder.
inline QByteArray dataBytes(const QString &name)
{
    QFile file(dataPath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray dataFile(const QString &name)
{
    QFile file(dataPath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace vembatest

// Like QTEST_MAIN, with the temporary home set up before the application
// object exists. App is the application class to construct.
#define VEMBA_TEST_MAIN_APP(TestObject, App)                  \
    int main(int argc, char *argv[])                          \
    {                                                         \
        vembatest::TestHome home;                             \
        App app(argc, argv);                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);              \
        TestObject tc;                                        \
        QTEST_SET_MAIN_SOURCE_PATH                            \
        return QTest::qExec(&tc, argc, argv);                 \
    }

#define VEMBA_TEST_MAIN(TestObject) VEMBA_TEST_MAIN_APP(TestObject, QApplication)
#define VEMBA_TEST_MAIN_CORE(TestObject) VEMBA_TEST_MAIN_APP(TestObject, QCoreApplication)
