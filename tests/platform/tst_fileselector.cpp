/*
 * Exercises SlFileSelector on a folder tree built once under the document folder. It covers where
 * the selector starts, what it lists and in which order, how setFilter and reread relist, and how
 * the highlight moves. It also covers what activating a folder, ".." or a file emits, and how key
 * presses reach a receiver first. SuffixFilter stands in for a real filter and records which names
 * it was asked about, while names reads back the first column of the top-level items. Some tests
 * show the selector and wait for it to be exposed before sending input; others work on the list
 * without showing it.
 */
#include "qpeapplication.h"
#include "slfileselector.h"
#include "testenv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest/QtTest>

namespace {

// Lets through the files whose complete suffix is in the list, and counts
// what it was asked about.
class SuffixFilter : public SlFileSelectorFilter
{
public:
    explicit SuffixFilter(const QStringList &suffixes, QObject *parent = nullptr)
        : SlFileSelectorFilter(parent, "suffixes"), m_suffixes(suffixes)
    {
    }

    // completeSuffix is everything after the first dot, and contains is case-sensitive, so "b.MP3"
    // gives "MP3" and is refused by a list holding "mp3". Each call appends the file name, which
    // is why asked is mutable in this const method.
    bool isAddToList(QFileInfo &entry) const override
    {
        asked << entry.fileName();
        return m_suffixes.contains(entry.completeSuffix());
    }

    mutable QStringList asked;

private:
    QStringList m_suffixes;
};

// The texts of column 0 of the top-level items in the order shown, ".." included.
QStringList names(const SlFileSelector &sel)
{
    QStringList out;
    const QTreeWidget *list = sel.listWidget();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

// Creates an empty file: opening it for writing is enough, and it closes when f goes out of scope.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

class TestFileSelector : public QObject
{
    Q_OBJECT

private:
    // The document folder, filled once by initTestCase and read by the tests below.
    QString docs;

private slots:
    void initTestCase()
    {
        docs = QPEApplication::documentDir();
        QDir d(docs);
        QVERIFY(d.mkpath(QStringLiteral("Albums/Deep")));
        QVERIFY(d.mkpath(QStringLiteral("zeta")));
        QVERIFY(d.mkpath(QStringLiteral("My.Music")));
        // The hidden folder and .hidden.mp3 must never appear in a listing. My.Music is a folder
        // whose name has a dot, so it must be listed as a folder whatever a filter thinks of its
        // suffix.
        QVERIFY(d.mkpath(QStringLiteral(".hidden_folder")));
        // Albums/inner.mp3 is what the Albums listing shows after that folder is opened.
        for (const char *f : { "song.mp3", "Clip.avi", "notes.txt", "list.m3u", "b.MP3", ".hidden.mp3",
                               "Albums/inner.mp3" })
            touch(docs + QLatin1Char('/') + QLatin1String(f));
    }

    void startsInTheDocumentFolder()
    {
        // Empty paths make it start in the document folder; a given path is used as is.
        SlFileSelector sel{ QString(), QString() };
        QCOMPARE(sel.currentDir().absolutePath(), docs);
        SlFileSelector other(docs + QStringLiteral("/Albums"), QString());
        QCOMPARE(other.currentDir().absolutePath(), docs + QStringLiteral("/Albums"));
    }

    void listsFoldersFirstThenTheFilesTheFilterLetsThrough()
    {
        SlFileSelector sel{ QString(), QString() };
        sel.setListView();
        // No filter: every file, sorted without regard to case; no hidden ones.
        QCOMPARE(names(sel), QStringList({ "..", "Albums", "My.Music", "zeta", "b.MP3", "Clip.avi", "list.m3u",
                                           "notes.txt", "song.mp3" }));
        SuffixFilter filter({ "mp3", "avi" });
        sel.setFilter(&filter);
        QCOMPARE(sel.filter(), &filter);
        // Folders are always listed; the filter is asked about every file.
        QCOMPARE(names(sel), QStringList({ "..", "Albums", "My.Music", "zeta", "Clip.avi", "song.mp3" }));
        // Only files reach the filter, each once and in listing order. Folders and hidden files
        // never do, so one listing after setFilter accounts for all five calls.
        QCOMPARE(filter.asked, QStringList({ "b.MP3", "Clip.avi", "list.m3u", "notes.txt", "song.mp3" }));
    }

    void listsAgainAfterSetFilter()
    {
        SlFileSelector sel{ QString(), QString() };
        SuffixFilter mp3({ "mp3" });
        sel.setFilter(&mp3);
        QCOMPARE(names(sel), QStringList({ "..", "Albums", "My.Music", "zeta", "song.mp3" }));
        SuffixFilter lists({ "m3u", "txt" });
        sel.setFilter(&lists);
        QCOMPARE(names(sel), QStringList({ "..", "Albums", "My.Music", "zeta", "list.m3u", "notes.txt" }));
        // A filter deleted by its owner counts as none.
        auto *gone = new SuffixFilter({ "avi" });
        sel.setFilter(gone);
        // Clip.avi, the only file the avi filter lets through, comes last after the folders.
        QCOMPARE(names(sel).last(), QStringLiteral("Clip.avi"));
        delete gone;
        // reread lists again: the 9 entries are "..", three folders and the five visible files, as
        // with no filter.
        sel.reread();
        QCOMPARE(names(sel).size(), 9);
    }

    // What the page shows is its folder and filter of the moment it appears,
    // and it follows them at once while it is in view.
    void listShownFollowsChangesMadeWhileHidden()
    {
        SlFileSelector sel{ QString(), QString() };
        QTreeWidget *list = sel.listWidget();
        const auto shown = [list] {
            QStringList out;
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                out << list->topLevelItem(i)->text(0);
            return out;
        };
        SuffixFilter mp3({ "mp3" });
        sel.setFilter(&mp3);
        sel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sel, vembatest::LongWait));
        QCOMPARE(shown(), QStringList({ "..", "Albums", "My.Music", "zeta", "song.mp3" }));
        SuffixFilter lists({ "m3u" });
        sel.setFilter(&lists);
        QCOMPARE(shown(), QStringList({ "..", "Albums", "My.Music", "zeta", "list.m3u" }));
        sel.hide();
        // Changed while hidden; the listing of zeta must be in place when shown again.
        sel.setCurrentDir(docs + QStringLiteral("/zeta"));
        sel.show();
        // zeta is empty, so only ".." remains.
        QCOMPARE(shown(), QStringList({ ".." }));
    }

    void highlightAndSetSelectedNext()
    {
        SlFileSelector sel{ QString(), QString() };
        SuffixFilter filter({ "mp3", "avi" });
        sel.setFilter(&filter);
        // The highlight starts on the first entry after "..".
        QCOMPARE(sel.currentFile(false), docs + QStringLiteral("/Albums"));
        QCOMPARE(sel.currentFile(true), QString());
        // Each step moves one entry: Albums, My.Music, zeta, Clip.avi, song.mp3.
        QVERIFY(sel.setSelectedNext(true));
        QCOMPARE(sel.currentFile(false), docs + QStringLiteral("/My.Music"));
        QVERIFY(sel.setSelectedNext(true));
        QVERIFY(sel.setSelectedNext(true));
        QCOMPARE(sel.currentFile(false), docs + QStringLiteral("/Clip.avi"));
        QCOMPARE(sel.currentFile(true), docs + QStringLiteral("/Clip.avi"));
        QVERIFY(sel.setSelectedNext(true));
        QCOMPARE(sel.currentFile(false), docs + QStringLiteral("/song.mp3"));
        // At the end: without wrap it stays; with wrap it goes to the top.
        QVERIFY(!sel.setSelectedNext(false));
        QCOMPARE(sel.currentFile(false), docs + QStringLiteral("/song.mp3"));
        QVERIFY(sel.setSelectedNext(true));
        QCOMPARE(sel.listWidget()->currentItem()->text(0), QStringLiteral(".."));
        // ".." is no entry of the folder.
        QCOMPARE(sel.currentFile(false), QString());
        // Listing again keeps the highlight where it was.
        QVERIFY(sel.setSelected(QStringLiteral("song.mp3")));
        sel.reread();
        QCOMPARE(sel.currentFile(false), docs + QStringLiteral("/song.mp3"));
        QVERIFY(!sel.setSelected(QStringLiteral("notes.txt")));   // not listed
    }

    void activatingAFolderOpensIt()
    {
        SlFileSelector sel{ QString(), QString() };
        SuffixFilter filter({ "mp3" });
        sel.setFilter(&filter);
        sel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sel, vembatest::LongWait));
        QSignalSpy dirs(&sel, &SlFileSelector::dirOpened);
        QSignalSpy files(&sel, &SlFileSelector::fileSelected);

        // The highlight starts on Albums, the first entry after "..", so Return opens it.
        QCOMPARE(sel.currentFile(), docs + QStringLiteral("/Albums"));
        QTest::keyClick(sel.listWidget(), Qt::Key_Return);
        QCOMPARE(dirs.count(), 1);
        QCOMPARE(files.count(), 0);
        // dirOpened carries the opened folder as a QDir in its first argument.
        QCOMPARE(dirs.at(0).at(0).value<QDir>().absolutePath(), docs + QStringLiteral("/Albums"));
        QCOMPARE(sel.currentDir().absolutePath(), docs + QStringLiteral("/Albums"));
        // Inside Albums: "..", then Deep, then inner.mp3 let through by the mp3 filter.
        QCOMPARE(names(sel), QStringList({ "..", "Deep", "inner.mp3" }));

        // ".." goes back up and highlights the folder just left.
        QVERIFY(sel.setSelected(docs + QStringLiteral("/Albums")) == false);
        // docs/Albums is no entry of the folder now shown, so it cannot be selected; the ".." row
        // is made current by hand instead.
        sel.listWidget()->setCurrentItem(sel.listWidget()->topLevelItem(0));
        QTest::keyClick(sel.listWidget(), Qt::Key_Return);
        QCOMPARE(dirs.count(), 2);
        QCOMPARE(dirs.at(1).at(0).value<QDir>().absolutePath(), docs);
        QCOMPARE(sel.currentFile(), docs + QStringLiteral("/Albums"));
    }

    void activatingAFileSelectsIt()
    {
        SlFileSelector sel{ QString(), QString() };
        SuffixFilter filter({ "mp3" });
        sel.setFilter(&filter);
        sel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sel, vembatest::LongWait));
        QSignalSpy files(&sel, &SlFileSelector::fileSelected);
        QSignalSpy dirs(&sel, &SlFileSelector::dirOpened);

        // Return on a file emits fileSelected with its QFileInfo and does not change the folder.
        QVERIFY(sel.setSelected(QStringLiteral("song.mp3")));
        QTest::keyClick(sel.listWidget(), Qt::Key_Return);
        QCOMPARE(files.count(), 1);
        QCOMPARE(files.at(0).at(0).value<QFileInfo>().absoluteFilePath(), docs + QStringLiteral("/song.mp3"));

        // A double click does the same.
        QTreeWidget *list = sel.listWidget();
        QTreeWidgetItem *item = list->currentItem();
        const QPoint pos = list->visualItemRect(item).center();
        // A click, then a double click at the item's centre. The count going to 2 shows the double
        // click emitted once more, and the folder stays the same.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
        QCOMPARE(files.count(), 2);
        QCOMPARE(dirs.count(), 0);
        QCOMPARE(sel.currentDir().absolutePath(), docs);
    }

    void everyKeyPressIsOfferedFirst()
    {
        SlFileSelector sel{ QString(), QString() };
        sel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sel, vembatest::LongWait));
        QSignalSpy files(&sel, &SlFileSelector::fileSelected);
        QSignalSpy dirs(&sel, &SlFileSelector::dirOpened);
        QList<int> offered;
        // The receiver gets each key event with a handled flag before the list acts on it. Here it
        // claims Return and Space and ignores the event for every other key.
        connect(&sel, &SlFileSelector::keyPressed, this, [&offered](QKeyEvent *e, bool &handled) {
            offered << e->key();
            handled = e->key() == Qt::Key_Return || e->key() == Qt::Key_Space;
            if (!handled)
                e->ignore();
        });
        const QString first = sel.currentFile();
        QTest::keyClick(sel.listWidget(), Qt::Key_Return);
        QCOMPARE(dirs.count(), 0);             // taken by the receiver
        QCOMPARE(sel.currentFile(), first);
        QTest::keyClick(sel.listWidget(), Qt::Key_Down);   // not taken: the list moves
        QVERIFY(sel.currentFile() != first);
        // Each key reached the receiver exactly once, in the order pressed.
        QCOMPARE(offered, QList<int>({ Qt::Key_Return, Qt::Key_Down }));
        QCOMPARE(files.count(), 0);
    }

    // A receiver that acted on a letter leaves it accepted; the list's own
    // search for a name with that letter must not move the highlight then.
    void aKeyTheReceiverActedOnIsNotSearchedFor_data()
    {
        QTest::addColumn<bool>("acted");
        QTest::addColumn<QString>("highlighted");
        // banana.mp3 is highlighted first. Pressing A moves to alpha.mp3 by the list's search only
        // when the receiver ignored the event.
        QTest::newRow("acted on") << true << QStringLiteral("banana.mp3");
        QTest::newRow("left alone") << false << QStringLiteral("alpha.mp3");
    }

    void aKeyTheReceiverActedOnIsNotSearchedFor()
    {
        QFETCH(bool, acted);
        QFETCH(QString, highlighted);
        // A folder of its own, with three files whose first letters differ, so the search by
        // letter has one clear match.
        QTemporaryDir dir;
        for (const char *name : {"alpha.mp3", "banana.mp3", "cherry.mp3"})
            touch(dir.filePath(QLatin1String(name)));
        SlFileSelector sel(dir.path(), QString());
        // Key events arrive accepted, so not calling ignore is how this receiver acts on a key;
        // the handled flag is left untouched.
        connect(&sel, &SlFileSelector::keyPressed, this, [acted](QKeyEvent *e, bool &) {
            if (!acted)
                e->ignore();
        });
        QVERIFY(sel.setSelected(dir.filePath(QStringLiteral("banana.mp3"))));
        QTest::keyClick(sel.listWidget(), Qt::Key_A);
        QCOMPARE(QFileInfo(sel.currentFile()).fileName(), highlighted);
    }

    void theRootHasNoWayUp()
    {
        // The root has no parent, so no ".." row is listed.
        SlFileSelector sel(QStringLiteral("/"), QString());
        QCOMPARE(sel.currentDir().absolutePath(), QStringLiteral("/"));
        QVERIFY(!names(sel).contains(QStringLiteral("..")));
        sel.setCurrentDir(docs);
        QCOMPARE(names(sel).first(), QStringLiteral(".."));
        // A folder that does not exist is refused, and the current folder stays docs.
        sel.setCurrentDir(docs + QStringLiteral("/no such folder"));
        QCOMPARE(sel.currentDir().absolutePath(), docs);
    }
};

VEMBA_TEST_MAIN(TestFileSelector)
#include "tst_fileselector.moc"
