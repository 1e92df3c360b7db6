/*
 * Qt Test cases that drive a real Player window to check playlist saving. A write stopped by a
 * file size limit must leave the earlier file byte for byte, and the exit save at the close must
 * report its failure and ask. The save dialog must write the file that the typed or clicked name
 * gives, and a saved list that could not be read whole must stay in place. The calls under test
 * block in their own event loops, so modal boxes are answered from inside them, either by timers
 * polling the active modal widget or by modaldialog::whenShown callbacks. The tests share tmp and
 * the document folder, and each one first clears what it uses.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

#include "config.h"
#include "modaldialog.h"
#include "filedialog.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "savedialog.h"
#include "qpeapplication.h"
#include "slfileselector.h"
#include "testenv.h"
#include "testfiles.h"


// Gives the tests Player's savePlaylistAs, its playlist view and its restore state, none of which
// are reached through Player's own calls here.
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
    void typedNameIsTheFileWritten_data();
    void typedNameIsTheFileWritten();
    void clickedFileIsTheFileWritten();
    void closeSaysWhenTheSavedListCannotBeComposed_data();
    void closeSaysWhenTheSavedListCannotBeComposed();

private:
    // Holds the target file of fullDiskKeepsTheOldFile; QTemporaryDir removes it with the test
    // object.
    QTemporaryDir tmp;
};

namespace {

// Returns a marker on failure, so a missing file compares unequal even to an expected empty
// content.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Answers the replace question with Y when it comes up while the timer
// (the caller's) runs; *asked gets its text.
void answerReplaceQuestion(QTimer *timer, QString *asked)
{
    // Polls every 10 ms because the question comes up inside the nested event loop of the blocking
    // save; the timer is the connection's context, so the lambda goes with it.
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Other modal widgets, such as the file dialog still being closed, are passed over, and
        // polling goes on until the replace box itself is visible.
        if (!box || box->objectName() != QLatin1String("replacePlaylistBox") || !box->isVisible())
            return;
        // Stopping before the key press keeps a later tick from answering a second box.
        timer->stop();
        *asked = box->text();
        QTest::keyClick(box, Qt::Key_Y);
    });
    timer->start();
}

// Answers the close's question with key once it comes up (the close makes
// its saves first); *shown gets its text, which stays empty if it never came.
void answerCloseQuestion(QTimer *timer, Qt::Key key, QString *shown)
{
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        // Any message box counts, since the close shows only its own question once its saves are
        // done.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer->stop();
        *shown = box->text();
        QTest::keyClick(box, key);
    });
    timer->start();
}

QStringList filesIn(const QString &folder)
{
    // Hidden files are listed too, so a leftover temporary file from a failed write would show up
    // in the comparisons.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

void TestPlaylistSave::initTestCase()
{
    // Later rows build paths on tmp, so a failed creation stops the run here.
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
    // The rows "/m/row-0.mp3" and on take at least 13 bytes each, so 2000 of them are far over the
    // 1024-byte limit and the write must fail partway.
    for (int i = 0; i < 2000; ++i)
        PlayerTestAccess::playlist(p)->addToPlaylist(QStringLiteral("/m/row-%1.mp3").arg(i), MediaInfo());

    // The failed write warns once; the regex pins that warning to this target, and anything else
    // stays a failure.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
        QStringLiteral("^Could not write the playlist %1: .+").arg(QRegularExpression::escape(target))));
    QString shown;
    {
        // The limit is scoped so it is lifted again before the file is read back and compared.
        vembatest::FileSizeLimit limit(1024);
        QVERIFY(limit.isSet());
        if (throughTheMenu) {
            // The dialog hook is set before the blocking call; shown receives the text that is
            // checked at the end.
            savedialog::failWhenShown(this, target, true, &shown);
            PlayerTestAccess::savePlaylistAs(p);
        } else {
            QVERIFY(!p.savePlaylist(target));
        }
    }
    QCOMPARE(readFile(target), old);
    // Only list.m3u may remain: no partial or temporary file beside it.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList{QStringLiteral("list.m3u")});
    if (throughTheMenu)
        QVERIFY(shown.contains(target));
}

// The exit save is made at the close, while the window can still say that
// it failed and why; the user stays (the default) or closes anyway.
void TestPlaylistSave::closeSaysWhatFailedAndAsks()
{
    {
        // Turns on the exit save so that closing the window writes the automatic playlist.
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

    // The limit stays set for the whole test, the destructor at reset included.
    vembatest::FileSizeLimit limit(1024);
    QVERIFY(limit.isSet());
    // Return comes first and keeps the window, so the second round with Y still has a window to
    // close.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Y}) {
        QString shown;
        QTimer answering;
        answerCloseQuestion(&answering, key, &shown);
        p->close();
        answering.stop();
        QVERIFY(!shown.isEmpty());
        // The box must name the file and give the system's reason for the failed write.
        QVERIFY2(shown.contains(saved) && shown.contains(QLatin1String("File too large")), qPrintable(shown));
        // Return takes No, the default: the window stays.
        QCOMPARE(p->isVisible(), key == Qt::Key_Return);
        // Each attempt, kept or closed, must leave the old content untouched.
        QCOMPARE(readFile(saved), old);
    }
    // Closed anyway: the destructor does not try again behind the user's back.
    p.reset();
    QCOMPARE(readFile(saved), old);
}

// "Save playlist..." writes the file the typed name names: the extension
// is added only to a name that does not end in it, in any case, and the
// question before replacing is about that file.
void TestPlaylistSave::typedNameIsTheFileWritten_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<bool>("byKeys");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("asked");
    // Each row gives the typed name, the files already there, whether to confirm by Return or by
    // OK, the file expected, and whether the replace question must come. For example "party.2025"
    // does not end in .m3u, so party.2025.m3u is written and party.2025 is left alone; "MIX.M3U"
    // already ends in it in another case, so it is written as typed.
    QTest::newRow("mix") << "mix" << QStringList{} << true << "mix.m3u" << false;
    QTest::newRow("mix, there already") << "mix" << QStringList{"mix.m3u"} << false << "mix.m3u" << true;
    QTest::newRow("mix.m3u") << "mix.m3u" << QStringList{} << false << "mix.m3u" << false;
    QTest::newRow("mix.m3u, there already") << "mix.m3u" << QStringList{"mix.m3u"} << true << "mix.m3u" << true;
    QTest::newRow("mix.m3u beside mix.m3u.m3u")
        << "mix.m3u" << QStringList{"mix.m3u.m3u"} << true << "mix.m3u" << false;
    QTest::newRow("MIX.M3U") << "MIX.M3U" << QStringList{"mix.m3u"} << false << "MIX.M3U" << false;
    QTest::newRow("party.2025 beside party.2025")
        << "party.2025" << QStringList{"party.2025"} << true << "party.2025.m3u" << false;
}

void TestPlaylistSave::typedNameIsTheFileWritten()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, existing);
    QFETCH(bool, byKeys);
    QFETCH(QString, written);
    QFETCH(bool, asked);
    const QString docs = QPEApplication::documentDir();
    QVERIFY(QDir().mkpath(docs));
    // The document folder is shared by the rows, so it is emptied before each one.
    for (const QString &name : filesIn(docs))
        QVERIFY(QFile::remove(docs + QLatin1Char('/') + name));
    const QByteArray old("/m/old.mp3\n");
    for (const QString &name : std::as_const(existing)) {
        QFile f(docs + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }

    Player p;
    p.show();
    PlayerTestAccess::playlist(p)->addToPlaylist(QStringLiteral("/m/new.mp3"), MediaInfo());
    QTimer answering;
    QString question;
    QString problem;
    modaldialog::whenShown<FileDialog>([&](FileDialog *dialog) {
        QLineEdit *field = dialog->lineEdit;
        // Typing goes to the name from the start, not to the list.
        QCOMPARE(dialog->focusWidget(), field);
        // Ctrl+A selects any prefilled name so the typed text replaces it instead of joining it.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, typed);
        QCOMPARE(field->text(), typed);
        answerReplaceQuestion(&answering, &question);
        // The answering timer is started before the dialog ends, because the replace question is
        // shown after it closes, inside savePlaylistAs.
        modaldialog::end(dialog, byKeys ? modaldialog::ReturnKey : modaldialog::OkButton);
    }, &problem);
    PlayerTestAccess::savePlaylistAs(p);
    answering.stop();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    const QString path = docs + QLatin1Char('/') + written;
    QCOMPARE(readFile(path), QByteArray("/m/new.mp3\n"));
    // The question must come exactly when the row says, and then name the full path written.
    QCOMPARE(!question.isEmpty(), asked);
    if (asked)
        QVERIFY2(question.contains(path), qPrintable(question));
    // The folder must hold the existing files plus the written one, nothing more.
    QStringList expected = existing;
    if (!expected.contains(written))
        expected << written;
    expected.sort();
    QCOMPARE(filesIn(docs), expected);
    // Files other than the one written keep their old content.
    for (const QString &name : std::as_const(existing)) {
        if (name != written)
            QCOMPARE(readFile(docs + QLatin1Char('/') + name), old);
    }
}

// A click on a listed file names it; OK replaces that very file, after asking.
void TestPlaylistSave::clickedFileIsTheFileWritten()
{
    const QString docs = QPEApplication::documentDir();
    QVERIFY(QDir().mkpath(docs));
    for (const QString &name : filesIn(docs))
        QVERIFY(QFile::remove(docs + QLatin1Char('/') + name));
    // Two dots in the name check that an existing .m3u name is kept whole when clicked.
    const QString target = docs + QStringLiteral("/old.party.m3u");
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("/m/old.mp3\n");
    }
    Player p;
    p.show();
    PlayerTestAccess::playlist(p)->addToPlaylist(QStringLiteral("/m/new.mp3"), MediaInfo());
    QTimer answering;
    QString question;
    QString problem;
    QString named;
    modaldialog::whenShown<FileDialog>([&](FileDialog *dialog) {
        QTreeWidget *list = dialog->selector->listWidget();
        const QList<QTreeWidgetItem *> found = list->findItems(QStringLiteral("old.party.m3u"), Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        // The click lands at the centre of the item's rectangle, in viewport coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
        // The line edit is read right after the click, before OK, to show that the click alone
        // named the file.
        named = dialog->lineEdit->text();
        answerReplaceQuestion(&answering, &question);
        modaldialog::end(dialog, modaldialog::OkButton);
    }, &problem);
    PlayerTestAccess::savePlaylistAs(p);
    answering.stop();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(named, QStringLiteral("old.party.m3u"));
    QVERIFY2(question.contains(target), qPrintable(question));
    QCOMPARE(readFile(target), QByteArray("/m/new.mp3\n"));
    QCOMPARE(filesIn(docs), QStringList{QStringLiteral("old.party.m3u")});
}

// A saved playlist that could not be read whole cannot take the run's
// changes without losing its own: it stays, and the close's box says so as
// for a failed write.
void TestPlaylistSave::closeSaysWhenTheSavedListCannotBeComposed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Each row makes the saved playlist unreadable in its own way, and the close box must give the
    // matching reason.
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
    // Clears leftovers, such as the folder the previous row made at the playlist path.
    QDir(QFileInfo(saved).path()).removeRecursively();
    QVERIFY(QDir().mkpath(QFileInfo(saved).path()));
    qint64 size = 0;
    if (kind == QLatin1String("large")) {
        QFile f(saved);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Each line is 1028 bytes, so the loop stops after 65281 lines at 67108868 bytes, just
        // past 64 MiB.
        const QByteArray line = "/media/usb-not-mounted/" + QByteArray(1000, 'x') + ".mp3\n";
        while (size <= 64 * 1024 * 1024)
            size += f.write(line);
    } else {
        // A folder at the playlist's path cannot be read as a regular file.
        QVERIFY(QDir().mkpath(saved));
    }
    // The failed read of the saved list and the failed save each warn once, and both are expected.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Playlist: ")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
        QStringLiteral("^Could not save the playlist %1: .+").arg(QRegularExpression::escape(saved))));
    auto p = std::make_unique<Player>();
    p->show();
    // The restore must be over before a row is added, so the row counts as a change made during
    // the run.
    QTRY_VERIFY_WITH_TIMEOUT(PlayerTestAccess::restoreEnded(*p), vembatest::LongWait);
    PlayerTestAccess::playlist(*p)->addToPlaylist(QStringLiteral("/m/row.mp3"), MediaInfo());

    QString shown;
    QTimer answering;
    // Y closes anyway, so the window must be gone afterwards.
    answerCloseQuestion(&answering, Qt::Key_Y, &shown);
    p->close();
    answering.stop();
    QVERIFY(!shown.isEmpty());
    QVERIFY2(shown.contains(saved) && shown.contains(reason), qPrintable(shown));
    QVERIFY(!p->isVisible());
    p.reset();
    // An unchanged size or a remaining folder shows that neither the close nor the destructor
    // rewrote the saved list.
    if (kind == QLatin1String("large"))
        QCOMPARE(QFileInfo(saved).size(), size);
    else
        QVERIFY(QFileInfo(saved).isDir());
    // Removes the 64 MiB file or the folder so later tests start from an empty folder.
    QDir(QFileInfo(saved).path()).removeRecursively();
}

VEMBA_TEST_MAIN_APP(TestPlaylistSave, QPEApplication)
#include "tst_playlistsave.moc"
