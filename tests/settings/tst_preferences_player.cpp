/*
 * Drives the preferences dialog through the real Player main window: File > Preferences... is
 * chosen with the mouse, the modal dialog is worked as a user would, and the test then checks the
 * player's settings, key bindings, file filter and the vemba2 settings file. Because the menu
 * choice blocks until the dialog closes, each test arms a callback with modaldialog::whenShown,
 * directly or through driveDialog, before calling openPreferences. That callback edits the dialog,
 * notes faults in local lists and ends it. init deletes the settings file and builds a fresh
 * Player, while cleanup removes folders planted in place of settings files and checks that no
 * modal window is left. The Controls page tests run textual steps through runSteps and compare the
 * saved file byte for byte.
 */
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
#include "remotekeycombo.h"
#include "tst_preferences_util.h"
#include "turnwheel.h"
#include "vembasettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>

using namespace preferencestest;

namespace {

QString settingsPath(const QString &name)
{
    // For example, name vemba2 gives the settings folder followed by /vemba2.conf.
    return QPEApplication::settingsDir() + QLatin1Char('/') + name + QStringLiteral(".conf");
}

QString configPath()
{
    return settingsPath(QStringLiteral("vemba2"));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as the marker <missing>, so before and after comparisons
    // still work when no file was ever written.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList listedNames(SlFileSelector *selector)
{
    // The first-column texts of the selector's top-level rows, that is, the file names it lists
    // right now.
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
    // The callback must be armed before the menu is used, because openPreferences returns only
    // after the dialog has closed; how picks the ending, and problem is handed on to whenShown for
    // each caller to check.
    modaldialog::whenShown<VembaSettings>([=](VembaSettings *dialog) {
        edit(dialog);
        modaldialog::end(dialog, how);
    }, problem);
}

// Under the offscreen platform the main window can stay the active one once
// the menu that opened the dialog has closed; a user's first click or key
// goes to the dialog.
bool activate(QWidget *dialog)
{
    dialog->activateWindow();
    // Waits up to LongWait; false means keys sent now would go to another window.
    return QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, vembatest::LongWait);
}

// Binds a key as a user does: the picker's last item ("User defined")
// chosen from its list, then the key.
void bindKey(ShortcutPicker *picker, Qt::Key key)
{
    // QVERIFY in a void helper returns from the helper only, but the failure is still recorded for
    // the running test.
    QVERIFY(activate(picker->window()));
    picker->setFocus();
    // F4 opens the combo's list; if the list is not visible the check returns before any binding
    // is attempted.
    QTest::keyClick(picker, Qt::Key_F4);
    QVERIFY(picker->view()->isVisible());
    // The last item is chosen by index, so the binding does not depend on that item's text.
    picker->view()->setCurrentIndex(picker->model()->index(picker->count() - 1, 0));
    QTest::keyClick(picker->view(), Qt::Key_Return);
    // With User defined chosen, the picker waits, and the next key sent becomes the binding.
    QTest::keyClick(picker, key);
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
    void controlsPageByKeysAndWheel_data();
    void controlsPageByKeysAndWheel();
    void tabWalksEveryPage();
    void screenshotsOfEachTab();

private:
    // File > Preferences..., chosen with the mouse; returns when the dialog
    // has closed.
    void openPreferences();

    // A fresh Player for each test, built in init and destroyed in cleanup.
    std::unique_ptr<Player> player;
    // Handed to modaldialog::whenShown; each test expects it empty once the menu choice returns.
    QString problem;
};

void TestPreferencesPlayer::initTestCase()
{
    writeClockTable();
    const QString docs = QPEApplication::documentDir();
    // Two empty documents: before any change a.mp3 is listed and b.mka is not, and b.mka shows
    // only after a test sets the filter *.mka.
    for (const char *name : {"a.mp3", "b.mka"}) {
        QFile f(docs + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
}

void TestPreferencesPlayer::init()
{
    problem.clear();
    // Each test starts with no saved vemba2 file.
    QFile::remove(configPath());
    player = std::make_unique<Player>();
    // The window is shown and exposed before its menus are used.
    player->show();
    QVERIFY(QTest::qWaitForWindowExposed(player.get(), vembatest::LongWait));
}

void TestPreferencesPlayer::openPreferences()
{
    // Returns only once the modal dialog has closed; the callback armed beforehand does all the
    // work inside it.
    QVERIFY(vembatest::chooseFromMenu(player->menuBar, player->filePopup, QStringLiteral("Preferences...")));
}

void TestPreferencesPlayer::cleanup()
{
    // rmdir removes only empty folders, so it undoes the folders failedSaveIsReportedAndKept
    // planted and leaves real settings files in place.
    QDir().rmdir(configPath());
    QDir().rmdir(settingsPath(QStringLiteral("qpe")));
    player.reset();
    // A dialog or message box still open would get in the way of the next test.
    QVERIFY(!QApplication::activeModalWidget());
}

void TestPreferencesPlayer::keyBindingAppliesFromNextKeyPress()
{
    // Before the change, Q maps to no action and M maps to Mute.
    QCOMPARE(player->keyToAction(0x51), 0);
    QCOMPARE(player->keyToAction(0x4D), int(Mute));
    const bool mutedBefore = player->muted;

    driveDialog([](VembaSettings *d) {
        d->tabs->setCurrentWidget(d->tabControls);
        bindKey(d->cbMute_K, Qt::Key_Q);
    }, modaldialog::OkButton, &problem);
    openPreferences();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // Once closed, the dialog is gone from the player's children, not just hidden.
    QVERIFY(player->findChildren<VembaSettings *>().isEmpty());

    QCOMPARE(player->settings.keys.value(Mute), 0x51);
    // One Q press toggles mute; the M press after it leaves the state as it is, so it is flipped
    // exactly once.
    QTest::keyClick(player.get(), Qt::Key_Q);
    QCOMPARE(player->muted, !mutedBefore);
    // The old key is free now.
    QTest::keyClick(player.get(), Qt::Key_M);
    QCOMPARE(player->muted, !mutedBefore);
    QCOMPARE(player->keyToAction(0x4D), 0);

    // The next use is a fresh dialog showing the new binding.
    QString shownKey;
    // Ended with Cancel, so this second opening changes nothing.
    driveDialog([&shownKey](VembaSettings *d) { shownKey = d->cbMute_K->currentText(); }, modaldialog::CancelButton, &problem);
    openPreferences();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The picker shows the binding in the form Key <Q>.
    QCOMPARE(shownKey, QStringLiteral("Key <Q>"));
}

void TestPreferencesPlayer::cancelChangesNothing()
{
    // Settings, file bytes and filter object are recorded here; Cancel must leave all three as
    // they were, despite edits and a new key binding.
    const QStringList before = describe(player->settings);
    const QByteArray fileBefore = readFile(configPath());
    FileSelectionFilter *filterBefore = player->fileFilter;

    driveDialog([](VembaSettings *d) {
        d->f_debug->click();
        d->s_types->setText(QStringLiteral("*.mka"));
        d->tabs->setCurrentWidget(d->tabControls);
        bindKey(d->cbMute_K, Qt::Key_Q);
    }, modaldialog::CancelButton, &problem);
    openPreferences();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QCOMPARE(describe(player->settings), before);
    QCOMPARE(readFile(configPath()), fileBefore);
    // The very same filter object: Cancel does not rebuild it, unlike OK in
    // acceptReplacesFileFilter.
    QCOMPARE(player->fileFilter, filterBefore);
    QCOMPARE(player->keyToAction(0x51), 0);
    QVERIFY(player->findChildren<VembaSettings *>().isEmpty());
}

void TestPreferencesPlayer::acceptKeepsHistoriesAndSaves()
{
    // The dialog does not show these values; they are saved first so the test can see OK keep them
    // instead of clearing them.
    player->settings.url_history = QStringLiteral("http://radio/a,http://radio/b");
    player->settings.history = QStringLiteral("older");
    player->settings.mplayeroptions = QStringLiteral("-nosound");
    QVERIFY(player->writeConfig());
    // The expected state is a copy with only the two edits made in the dialog.
    PlayerSettings expected = player->settings;
    expected.debug = !expected.debug;
    expected.bandwidth = 640;

    driveDialog([](VembaSettings *d) {
        d->f_debug->click();
        // The text 640kbit is typed whole, and only 640 must reach the settings, however the
        // letters are treated.
        d->s_bandwidth->clear();
        QTest::keyClicks(d->s_bandwidth, QStringLiteral("640kbit"));
    }, modaldialog::OkButton, &problem);
    openPreferences();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QCOMPARE(describe(player->settings), describe(expected));
    // Reads the file back through Config, apart from the player's own state: url_history, history
    // and debug in Player, bandwidth in Media Stream.
    Config cfg(QStringLiteral("vemba2"), Config::User);
    cfg.setGroup(QStringLiteral("Player"));
    QCOMPARE(cfg.readEntry(QStringLiteral("url_history"), QString()), expected.url_history);
    QCOMPARE(cfg.readEntry(QStringLiteral("history"), QString()), expected.history);
    // The default given is the opposite of the expected value, so a missing key fails.
    QCOMPARE(cfg.readBoolEntry(QStringLiteral("debug"), !expected.debug), expected.debug);
    cfg.setGroup(QStringLiteral("Media Stream"));
    QCOMPARE(cfg.readNumEntry(QStringLiteral("bandwidth"), 0), 640);
}

void TestPreferencesPlayer::acceptReplacesFileFilter()
{
    // Waits for the selector to fill; before the change a.mp3 is listed and b.mka is not.
    QTRY_VERIFY_WITH_TIMEOUT(listedNames(player->fileSelector).contains(QStringLiteral("a.mp3")), vembatest::LongWait);
    QVERIFY(!listedNames(player->fileSelector).contains(QStringLiteral("b.mka")));
    // QPointer turns null when the old filter is deleted, which is what the check after OK relies
    // on.
    QPointer<FileSelectionFilter> old = player->fileFilter;

    driveDialog([](VembaSettings *d) {
        d->s_types->clear();
        QTest::keyClicks(d->s_types, QStringLiteral("*.mka"));
    }, modaldialog::OkButton, &problem);
    openPreferences();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // OK deletes the old filter and installs a new one, owned by the player and used by the
    // selector.
    QVERIFY(!old);
    QVERIFY(player->fileFilter);
    QCOMPARE(player->fileSelector->filter(), player->fileFilter);
    QCOMPARE(player->fileFilter->parent(), player.get());
    QCOMPARE(player->settings.types, QStringLiteral("*.mka"));
    // The list refreshes with the new pattern: b.mka appears and a.mp3 goes.
    QTRY_VERIFY_WITH_TIMEOUT(listedNames(player->fileSelector).contains(QStringLiteral("b.mka")), vembatest::LongWait);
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
    // Only vemba2 failing loses the settings; only qpe failing loses the remote-control setting
    // while the reload still happens; both failing gives both messages, one per line.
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

    // Set only in memory, so the test can see that a failed save does not reset it.
    player->settings.url_history = QStringLiteral("http://radio/a");
    // A folder where the file should be: no one can replace it, root included.
    for (const QString &name : unwritable) {
        QFile::remove(settingsPath(name));
        // Any file of that name is removed first, then a folder of the same name is created;
        // cleanup removes it again with rmdir.
        QVERIFY(QDir().mkdir(settingsPath(name)));
    }
    // Never saved yet, the columns size themselves; a reload of a saved file
    // gives each the fixed width it was saved with.
    QCOMPARE(player->form->playlist->header()->sectionResizeMode(5), QHeaderView::ResizeToContents);

    driveDialog([](VembaSettings *d) {
        d->s_types->clear();
        QTest::keyClicks(d->s_types, QStringLiteral("*.mka"));
        // saveplaylist is toggled too, so more than the filter has to survive the failed save.
        d->f_saveplaylist->click();
    }, modaldialog::OkButton, &problem);
    openPreferences();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // What the user accepted is in use, and the user is told what wasn't saved.
    QCOMPARE(player->settings.types, QStringLiteral("*.mka"));
    QVERIFY(player->settings.saveplaylist);
    QCOMPARE(player->settings.url_history, QStringLiteral("http://radio/a"));
    QCOMPARE(player->fileSelector->filter(), player->fileFilter);
    QTRY_VERIFY_WITH_TIMEOUT(listedNames(player->fileSelector).contains(QStringLiteral("b.mka")), vembatest::LongWait);
    // Interactive columns mean the saved file was read back, which happens only when vemba2 was
    // written.
    QCOMPARE(player->form->playlist->header()->sectionResizeMode(5) == QHeaderView::Interactive, reloaded);
    // The new types reach the file only when vemba2 was writable, which among these rows is the
    // system file row alone.
    QCOMPARE(readFile(configPath()).contains("types = *.mka"), !unwritable.contains(QStringLiteral("vemba2")));

    QMessageBox *box = nullptr;
    // The last visible message box among the player's children is taken as the report.
    for (QMessageBox *candidate : player->findChildren<QMessageBox *>()) {
        if (candidate->isVisible())
            box = candidate;
    }
    QVERIFY(box);
    QCOMPARE(box->text(), message);
    QCOMPARE(box->icon(), QMessageBox::Warning);
    // Return closes the warning, and the wait ensures it is gone before cleanup looks for modal
    // widgets.
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!box->isVisible(), vembatest::LongWait);
}

void TestPreferencesPlayer::confirmsTheWayAUserDoes_data()
{
    QTest::addColumn<modaldialog::Ending>("how");
    QTest::addColumn<bool>("saved");
    // Return and OK keep the edit; Escape, Cancel and the window's close button all discard it.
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
    // A saved file with bandwidth 0 is the baseline every ending is compared to.
    QVERIFY(player->writeConfig());
    const QByteArray before = readFile(configPath());
    QVERIFY(before.contains("bandwidth = 0\n"));

    driveDialog([](VembaSettings *d) {
        d->s_bandwidth->setFocus();
        // Everything is selected so the typed text replaces the old value.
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
        // When discarded, the file keeps its bytes and the setting stays 0.
        QCOMPARE(readFile(configPath()), before);
        QCOMPARE(player->settings.bandwidth, 0);
    }
}

namespace {

// The file as saved before, with the lines of the given keys replaced.
QByteArray withLines(QByteArray file, const QStringList &lines)
{
    // The key is the text before '=', trailing space included: "Mute_K = 4100" gives the key
    // "Mute_K " with its space.
    for (const QString &line : lines) {
        const QByteArray key = line.section(QLatin1Char('='), 0, 0).toLatin1();
        // A newline is put before the key so only a line start matches, and the key's trailing
        // space keeps a longer key that shares its prefix from matching; a key on the file's first
        // line is never found.
        const int at = file.indexOf("\n" + key);
        // A missing key returns a marker in place of the file, so the comparison fails with the
        // key in its output.
        if (at < 0)
            return "<no line " + key + ">";
        // Replaces everything from just after that newline up to the next one, keeping both
        // newlines.
        const int end = file.indexOf('\n', at + 1);
        file.replace(at + 1, end - at - 1, line.toLatin1());
    }
    return file;
}

// The key pickers and remote pickers of the Controls page, in row order.
QStringList controlsInRowOrder(VembaSettings *d)
{
    QStringList names;
    const QList<QComboBox *> all = d->frameMappings->findChildren<QComboBox *>();
    QList<QComboBox *> sorted = all;
    // Sorted by position in the frame, top first and then left, so each row lists its key picker
    // before its remote picker.
    std::sort(sorted.begin(), sorted.end(), [d](QComboBox *a, QComboBox *b) {
        const QPoint pa = a->mapTo(d->frameMappings, QPoint(0, 0));
        const QPoint pb = b->mapTo(d->frameMappings, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    for (QComboBox *box : sorted)
        names << box->objectName();
    return names;
}

// Backtab also reports Shift, since a keyboard sends Shift+Tab that way; any other name outside
// the table yields Key_unknown, which runSteps treats as "not a key step".
Qt::Key keyNamed(const QString &name, Qt::KeyboardModifiers *modifiers)
{
    *modifiers = Qt::NoModifier;
    if (name == QLatin1String("Backtab")) {
        *modifiers = Qt::ShiftModifier;
        return Qt::Key_Backtab;
    }
    // Only these names count as keys; verbs such as walk or expect are handled before they get
    // here.
    const struct { const char *name; Qt::Key key; } keys[] = {
        {"Tab", Qt::Key_Tab}, {"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape},
        {"End", Qt::Key_End}, {"F4", Qt::Key_F4}, {"Up", Qt::Key_Up}, {"Down", Qt::Key_Down}, {"M", Qt::Key_M},
    };
    for (const auto &k : keys) {
        if (name == QLatin1String(k.name))
            return k.key;
    }
    return Qt::Key_unknown;
}

// Whether the widget with the focus can be seen inside the rows' scroll area.
bool focusShownInRows(VembaSettings *d)
{
    auto *scroll = d->findChild<QScrollArea *>();
    QWidget *focus = QApplication::focusWidget();
    // No scroll area, no focus, or focus outside the viewport all count as not shown.
    if (!scroll || !focus || !scroll->viewport()->isAncestorOf(focus))
        return false;
    const QRect inViewport(focus->mapTo(scroll->viewport(), QPoint(0, 0)), focus->size());
    // The whole widget must lie inside the viewport, not just part of it.
    return scroll->viewport()->rect().contains(inViewport);
}

// Runs the steps of a row on the open dialog, as a user at the keyboard and
// the wheel; what went other than expected is added to faults.
void runSteps(VembaSettings *d, const QStringList &steps, QStringList *faults)
{
    // Without an active dialog the keys would go elsewhere, so no step is run.
    if (!activate(d)) {
        *faults << QStringLiteral("the dialog never became the active window");
        return;
    }
    auto *scroll = d->findChild<QScrollArea *>();
    auto focusName = [] {
        QWidget *w = QApplication::focusWidget();
        return w ? w->objectName() : QStringLiteral("<nothing>");
    };
    for (const QString &step : steps) {
        if (!d->isVisible()) {
            *faults << QStringLiteral("the dialog closed before \"%1\"").arg(step);
            return;
        }
        // A step reads verb:arg:arg2, so wheel:-10:cbForward10_K gives the verb wheel, arg -10 and
        // arg2 cbForward10_K; arg2 takes the rest of the step, any further colons included.
        const QString verb = step.section(QLatin1Char(':'), 0, 0);
        const QString arg = step.section(QLatin1Char(':'), 1, 1);
        const QString arg2 = step.section(QLatin1Char(':'), 2);
        Qt::KeyboardModifiers modifiers;
        if (verb == QLatin1String("Controls")) {
            QTabBar *bar = d->tabs->tabBar();
            // The Controls tab is clicked at the centre of its tab rectangle, as a user would, not
            // switched from code.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(d->tabs->indexOf(d->tabControls)).center());
            if (d->tabs->currentWidget() != d->tabControls)
                *faults << QStringLiteral("a click on the tab did not show the Controls page");
        } else if (verb == QLatin1String("tab-to")) {
            // At most 100 Tab presses, so a focus chain that never reaches the widget still ends.
            for (int i = 0; i < 100 && focusName() != arg; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (focusName() != arg)
                *faults << QStringLiteral("Tab never reached %1").arg(arg);
        } else if (verb == QLatin1String("walk") || verb == QLatin1String("walk-back")) {
            // Every picker in turn, each scrolled into view as it is reached.
            const bool back = verb == QLatin1String("walk-back");
            // A walk starts with the focus on the first picker in walking order, so the expected
            // list is every later picker, one per press.
            QStringList order = controlsInRowOrder(d);
            if (back)
                std::reverse(order.begin(), order.end());
            const QStringList expected = order.mid(1);
            QStringList reached;
            for (int i = 0; i < expected.size(); ++i) {
                if (back)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
                else
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                reached << focusName();
                // Each press also checks that the picker it reached was scrolled into view.
                if (!focusShownInRows(d))
                    *faults << QStringLiteral("%1 has the focus but is scrolled out of sight").arg(focusName());
            }
            if (reached != expected)
                *faults << QStringLiteral("Tab walked %1").arg(reached.join(QLatin1Char(' ')));
        } else if (verb == QLatin1String("expect")) {
            if (focusName() != arg)
                *faults << QStringLiteral("focus on %1, not %2").arg(focusName(), arg);
        } else if (verb == QLatin1String("wheel")) {
            // Over the middle of the rows, or over one picker.
            QWidget *over = arg2.isEmpty() ? scroll->viewport() : d->findChild<QWidget *>(arg2);
            // The point is in dialog coordinates, and arg is the notch count; the rows expect a
            // negative count to scroll down, as in wheel:-10 followed by scrolled:down.
            const QPoint at = over->mapTo(d, over->rect().center());
            turnWheel(d, at, arg.toInt());
        } else if (verb == QLatin1String("scrolled")) {
            const int value = scroll->verticalScrollBar()->value();
            // Only top versus not top is checked: top needs value 0, and any other arg needs a
            // non-zero value.
            if ((arg == QLatin1String("top")) != (value == 0))
                *faults << QStringLiteral("the rows are scrolled to %1, expected %2").arg(value).arg(arg);
        } else if (verb == QLatin1String("list")) {
            // A click opens the picker's list, a click on an item chooses it.
            auto *box = d->findChild<QComboBox *>(arg);
            QTest::mouseClick(box, Qt::LeftButton);
            QAbstractItemView *view = box->view();
            if (!QTest::qWaitFor([view] { return view->isVisible(); }, vembatest::LongWait)) {
                *faults << QStringLiteral("the list of %1 did not open").arg(arg);
                continue;
            }
            // The item is found by its text, for example User defined; the mouse moves there first
            // so the item is hovered before the click.
            const QModelIndex item = box->model()->index(box->findText(arg2), 0);
            const QPoint where = view->visualRect(item).center();
            QTest::mouseMove(view->viewport(), where);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, where);
            // A list still open after the click means the choice was not taken.
            if (view->isVisible())
                *faults << QStringLiteral("the list of %1 stayed open").arg(arg);
        } else if (keyNamed(verb, &modifiers) != Qt::Key_unknown) {
            // An open list takes the keys until it closes.
            QWidget *target = QApplication::activePopupWidget();
            // With a popup open, its focused child or else the popup itself gets the key;
            // otherwise the focus widget does, or the dialog when nothing has focus.
            if (target && target->focusWidget())
                target = target->focusWidget();
            if (!target)
                target = QApplication::focusWidget() ? QApplication::focusWidget() : d;
            QTest::keyClick(target, keyNamed(verb, &modifiers), modifiers);
        } else {
            *faults << QStringLiteral("unknown step %1").arg(step);
        }
    }
}

} // namespace

void TestPreferencesPlayer::controlsPageByKeysAndWheel_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QStringList>("lines"); // saved lines that differ from before

    // An empty list, for which withLines returns the earlier file as it was.
    const QStringList unchanged;
    QTest::newRow("Tab through every row, Return confirms")
        << QStringList{"Controls", "tab-to:cbPauseResume_K", "walk", "expect:cbFileInfo_R", "Return"}
        << true << unchanged;
    QTest::newRow("Shift+Tab back through every row, Return confirms")
        << QStringList{"Controls", "tab-to:cbFileInfo_R", "walk-back", "expect:cbPauseResume_K", "Return"}
        << true << unchanged;
    QTest::newRow("Shift+Tab from the button row into the last row")
        << QStringList{"Controls", "tab-to:cbFileInfo_R", "Tab", "Backtab", "expect:cbFileInfo_R", "Return"}
        << true << unchanged;
    QTest::newRow("Escape closes")
        << QStringList{"Controls", "tab-to:cbMute_K", "Escape"} << false << unchanged;
    // With f_remote holding the focus, the wheel scrolls the rows both ways and the focus stays
    // where it was.
    QTest::newRow("ten notches down and up over the rows")
        << QStringList{"Controls", "tab-to:f_remote", "wheel:-10", "scrolled:down", "wheel:10",
                       "scrolled:top", "expect:f_remote", "Return"}
        << true << unchanged;
    QTest::newRow("ten notches over a picker without the focus")
        << QStringList{"Controls", "tab-to:f_remote", "wheel:-10:cbForward10_K", "scrolled:down", "Return"}
        << true << unchanged;
    // Here the focused picker takes the notch and changes its choice, so the rows stay at the top
    // and one saved line differs.
    QTest::newRow("the picker with the focus takes the wheel")
        << QStringList{"Controls", "tab-to:cbForward10_K", "wheel:1:cbForward10_K", "scrolled:top",
                       "expect:cbForward10_K", "Return"}
        << true << QStringList{"Forward10_K = 4114"};
    // End chooses the last item, User defined; the Tab after it becomes the binding, so a second
    // Tab is needed to move on.
    QTest::newRow("User defined, then Tab is the binding")
        << QStringList{"Controls", "tab-to:cbPauseResume_K", "End", "Tab", "expect:cbPauseResume_K", "Tab",
                       "expect:cbPauseResume_R", "Return"}
        << true << QStringList{"PauseResume_K = 4097"};
    // F4 opens the list and the first Return chooses from it; the second Return becomes the
    // binding and the third confirms the dialog.
    QTest::newRow("User defined, then Return is the binding; the next Return confirms")
        << QStringList{"Controls", "tab-to:cbMute_K", "F4", "Return", "Return", "expect:cbMute_K", "Return"}
        << true << QStringList{"Mute_K = 4100"};
    // Escape while waiting binds nothing: the saved file stays the same.
    QTest::newRow("User defined, then Escape keeps the binding; Return confirms")
        << QStringList{"Controls", "tab-to:cbMute_K", "F4", "Return", "Escape", "expect:cbMute_K", "Return"}
        << true << unchanged;
    QTest::newRow("User defined, then Escape keeps the binding; the next Escape closes")
        << QStringList{"Controls", "tab-to:cbMute_K", "F4", "Return", "Escape", "Escape"} << false << unchanged;
    // The list step opens PlayStop's list with a click and picks User defined, after which M is
    // the binding.
    QTest::newRow("User defined from the list, then a letter")
        << QStringList{"Controls", "list:cbPlayStop_K:User defined", "M", "Tab", "expect:cbPlayStop_R", "Return"}
        << true << QStringList{"PlayStop_K = 77"};
    // A keyboard sends the Shift of Shift+Tab first.
    QTest::newRow("Shift+Tab while waiting: Shift is the binding, Tab moves back")
        << QStringList{"Controls", "tab-to:cbVolumeUp_K", "End", "Backtab", "expect:cbPlayStop_R", "Return"}
        << true << QStringList{"VolumeUp_K = 4128"};
}

// The saved file, byte for byte, after walking and scrolling the Controls
// page: only what the user bound on purpose differs.
void TestPreferencesPlayer::controlsPageByKeysAndWheel()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, saved);
    QFETCH(QStringList, lines);

    // Saved first, so before holds the current settings in file form; afterwards only the lines
    // given in the row may differ.
    QVERIFY(player->writeConfig());
    const QByteArray before = readFile(configPath());
    QStringList faults;
    modaldialog::whenShown<VembaSettings>([&](VembaSettings *d) {
        runSteps(d, steps, &faults);
        // A row that leaves the dialog open is a fault; Cancel still closes it, so openPreferences
        // can return.
        if (d->isVisible()) {
            faults << QStringLiteral("the steps left the dialog open");
            modaldialog::end(d, modaldialog::CancelButton);
        }
    }, &problem);
    openPreferences();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY(player->findChildren<VembaSettings *>().isEmpty());
    // Saved rows must match the earlier file with the row's lines replaced; the other rows must
    // match it byte for byte.
    QCOMPARE(readFile(configPath()), saved ? withLines(before, lines) : before);
}

// Tab goes through every field of every page and on to the button row.
void TestPreferencesPlayer::tabWalksEveryPage()
{
    // With cache and cpu on, the fields those boxes govern are enabled and count as Tab stops.
    player->settings.cache = true;
    player->settings.cpu = true;
    QStringList faults;
    modaldialog::whenShown<VembaSettings>([&](VembaSettings *d) {
        if (!activate(d)) {
            faults << QStringLiteral("the dialog never became the active window");
            modaldialog::end(d, modaldialog::CancelButton);
            return;
        }
        QTabBar *bar = d->tabs->tabBar();
        for (int page = 0; page < d->tabs->count(); ++page) {
            // Each page is reached by clicking its tab, as a user would.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
            QWidget *shown = d->tabs->widget(page);
            QSet<QWidget *> fields;
            // Tab stops are the visible, enabled widgets that accept Tab focus, scroll bars aside.
            for (QWidget *w : shown->findChildren<QWidget *>()) {
                if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
                    && !qobject_cast<QScrollBar *>(w))
                    fields.insert(w);
            }
            QSet<QWidget *> reached;
            bool buttons = false;
            // Up to 200 presses, stopping once every field of the page has been reached; passing
            // through the button box on the way is noted.
            for (int i = 0; i < 200 && reached.size() < fields.size(); ++i) {
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d, Qt::Key_Tab);
                QWidget *now = QApplication::focusWidget();
                if (fields.contains(now))
                    reached.insert(now);
                buttons = buttons || (now && d->buttonBox->isAncestorOf(now));
            }
            // Then Tab goes on until the focus enters the button box.
            for (int i = 0; i < 200 && !buttons; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                buttons = d->buttonBox->isAncestorOf(QApplication::focusWidget());
            }
            // Tab must not change pages: the page clicked stays current.
            if (d->tabs->currentIndex() != page)
                faults << QStringLiteral("Tab left page %1").arg(shown->objectName());
            for (QWidget *w : fields) {
                if (!reached.contains(w))
                    faults << QStringLiteral("%1: Tab never reached %2").arg(shown->objectName(), w->objectName());
            }
            if (!buttons)
                faults << QStringLiteral("%1: Tab never reached the buttons").arg(shown->objectName());
        }
        // Escape ends the dialog once all pages are done.
        modaldialog::end(d, modaldialog::EscapeKey);
    }, &problem);
    openPreferences();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestPreferencesPlayer::screenshotsOfEachTab()
{
    // Screenshots go into a folder next to the test binary.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/preferences_screens");
    QVERIFY(QDir().mkpath(folder));
    PlayerSettings shown = sampleSettings();
    // The player's settings are replaced before the dialog opens, so the dialog starts from them.
    player->settings = shown;

    QStringList saved;
    QStringList faults;
    driveDialog([&saved, &faults, folder](VembaSettings *d) {
        if (!QTest::qWaitForWindowExposed(d, vembatest::LongWait)) {
            faults << QStringLiteral("the dialog was never shown");
            return;
        }
        for (int i = 0; i < d->tabs->count(); ++i) {
            d->tabs->setCurrentIndex(i);
            // Lets the page switch and its layout settle before sizes are read.
            QCoreApplication::processEvents();
            QWidget *page = d->tabs->widget(i);
            const QString name = page->objectName();
            // A page under 200 by 150 pixels counts as not shown at a usable size.
            if (!page->isVisible() || page->width() < 200 || page->height() < 150)
                faults << QStringLiteral("%1: page not shown at a usable size (%2x%3)")
                              .arg(name).arg(page->width()).arg(page->height());
            // Every widget the page means to show has a size and, unless it
            // scrolls, lies within the page.
            int shownWidgets = 0;
            for (QWidget *w : page->findChildren<QWidget *>()) {
                // Windows, such as popups, and widgets the page means to keep hidden are skipped.
                if (w->isWindow() || !w->isVisibleTo(page))
                    continue;
                bool scrolls = false;
                // A widget inside any scroll area may extend past the page, since it scrolls.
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
            // Fewer than 3 whole widgets counts as a page that failed to lay out.
            if (shownWidgets < 3)
                faults << QStringLiteral("%1: only %2 widgets shown").arg(name).arg(shownWidgets);
            // The saved image is the whole dialog, while the drawing check uses the page alone.
            const QImage image = d->grab().toImage();
            const QImage pageImage = page->grab().toImage();
            bool drawn = false;
            // Every second pixel in each direction is compared with the top-left one; a page of a
            // single colour counts as drawing nothing.
            for (int y = 0; y < pageImage.height() && !drawn; y += 2) {
                for (int x = 0; x < pageImage.width() && !drawn; x += 2)
                    drawn = pageImage.pixel(x, y) != pageImage.pixel(0, 0);
            }
            if (!drawn)
                faults << QStringLiteral("%1: the page draws nothing").arg(name);
            // The file name is the page's number and name; the third page, for example, gives
            // 3-tab_2.png.
            const QString path = QStringLiteral("%1/%2-%3.png").arg(folder).arg(i + 1).arg(name);
            if (image.save(path, "PNG"))
                saved << path;
        }
    }, modaldialog::CancelButton, &problem);
    openPreferences();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    // Six pages give six files; a failed save leaves the count short.
    QCOMPARE(saved.size(), 6);
    for (const QString &path : saved)
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
}

// Test entry point from the test environment, run under a QPEApplication.
VEMBA_TEST_MAIN_APP(TestPreferencesPlayer, QPEApplication)
#include "tst_preferences_player.moc"
