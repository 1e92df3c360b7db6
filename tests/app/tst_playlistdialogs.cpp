/*
 * Qt Test cases that drive InputDialog and FileDialog with real keys, clicks and modal exec()
 * runs, then check what each hands back. InputDialog keeps its address history as one comma-joined
 * string: setHistory() fills the combo box from it, and history() rebuilds it, including after a
 * confirmed entry. FileDialog builds a path from a folder, a typed name and an extension, in save
 * mode (first argument 1) or open mode (0). Modal runs use modaldialog::whenShown to act on the
 * dialog while exec() blocks, and the problem string it fills must stay empty.
 */
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "filedialog.h"
#include "modaldialog.h"
#include "qpeapplication.h"
#include "inputdialog.h"
#include "slfileselector.h"
#include "testenv.h"

// The stream-address dialog and its history, and the file dialog's result.
class TestPlaylistDialogs : public QObject
{
    Q_OBJECT
private slots:
    void setHistory_data();
    void setHistory();
    void historyRoundTrip_data();
    void historyRoundTrip();
    void returnAccepts();
    void typedDuplicateNotAdded();
    void historyOrderAfterConfirming_data();
    void historyOrderAfterConfirming();
    void fileDialogPath_data();
    void fileDialogPath();
    void fileDialogSelectingAFile();
    void fileDialogClickingAFile();
    void fileDialogOpenMode_data();
    void fileDialogOpenMode();
    void dialogsEndTheWayAUserDoes_data();
    void dialogsEndTheWayAUserDoes();
};

namespace {

// Highlights the entry and presses Return on the list, as a user opens it.
void openEntry(QTreeWidget *list, const QString &name)
{
    // Exactly one item must match; on a mismatch QCOMPARE returns only from this helper, and the
    // calling test goes on already marked failed.
    const QList<QTreeWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    list->setCurrentItem(found.first());
    // The list needs focus so the Return below reaches it and not the dialog's default button.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
}

// The save dialog as the player opens it, on a folder, named "playlist".
void showSaveDialogIn(FileDialog &dialog, const QString &folder)
{
    // Name and extension are set before the folder, and all of it before show(), matching the
    // order the player uses.
    dialog.setFileName(QStringLiteral("playlist"));
    dialog.setExtension(QStringLiteral("m3u"));
    dialog.selector->setCurrentDir(folder);
    dialog.show();
}

} // namespace

void TestPlaylistDialogs::setHistory_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("history");
    // Pieces are split on commas and empty ones skipped, so history() rebuilt from the combo's
    // items gives "a,b", not the input.
    QTest::newRow("empty pieces dropped") << "a,,b," << QStringList{"a", "b"} << "a,b";
    QTest::newRow("empty") << "" << QStringList{} << "";
    QTest::newRow("repeats kept") << "a,a" << QStringList{"a", "a"} << "a,a";
    // A stored "%2C" shows as a comma inside one item, and history() writes it back escaped, so
    // the string round-trips unchanged.
    QTest::newRow("escaped comma")
        << "http://h/x%2Cy,mms://m" << QStringList{"http://h/x,y", "mms://m"}
        << "http://h/x%2Cy,mms://m";
    // Other escapes, and a lowercase "%2c", are shown literally and written back literally.
    QTest::newRow("old history with other percent escapes")
        << "http://h/a%20b,http://h/%2c" << QStringList{"http://h/a%20b", "http://h/%2c"}
        << "http://h/a%20b,http://h/%2c";
}

void TestPlaylistDialogs::setHistory()
{
    QFETCH(QString, list);
    QFETCH(QStringList, items);
    QFETCH(QString, history);
    InputDialog dialog(nullptr, QStringLiteral("Open URL..."));
    dialog.setHistory(list);
    QStringList shown;
    for (int i = 0; i < dialog.combo->count(); ++i)
        shown << dialog.combo->itemText(i);
    QCOMPARE(shown, items);
    QCOMPARE(dialog.history(), history);
}

void TestPlaylistDialogs::historyRoundTrip_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("commas") << QStringList{"http://h/a,b", ",", "x,,y"};
    QTest::newRow("escape lookalikes") << QStringList{"http://h/a%2Cb", "%25", "%%2C%", "a%2,"};
    QTest::newRow("plain") << QStringList{"http://h/s", "/music/a.mp3"};
}

void TestPlaylistDialogs::historyRoundTrip()
{
    QFETCH(QStringList, entries);
    const QString joined = InputDialog::joinHistory(entries);
    QCOMPARE(joined.count(QLatin1Char(',')), entries.size() - 1);
    QCOMPARE(InputDialog::splitHistory(joined), entries);
}

void TestPlaylistDialogs::returnAccepts()
{
    InputDialog dialog(nullptr, QStringLiteral("Open URL..."));
    // The one string given to the constructor serves as both the object name and the window title.
    QCOMPARE(dialog.objectName(), QStringLiteral("Open URL..."));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Open URL..."));
    dialog.show();
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // Return in the empty edit field still accepts, and text() comes back empty.
    QTest::keyClick(dialog.combo->lineEdit(), Qt::Key_Return);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.text(), QString());
}

void TestPlaylistDialogs::typedDuplicateNotAdded()
{
    InputDialog dialog(nullptr, QStringLiteral("Open URL..."));
    dialog.setHistory(QStringLiteral("http://a,http://b"));
    dialog.show();
    dialog.combo->lineEdit()->setText(QStringLiteral("http://b"));
    // The typed address is already listed, so history() keeps both entries once each and in their
    // old order.
    QTest::keyClick(dialog.combo->lineEdit(), Qt::Key_Return);
    QCOMPARE(dialog.text(), QStringLiteral("http://b"));
    QCOMPARE(dialog.history(), QStringLiteral("http://a,http://b"));
}

void TestPlaylistDialogs::historyOrderAfterConfirming_data()
{
    QTest::addColumn<modaldialog::Ending>("how");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("history");

    // Return and OK leave one order: a new address first (the history is
    // most recent first), a listed one where it is.
    const struct { const char *name; modaldialog::Ending how; } endings[] = {
        {"Return", modaldialog::ReturnKey}, {"OK", modaldialog::OkButton}};
    // Each of the two endings gets the same four rows, so the table has 8.
    for (const auto &e : endings) {
        QTest::addRow("%s, a new address", e.name)
            << e.how << "http://c" << "http://c" << "http://c,http://a,http://b";
        QTest::addRow("%s, a listed address", e.name)
            << e.how << "http://a" << "http://a" << "http://a,http://b";
        QTest::addRow("%s, a listed address in other letters", e.name)
            << e.how << "HTTP://B" << "http://b" << "http://a,http://b";
        QTest::addRow("%s, an address inside a listed one", e.name)
            << e.how << "http://" << "http://" << "http://,http://a,http://b";
    }
}

void TestPlaylistDialogs::historyOrderAfterConfirming()
{
    QFETCH(modaldialog::Ending, how);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, history);

    InputDialog dialog(nullptr, QStringLiteral("Open URL..."));
    dialog.setHistory(QStringLiteral("http://a,http://b"));
    QString problem;
    QString offered;
    // exec() below blocks, so the dialog is worked only from inside this callback once it is
    // shown.
    modaldialog::whenShown<InputDialog>([&](InputDialog *shown) {
        QLineEdit *field = shown->combo->lineEdit();
        // Read before clear(), to see what the dialog pre-fills.
        offered = field->text();
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, typed);
        // The completion would finish the typed text into a listed one.
        field->setText(typed);
        modaldialog::end(shown, how);
    }, &problem);
    // Returns once modaldialog::end() has closed the dialog from within the callback.
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // It opens with the most recent address.
    QCOMPARE(offered, QStringLiteral("http://a"));
    QCOMPARE(dialog.text(), text);
    QCOMPARE(dialog.history(), history);
}

void TestPlaylistDialogs::fileDialogPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("openFolder");
    QTest::addColumn<QString>("expected");
    // "$T" and "$D" are swapped for the temporary folder and the documents folder in the test
    // body; the selector sits on "a" and opening "b" puts the file in a/b.
    QTest::newRow("folder opened") << "playlist" << true << "$T/a/b/playlist.m3u";
    QTest::newRow("extension given") << "list.m3u" << true << "$T/a/b/list.m3u";
    // The extension is recognised without regard to case, so no second ".m3u" is added.
    QTest::newRow("extension given in capitals") << "LIST.M3U" << true << "$T/a/b/LIST.M3U";
    // A suffix other than the extension does not count, so ".m3u" is still appended.
    QTest::newRow("another suffix") << "party.2025" << true << "$T/a/b/party.2025.m3u";
    // A name that is only the extension still gets it appended, while an empty name gives just
    // ".m3u".
    QTest::newRow("the extension alone") << ".m3u" << true << "$T/a/b/.m3u.m3u";
    QTest::newRow("empty name") << "" << true << "$T/a/b/.m3u";
    // With no folder opened through the list, the path falls back to
    // QPEApplication::documentDir().
    QTest::newRow("no folder opened: the folder shown") << "playlist" << false << "$D/playlist.m3u";
}

void TestPlaylistDialogs::fileDialogPath()
{
    QFETCH(QString, name);
    QFETCH(bool, openFolder);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    QVERIFY(QDir().mkpath(tmp.path() + QStringLiteral("/a/b")));
    expected.replace(QStringLiteral("$T"), tmp.path());
    expected.replace(QStringLiteral("$D"), QPEApplication::documentDir());

    // Mode 1 makes a save dialog; the test expects the title "Save..." for it, and "Open..." for
    // mode 0.
    FileDialog dialog(1, QStringLiteral("*.m3u"), nullptr, nullptr, true);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Save..."));
    dialog.setFileName(name);
    dialog.setExtension(QStringLiteral("m3u"));
    if (openFolder) {
        dialog.selector->setCurrentDir(tmp.path() + QStringLiteral("/a"));
        // ignoreMessage must be set before the debug line is printed: opening "b" logs the path
        // that would be saved.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("FileDialog::dirOpened(): ") + expected));
    }
    dialog.show();
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // Return on the list opens the folder; it does not confirm the dialog.
    if (openFolder)
        openEntry(dialog.selector->listWidget(), QStringLiteral("b"));
    QCOMPARE(accepted.count(), 0);
    QVERIFY(dialog.isVisible());
    // accept() logs the final path too, so it is expected before the Return that confirms.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("FileDialog::accept(): ") + expected));
    QTest::keyClick(dialog.lineEdit, Qt::Key_Return);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(dialog.filePath(), expected);
}

void TestPlaylistDialogs::fileDialogSelectingAFile()
{
    QTemporaryDir tmp;
    QFile f(tmp.path() + QStringLiteral("/old.list.m3u"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    FileDialog dialog(1, QStringLiteral("*.m3u"), nullptr, nullptr, true);
    showSaveDialogIn(dialog, tmp.path());
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // In save mode, Return on a highlighted file copies its name into the edit field and keeps the
    // dialog open.
    openEntry(dialog.selector->listWidget(), QStringLiteral("old.list.m3u"));
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(dialog.lineEdit->text(), QStringLiteral("old.list.m3u"));
    // The OK button confirms just as Return in the field does.
    QTest::mouseClick(dialog.buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(dialog.filePath(), tmp.path() + QStringLiteral("/old.list.m3u"));
}

// A click names a file, as a highlight by keys does not; a folder is not a name.
void TestPlaylistDialogs::fileDialogClickingAFile()
{
    QTemporaryDir tmp;
    QVERIFY(QDir().mkpath(tmp.path() + QStringLiteral("/sub")));
    QFile f(tmp.path() + QStringLiteral("/old.list.m3u"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    FileDialog dialog(1, QStringLiteral("*.m3u"), nullptr, nullptr, true);
    showSaveDialogIn(dialog, tmp.path());
    // The window must be exposed before visualItemRect() gives geometry a click can land on.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, vembatest::LongWait));
    QTreeWidget *list = dialog.selector->listWidget();
    const auto click = [list](const QString &name) {
        const QList<QTreeWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        // The click goes to the viewport at the item's centre, in the viewport's own coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    };
    click(QStringLiteral("sub"));
    // A folder click leaves the pre-set name "playlist" in place.
    QCOMPARE(dialog.lineEdit->text(), QStringLiteral("playlist"));
    click(QStringLiteral("old.list.m3u"));
    QCOMPARE(dialog.lineEdit->text(), QStringLiteral("old.list.m3u"));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QTest::mouseClick(dialog.buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(dialog.filePath(), tmp.path() + QStringLiteral("/old.list.m3u"));
}

void TestPlaylistDialogs::fileDialogOpenMode_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");
    QTest::newRow("matching extension") << "mp3" << "song.mp3";
    // With an empty extension the chosen file's base name is kept plus a trailing dot: "song.mp3"
    // gives "song.".
    QTest::newRow("empty extension") << "" << "song.";
}

void TestPlaylistDialogs::fileDialogOpenMode()
{
    QFETCH(QString, extension);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    QFile f(tmp.path() + QStringLiteral("/song.mp3"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    FileDialog dialog(0, QStringLiteral("*.mp3"), nullptr, nullptr, true);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Open..."));
    dialog.setExtension(extension);
    dialog.selector->setCurrentDir(tmp.path());
    dialog.show();
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    openEntry(dialog.selector->listWidget(), QStringLiteral("song.mp3"));
    // Unlike save mode, Return on a file in open mode accepts at once.
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(dialog.fileName(), expected);
    QCOMPARE(dialog.filePath(), tmp.path() + QLatin1Char('/') + expected);
}

void TestPlaylistDialogs::dialogsEndTheWayAUserDoes_data()
{
    QTest::addColumn<QString>("dialogKind");
    QTest::addColumn<modaldialog::Ending>("how");
    QTest::addColumn<int>("result");
    // Five endings for each of two dialog kinds give 10 rows; only Return and OK accept.
    const struct { const char *name; modaldialog::Ending how; int result; } endings[] = {
        {"Return", modaldialog::ReturnKey, QDialog::Accepted},
        {"OK", modaldialog::OkButton, QDialog::Accepted},
        {"Escape", modaldialog::EscapeKey, QDialog::Rejected},
        {"Cancel", modaldialog::CancelButton, QDialog::Rejected},
        {"close button", modaldialog::CloseButton, QDialog::Rejected},
    };
    for (const char *kind : {"stream address", "save"}) {
        for (const auto &e : endings)
            QTest::addRow("%s, %s", kind, e.name) << QString::fromLatin1(kind) << e.how << e.result;
    }
}

void TestPlaylistDialogs::dialogsEndTheWayAUserDoes()
{
    QFETCH(QString, dialogKind);
    QFETCH(modaldialog::Ending, how);
    QFETCH(int, result);
    // The dialog is created on the heap and owned here, so it is freed when the test returns;
    // field points into it and is used only before then.
    std::unique_ptr<QDialog> dialog;
    QLineEdit *field = nullptr;
    if (dialogKind == QLatin1String("save")) {
        // No name or folder is set, so the typed "mine" is saved as documentDir()/mine.m3u.
        auto *save = new FileDialog(1, QStringLiteral("*.m3u"), nullptr, nullptr, true);
        save->setExtension(QStringLiteral("m3u"));
        field = save->lineEdit;
        dialog.reset(save);
    } else {
        auto *address = new InputDialog(nullptr, QStringLiteral("Open URL..."));
        field = address->combo->lineEdit();
        dialog.reset(address);
    }
    QString problem;
    modaldialog::whenShown<QDialog>([&](QDialog *shown) {
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, QStringLiteral("mine"));
        modaldialog::end(shown, how);
    }, &problem);
    // Only an accepted save dialog logs a path; the others print nothing to expect.
    if (dialogKind == QLatin1String("save") && result == QDialog::Accepted)
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("FileDialog::accept(): ")
                                                    + QPEApplication::documentDir()
                                                    + QStringLiteral("/mine.m3u")));
    QCOMPARE(dialog->exec(), result);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // Every ending, accepting or rejecting, must leave the dialog hidden once exec() returns.
    QVERIFY(!dialog->isVisible());
}

VEMBA_TEST_MAIN(TestPlaylistDialogs)
#include "tst_playlistdialogs.moc"
