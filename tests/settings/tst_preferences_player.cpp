#include "testenv.h"

#include "config.h"
#include "fileselectionfilter.h"
#include "player.h"
#include "qpeapplication.h"
#include "shortcutpicker.h"
#include "slfileselector.h"
#include "modaldialog.h"
#include "tst_preferences_util.h"
#include "vembasettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace preferencestest;

class PlayerTestAccess
{
public:
    static void fileMenu(Player &player, int id) { player.fileMenu(id); }
};

namespace {

QString configPath()
{
    return QPEApplication::settingsDir() + QStringLiteral("/vemba2.conf");
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList listedNames(SlFileSelector *selector)
{
    QStringList names;
    QTreeWidget *list = selector->listWidget();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->text(0);
    return names;
}

// Once the preferences dialog is the active modal window, lets `edit` work
// on it and then ends it the way a user does.
void driveDialog(const std::function<void(VembaSettings *)> &edit, modaldialog::Ending how,
                 QString *problem)
{
    modaldialog::whenShown<VembaSettings>([=](VembaSettings *dialog) {
        edit(dialog);
        modaldialog::end(dialog, how);
    }, problem);
}

void pressKeyOn(QWidget *widget, Qt::Key key)
{
    widget->setFocus();
    QTest::keyClick(widget, key);
}

} // namespace

// "Preferences..." in the File menu of the real main window.
class TestPreferencesPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keyBindingAppliesFromNextKeyPress();
    void cancelChangesNothing();
    void acceptKeepsHistoriesAndSaves();
    void acceptReplacesFileFilter();
    void failedSaveIsReportedAndKept();
    void confirmsTheWayAUserDoes_data();
    void confirmsTheWayAUserDoes();
    void keyPickerTakesReturnAsItsKey();
    void screenshotsOfEachTab();

private:
    std::unique_ptr<Player> player;
    QString problem;
};

void TestPreferencesPlayer::initTestCase()
{
    writeClockTable();
    const QString docs = QPEApplication::documentDir();
    for (const char *name : {"a.mp3", "b.mka"}) {
        QFile f(docs + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
}

void TestPreferencesPlayer::init()
{
    problem.clear();
    QFile::remove(configPath());
    player = std::make_unique<Player>();
}

void TestPreferencesPlayer::cleanup()
{
    QDir().rmdir(configPath());
    player.reset();
    QVERIFY(!QApplication::activeModalWidget());
}

void TestPreferencesPlayer::keyBindingAppliesFromNextKeyPress()
{
    QCOMPARE(player->keyToAction(0x51), 0);
    QCOMPARE(player->keyToAction(0x4D), int(Mute));
    const bool mutedBefore = player->muted;

    driveDialog([](VembaSettings *d) {
        d->tabs->setCurrentWidget(d->tabControls);
        pressKeyOn(d->cbMute_K, Qt::Key_Q);
    }, modaldialog::OkButton, &problem);
    PlayerTestAccess::fileMenu(*player, 6);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(player->findChildren<VembaSettings *>().isEmpty());

    QCOMPARE(player->settings.keys.value(Mute), 0x51);
    QTest::keyClick(player.get(), Qt::Key_Q);
    QCOMPARE(player->muted, !mutedBefore);
    // The old key is free now.
    QTest::keyClick(player.get(), Qt::Key_M);
    QCOMPARE(player->muted, !mutedBefore);
    QCOMPARE(player->keyToAction(0x4D), 0);

    // The next use is a fresh dialog showing the new binding.
    QString shownKey;
    driveDialog([&shownKey](VembaSettings *d) { shownKey = d->cbMute_K->currentText(); },
                modaldialog::EscapeKey, &problem);
    PlayerTestAccess::fileMenu(*player, 6);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(shownKey, QStringLiteral("Key <Q>"));
}

void TestPreferencesPlayer::cancelChangesNothing()
{
    const QStringList before = describe(player->settings);
    const QByteArray fileBefore = readFile(configPath());
    FileSelectionFilter *filterBefore = player->fileFilter;

    driveDialog([](VembaSettings *d) {
        d->f_debug->click();
        d->s_types->setText(QStringLiteral("*.flac"));
        d->tabs->setCurrentWidget(d->tabControls);
        pressKeyOn(d->cbMute_K, Qt::Key_Q);
    }, modaldialog::CancelButton, &problem);
    PlayerTestAccess::fileMenu(*player, 6);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QCOMPARE(describe(player->settings), before);
    QCOMPARE(readFile(configPath()), fileBefore);
    QCOMPARE(player->fileFilter, filterBefore);
    QCOMPARE(player->keyToAction(0x51), 0);
    QVERIFY(player->findChildren<VembaSettings *>().isEmpty());
}

void TestPreferencesPlayer::acceptKeepsHistoriesAndSaves()
{
    player->settings.url_history = QStringLiteral("http://radio/a,http://radio/b");
    player->settings.history = QStringLiteral("older");
    player->settings.mplayeroptions = QStringLiteral("-nosound");
    QVERIFY(player->writeConfig());
    PlayerSettings expected = player->settings;
    expected.debug = !expected.debug;
    expected.bandwidth = 640;

    driveDialog([](VembaSettings *d) {
        d->f_debug->click();
        d->s_bandwidth->clear();
        QTest::keyClicks(d->s_bandwidth, QStringLiteral("640kbit"));
    }, modaldialog::OkButton, &problem);
    PlayerTestAccess::fileMenu(*player, 6);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QCOMPARE(describe(player->settings), describe(expected));
    Config cfg(QStringLiteral("vemba2"), Config::User);
    cfg.setGroup(QStringLiteral("Player"));
    QCOMPARE(cfg.readEntry(QStringLiteral("url_history"), QString()), expected.url_history);
    QCOMPARE(cfg.readEntry(QStringLiteral("history"), QString()), expected.history);
    QCOMPARE(cfg.readBoolEntry(QStringLiteral("debug"), !expected.debug), expected.debug);
    cfg.setGroup(QStringLiteral("Media Stream"));
    QCOMPARE(cfg.readNumEntry(QStringLiteral("bandwidth"), 0), 640);
}

void TestPreferencesPlayer::acceptReplacesFileFilter()
{
    QTRY_VERIFY(listedNames(player->fileSelector).contains(QStringLiteral("a.mp3")));
    QVERIFY(!listedNames(player->fileSelector).contains(QStringLiteral("b.mka")));
    QPointer<FileSelectionFilter> old = player->fileFilter;

    driveDialog([](VembaSettings *d) {
        d->s_types->clear();
        QTest::keyClicks(d->s_types, QStringLiteral("*.mka"));
    }, modaldialog::OkButton, &problem);
    PlayerTestAccess::fileMenu(*player, 6);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QVERIFY(!old);
    QVERIFY(player->fileFilter);
    QCOMPARE(player->fileSelector->filter(), player->fileFilter);
    QCOMPARE(player->fileFilter->parent(), player.get());
    QCOMPARE(player->settings.types, QStringLiteral("*.mka"));
    QTRY_VERIFY(listedNames(player->fileSelector).contains(QStringLiteral("b.mka")));
    QVERIFY(!listedNames(player->fileSelector).contains(QStringLiteral("a.mp3")));
}

void TestPreferencesPlayer::failedSaveIsReportedAndKept()
{
    player->settings.url_history = QStringLiteral("http://radio/a");
    // A folder where the file should be: no one can replace it, root included.
    QFile::remove(configPath());
    QVERIFY(QDir().mkdir(configPath()));

    driveDialog([](VembaSettings *d) {
        d->s_types->clear();
        QTest::keyClicks(d->s_types, QStringLiteral("*.mka"));
        d->f_saveplaylist->click();
    }, modaldialog::OkButton, &problem);
    PlayerTestAccess::fileMenu(*player, 6);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // What the user accepted is in use, and the user is told it wasn't saved.
    QCOMPARE(player->settings.types, QStringLiteral("*.mka"));
    QVERIFY(player->settings.saveplaylist);
    QCOMPARE(player->settings.url_history, QStringLiteral("http://radio/a"));
    QCOMPARE(player->fileSelector->filter(), player->fileFilter);
    QTRY_VERIFY(listedNames(player->fileSelector).contains(QStringLiteral("b.mka")));

    QMessageBox *box = nullptr;
    for (QMessageBox *candidate : player->findChildren<QMessageBox *>()) {
        if (candidate->isVisible())
            box = candidate;
    }
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("The settings could not be saved."));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    QVERIFY(QDir().rmdir(configPath()));
}

void TestPreferencesPlayer::confirmsTheWayAUserDoes_data()
{
    QTest::addColumn<modaldialog::Ending>("how");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Return in the changed field") << modaldialog::ReturnKey << true;
    QTest::newRow("OK") << modaldialog::OkButton << true;
    QTest::newRow("Escape") << modaldialog::EscapeKey << false;
    QTest::newRow("Cancel") << modaldialog::CancelButton << false;
    QTest::newRow("the window's close button") << modaldialog::CloseButton << false;
}

void TestPreferencesPlayer::confirmsTheWayAUserDoes()
{
    QFETCH(modaldialog::Ending, how);
    QFETCH(bool, saved);
    QVERIFY(player->writeConfig());
    const QByteArray before = readFile(configPath());
    QVERIFY(before.contains("bandwidth = 0\n"));

    driveDialog([](VembaSettings *d) {
        d->s_bandwidth->setFocus();
        d->s_bandwidth->selectAll();
        QTest::keyClicks(d->s_bandwidth, QStringLiteral("640"));
    }, how, &problem);
    PlayerTestAccess::fileMenu(*player, 6);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QVERIFY(player->findChildren<VembaSettings *>().isEmpty());
    if (saved) {
        QVERIFY(readFile(configPath()).contains("bandwidth = 640\n"));
        QCOMPARE(player->settings.bandwidth, 640);
    } else {
        QCOMPARE(readFile(configPath()), before);
        QCOMPARE(player->settings.bandwidth, 0);
    }
}

// While the key picker has the focus it takes every key, Return too; the
// next Return, with the focus gone back to the rows, confirms the dialog.
void TestPreferencesPlayer::keyPickerTakesReturnAsItsKey()
{
    QString shownKey;
    bool openAfterFirstReturn = false;
    modaldialog::whenShown<VembaSettings>([&](VembaSettings *d) {
        d->tabs->setCurrentWidget(d->tabControls);
        pressKeyOn(d->cbMute_K, Qt::Key_Return);
        shownKey = d->cbMute_K->currentText();
        openAfterFirstReturn = d->isVisible() && d->result() == 0;
        modaldialog::pressKey(d, Qt::Key_Return);
    }, &problem);
    PlayerTestAccess::fileMenu(*player, 6);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(shownKey, QStringLiteral("<OK/Enter>"));
    QVERIFY(openAfterFirstReturn);
    QCOMPARE(player->settings.keys.value(Mute), 0x1004);
    QVERIFY(readFile(configPath()).contains("Mute_K = 4100\n"));
}

void TestPreferencesPlayer::screenshotsOfEachTab()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/preferences_screens");
    QVERIFY(QDir().mkpath(folder));
    PlayerSettings shown = sampleSettings();
    player->settings = shown;

    QStringList saved;
    driveDialog([&saved, folder](VembaSettings *d) {
        if (!QTest::qWaitForWindowExposed(d))
            return;
        for (int i = 0; i < d->tabs->count(); ++i) {
            d->tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            const QString path = QStringLiteral("%1/%2-%3.png").arg(folder).arg(i + 1).arg(d->tabs->widget(i)->objectName());
            if (d->grab().save(path, "PNG"))
                saved << path;
        }
    }, modaldialog::CancelButton, &problem);
    PlayerTestAccess::fileMenu(*player, 6);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(saved.size(), 6);
    for (const QString &path : saved)
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
}

VEMBA_TEST_MAIN_APP(TestPreferencesPlayer, QPEApplication)
#include "tst_preferences_player.moc"
