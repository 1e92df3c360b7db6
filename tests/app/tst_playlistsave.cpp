#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

#include "config.h"
#include "filedialog.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "savedialog.h"
#include "qpeapplication.h"
#include "slfileselector.h"
#include "testenv.h"
#include "testfiles.h"


class PlayerTestAccess
{
public:
    static void savePlaylistAs(Player &p) { p.savePlaylistAs(); }
    static PlaylistView *playlist(Player &p) { return p.form->playlist; }
    static bool restoreEnded(Player &p) { return p.restore.hasEnded(); }
};

// A playlist write that cannot be completed leaves the old file as it was
// and says so, whichever way the write was asked for.
class TestPlaylistSave : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void closeSaysWhatFailedAndAsks();
    void closeSaysWhenTheSavedListCannotBeComposed_data();
    void closeSaysWhenTheSavedListCannotBeComposed();

private:
    QTemporaryDir tmp;
};

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

void TestPlaylistSave::initTestCase()
{
    QVERIFY(tmp.isValid());
}

void TestPlaylistSave::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("throughTheMenu");
    QTest::newRow("automatic save") << false;
    QTest::newRow("Save playlist...") << true;
}

void TestPlaylistSave::fullDiskKeepsTheOldFile()
{
    QFETCH(bool, throughTheMenu);
    const QString target = tmp.path() + QStringLiteral("/list.m3u");
    const QByteArray old("/m/old-one.mp3\n/m/old-two.mp3\n");
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(old);
    }
    Player p;
    p.show();
    for (int i = 0; i < 2000; ++i)
        PlayerTestAccess::playlist(p)->addToPlaylist(QStringLiteral("/m/row-%1.mp3").arg(i), MediaInfo());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
        QStringLiteral("^Could not write the playlist %1: .+").arg(QRegularExpression::escape(target))));
    QString shown;
    {
        vembatest::FileSizeLimit limit(1024);
        QVERIFY(limit.isSet());
        if (throughTheMenu) {
            savedialog::failWhenShown(this, target, true, &shown);
            PlayerTestAccess::savePlaylistAs(p);
        } else {
            QVERIFY(!p.savePlaylist(target));
        }
    }
    QCOMPARE(readFile(target), old);
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList{QStringLiteral("list.m3u")});
    if (throughTheMenu)
        QVERIFY(shown.contains(target));
}

// The exit save is made at the close, while the window can still say that
// it failed and why; the user stays (the default) or closes anyway.
void TestPlaylistSave::closeSaysWhatFailedAndAsks()
{
    {
        Config cfg(QStringLiteral("vemba2"), Config::User);
        cfg.setGroup(QStringLiteral("Playlist"));
        cfg.writeEntry(QStringLiteral("saveplaylist"), true);
    }
    const QString saved = Player::autoPlaylistPath();
    QVERIFY(QDir().mkpath(QFileInfo(saved).path()));
    const QByteArray old("/m/old-one.mp3\n");
    {
        QFile f(saved);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(old);
    }
    auto p = std::make_unique<Player>();
    p->show();
    for (int i = 0; i < 2000; ++i)
        PlayerTestAccess::playlist(*p)->addToPlaylist(QStringLiteral("/m/row-%1.mp3").arg(i), MediaInfo());

    vembatest::FileSizeLimit limit(1024);
    QVERIFY(limit.isSet());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Y}) {
        QString shown;
        bool asked = false;
        // The box comes once the close has made its saves.
        std::function<void()> answer = [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                QTimer::singleShot(10, this, answer);
                return;
            }
            asked = true;
            shown = box->text();
            QTest::keyClick(box, key);
        };
        QTimer::singleShot(0, this, answer);
        p->close();
        QVERIFY(asked);
        QVERIFY2(shown.contains(saved) && shown.contains(QLatin1String("File too large")), qPrintable(shown));
        // Return takes No, the default: the window stays.
        QCOMPARE(p->isVisible(), key == Qt::Key_Return);
        QCOMPARE(readFile(saved), old);
    }
    // Closed anyway: the destructor does not try again behind the user's back.
    p.reset();
    QCOMPARE(readFile(saved), old);
}

// A saved playlist that could not be read whole cannot take the run's
// changes without losing its own: it stays, and the close's box says so as
// for a failed write.
void TestPlaylistSave::closeSaysWhenTheSavedListCannotBeComposed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("larger than the read bound") << "large" << "larger than 64 MiB";
    QTest::newRow("a folder") << "folder" << "could not be read (not a regular file)";
}

void TestPlaylistSave::closeSaysWhenTheSavedListCannotBeComposed()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    {
        Config cfg(QStringLiteral("vemba2"), Config::User);
        cfg.setGroup(QStringLiteral("Playlist"));
        cfg.writeEntry(QStringLiteral("saveplaylist"), true);
    }
    const QString saved = Player::autoPlaylistPath();
    QDir(QFileInfo(saved).path()).removeRecursively();
    QVERIFY(QDir().mkpath(QFileInfo(saved).path()));
    qint64 size = 0;
    if (kind == QLatin1String("large")) {
        QFile f(saved);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray line = "/media/usb-not-mounted/" + QByteArray(1000, 'x') + ".mp3\n";
        while (size <= 64 * 1024 * 1024)
            size += f.write(line);
    } else {
        QVERIFY(QDir().mkpath(saved));
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Playlist: ")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
        QStringLiteral("^Could not save the playlist %1: .+").arg(QRegularExpression::escape(saved))));
    auto p = std::make_unique<Player>();
    p->show();
    QTRY_VERIFY_WITH_TIMEOUT(PlayerTestAccess::restoreEnded(*p), 60000);
    PlayerTestAccess::playlist(*p)->addToPlaylist(QStringLiteral("/m/row.mp3"), MediaInfo());

    QString shown;
    bool asked = false;
    std::function<void()> answer = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, this, answer);
            return;
        }
        asked = true;
        shown = box->text();
        QTest::keyClick(box, Qt::Key_Y);
    };
    QTimer::singleShot(0, this, answer);
    p->close();
    QVERIFY(asked);
    QVERIFY2(shown.contains(saved) && shown.contains(reason), qPrintable(shown));
    QVERIFY(!p->isVisible());
    p.reset();
    if (kind == QLatin1String("large"))
        QCOMPARE(QFileInfo(saved).size(), size);
    else
        QVERIFY(QFileInfo(saved).isDir());
    QDir(QFileInfo(saved).path()).removeRecursively();
}

VEMBA_TEST_MAIN_APP(TestPlaylistSave, QPEApplication)
#include "tst_playlistsave.moc"
