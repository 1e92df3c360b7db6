/*
 * Checks DataFile::write in a fresh temporary folder for each test row. A replaced file must keep
 * its permission bits, and a new one gets them from the umask. A symbolic link written through
 * must stay a link, with the file it finally names updated. A write killed midway leaves a hidden
 * temporary, and the next write of the same file removes it. Each test makes its files with the
 * helpers below, calls DataFile::write, then inspects the mode, the link texts, the contents and
 * every entry left in the folder.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "datafile.h"
#include "testenv.h"

#include <csignal>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Replacing a data file: what it was (its mode, a link) stays so, and
// nothing is left beside it.
class TestDataFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void modeIsKept_data();
    void modeIsKept();
    void linkStaysALink_data();
    void linkStaysALink();
    void temporaryOfACutWriteGoesAtTheNext();

private:
    // Returns the whole contents, or the text "<missing>" when the file cannot be opened. A
    // comparison against expected contents then fails with a readable value instead of an empty
    // array.
    static QByteArray readFile(const QString &path);
    static bool writeFile(const QString &path, const QByteArray &bytes);
    QStringList entries() const;

    // Recreated by init before each test function and each data row, and removed with all it holds
    // by cleanup, so no row sees another row's files.
    std::unique_ptr<QTemporaryDir> dir;
};

QByteArray TestDataFile::readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// True only when the file opened truncated and every byte went out in the one write call.
bool TestDataFile::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QStringList TestDataFile::entries() const
{
    // Hidden and system names are included so the dot-prefixed temporaries of DataFile::write show
    // up. Sorting by name keeps comparisons stable.
    return QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                       QDir::Name);
}

void TestDataFile::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestDataFile::cleanup()
{
    dir.reset();
}

void TestDataFile::modeIsKept_data()
{
    // -1 means the file does not exist yet, so its mode comes from the umask alone.
    QTest::addColumn<int>("before");   // -1: no file yet
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("after");
    // With umask 077 a new file would get 0600 (0666 & ~077), so 0644 after the write shows the
    // old mode is copied rather than derived from the umask.
    QTest::newRow("0644 stays 0644") << 0644 << 077 << 0644;
    QTest::newRow("0600 stays 0600") << 0600 << 022 << 0600;
    QTest::newRow("0640 stays 0640") << 0640 << 022 << 0640;
    // 0666 & ~022 = 0644; likewise 0666 & ~027 = 0640 in the next row.
    QTest::newRow("a new file, umask 022") << -1 << 022 << 0644;
    QTest::newRow("a new file, umask 027") << -1 << 027 << 0640;
}

void TestDataFile::modeIsKept()
{
    QFETCH(int, before);
    QFETCH(int, umask);
    QFETCH(int, after);
    const QString path = dir->path() + QStringLiteral("/vemba2.conf");
    if (before >= 0) {
        QVERIFY(writeFile(path, "old\n"));
        // chmod sets the exact mode, whatever the umask did when writeFile created the file.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(before)), 0);
    }
    // The umask is process-wide. It is restored before any check below, because a failing QVERIFY
    // returns at once and would leave it set for later tests.
    const mode_t saved = ::umask(mode_t(umask));
    QString error;
    const bool written = DataFile::write(path, "new\n", &error);
    ::umask(saved);
    QVERIFY2(written, qPrintable(error));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Only the permission, set-id and sticky bits are compared; the file-type bits are masked off.
    QCOMPARE(int(st.st_mode & 07777), after);
    QCOMPARE(readFile(path), QByteArray("new\n"));
}

void TestDataFile::linkStaysALink_data()
{
    // The links from the saved file on, each "name>target"; the file the
    // last one names exists before ("old") or not.
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<bool>("targetExists");
    // Empty: the write succeeds; else the system's reason.
    QTest::addColumn<QString>("failure");
    QTest::newRow("to a file beside it") << QStringList{"list.m3u>real.m3u"} << true << "";
    QTest::newRow("to a file in another folder") << QStringList{"list.m3u>sub/real.m3u"} << true << "";
    QTest::newRow("by an absolute path") << QStringList{"list.m3u>$D/sub/real.m3u"} << true << "";
    QTest::newRow("through two links") << QStringList{"list.m3u>sub/next.m3u", "sub/next.m3u>../real.m3u"} << true << "";
    QTest::newRow("dangling, its folder there") << QStringList{"list.m3u>sub/real.m3u"} << false << "";
    QTest::newRow("dangling through two links") << QStringList{"list.m3u>next.m3u", "next.m3u>sub/real.m3u"} << false << "";
    QTest::newRow("dangling, its folder missing (a drive not mounted)")
        << QStringList{"list.m3u>$D/media/usb/real.m3u"} << false << "No such file or directory";
    // Each link names the other, so resolving never ends. Here the computed real path is list.m3u
    // itself, and no file is written before.
    QTest::newRow("a loop") << QStringList{"list.m3u>a.m3u", "a.m3u>list.m3u"} << false
                            << "Too many levels of symbolic links";
}

void TestDataFile::linkStaysALink()
{
    QFETCH(QStringList, links);
    QFETCH(bool, targetExists);
    QFETCH(QString, failure);
    const QString d = dir->path();
    QVERIFY(QDir().mkpath(d + QStringLiteral("/sub")));
    QStringList targets;
    for (QString link : links) {
        // $D stands for the test folder, making the target absolute.
        link.replace(QStringLiteral("$D"), d);
        const QString name = link.section(QLatin1Char('>'), 0, 0);
        const QString target = link.section(QLatin1Char('>'), 1);
        // symlink stores the target text as given and does not need it to exist, so dangling links
        // and loops can be made.
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(d + QLatin1Char('/') + name).constData()), 0);
        targets << target;
    }
    const QString last = links.constLast().section(QLatin1Char('>'), 0, 0);
    const QString lastTarget = targets.constLast();
    // The file the chain ends on: an absolute target is used as is, otherwise it is resolved
    // against the folder of the last link. For "sub/next.m3u>../real.m3u", d/sub + "/../real.m3u"
    // cleans to d/real.m3u.
    const QString real = QDir::cleanPath(lastTarget.startsWith(QLatin1Char('/'))
        ? lastTarget : QFileInfo(d + QLatin1Char('/') + last).path() + QLatin1Char('/') + lastTarget);
    if (targetExists)
        QVERIFY(writeFile(real, "old\n"));

    const QString path = d + QStringLiteral("/list.m3u");
    QString error;
    const bool written = DataFile::write(path, "new\n", &error);
    // An empty failure means success with an empty error string. Otherwise the error must equal
    // the system's message word for word.
    QCOMPARE(written, failure.isEmpty());
    QCOMPARE(error, failure);
    // Every link is as it was.
    for (int i = 0; i < links.size(); ++i) {
        const QString name = d + QLatin1Char('/') + links.at(i).section(QLatin1Char('>'), 0, 0);
        QVERIFY2(QFileInfo(name).isSymLink(), qPrintable(name));
        char raw[4096];
        // readlink adds no terminating zero, so the text is built from the returned length. It
        // must equal the target text, showing the link was neither replaced by a file nor
        // rewritten.
        const ssize_t n = ::readlink(QFile::encodeName(name).constData(), raw, sizeof raw);
        QCOMPARE(QString::fromLocal8Bit(raw, int(n)), targets.at(i));
    }
    // On failure an existing target keeps its old contents.
    if (failure.isEmpty())
        QCOMPARE(readFile(real), QByteArray("new\n"));
    else if (targetExists)
        QCOMPARE(readFile(real), QByteArray("old\n"));
    // Nothing but the links and the file they name.
    QStringList left;
    // Walks into sub as well, with hidden names, since a temporary may be hidden and in any folder
    // of the tree.
    QDirIterator it(d, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        // Any name containing ".vemba2-" counts as a leftover temporary.
        if (entry.fileName().contains(QLatin1String(".vemba2-")))
            left << entry.filePath();
    }
    QCOMPARE(left, QStringList());
}

// A write cut short by the program's death (here the file-size limit's
// signal, in the middle of writing the temporary) leaves its temporary;
// the next write of that file removes it, and nothing else.
void TestDataFile::temporaryOfACutWriteGoesAtTheNext()
{
    const QString path = dir->path() + QStringLiteral("/Playlist.m3u");
    QVERIFY(writeFile(path, "old\n"));
    // 256 KiB is four times the 65536-byte limit the child sets, so the write is cut while the
    // temporary is being written.
    const QByteArray big(256 * 1024, 'x');
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // In the child, no core file is written. Writing past 65536 bytes raises SIGXFSZ, which ends
    // the process. If _exit is reached instead, the parent's WIFSIGNALED check fails.
    if (child == 0) {
        struct rlimit none = {0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        struct rlimit small = {65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::signal(SIGXFSZ, SIG_DFL);
        DataFile::write(path, big);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGXFSZ);
    // The cut write leaves exactly one entry beside the original: its temporary, filled up to the
    // limit. The original still holds its old contents.
    QStringList cut = entries();
    cut.removeAll(QStringLiteral("Playlist.m3u"));
    QCOMPARE(cut.size(), 1);
    QVERIFY2(cut.at(0).startsWith(QLatin1String(".Playlist.m3u.vemba2-")), qPrintable(cut.at(0)));
    QCOMPARE(QFileInfo(dir->path() + QLatin1Char('/') + cut.at(0)).size(), 65536);
    QCOMPARE(readFile(path), QByteArray("old\n"));

    // Files that are no temporary of this file's, and one that another
    // process still writes (it holds the lock), stay.
    const QStringList others{QStringLiteral("Playlist.m3u.backup"), QStringLiteral("Playlist.m3u.IK7poX"),
                             QStringLiteral(".Playlist.m3u.vemba2-short"),
                             QStringLiteral(".Other.m3u.vemba2-AbC123"), QStringLiteral(".Playlist.m3u.vemba2-Busy12")};
    for (const QString &name : others)
        QVERIFY(writeFile(dir->path() + QLatin1Char('/') + name, "x"));
    // The lock is taken through a separate descriptor and held during the write below, standing
    // for another process still writing that temporary.
    const int busy = ::open(QFile::encodeName(dir->path() + QStringLiteral("/.Playlist.m3u.vemba2-Busy12")).constData(), O_RDWR);
    QVERIFY(busy >= 0);
    QCOMPARE(::flock(busy, LOCK_EX), 0);

    QString error;
    // This write must remove the cut write's temporary and nothing named in others, the locked one
    // included.
    QVERIFY2(DataFile::write(path, "new\n", &error), qPrintable(error));
    ::close(busy);
    QCOMPARE(readFile(path), QByteArray("new\n"));
    // The folder must hold exactly the others plus the file itself. Both lists are sorted so order
    // does not matter.
    QStringList expected = others;
    expected << QStringLiteral("Playlist.m3u");
    expected.sort();
    QStringList now = entries();
    now.sort();
    QCOMPARE(now, expected);
}

VEMBA_TEST_MAIN_CORE(TestDataFile)
#include "tst_datafile.moc"
