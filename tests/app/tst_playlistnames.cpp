/*
 * Checks that media files whose names are not valid UTF-8 are never added under a decoded name and
 * never dropped without a word, whether they arrive as a launcher document or by adding a whole
 * folder. Each test writes its files by raw byte names with POSIX calls, since a QString cannot
 * carry those bytes back to the file system. It then drives a Player and checks its warning, its
 * message box and its playlist rows through PlayerTestAccess. The last test holds
 * FileNames::entries and FileNames::undecodable up against what QDir lists over a folder with
 * every kind of entry.
 */
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "filenames.h"
#include "oprocess.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qcopchannel.h"
#include "qpeapplication.h"
#include "testenv.h"
#include "testmedia.h"

#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Reads the Player state the checks below need.
class PlayerTestAccess
{
public:
    // Both flags must be clear once a rejected document has been dealt with; either one set means
    // an add or a play is still pending.
    static bool adding(Player &p) { return p.isAddingFiles() || p.isPlayAfterIdentify(); }
    // A null process counts as idle, so a player that never started mplayer is not busy.
    static bool busy(Player &p) { return p.isIdentifying() || (p.process && p.process->isRunning()); }
    static QStringList rows(Player &p)
    {
        QStringList names;
        // Column 0 of each top-level row holds the name shown, read in playlist order.
        for (int i = 0; i < p.form->playlist->topLevelItemCount(); ++i)
            names << p.form->playlist->topLevelItem(i)->text(0);
        return names;
    }
};

// File names that are not valid UTF-8 cannot be carried as text: they are
// never added under a wrong name, and never left out without a word.
class TestPlaylistNames : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void launcherDocument_data();
    void launcherDocument();
    void folderAdd();
    void folderReadAsQDirListsIt();

private:
    // A file whose name is the bytes, in the media folder.
    bool make(const QByteArray &name, const QByteArray &bytes = testmedia::wavBytes(1));

    // Owns the whole tree, which is removed when the test object goes away; media is the folder
    // under it that holds the created files.
    QTemporaryDir tmp;
    QString media;
};

void TestPlaylistNames::initTestCase()
{
    QVERIFY(tmp.isValid());
    media = tmp.path() + QStringLiteral("/media");
    QVERIFY(QDir().mkpath(media));
}

// Goes through open and write so the name reaches the file system byte for byte; returns false if
// the file cannot be created or the write comes up short.
bool TestPlaylistNames::make(const QByteArray &name, const QByteArray &bytes)
{
    // Only the folder is encoded; the name's bytes are appended as they are, with no decoding step
    // in between.
    const QByteArray path = QFile::encodeName(media) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // A write that returns -1 or fewer bytes than asked leaves ok false.
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return ok;
}

void TestPlaylistNames::launcherDocument_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("said");
    // "said" is how the warning spells the name: each byte that does not decode appears as a
    // backslash-x escape.
    QTest::newRow("not UTF-8 at all") << QByteArray("\xff\xfe.wav") << QStringLiteral("\\xff\\xfe.wav");
    QTest::newRow("latin-1") << QByteArray("caf\xe9.wav") << QStringLiteral("caf\\xe9.wav");
}

void TestPlaylistNames::launcherDocument()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, said);
    // What a launcher can hand over: the name as text, U+FFFD where the bytes were.
    QVERIFY(make(name));
    // After decodeName the original bytes are gone, so this path no longer names the file on disk
    // and the player must notice that.
    const QString document = QFile::decodeName(QFile::encodeName(media) + '/' + name);
    Player p;
    // Both the folder and the escaped name are run through escape so their backslashes and dots
    // match literally; an expected message that never arrives fails the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
        QStringLiteral("^Not added from the folder %1, names that are not valid UTF-8: %2$")
            .arg(QRegularExpression::escape(media), QRegularExpression::escape(said))));
    QByteArray data;
    {
        // The string is serialised as the one argument that the setDocument(QString) message
        // carries.
        QDataStream out(&data, QIODevice::WriteOnly);
        out << document;
    }
    // Sent on the application's channel, as a launcher would, rather than by calling setDocument
    // directly.
    QCopChannel::send(QStringLiteral("QPE/Application/vemba2"), QStringLiteral("setDocument(QString)"), data);
    // Gives the event loop time to deliver the message and act on it.
    QTest::qWait(100);
    QVERIFY(!PlayerTestAccess::adding(p));
    QVERIFY(!PlayerTestAccess::busy(p));
    // The window says so too.
    auto *box = p.findChild<QMessageBox *>(QStringLiteral("unopenedBox"));
    QVERIFY(box && box->isVisible());
    // One file is counted, and the box shows its decoded name.
    QCOMPARE(box->text(), QStringLiteral("1 file could not be opened: %1 (its name is not valid UTF-8).")
                              .arg(QFileInfo(document).fileName()));
    ::unlink((QFile::encodeName(media) + '/' + name).constData());
}

void TestPlaylistNames::folderAdd()
{
    QVERIFY(make("good.wav"));
    QVERIFY(make("\xff\xfe.wav"));
    QVERIFY(make("caf\xe9.wav"));
    // Not a type that is added, so it is left out without being reported, even though its name is
    // not valid UTF-8 either.
    QVERIFY(make("caf\xe9.txt", "not a type that is added"));
    Player p;
    p.show();
    // One line for the whole folder, naming both.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
        QStringLiteral("^Not added from the folder %1, names that are not valid UTF-8: "
                       "(\\\\xff\\\\xfe\\.wav, caf\\\\xe9\\.wav|caf\\\\xe9\\.wav, \\\\xff\\\\xfe\\.wav)$")
            .arg(QRegularExpression::escape(media))));
    QVERIFY(p.addDirectory(QFileInfo(media)));
    // Lets the identification pass start before waiting for it to end.
    QTest::qWait(10);
    QVERIFY(QTest::qWaitFor([&p] { return !PlayerTestAccess::busy(p); }, vembatest::LongWait));
    // Only the one decodable media file gets a row.
    QCOMPARE(PlayerTestAccess::rows(p), QStringList{media + QStringLiteral("/good.wav")});
    // QDir cannot see them either, so they go by their bytes.
    for (const QByteArray &name : FileNames::undecodable(media))
        ::unlink((QFile::encodeName(media) + '/' + name).constData());
}

// A folder is read in one pass of its own; what it holds is what QDir
// would list, whatever kind each entry is.
void TestPlaylistNames::folderReadAsQDirListsIt()
{
    // A folder of its own, so files made by the other tests cannot mix in.
    QTemporaryDir dir;
    const QByteArray at = QFile::encodeName(dir.path()) + '/';
    // Creates an empty file by its raw name and reports whether it could.
    const auto touch = [&](const QByteArray &name) {
        const int fd = ::open((at + name).constData(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    };
    QVERIFY(touch("file.mp3"));
    // Hidden entries are left out by QDir without the Hidden filter, so entries must leave them
    // out too.
    QVERIFY(touch(".hidden.mp3"));
    QVERIFY(touch("caf\xe9.mp3"));
    QVERIFY(::mkdir((at + "folder").constData(), 0755) == 0);
    QVERIFY(::mkdir((at + ".hiddenfolder").constData(), 0755) == 0);
    QVERIFY(::symlink("file.mp3", (at + "tofile.mp3").constData()) == 0);
    QVERIFY(::symlink("folder", (at + "tofolder").constData()) == 0);
    // A dangling link, a pipe and a link to that pipe: QDir lists only the link to the pipe, so
    // each is a case entries must match.
    QVERIFY(::symlink("nowhere", (at + "broken.mp3").constData()) == 0);
    QVERIFY(::mkfifo((at + "pipe.mp3").constData(), 0644) == 0);
    QVERIFY(::symlink("pipe.mp3", (at + "topipe.mp3").constData()) == 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray sockName = at + "socket.mp3";
    // sun_path takes the name and a terminating zero; the address is zeroed and the check is
    // strict, which leaves room for that zero. A path too long to bind only means no socket entry,
    // and the expected list has none.
    if (size_t(sockName.size()) < sizeof address.sun_path) {
        std::memcpy(address.sun_path, sockName.constData(), size_t(sockName.size()));
        QVERIFY(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    }
    ::close(sock);

    QList<QByteArray> undecodable;
    // Decodable names come back as text, and the rest are appended as bytes to undecodable.
    QStringList read = FileNames::entries(dir.path(), &undecodable);
    // Sorted because entries is not held to any order, while listed comes sorted by QDir::Name.
    read.sort();
    QStringList listed = QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(read, listed);
    // Files, folders and links to them; the hidden entries, the dangling link, the pipe, the
    // socket and the undecodable name are all absent.
    QCOMPARE(read, (QStringList{"file.mp3", "folder", "tofile.mp3", "tofolder", "topipe.mp3"}));
    // The separate undecodable call must report the same bytes that entries collected.
    QCOMPARE(undecodable, FileNames::undecodable(dir.path()));
    QCOMPARE(undecodable, QList<QByteArray>{"caf\xe9.mp3"});
}

VEMBA_TEST_MAIN_APP(TestPlaylistNames, QPEApplication)
#include "tst_playlistnames.moc"
