#include "testenv.h"

#include "config.h"
#include "fileselectionfilter.h"
#include "menuclick.h"
#include "modaldialog.h"
#include "qpemenubar.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qpeapplication.h"
#include "shortcutpicker.h"
#include "slfileselector.h"
#include "tst_preferences_util.h"
#include "vembasettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace preferencestest;

namespace {

QString settingsPath(const QString &name)
{
    return QPEApplication::settingsDir() + QLatin1Char('/') + name + QStringLiteral(".conf");
}

QString configPath()
{
    return settingsPath(QStringLiteral("vemba2"));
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
    void failedSaveIsReportedAndKept_data();
    void failedSaveIsReportedAndKept();
    void confirmsTheWayAUserDoes_data();
    void confirmsTheWayAUserDoes();
    void keyPickerTakesReturnAsItsKey();
    void screenshotsOfEachTab();

private:
    // File > Preferences..., chosen with the mouse; returns when the dialog
    // has closed.
    void openPreferences();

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
    player->show();
    QVERIFY(QTest::qWaitForWindowExposed(player.get()));
}

void TestPreferencesPlayer::openPreferences()
{
    QVERIFY(vembatest::chooseFromMenu(player->menuBar, player->filePopup, QStringLiteral("Preferences...")));
}

void TestPreferencesPlayer::cleanup()
{
    QDir().rmdir(configPath());
    QDir().rmdir(settingsPath(QStringLiteral("qpe")));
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
    openPreferences();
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
    driveDialog([&shownKey](VembaSettings *d) { shownKey = d->cbMute_K->currentText(); }, modaldialog::CancelButton, &problem);
    openPreferences();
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
        d->s_types->setText(QStringLiteral("*.mka"));
        d->tabs->setCurrentWidget(d->tabControls);
        pressKeyOn(d->cbMute_K, Qt::Key_Q);
    }, modaldialog::CancelButton, &problem);
    openPreferences();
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
    openPreferences();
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
    openPreferences();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QVERIFY(!old);
    QVERIFY(player->fileFilter);
    QCOMPARE(player->fileSelector->filter(), player->fileFilter);
    QCOMPARE(player->fileFilter->parent(), player.get());
    QCOMPARE(player->settings.types, QStringLiteral("*.mka"));
    QTRY_VERIFY(listedNames(player->fileSelector).contains(QStringLiteral("b.mka")));
    QVERIFY(!listedNames(player->fileSelector).contains(QStringLiteral("a.mp3")));
}

void TestPreferencesPlayer::failedSaveIsReportedAndKept_data()
{
    QTest::addColumn<QStringList>("unwritable");   // settings files that cannot be replaced
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("reloaded");

    const QString settingsLost = QStringLiteral("The settings could not be saved.");
    const QString systemLost =
        QStringLiteral("The remote-control setting could not be saved in the system settings.");
    QTest::newRow("program file") << QStringList{QStringLiteral("vemba2")} << settingsLost << false;
    QTest::newRow("system file") << QStringList{QStringLiteral("qpe")} << systemLost << true;
    QTest::newRow("both") << QStringList{QStringLiteral("vemba2"), QStringLiteral("qpe")}
                          << settingsLost + QLatin1Char('\n') + systemLost << false;
}

void TestPreferencesPlayer::failedSaveIsReportedAndKept()
{
    QFETCH(QStringList, unwritable);
    QFETCH(QString, message);
    QFETCH(bool, reloaded);

    player->settings.url_history = QStringLiteral("http://radio/a");
    // A folder where the file should be: no one can replace it, root included.
    for (const QString &name : unwritable) {
        QFile::remove(settingsPath(name));
        QVERIFY(QDir().mkdir(settingsPath(name)));
    }
    // Never saved yet, the columns size themselves; a reload of a saved file
    // gives each the fixed width it was saved with.
    QCOMPARE(player->form->playlist->header()->sectionResizeMode(5), QHeaderView::ResizeToContents);

    driveDialog([](VembaSettings *d) {
        d->s_types->clear();
        QTest::keyClicks(d->s_types, QStringLiteral("*.mka"));
        d->f_saveplaylist->click();
    }, modaldialog::OkButton, &problem);
    openPreferences();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // What the user accepted is in use, and the user is told what wasn't saved.
    QCOMPARE(player->settings.types, QStringLiteral("*.mka"));
    QVERIFY(player->settings.saveplaylist);
    QCOMPARE(player->settings.url_history, QStringLiteral("http://radio/a"));
    QCOMPARE(player->fileSelector->filter(), player->fileFilter);
    QTRY_VERIFY(listedNames(player->fileSelector).contains(QStringLiteral("b.mka")));
    QCOMPARE(player->form->playlist->header()->sectionResizeMode(5) == QHeaderView::Interactive, reloaded);
    QCOMPARE(readFile(configPath()).contains("types = *.mka"), !unwritable.contains(QStringLiteral("vemba2")));

    QMessageBox *box = nullptr;
    for (QMessageBox *candidate : player->findChildren<QMessageBox *>()) {
        if (candidate->isVisible())
            box = candidate;
    }
    QVERIFY(box);
    QCOMPARE(box->text(), message);
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY(!box->isVisible());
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
    openPreferences();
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
    openPreferences();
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
    QStringList faults;
    driveDialog([&saved, &faults, folder](VembaSettings *d) {
        if (!QTest::qWaitForWindowExposed(d)) {
            faults << QStringLiteral("the dialog was never shown");
            return;
        }
        for (int i = 0; i < d->tabs->count(); ++i) {
            d->tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            QWidget *page = d->tabs->widget(i);
            const QString name = page->objectName();
            if (!page->isVisible() || page->width() < 200 || page->height() < 150)
                faults << QStringLiteral("%1: page not shown at a usable size (%2x%3)")
                              .arg(name).arg(page->width()).arg(page->height());
            // Every widget the page means to show has a size and, unless it
            // scrolls, lies within the page.
            int shownWidgets = 0;
            for (QWidget *w : page->findChildren<QWidget *>()) {
                if (w->isWindow() || !w->isVisibleTo(page))
                    continue;
                bool scrolls = false;
                for (QWidget *p = w->parentWidget(); p && p != page; p = p->parentWidget())
                    scrolls = scrolls || qobject_cast<QAbstractScrollArea *>(p);
                const QRect onPage(w->mapTo(page, QPoint(0, 0)), w->size());
                if (!w->isVisible() || w->width() <= 0 || w->height() <= 0
                    || (!scrolls && !page->rect().contains(onPage)))
                    faults << QStringLiteral("%1: %2 \"%3\" not shown whole")
                                  .arg(name, QLatin1String(w->metaObject()->className()), w->objectName());
                else
                    ++shownWidgets;
            }
            if (shownWidgets < 3)
                faults << QStringLiteral("%1: only %2 widgets shown").arg(name).arg(shownWidgets);
            const QImage image = d->grab().toImage();
            const QImage pageImage = page->grab().toImage();
            bool drawn = false;
            for (int y = 0; y < pageImage.height() && !drawn; y += 2) {
                for (int x = 0; x < pageImage.width() && !drawn; x += 2)
                    drawn = pageImage.pixel(x, y) != pageImage.pixel(0, 0);
            }
            if (!drawn)
                faults << QStringLiteral("%1: the page draws nothing").arg(name);
            const QString path = QStringLiteral("%1/%2-%3.png").arg(folder).arg(i + 1).arg(name);
            if (image.save(path, "PNG"))
                saved << path;
        }
    }, modaldialog::CancelButton, &problem);
    openPreferences();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QCOMPARE(saved.size(), 6);
    for (const QString &path : saved)
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
}

VEMBA_TEST_MAIN_APP(TestPreferencesPlayer, QPEApplication)
#include "tst_preferences_player.moc"
