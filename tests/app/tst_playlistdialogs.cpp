#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "filedialog.h"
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
    void fileDialogPath_data();
    void fileDialogPath();
    void fileDialogSelectingAFile();
    void fileDialogOpenMode_data();
    void fileDialogOpenMode();
};

void TestPlaylistDialogs::setHistory_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("history");
    QTest::newRow("empty pieces dropped") << "a,,b," << QStringList{"a", "b"} << "a,b";
    QTest::newRow("empty") << "" << QStringList{} << "";
    QTest::newRow("repeats kept") << "a,a" << QStringList{"a", "a"} << "a,a";
    QTest::newRow("escaped comma")
        << "http://h/x%2Cy,mms://m" << QStringList{"http://h/x,y", "mms://m"}
        << "http://h/x%2Cy,mms://m";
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
    QCOMPARE(dialog.objectName(), QStringLiteral("Open URL..."));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Open URL..."));
    dialog.show();
    QSignalSpy accepted(&dialog, &QDialog::accepted);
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
    QTest::keyClick(dialog.combo->lineEdit(), Qt::Key_Return);
    QCOMPARE(dialog.text(), QStringLiteral("http://b"));
    QCOMPARE(dialog.history(), QStringLiteral("http://a,http://b"));
}

void TestPlaylistDialogs::fileDialogPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("openFolder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder opened") << "playlist" << true << "$T/a/b/playlist.m3u";
    QTest::newRow("extension always appended") << "list.m3u" << true << "$T/a/b/list.m3u.m3u";
    QTest::newRow("empty name") << "" << true << "$T/a/b/.m3u";
    QTest::newRow("no folder opened: working folder") << "playlist" << false << "$C/playlist.m3u";
}

void TestPlaylistDialogs::fileDialogPath()
{
    QFETCH(QString, name);
    QFETCH(bool, openFolder);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    QVERIFY(QDir().mkpath(tmp.path() + QStringLiteral("/a/b")));
    expected.replace(QStringLiteral("$T"), tmp.path());
    expected.replace(QStringLiteral("$C"), QDir::currentPath());

    FileDialog dialog(1, QStringLiteral("*.m3u"), nullptr, nullptr, true);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Save..."));
    dialog.setFileName(name);
    dialog.setExtension(QStringLiteral("m3u"));
    if (openFolder) {
        dialog.selector->setCurrentDir(tmp.path() + QStringLiteral("/a"));
        QTreeWidget *list = dialog.selector->listWidget();
        const QList<QTreeWidgetItem *> found = list->findItems(QStringLiteral("b"), Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("FileDialog::dirOpened(): ") + expected));
        emit list->itemActivated(found.first(), 0);
    }
    dialog.show();
    QSignalSpy accepted(&dialog, &QDialog::accepted);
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
    dialog.setFileName(QStringLiteral("playlist"));
    dialog.setExtension(QStringLiteral("m3u"));
    dialog.selector->setCurrentDir(tmp.path());
    QTreeWidget *list = dialog.selector->listWidget();
    const QList<QTreeWidgetItem *> found = list->findItems(QStringLiteral("old.list.m3u"), Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    emit list->itemActivated(found.first(), 0);
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(dialog.lineEdit->text(), QStringLiteral("old"));
    dialog.accept();
    QCOMPARE(dialog.filePath(), tmp.path() + QStringLiteral("/old.m3u"));
}

void TestPlaylistDialogs::fileDialogOpenMode_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");
    QTest::newRow("matching extension") << "mp3" << "song.mp3";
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
    QTreeWidget *list = dialog.selector->listWidget();
    const QList<QTreeWidgetItem *> found = list->findItems(QStringLiteral("song.mp3"), Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    emit list->itemActivated(found.first(), 0);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(dialog.fileName(), expected);
    QCOMPARE(dialog.filePath(), tmp.path() + QLatin1Char('/') + expected);
}

VEMBA_TEST_MAIN(TestPlaylistDialogs)
#include "tst_playlistdialogs.moc"
