#pragma once

// Files that are not what they seem, for the tests of what reads and writes
// data files.

#include <QDir>
#include <QFile>
#include <QString>
#include <QtTest/QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace vembatest {

// The rows of a table over paths that are not regular files.
inline void addNonRegularRows()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << QStringLiteral("fifo");
    QTest::newRow("device") << QStringLiteral("device");
    QTest::newRow("folder") << QStringLiteral("folder");
}

// Puts a thing of that kind at path: a FIFO (opening it for reading waits for
// a writer), a device (a link to /dev/zero, which never ends) or a folder.
inline bool makeNonRegular(const QString &kind, const QString &path)
{
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == QLatin1String("device"))
        return QFile::link(QStringLiteral("/dev/zero"), path);
    return QDir().mkpath(path);
}

// Root may write anywhere, but not past the file-size limit: while this
// lives, a write beyond bytes fails as on a disk with that much room left.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = bytes;
        set = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isSet() const { return set; }

private:
    struct rlimit saved;
    void (*oldHandler)(int) = nullptr;
    bool set = false;
};

} // namespace vembatest
