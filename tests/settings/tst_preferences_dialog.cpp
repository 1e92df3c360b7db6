/*
 * Tests how the VembaSettings preferences dialog shows a PlayerSettings record through setSettings
 * and builds one back through settings(). open() gives each test a fresh dialog without a parent.
 * initTestCase first calls writeClockTable, whose normalClock and fastClock values the CPU rows
 * expect. Records are compared as describe's string lists, and withChanges applies field=value
 * edits to those lists, so a failure names the exact field. Before a widget is used, the tab
 * widget is switched to the page holding it and the widget is checked to be visible, as a user
 * could only reach it there.
 */
#include "testenv.h"

#include "charsetchooser.h"
#include "choosecombo.h"
#include "cpuspeedcombo.h"
#include "keyactions.h"
#include "qpeapplication.h"
#include "remotekeycombo.h"
#include "shortcutpicker.h"
#include "tst_preferences_util.h"
#include "turnwheel.h"
#include "vembasettings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <memory>

using namespace preferencestest;

namespace {

// Walks up the parent chain from widget and returns the first widget, itself included, that is a
// page of tabs, or null if none is.
QWidget *pageOf(QTabWidget *tabs, QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (tabs->indexOf(w) >= 0)
            return w;
    }
    return nullptr;
}

} // namespace

// Showing a record in the dialog and collecting it back.
class TestPreferencesDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unchangedRecordComesBack_data();
    void unchangedRecordComesBack();
    void widgetChangesField_data();
    void widgetChangesField();
    void modeShown_data();
    void modeShown();
    void modeChosen_data();
    void modeChosen();
    void checkBoxesEnableTheirInputs_data();
    void checkBoxesEnableTheirInputs();
    void numberFieldsTakeOnlyNumbers_data();
    void numberFieldsTakeOnlyNumbers();
    void unusableNumberTextKeepsShownValue_data();
    void unusableNumberTextKeepsShownValue();
    void numbersShownAsDecimal();
    void wheelChangesOnlyTheFocusedField_data();
    void wheelChangesOnlyTheFocusedField();
    void callersRecordIsNotChanged();

private:
    void open();
    // Recreated for every test by init, so no test sees widget state left behind by another.
    std::unique_ptr<VembaSettings> dialog;
};

void TestPreferencesDialog::initTestCase()
{
    // Runs once, before the first init, so the table is in place before any dialog is built.
    writeClockTable();
}

void TestPreferencesDialog::init()
{
    open();
}

void TestPreferencesDialog::cleanup()
{
    dialog.reset();
}

void TestPreferencesDialog::open()
{
    // Built with no parent, so the unique_ptr alone owns the dialog and cleanup deletes it.
    dialog = std::make_unique<VembaSettings>(nullptr, QStringLiteral("Preferences..."), false, Qt::WindowFlags());
}

void TestPreferencesDialog::unchangedRecordComesBack_data()
{
    QTest::addColumn<PlayerSettings>("given");
    QTest::addColumn<PlayerSettings>("expected");

    // Neither history has a widget, so both come back null.
    auto back = [](PlayerSettings s) {
        s.url_history = QString();
        s.history = QString();
        return s;
    };

    QTest::newRow("sample") << sampleSettings() << back(sampleSettings());

    // Flips each flag and empties the text fields. The inputs that cache and cpu being off disable
    // are still read back.
    PlayerSettings flipped = sampleSettings();
    flipped.normal = true;
    flipped.repeat = false;
    flipped.cpu = false;
    flipped.cache = false;
    flipped.cache_size = 2048;
    flipped.priority = 0;
    flipped.bandwidth = -1;
    flipped.debug = true;
    flipped.fade = false;
    flipped.remote = false;
    flipped.mplayeroptions = QString();
    flipped.types = QStringLiteral("");
    PlayerSettings flippedBack = back(flipped);
    // mplayeroptions goes in as a null string but is expected back empty rather than null, after
    // passing through its line edit.
    flippedBack.mplayeroptions = QStringLiteral("");
    QTest::newRow("disabled inputs are read too") << flipped << flippedBack;

    // Values that no item offers come back unchanged: an unlisted clock, an unknown codec name, a
    // null encoding, and keys with no named item.
    PlayerSettings offered = sampleSettings();
    offered.v_cpu = 0x777;
    offered.a_cpu = 0;
    offered.enc_mp3 = QStringLiteral("no such codec");
    offered.enc_playlist = QString();
    offered.remoteKeys[Mute] = 0x2099;
    offered.keys[Forward10] = 0x51;
    offered.keys[Backward10] = 0x1100;
    QTest::newRow("values the pickers don't offer") << offered << back(offered);

    // An action missing from a map comes back as 0. The foreign entry 42 is dropped, so each map
    // ends with exactly keyActionCount entries.
    PlayerSettings sparse = sampleSettings();
    sparse.keys.remove(OSD);
    sparse.remoteKeys.remove(PlayStop);
    sparse.keys.insert(42, 0x41);
    PlayerSettings sparseBack = back(sampleSettings());
    sparseBack.keys[OSD] = 0;
    sparseBack.remoteKeys[PlayStop] = 0;
    QTest::newRow("missing and foreign map entries") << sparse << sparseBack;

    // With all three modes on, only random comes back on: random outranks repeat, which outranks
    // normal, as modeShown_data sets out row by row.
    PlayerSettings modes = sampleSettings();
    modes.normal = true;
    modes.repeat = true;
    modes.random = true;
    PlayerSettings modesBack = back(modes);
    modesBack.normal = false;
    modesBack.repeat = false;
    QTest::newRow("three modes on") << modes << modesBack;
}

void TestPreferencesDialog::unchangedRecordComesBack()
{
    QFETCH(PlayerSettings, given);
    QFETCH(PlayerSettings, expected);

    dialog->setSettings(given);
    const PlayerSettings back = dialog->settings();
    QCOMPARE(describe(back), describe(expected));
    // Both maps come back with one entry per action, whatever the given maps held.
    QCOMPARE(back.keys.size(), keyActionCount);
    QCOMPARE(back.remoteKeys.size(), keyActionCount);
    QVERIFY(back.url_history.isNull());
    QVERIFY(back.history.isNull());

    // Collecting changes nothing visible and can be repeated.
    QVERIFY(dialog->isVisible());
    QCOMPARE(describe(dialog->settings()), describe(back));
}

void TestPreferencesDialog::widgetChangesField_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("changes");

    // Each row names a widget, an action written as verb:argument, and the describe lines expected
    // to differ from the sample.
    auto row = [](const char *widget, const char *action, const QStringList &changes) {
        QTest::newRow((QByteArray(widget) + ' ' + action).constData())
            << QString::fromLatin1(widget) << QString::fromUtf8(action) << changes;
    };
    // The sample's values: see sampleSettings().
    row("f_cache", "click", {"cache=off"});
    // type empties the field and then types. The number fields refuse non-digits as they are
    // typed, so 512k gives 512 and 3.5 gives 35.
    row("s_cache", "type:512k", {"cache_size=512"});
    // An emptied number field reads back as 0.
    row("s_bandwidth", "type:", {"bandwidth=0"});
    row("s_bandwidth", "type:64000", {"bandwidth=64000"});
    // The free-text fields keep leading, trailing and doubled blanks as typed.
    row("s_mplayeroptions", "type: -ao  oss ", {"mplayeroptions=\" -ao  oss \""});
    row("s_mplayeroptions", "type:", {"mplayeroptions=\"\""});
    row("f_debug", "click", {"debug=on"});
    row("s_types", "type: *.flac;*.mp3 ", {"types=\" *.flac;*.mp3 \""});
    row("f_dropframes", "click", {"framedrop=on"});
    row("f_directrendering", "click", {"directrendering=off"});
    row("f_doublebuffer", "click", {"doublebuffer=on"});
    row("f_smart_crop", "click", {"crop=off"});
    row("f_rotate", "click", {"rotate=on"});
    row("f_index", "click", {"index=off"});
    row("f_external_mem", "click", {"external_mem=on"});
    row("f_noaspect", "click", {"noaspect=off"});
    row("f_resample", "click", {"resample=on"});
    row("f_lcd_off", "click", {"lcd_off=off"});
    row("f_cpu", "click", {"cpu=off"});
    row("s_v_cpu", "choose:Normal", {QStringLiteral("v_cpu=%1").arg(normalClock)});
    row("s_a_cpu", "choose:Fast", {QStringLiteral("a_cpu=%1").arg(fastClock)});
    row("s_priority", "type:-12", {"priority=-12"});
    row("s_priority", "type:007", {"priority=7"});
    row("s_priority", "type:3.5", {"priority=35"});
    row("f_remote", "click", {"remote=off"});
    // capture first chooses the picker's last item, so the next key becomes the binding, Tab and
    // Return included. Escape ends the wait with nothing changed.
    row("cbPlayStop_K", "capture:Q", {"keys[1]=0x51"});
    row("cbPlayStop_K", "capture:Tab", {"keys[1]=0x1001"});
    row("cbPlayStop_K", "capture:Return", {"keys[1]=0x1004"});
    row("cbPlayStop_K", "capture:Escape", {});
    // press goes to the focused picker as an ordinary combo box: Q binds nothing, and Down moves
    // from <Space> to <Tab>, key 0x1001.
    row("cbPlayStop_K", "press:Q", {});
    row("cbPlayStop_K", "press:Down", {"keys[1]=0x1001"});
    // choose picks an item by its visible text through chooseItem; keys[n] and remoteKeys[n] are
    // indexed by action.
    row("cbMute_K", "choose:<None>", {"keys[5]=0x0"});
    row("cbFileInfo_K", "choose:<Left>", {"keys[20]=0x1012"});
    row("cbPauseResume_R", "choose:<None>", {"remoteKeys[2]=0x0"});
    row("cbNext_R", "choose:<Forward>", {"remoteKeys[12]=0x201f"});
    row("f_playonclick", "click", {"playonclick=off"});
    row("f_saveplaylist", "click", {"saveplaylist=on"});
    row("s_enc_mp3", "choose:UTF-8", {"enc_mp3=\"UTF-8\""});
    row("s_enc_playlist", "choose:ISO-8859-15", {"enc_playlist=\"ISO-8859-15\""});
}

// What the user does to one widget reaches its field, and no other.
void TestPreferencesDialog::widgetChangesField()
{
    QFETCH(QString, widget);
    QFETCH(QString, action);
    QFETCH(QStringList, changes);

    const PlayerSettings given = sampleSettings();
    dialog->setSettings(given);
    QWidget *target = dialog->findChild<QWidget *>(widget);
    QVERIFY(target);
    // Brings the widget's page to the front so that the visibility check and the user's actions
    // reach it.
    dialog->tabs->setCurrentWidget(pageOf(dialog->tabs, target));
    QVERIFY(target->isVisible());

    // section splits at the first colon only, so an argument may hold further colons or be empty,
    // as in "type:".
    const QString verb = action.section(QLatin1Char(':'), 0, 0);
    const QString argument = action.section(QLatin1Char(':'), 1);
    if (verb == QLatin1String("click")) {
        auto *button = qobject_cast<QAbstractButton *>(target);
        QVERIFY(button);
        button->click();
    } else if (verb == QLatin1String("type")) {
        auto *edit = qobject_cast<QLineEdit *>(target);
        QVERIFY(edit);
        // Selecting everything and pressing Delete empties the field through the keyboard, so the
        // field's input checks see every change.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, argument);
    } else if (verb == QLatin1String("choose")) {
        auto *box = qobject_cast<QComboBox *>(target);
        QVERIFY(box);
        QVERIFY2(chooseItem(box, argument), qPrintable(argument));
    } else if (verb == QLatin1String("press") || verb == QLatin1String("capture")) {
        target->setFocus();
        if (verb == QLatin1String("capture")) {
            auto *picker = qobject_cast<ShortcutPicker *>(target);
            QVERIFY(picker);
            // The last item is the capture item, and choosing it through the list starts the wait
            // as a user would.
            choose(picker, picker->count() - 1);
            QVERIFY(picker->isWaitingForKey());
        }
        // Named arguments map to their keys. Any other argument is one upper-case letter, whose
        // Latin-1 code equals its Qt::Key value.
        const Qt::Key key = argument == QLatin1String("Tab")      ? Qt::Key_Tab
                            : argument == QLatin1String("Return") ? Qt::Key_Return
                            : argument == QLatin1String("Escape") ? Qt::Key_Escape
                            : argument == QLatin1String("Down")   ? Qt::Key_Down
                                                                  : Qt::Key(argument.at(0).toLatin1());
        QTest::keyClick(target, key);
    } else {
        QFAIL("unknown action");
    }

    // Collecting always nulls the two histories, so the expected list is the sample plus the row's
    // changes plus those two lines.
    QStringList expected = withChanges(describe(given), changes);
    expected = withChanges(expected, {"url_history=<null>", "history=<null>"});
    QCOMPARE(describe(dialog->settings()), expected);
}

void TestPreferencesDialog::modeShown_data()
{
    QTest::addColumn<bool>("normal");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<bool>("random");
    QTest::addColumn<QString>("on");
    // When more than one flag is set, the checked button follows random over repeat over normal;
    // when none is set, no button is checked.
    QTest::newRow("normal") << true << false << false << "f_normal";
    QTest::newRow("repeat") << false << true << false << "f_repeat";
    QTest::newRow("random") << false << false << true << "f_random";
    QTest::newRow("all three") << true << true << true << "f_random";
    QTest::newRow("normal and repeat") << true << true << false << "f_repeat";
    QTest::newRow("normal and random") << true << false << true << "f_random";
    QTest::newRow("none") << false << false << false << "";
}

void TestPreferencesDialog::modeShown()
{
    QFETCH(bool, normal);
    QFETCH(bool, repeat);
    QFETCH(bool, random);
    QFETCH(QString, on);

    // From the fresh dialog and again over a record that had another mode on.
    for (int pass = 0; pass < 2; ++pass) {
        PlayerSettings s = sampleSettings();
        s.normal = normal;
        s.repeat = repeat;
        s.random = random;
        dialog->setSettings(s);
        // Exactly the named button is checked, or none when on is empty. The second pass shows
        // that setSettings also unchecks a button left on before.
        for (QRadioButton *button : {dialog->f_normal, dialog->f_repeat, dialog->f_random})
            QCOMPARE(button->isChecked(), button->objectName() == on);

        const PlayerSettings back = dialog->settings();
        // Collecting reports only the checked button, whatever the record said.
        QCOMPARE(back.normal, on == QLatin1String("f_normal"));
        QCOMPARE(back.repeat, on == QLatin1String("f_repeat"));
        QCOMPARE(back.random, on == QLatin1String("f_random"));

        // Shows a record with a different mode on before the second pass: normal unless the row's
        // button is f_normal, random if it is.
        PlayerSettings other = sampleSettings();
        other.normal = on != QLatin1String("f_normal");
        other.repeat = false;
        other.random = on == QLatin1String("f_normal");
        dialog->setSettings(other);
    }
}

void TestPreferencesDialog::modeChosen_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("mode");
    QTest::newRow("Normal") << "f_normal" << QStringList{"normal=on", "repeat=off", "random=off"};
    QTest::newRow("Repeat") << "f_repeat" << QStringList{"normal=off", "repeat=on", "random=off"};
    QTest::newRow("Random") << "f_random" << QStringList{"normal=off", "repeat=off", "random=on"};
}

void TestPreferencesDialog::modeChosen()
{
    QFETCH(QString, button);
    QFETCH(QStringList, mode);

    const PlayerSettings given = sampleSettings(); // Repeat on
    dialog->setSettings(given);
    dialog->tabs->setCurrentWidget(dialog->tabPlayback);
    // Clicking one radio button turns the other two off, so all three flags change as the row
    // lists them.
    dialog->findChild<QRadioButton *>(button)->click();
    QStringList expected = withChanges(describe(given), mode);
    expected = withChanges(expected, {"url_history=<null>", "history=<null>"});
    QCOMPARE(describe(dialog->settings()), expected);
}

void TestPreferencesDialog::checkBoxesEnableTheirInputs_data()
{
    QTest::addColumn<bool>("cache");
    QTest::addColumn<bool>("cpu");
    QTest::newRow("both off") << false << false;
    QTest::newRow("cache on") << true << false;
    QTest::newRow("cpu on") << false << true;
    QTest::newRow("both on") << true << true;
}

void TestPreferencesDialog::checkBoxesEnableTheirInputs()
{
    QFETCH(bool, cache);
    QFETCH(bool, cpu);

    // The fresh dialog has both boxes off and every input enabled, so a
    // record with a box off changes no box and must still disable.
    PlayerSettings s = sampleSettings();
    s.cache = cache;
    s.cpu = cpu;
    s.cache_size = 640;
    dialog->setSettings(s);
    QCOMPARE(dialog->s_cache->isEnabled(), cache);
    QCOMPARE(dialog->s_v_cpu->isEnabled(), cpu);
    QCOMPARE(dialog->s_a_cpu->isEnabled(), cpu);

    // Each click flips its box, and its inputs follow at once; the values in them are kept while
    // they are disabled.
    dialog->f_cache->click();
    dialog->f_cpu->click();
    QCOMPARE(dialog->s_cache->isEnabled(), !cache);
    QCOMPARE(dialog->s_v_cpu->isEnabled(), !cpu);
    QCOMPARE(dialog->s_a_cpu->isEnabled(), !cpu);
    QCOMPARE(dialog->s_cache->text(), QStringLiteral("640"));
    QCOMPARE(dialog->s_v_cpu->currentText(), QStringLiteral("Fast"));
    QCOMPARE(dialog->s_a_cpu->currentText(), QStringLiteral("Slow"));

    // Showing a record again sets the states outright.
    dialog->setSettings(s);
    QCOMPARE(dialog->s_cache->isEnabled(), cache);
    QCOMPARE(dialog->s_v_cpu->isEnabled(), cpu);
    QCOMPARE(dialog->s_a_cpu->isEnabled(), cpu);
    QCOMPARE(dialog->settings().cache_size, 640);
}

void TestPreferencesDialog::numberFieldsTakeOnlyNumbers_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("leave"); // Tab out of the field before reading it
    // The same rows run on each of the three number fields, so all three must obey the same input
    // rules.
    for (const char *field : {"s_cache", "s_bandwidth", "s_priority"}) {
        const QByteArray f(field);
        const QString name = QString::fromLatin1(field);
        // Characters that cannot belong to an integer are dropped as they are typed. The comma,
        // letters and a leading blank vanish; a leading minus is kept.
        QTest::newRow(f + " 512k") << name << "512k" << "512" << 512 << false;
        QTest::newRow(f + " 12abc") << name << "12abc" << "12" << 12 << false;
        QTest::newRow(f + " 1,000") << name << "1,000" << "1000" << 1000 << false;
        QTest::newRow(f + " -5") << name << "-5" << "-5" << -5 << false;
        QTest::newRow(f + " blank 4") << name << " 4" << "4" << 4 << false;
        // An emptied field reads as 0 after the focus leaves it.
        QTest::newRow(f + " empty") << name << "" << "" << 0 << true;
        // A digit that would carry the number past an int is refused as it
        // is typed, so the field never shows what it can't keep.
        QTest::newRow(f + " eleven nines") << name << "99999999999" << "999999999" << 999999999 << true;
        QTest::newRow(f + " minus eleven nines") << name << "-99999999999" << "-999999999" << -999999999 << true;
        QTest::newRow(f + " the largest int") << name << "2147483647" << "2147483647" << 2147483647 << true;
        // The digit that would make 2147483648 is refused, leaving 214748364.
        QTest::newRow(f + " one past it") << name << "2147483648" << "214748364" << 214748364 << true;
        QTest::newRow(f + " the smallest int") << name << "-2147483648" << "-2147483648" << int(-2147483647 - 1) << true;
        // Leading zeros stay in the text but read as 7.
        QTest::newRow(f + " leading zeros") << name << "007" << "007" << 7 << true;
        // A lone minus is replaced, once the focus leaves, by the value shown before: 99 from the
        // record.
        QTest::newRow(f + " a lone sign left") << name << "-" << "99" << 99 << true;
    }
}

void TestPreferencesDialog::numberFieldsTakeOnlyNumbers()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, value);
    QFETCH(bool, leave);

    PlayerSettings s = sampleSettings();
    s.cache_size = 99;
    s.bandwidth = 99;
    s.priority = 99;
    dialog->setSettings(s);
    auto *edit = dialog->findChild<QLineEdit *>(field);
    dialog->tabs->setCurrentWidget(pageOf(dialog->tabs, edit));
    // Enabled outright, so typing reaches the field whatever the record's check boxes say.
    edit->setEnabled(true);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, typed);
    // Tab can move the focus only in an active window. These rows check the text after the focus
    // has left, where the dialog may change what the field shows.
    if (leave) {
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get(), vembatest::LongWait));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Tab);
        QVERIFY(!edit->hasFocus());
    }
    QCOMPARE(edit->text(), shown);

    const PlayerSettings back = dialog->settings();
    const int got = field == QLatin1String("s_cache")       ? back.cache_size
                    : field == QLatin1String("s_bandwidth") ? back.bandwidth
                                                            : back.priority;
    QCOMPARE(got, value);
}

void TestPreferencesDialog::unusableNumberTextKeepsShownValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    // setText skips the typing checks, so these texts reach the fields unfiltered. Text that is
    // not a whole 32-bit number reads back as the value shown before, 321; blanks alone and 0 give
    // 0.
    QTest::newRow("a lone sign") << "-" << 321;
    QTest::newRow("letters") << "12abc" << 321;
    QTest::newRow("decimal point") << "3.5" << 321;
    QTest::newRow("beyond 32 bits") << "99999999999" << 321;
    QTest::newRow("blanks only") << "   " << 0;
    QTest::newRow("a number") << "0" << 0;
}

// Text that no typing could produce (a lone sign aside) still never turns
// into a 0 the user didn't ask for.
void TestPreferencesDialog::unusableNumberTextKeepsShownValue()
{
    QFETCH(QString, text);
    QFETCH(int, value);

    PlayerSettings s = sampleSettings();
    s.cache_size = 321;
    s.bandwidth = 321;
    s.priority = 321;
    dialog->setSettings(s);
    for (QLineEdit *edit : {dialog->s_cache, dialog->s_bandwidth, dialog->s_priority})
        edit->setText(text);
    const PlayerSettings back = dialog->settings();
    QCOMPARE(back.cache_size, value);
    QCOMPARE(back.bandwidth, value);
    QCOMPARE(back.priority, value);
}

void TestPreferencesDialog::numbersShownAsDecimal()
{
    PlayerSettings s = sampleSettings();
    s.priority = -5;
    s.cache_size = 0;
    s.bandwidth = 1234567;
    dialog->setSettings(s);
    QCOMPARE(dialog->s_priority->text(), QStringLiteral("-5"));
    QCOMPARE(dialog->s_cache->text(), QStringLiteral("0"));
    QCOMPARE(dialog->s_bandwidth->text(), QStringLiteral("1234567"));
    // Text fields show the record's strings unchanged, the combos show item names for the sample's
    // values, and the fade box is checked but hidden.
    QCOMPARE(dialog->s_mplayeroptions->text(), s.mplayeroptions);
    QCOMPARE(dialog->s_types->text(), s.types);
    QCOMPARE(dialog->s_v_cpu->currentText(), QStringLiteral("Fast"));
    QCOMPARE(dialog->s_enc_mp3->currentText(), QStringLiteral("ISO-8859-1"));
    QVERIFY(dialog->f_fade->isChecked());
    QVERIFY(dialog->f_fade->isHidden());
    QCOMPARE(dialog->cbPlayStop_K->currentText(), QStringLiteral("<Space>"));
    QCOMPARE(dialog->cbMute_K->currentText(), QStringLiteral("<Space>"));
    QCOMPARE(dialog->cbOSD_R->currentText(), QStringLiteral("<Forward>"));
    QCOMPARE(dialog->cbNext_R->currentText(), QStringLiteral("<None>"));
}

void TestPreferencesDialog::callersRecordIsNotChanged()
{
    // Showing a record leaves the caller's copy alone: the absent Mute entry stays absent, even
    // though settings() would return one.
    PlayerSettings s = sampleSettings();
    s.keys.remove(Mute);
    const QStringList before = describe(s);
    dialog->setSettings(s);
    QCOMPARE(describe(s), before);
    QVERIFY(!s.keys.contains(Mute));
}

void TestPreferencesDialog::wheelChangesOnlyTheFocusedField_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("CPU clock") << "s_v_cpu";
    QTest::newRow("text encoding") << "s_enc_mp3";
    QTest::newRow("key picker") << "cbMute_K";
    QTest::newRow("remote picker") << "cbOSD_R";
}

void TestPreferencesDialog::wheelChangesOnlyTheFocusedField()
{
    QFETCH(QString, field);

    dialog->setSettings(sampleSettings());
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get(), vembatest::LongWait));
    auto *box = dialog->findChild<QComboBox *>(field);
    QVERIFY(box);
    dialog->tabs->setCurrentWidget(pageOf(dialog->tabs, box));
    // The focus goes to a text field, so the combo under the wheel starts without the focus.
    dialog->s_types->setFocus();
    const int before = box->currentIndex();
    const QStringList described = describe(dialog->settings());

    // Up and down over the field: the field neither changes nor takes the focus.
    for (int notches : {3, -3}) {
        // The box's centre is mapped into dialog coordinates because the wheel is turned on the
        // dialog; neither the index nor the collected record may move.
        turnWheel(dialog.get(), box->mapTo(dialog.get(), box->rect().center()), notches);
        QCOMPARE(box->currentIndex(), before);
        QVERIFY(!box->hasFocus());
    }
    QCOMPARE(describe(dialog->settings()), described);

    // Once the user has picked the field, the wheel is its own.
    QTest::mouseClick(box, Qt::LeftButton);
    box->hidePopup();
    QVERIFY(box->hasFocus());
    // One notch, away from the nearer end: a positive notch is expected to move to the item above,
    // a negative one to the item below.
    turnWheel(dialog.get(), box->mapTo(dialog.get(), box->rect().center()), before > 0 ? 1 : -1);
    QCOMPARE(box->currentIndex(), before > 0 ? before - 1 : before + 1);
}

VEMBA_TEST_MAIN_APP(TestPreferencesDialog, QPEApplication)
#include "tst_preferences_dialog.moc"
