/*
 * Checks the generated settings form VembaSettingsBase and the VembaSettings dialog built on it.
 * It covers object names, tab pages, the group box and page each named widget sits in, widget
 * counts, the twenty mapping rows, layout spacings, initial states and what the two toggle
 * connections do. A message handler installed once keeps only warnings that start with
 * "VembaSettingsBase::" in a shared list, and init clears that list before each test, so
 * placeholder warnings can be compared exactly. Most tests build a fresh form on the stack.
 * widgets() instead reuses one dialog held in shared for all its rows, widgetTotals releases it,
 * and cleanup resets the dialog member after every test.
 */
#include "testenv.h"

#include "charsetchooser.h"
#include "cpuspeedcombo.h"
#include "keyactions.h"
#include "qpeapplication.h"
#include "remotekeycombo.h"
#include "shortcutpicker.h"
#include "vembasettings.h"
#include "vembasettingsbase.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include <memory>

namespace {

// Warnings from VembaSettingsBase seen since the last init; filled by collectWarnings and compared
// by placeholdersWarnOncePerChange and dialogOverridesPlaceholders.
QStringList warnings;
// The handler that was active before collectWarnings was installed, kept so that every other
// message still reaches it.
QtMessageHandler previousHandler = nullptr;

// Keeps VembaSettingsBase warnings in the list and passes every other message, of any type, to the
// previous handler; with no previous handler such messages are dropped.
void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("VembaSettingsBase::")))
        warnings << text;
    else if (previousHandler)
        previousHandler(type, context, text);
}

// The tab page and the group box a widget sits in.
template<typename T>
T *ancestorOf(QWidget *widget)
{
    // Starts at the parent, so the widget itself never matches even when it is a T; a null widget
    // yields null.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *found = qobject_cast<T *>(w))
            return found;
    }
    return nullptr;
}

QWidget *pageOf(QTabWidget *tabs, QWidget *widget)
{
    // Unlike ancestorOf, this starts at the widget itself, so a page passed in is its own page;
    // indexOf is non-negative only for the widgets the tab widget holds as pages.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (tabs->indexOf(w) >= 0)
            return w;
    }
    return nullptr;
}

// Three of the pickers have no meta-object of their own.
QString classOf(QWidget *widget)
{
    // dynamic_cast is used because metaObject() would name the nearest class that has a
    // meta-object; these checks come before the className fallback so the three picker names are
    // the ones reported.
    if (dynamic_cast<RemoteKeyCombo *>(widget))
        return QStringLiteral("RemoteKeyCombo");
    if (dynamic_cast<CharsetChooser *>(widget))
        return QStringLiteral("CharsetChooser");
    if (dynamic_cast<CpuSpeedCombo *>(widget))
        return QStringLiteral("CpuSpeedCombo");
    return QString::fromLatin1(widget->metaObject()->className());
}

// Counts with dynamic_cast because findChildren<T> goes through qobject_cast, which needs a
// meta-object those pickers lack; findChildren is recursive, so widgets nested at any depth are
// counted.
template<typename T>
int countOf(QWidget *parent)
{
    int n = 0;
    for (QWidget *w : parent->findChildren<QWidget *>()) {
        if (dynamic_cast<T *>(w))
            ++n;
    }
    return n;
}

// Only buttons and labels have text here; any other widget, line edits included, yields an empty
// string, which is what the rows with "" in widgets_data expect.
QString textOf(QWidget *widget)
{
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    return QString();
}

// The layout that holds a widget directly.
QLayout *layoutHolding(QWidget *widget)
{
    // A widget whose parent has no top-level layout has no holding layout by this search.
    QWidget *parent = widget->parentWidget();
    if (!parent || !parent->layout())
        return nullptr;
    // Breadth-first over nested layouts, returning the first layout that has the widget as a
    // direct item; only sub-layouts are queued, so layouts inside child widgets are not searched.
    QList<QLayout *> pending{parent->layout()};
    while (!pending.isEmpty()) {
        QLayout *layout = pending.takeFirst();
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem *item = layout->itemAt(i);
            if (item->widget() == widget)
                return layout;
            if (item->layout())
                pending << item->layout();
        }
    }
    return nullptr;
}

} // namespace

// The preferences form: its pages, groups, widgets, texts and the two
// connections, alone and as the base of the dialog.
class TestPreferencesForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void objectName_data();
    void objectName();
    void pages_data();
    void pages();
    void widgets_data();
    void widgets();
    void widgetTotals();
    void mappingRows();
    void modeButtonsSideBySide();
    void layoutSpacings();
    void initialStates();
    void placeholdersWarnOncePerChange();
    void dialogFitsTheScreen();
    void dialogOverridesPlaceholders();

private:
    // Reset in cleanup after every test, so a dialog built by one test never outlives it, even
    // when a check fails midway.
    std::unique_ptr<VembaSettings> dialog;
    // Built by the first widgets() row and reused by the rest; cleanup leaves it alone, and
    // widgetTotals releases it.
    std::unique_ptr<VembaSettings> shared;
};

void TestPreferencesForm::initTestCase()
{
    // Installed once for the whole run; the returned handler is kept so collectWarnings can chain
    // to it.
    previousHandler = qInstallMessageHandler(collectWarnings);
}

void TestPreferencesForm::init()
{
    // Each test sees only the warnings it caused itself.
    warnings.clear();
}

void TestPreferencesForm::cleanup()
{
    dialog.reset();
}

void TestPreferencesForm::objectName_data()
{
    // A null name means none was given, and the form then falls back to its class name as object
    // name.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("null") << QByteArray() << QStringLiteral("VembaSettingsBase");
    QTest::newRow("given") << QByteArray("Preferences...") << QStringLiteral("Preferences...");
}

void TestPreferencesForm::objectName()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, expected);
    // The null row passes a real null pointer rather than an empty string, so the fallback is what
    // gets tested.
    VembaSettingsBase form(nullptr, name.isNull() ? nullptr : name.constData(), false, {});
    QCOMPARE(form.objectName(), expected);
    // The title stays fixed whatever name is given; only the dialog replaces it with the name, as
    // dialogFitsTheScreen checks.
    QCOMPARE(form.windowTitle(), QStringLiteral("Vemba 2 Settings"));
    QVERIFY(!form.isModal());
    // A second form is needed for the modal flag, since the first is built non-modal.
    VembaSettingsBase modal(nullptr, nullptr, true, {});
    QVERIFY(modal.isModal());
}

void TestPreferencesForm::pages_data()
{
    // Each row pins one page by position: its index, its object name and its tab text.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    QTest::newRow("General") << 0 << "tabGeneral" << "General";
    QTest::newRow("Video") << 1 << "tab" << "Video";
    QTest::newRow("Audio") << 2 << "tab_2" << "Audio";
    QTest::newRow("Playback") << 3 << "tabPlayback" << "Playback";
    QTest::newRow("Controls") << 4 << "tabControls" << "Controls";
    QTest::newRow("Playlist") << 5 << "tabPlaylist" << "Playlist";
}

void TestPreferencesForm::pages()
{
    QFETCH(int, index);
    QFETCH(QString, page);
    QFETCH(QString, title);
    VembaSettingsBase form(nullptr, nullptr, false, {});
    // The count is checked in every row, so a missing or extra page fails each of them.
    QCOMPARE(form.tabs->count(), 6);
    QCOMPARE(form.tabs->objectName(), QStringLiteral("tabs"));
    QCOMPARE(form.tabs->widget(index)->objectName(), page);
    QCOMPARE(form.tabs->tabText(index), title);
}

void TestPreferencesForm::widgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("groupTitle");
    QTest::addColumn<QString>("page");

    // Each row gives a widget's object name, its class as classOf reports it, its text as textOf
    // reports it, and the group box and tab page it must sit in.
    struct Row {
        const char *name, *cls, *text, *group, *title, *page;
    };
    const Row rows[] = {
        {"f_cache", "QCheckBox", "Enable cache (Kb)", "groupMedia", "Media stream", "tabGeneral"},
        {"s_cache", "QLineEdit", "", "groupMedia", "Media stream", "tabGeneral"},
        {"bandwidth", "QLabel", "Bandwidth:", "groupMedia", "Media stream", "tabGeneral"},
        {"s_bandwidth", "QLineEdit", "", "groupMedia", "Media stream", "tabGeneral"},
        {"lblMplayer", "QLabel", "Options for mplayer:", "groupAdvanced", "Advanced options", "tabGeneral"},
        {"s_mplayeroptions", "QLineEdit", "", "groupAdvanced", "Advanced options", "tabGeneral"},
        {"f_debug", "QCheckBox", "Debug output to console (for troubleshooting only)", "groupAdvanced",
         "Advanced options", "tabGeneral"},
        {"s_types", "QLineEdit", "", "groupTypes", "Supported file types", "tabGeneral"},
        {"f_dropframes", "QCheckBox", "Drop frames", "groupVideo", "Video settings", "tab"},
        {"f_directrendering", "QCheckBox", "Direct access to frame buffer", "groupVideo", "Video settings", "tab"},
        {"f_doublebuffer", "QCheckBox", "Enable doublebuffering", "groupVideo", "Video settings", "tab"},
        {"f_smart_crop", "QCheckBox", "Enable smart crop", "groupVideo", "Video settings", "tab"},
        {"f_rotate", "QCheckBox", "Rotate video", "groupVideo", "Video settings", "tab"},
        {"f_index", "QCheckBox", "Build AVI index", "groupVideo", "Video settings", "tab"},
        {"f_external_mem", "QCheckBox", "Use external video memory", "groupVideo", "Video settings", "tab"},
        {"f_noaspect", "QCheckBox", "Disable aspect ratio correction", "groupVideo", "Video settings", "tab"},
        {"f_resample", "QCheckBox", "Resample audio", "groupAudio", "Audio settings", "tab_2"},
        {"f_lcd_off", "QCheckBox", "Turn off LCD during audio playback", "groupAudio", "Audio settings", "tab_2"},
        {"f_fade", "QCheckBox", "Crossfade between tracks", "groupAudio", "Audio settings", "tab_2"},
        {"f_normal", "QRadioButton", "Normal", "groupMode", "Mode", "tabPlayback"},
        {"f_repeat", "QRadioButton", "Repeat", "groupMode", "Mode", "tabPlayback"},
        {"f_random", "QRadioButton", "Random", "groupMode", "Mode", "tabPlayback"},
        {"f_cpu", "QCheckBox", "Enable CPU frequency change", "groupPerformance", "Performance", "tabPlayback"},
        {"labelCPUSpeedVideo", "QLabel", "When playing video:", "groupPerformance", "Performance", "tabPlayback"},
        {"s_v_cpu", "CpuSpeedCombo", "", "groupPerformance", "Performance", "tabPlayback"},
        {"labelCPUSpeedAudio", "QLabel", "When playing audio:", "groupPerformance", "Performance", "tabPlayback"},
        {"s_a_cpu", "CpuSpeedCombo", "", "groupPerformance", "Performance", "tabPlayback"},
        {"priority", "QLabel", "Process priority:", "groupPerformance", "Performance", "tabPlayback"},
        {"s_priority", "QLineEdit", "", "groupPerformance", "Performance", "tabPlayback"},
        {"f_remote", "QCheckBox", "Launch vemba2 with remote (requries Qtopia restart)", "groupRemote",
         "Remote control", "tabControls"},
        {"frameMappings", "QFrame", "", "groupMappings", "Mappings", "tabControls"},
        {"f_playonclick", "QCheckBox", "Start playback on tap", "groupPlaylist", "Settings", "tabPlaylist"},
        {"f_saveplaylist", "QCheckBox", "Save current playlist", "groupPlaylist", "Settings", "tabPlaylist"},
        {"lbMP3v1", "QLabel", "MP3v1", "groupEncodings", "Encodings", "tabPlaylist"},
        {"s_enc_mp3", "CharsetChooser", "", "groupEncodings", "Encodings", "tabPlaylist"},
        {"lbPlaylist", "QLabel", "Playlist", "groupEncodings", "Encodings", "tabPlaylist"},
        {"s_enc_playlist", "CharsetChooser", "", "groupEncodings", "Encodings", "tabPlaylist"},
    };
    for (const Row &r : rows) {
        // The widget's name doubles as the row tag, so a failing row names its widget.
        QTest::newRow(r.name) << QString::fromLatin1(r.name) << QString::fromLatin1(r.cls)
                              << QString::fromLatin1(r.text) << QString::fromLatin1(r.group)
                              << QString::fromLatin1(r.title) << QString::fromLatin1(r.page);
    }
}

// Checked on the dialog the user sees, after it has moved the mappings into
// their scroll area.
void TestPreferencesForm::widgets()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QString, group);
    QFETCH(QString, groupTitle);
    QFETCH(QString, page);

    // One dialog serves all rows: nothing here changes it.
    if (!shared)
        shared = std::make_unique<VembaSettings>(nullptr, QStringLiteral("Preferences..."), false, Qt::WindowFlags());
    // This local name hides the member dialog, which cleanup resets after every row; shared
    // survives cleanup, so the rows after the first find the same widgets.
    VembaSettings *dialog = shared.get();
    const QList<QWidget *> found = dialog->findChildren<QWidget *>(name);
    // Exactly one match is required, so a duplicate object name anywhere in the dialog, scroll
    // area included, fails here.
    QCOMPARE(found.size(), 1);
    QWidget *widget = found.first();
    QCOMPARE(classOf(widget), className);
    QCOMPARE(textOf(widget), text);
    // The nearest group box above the widget; if boxes were nested, the inner one would be
    // compared.
    QGroupBox *box = ancestorOf<QGroupBox>(widget);
    QVERIFY(box);
    QCOMPARE(box->objectName(), group);
    QCOMPARE(box->title(), groupTitle);
    QWidget *tabPage = pageOf(dialog->tabs, widget);
    QVERIFY(tabPage);
    QCOMPARE(tabPage->objectName(), page);
    // The box must also belong to that same page, not just the widget.
    QCOMPARE(pageOf(dialog->tabs, box), tabPage);
}

void TestPreferencesForm::widgetTotals()
{
    // Releases the dialog built for widgets(), whose rows have all run by now; the counts below
    // are taken on a bare form, before any dialog rearranges it.
    shared.reset();
    VembaSettingsBase form(nullptr, nullptr, false, {});
    // findChildren searches at every depth, so these are totals for the whole form.
    QCOMPARE(form.findChildren<QGroupBox *>().size(), 11);
    QCOMPARE(form.findChildren<QCheckBox *>().size(), 17);
    QCOMPARE(form.findChildren<QRadioButton *>().size(), 3);
    QCOMPARE(form.findChildren<QLineEdit *>().size(), 5);
    QCOMPARE(form.findChildren<QLabel *>().size(), 27);
    // Twenty rows with one key picker and one remote picker each, as mappingRows checks row by
    // row.
    QCOMPARE(form.findChildren<ShortcutPicker *>().size(), 20);
    QCOMPARE(countOf<RemoteKeyCombo>(&form), 20);
    QCOMPARE(countOf<CpuSpeedCombo>(&form), 2);
    QCOMPARE(countOf<CharsetChooser>(&form), 2);

    // Every widget a field of the form names is the one of that object name.
    const QList<QPair<QWidget *, const char *>> members = {
        {form.tabs, "tabs"}, {form.groupMappings, "groupMappings"}, {form.frameMappings, "frameMappings"},
        {form.cbPauseResume_K, "cbPauseResume_K"}, {form.cbFileInfo_R, "cbFileInfo_R"},
        {form.lbRemovePlaylistUp, "lbRemovePlaylistUp"}, {form.lbRemovePlaylistDown, "lbRemovePlaylistDown"},
        {form.bandwidth, "bandwidth"}, {form.priority, "priority"}, {form.tab_2, "tab_2"},
    };
    // QVERIFY2 comes first so a null field fails with its name instead of crashing on objectName.
    for (const auto &member : members) {
        QVERIFY2(member.first, member.second);
        QCOMPARE(member.first->objectName(), QString::fromLatin1(member.second));
    }
    // The mappings group's layout must belong to that group, since the dialog puts its scroll area
    // into it.
    QVERIFY(form.groupMappingsLayout);
    QCOMPARE(form.groupMappingsLayout->parentWidget(), form.groupMappings);
}

// Top to bottom: Play/Pause first, then Stop, then the other actions in
// id order; each row a label, its key picker and its remote picker.
void TestPreferencesForm::mappingRows()
{
    VembaSettingsBase form(nullptr, nullptr, false, {});
    QLayout *rows = form.frameMappings->layout();
    QVERIFY(rows);
    // keyActionCount rows; the last spot check below reads index 19, so twenty are expected.
    QCOMPARE(rows->count(), keyActionCount);

    // Expected order: PauseResume and PlayStop first, then every id from VolumeUp to FileInfo;
    // this matches keyActionCount only if the first two lie outside that range.
    QList<const KeyActionInfo *> order;
    order << keyActionInfo(PauseResume) << keyActionInfo(PlayStop);
    for (int id = VolumeUp; id <= FileInfo; ++id)
        order << keyActionInfo(id);

    for (int i = 0; i < rows->count(); ++i) {
        const KeyActionInfo &action = *order[i];
        const QString stem = QString::fromLatin1(action.stem);
        QLayout *row = rows->itemAt(i)->layout();
        QVERIFY2(qobject_cast<QHBoxLayout *>(row), qPrintable(stem));
        QCOMPARE(row->count(), 3);
        auto *label = qobject_cast<QLabel *>(row->itemAt(0)->widget());
        auto *key = qobject_cast<ShortcutPicker *>(row->itemAt(1)->widget());
        auto *remote = dynamic_cast<RemoteKeyCombo *>(row->itemAt(2)->widget());
        QVERIFY(label && key && remote);
        // Only PlaylistUp and PlaylistDown labels carry the lbRemove prefix: stem PlaylistUp gives
        // lbRemovePlaylistUp, the field checked in widgetTotals.
        const QString labelName = (action.id == PlaylistUp || action.id == PlaylistDown)
                                      ? QStringLiteral("lbRemove") + stem
                                      : QStringLiteral("lb") + stem;
        QCOMPARE(label->objectName(), labelName);
        QCOMPARE(label->text(), keyActionLabel(action));
        // For example, stem PauseResume gives cbPauseResume_K here and cbPauseResume_R below.
        QCOMPARE(key->objectName(), QStringLiteral("cb") + stem + QStringLiteral("_K"));
        QCOMPARE(remote->objectName(), QStringLiteral("cb") + stem + QStringLiteral("_R"));
        // All three belong to the frame itself, not to a nested widget; the row layouts only
        // arrange them.
        for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(key), static_cast<QWidget *>(remote)})
            QCOMPARE(w->parentWidget(), form.frameMappings);
    }
    // Spot checks of both ends: the first row's label and the twentieth.
    QCOMPARE(qobject_cast<QLabel *>(rows->itemAt(0)->layout()->itemAt(0)->widget())->text(),
             QStringLiteral("Play/Pause"));
    QCOMPARE(qobject_cast<QLabel *>(rows->itemAt(19)->layout()->itemAt(0)->widget())->text(),
             QStringLiteral("File Info"));
}

void TestPreferencesForm::modeButtonsSideBySide()
{
    // Held in the member so cleanup destroys it even when a check below fails.
    dialog = std::make_unique<VembaSettings>(nullptr, QStringLiteral("Preferences..."), false, Qt::WindowFlags());
    // The Playback page is made current so its buttons get real geometry once shown.
    dialog->tabs->setCurrentWidget(dialog->tabPlayback);
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get(), vembatest::LongWait));
    // The three buttons must share one horizontal layout, in this order.
    QLayout *row = layoutHolding(dialog->f_normal);
    QVERIFY(qobject_cast<QHBoxLayout *>(row));
    QCOMPARE(row->indexOf(dialog->f_normal), 0);
    QCOMPARE(row->indexOf(dialog->f_repeat), 1);
    QCOMPARE(row->indexOf(dialog->f_random), 2);
    // Positions are read only after the last button is visible, since geometry before that may not
    // be final.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->f_random->isVisible(), vembatest::LongWait);
    // Same y and rising x: one row, left to right.
    QCOMPARE(dialog->f_repeat->y(), dialog->f_normal->y());
    QVERIFY(dialog->f_normal->x() < dialog->f_repeat->x());
    QVERIFY(dialog->f_repeat->x() < dialog->f_random->x());

    // One at a time, like the handheld's button group.
    dialog->f_normal->click();
    // After Normal then Random, only Random stays checked.
    dialog->f_random->click();
    QVERIFY(!dialog->f_normal->isChecked());
    QVERIFY(dialog->f_random->isChecked());
}

void TestPreferencesForm::layoutSpacings()
{
    VembaSettingsBase form(nullptr, nullptr, false, {});
    // The form's own layout has no margins, so the tab widget fills it.
    QCOMPARE(form.layout()->spacing(), 6);
    QCOMPARE(form.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    // Every page uses a grid with spacing 6 and margins of 11.
    for (int i = 0; i < form.tabs->count(); ++i) {
        QLayout *page = form.tabs->widget(i)->layout();
        QVERIFY(qobject_cast<QGridLayout *>(page));
        QCOMPARE(page->spacing(), 6);
        QCOMPARE(page->contentsMargins(), QMargins(11, 11, 11, 11));
    }
    // Every group box, the mappings group included, uses a top-aligned vertical layout, and any
    // nested row layout keeps the same 6 and 11.
    const QList<QGroupBox *> groups = form.findChildren<QGroupBox *>();
    for (QGroupBox *group : groups) {
        QLayout *layout = group->layout();
        QVERIFY2(qobject_cast<QVBoxLayout *>(layout), qPrintable(group->objectName()));
        QCOMPARE(layout->spacing(), 6);
        QCOMPARE(layout->contentsMargins(), QMargins(11, 11, 11, 11));
        QCOMPARE(layout->alignment(), Qt::AlignTop);
        for (int i = 0; i < layout->count(); ++i) {
            if (QLayout *row = layout->itemAt(i)->layout()) {
                QCOMPARE(row->spacing(), 6);
                QCOMPARE(row->contentsMargins(), QMargins(11, 11, 11, 11));
            }
        }
    }
    // The groups whose contents end in a stretchable gap.
    for (QGroupBox *group : {form.groupVideo, form.groupAudio, form.groupPerformance}) {
        QLayout *layout = group->layout();
        QLayoutItem *last = layout->itemAt(layout->count() - 1);
        QVERIFY2(last->spacerItem(), qPrintable(group->objectName()));
        // Expanding vertically, the gap takes the spare height below the group's other contents.
        QCOMPARE(last->spacerItem()->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    }
}

void TestPreferencesForm::initialStates()
{
    VembaSettingsBase form(nullptr, nullptr, false, {});
    // Checkboxes and radio buttons start unchecked; other buttons, such as the tab bar's, are left
    // out.
    for (QAbstractButton *button : form.findChildren<QAbstractButton *>()) {
        if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button))
            QVERIFY2(!button->isChecked(), qPrintable(button->objectName()));
    }
    // Every line edit starts empty.
    for (QLineEdit *edit : form.findChildren<QLineEdit *>())
        QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
    // The pages behind the first are hidden by the tab widget, not the form.
    for (QWidget *w : form.findChildren<QWidget *>()) {
        // Pages are skipped because the tab widget hides all but the current one; isHidden reads
        // each widget's own flag, so children of a hidden page still pass unless hidden
        // themselves.
        if (w->parentWidget() && form.tabs->indexOf(w) < 0 && pageOf(form.tabs, w))
            QVERIFY2(w->isEnabled() && !w->isHidden(), qPrintable(w->objectName()));
    }
    // The first page, General, is current at start.
    QCOMPARE(form.tabs->currentIndex(), 0);
}

void TestPreferencesForm::placeholdersWarnOncePerChange()
{
    VembaSettingsBase form(nullptr, nullptr, false, {});
    // The second setChecked(true) changes nothing and emits no toggle, so there is no warning for
    // it; false gives the second warning and f_cpu the third, in that order.
    form.f_cache->setChecked(true);
    form.f_cache->setChecked(true);
    form.f_cache->setChecked(false);
    form.f_cpu->setChecked(true);
    QCOMPARE(warnings,
             QStringList() << "VembaSettingsBase::cacheToggled(bool): Not implemented yet!"
                           << "VembaSettingsBase::cacheToggled(bool): Not implemented yet!"
                           << "VembaSettingsBase::cpuToggled(bool): Not implemented yet!");
    // The placeholders only warn; the fields they would govern stay enabled whatever the boxes
    // say.
    QVERIFY(form.s_cache->isEnabled());
    QVERIFY(form.s_v_cpu->isEnabled());
}

void TestPreferencesForm::dialogFitsTheScreen()
{
    // Built modal; it is visible straight after construction, with no show call.
    dialog = std::make_unique<VembaSettings>(nullptr, QStringLiteral("Preferences..."), true, Qt::WindowFlags());
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->windowState() & Qt::WindowMaximized);
    QVERIFY(dialog->isModal());
    // Unlike the bare form, the dialog takes both its title and its object name from the name it
    // is given.
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Preferences..."));
    QCOMPARE(dialog->objectName(), QStringLiteral("Preferences..."));
    // The bare form shows f_fade, as initialStates checks; the dialog hides it.
    QVERIFY(dialog->f_fade->isHidden());

    // The frame's parent is the scroll area's viewport, and the viewport's parent is the scroll
    // area.
    auto *scroll = qobject_cast<QScrollArea *>(dialog->frameMappings->parentWidget()->parentWidget());
    QVERIFY(scroll);
    QCOMPARE(scroll->widget(), dialog->frameMappings);
    QVERIFY(scroll->widgetResizable());
    QCOMPARE(scroll->frameShape(), QFrame::NoFrame);
    QCOMPARE(scroll->parentWidget(), dialog->groupMappings);
    // The scroll area takes the frame's place in the group's layout: the area is in it, the frame
    // is not.
    QVERIFY(dialog->groupMappingsLayout->indexOf(scroll) >= 0);
    QCOMPARE(dialog->groupMappingsLayout->indexOf(dialog->frameMappings), -1);
    QCOMPARE(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    // On a screen lower than the twenty rows, they scroll.
    dialog->tabs->setCurrentWidget(dialog->tabControls);
    // The window must be exposed and the viewport must have height before sizes are compared,
    // since geometry settles only after showing.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get(), vembatest::LongWait));
    QTRY_VERIFY_WITH_TIMEOUT(scroll->viewport()->height() > 0, vembatest::LongWait);
    // The scroll bar is required only when the rows are taller than the viewport; on a taller
    // screen there is nothing to check.
    if (dialog->frameMappings->height() > scroll->viewport()->height())
        QVERIFY(scroll->verticalScrollBar()->isVisible());
    // Because the scroll area is resizable, the rows are never narrower than they ask to be.
    QVERIFY(dialog->frameMappings->width() >= dialog->frameMappings->minimumSizeHint().width());
}

void TestPreferencesForm::dialogOverridesPlaceholders()
{
    // The dialog's own handlers take the place of the placeholders: each box enables or disables
    // its fields, and no placeholder warning is collected.
    dialog = std::make_unique<VembaSettings>(nullptr, QStringLiteral("Preferences..."), false, Qt::WindowFlags());
    dialog->f_cache->setChecked(true);
    QVERIFY(dialog->s_cache->isEnabled());
    dialog->f_cache->setChecked(false);
    QVERIFY(!dialog->s_cache->isEnabled());
    // On, then off, so the disabled state below comes from a real change and not from the starting
    // value.
    dialog->f_cpu->setChecked(true);
    dialog->f_cpu->setChecked(false);
    QVERIFY(!dialog->s_v_cpu->isEnabled());
    QVERIFY(!dialog->s_a_cpu->isEnabled());
    // One box governs both CPU speed pickers.
    dialog->f_cpu->setChecked(true);
    QVERIFY(dialog->s_v_cpu->isEnabled());
    QVERIFY(dialog->s_a_cpu->isEnabled());
    // Empty means no VembaSettingsBase placeholder ran; on failure the collected warnings are
    // printed.
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

// Test entry point from the test environment, run under a QPEApplication.
VEMBA_TEST_MAIN_APP(TestPreferencesForm, QPEApplication)
#include "tst_preferences_form.moc"
