/*
 * Drives a ShortcutPicker combo box inside a dialog the way a user would, and checks three things:
 * the key it holds, the item it shows and the text of its last item. init builds a fresh dialog
 * for each test, with line edits before and after the picker and OK/Cancel buttons, and leaves the
 * focus on the first edit; cleanup destroys the dialog. Items are picked through choose, so the
 * picker sees a real activation rather than a programmatic index change. Choosing the last item
 * starts a wait in which the next key press becomes the binding. The tests check which keys the
 * picker keeps and which it passes on to the dialog before, during and after that wait.
 */
#include "testenv.h"

#include "qpeapplication.h"
#include "shortcutpicker.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTranslator>
#include <QVBoxLayout>
#include <memory>

namespace {

// Index of the capture item, the last of the 19 items: the seventeen named keys come first, then
// <None> at 17.
const int captureItem = 18;

// What the user does to pick an item: open the list, move to it, press Return.
void choose(QComboBox *combo, int index)
{
    // The popup is opened first so that the Return lands on its view. QComboBox then emits
    // activated as it does for a user, which setCurrentIndex alone never emits.
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    view->setCurrentIndex(combo->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
}

// Answers only for the ShortcutPicker context and three source texts. Anything else gets a null
// string, so Qt falls back to the source text.
class GermanKeyTranslator : public QTranslator
{
public:
    // Claims to hold translations, although no message file backs it, so that QCoreApplication
    // treats it as a loaded translator.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // The same source text under any other context stays untranslated, so a German text
        // appearing proves the picker looks its texts up under this context.
        if (qstrcmp(context, "ShortcutPicker") != 0)
            return QString();
        if (qstrcmp(sourceText, "Key") == 0)
            return QStringLiteral("Taste");
        if (qstrcmp(sourceText, "<None>") == 0)
            return QStringLiteral("<Keine>");
        if (qstrcmp(sourceText, "Press new key") == 0)
            return QStringLiteral("Neue Taste");
        return QString();
    }
};

} // namespace

class TestShortcutPicker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void itemsAreTheNamedKeysThenTheCaptureItem_data();
    void itemsAreTheNamedKeysThenTheCaptureItem();
    void setCurrentKeySelectsOrLabels_data();
    void setCurrentKeySelectsOrLabels();
    void namedKeyLeavesCaptureLabel();
    void choosingNamedItemSetsKeyOnly();
    void captureTakesTranslatedKey_data();
    void captureTakesTranslatedKey();
    void untranslatableKeyIsNotTaken();
    void escapeShowsCurrentKeyAgain_data();
    void escapeShowsCurrentKeyAgain();
    void focusedPickerIsAnOrdinaryComboBox_data();
    void focusedPickerIsAnOrdinaryComboBox();
    void waitEndsWithTheKey();
    void leavingGivesUpTheWait_data();
    void leavingGivesUpTheWait();
    void captureItemDoesNotBringBackOldLabel();
    void textsUseOwnContext();

private:
    // Owns the dialog, whose children include the frame, both edits and the picker; the raw
    // pointers below do not own anything.
    std::unique_ptr<QDialog> window;
    QFrame *frame = nullptr;
    // The two edits give Tab, Backtab and mouse clicks a place on either side of the picker to
    // send the focus.
    QLineEdit *elsewhere = nullptr;
    QLineEdit *after = nullptr;
    ShortcutPicker *picker = nullptr;
};

void TestShortcutPicker::init()
{
    // A dialog of its own, so that a key the picker leaves alone reaches the
    // dialog as it would in the preferences.
    window = std::make_unique<QDialog>();
    auto *layout = new QVBoxLayout(window.get());
    elsewhere = new QLineEdit(window.get());
    layout->addWidget(elsewhere);
    frame = new QFrame(window.get());
    // The frame and the picker carry the object names they have in the preferences form; the
    // dialog tests find the picker as cbPlayStop_K too.
    frame->setObjectName(QStringLiteral("frameMappings"));
    layout->addWidget(frame);
    auto *frameLayout = new QVBoxLayout(frame);
    // As the form's generated code builds it: parent only, then the name.
    picker = new ShortcutPicker(frame);
    picker->setObjectName(QStringLiteral("cbPlayStop_K"));
    frameLayout->addWidget(picker);
    after = new QLineEdit(window.get());
    layout->addWidget(after);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, window.get());
    layout->addWidget(buttons);
    // Return is passed on by the picker, reaches the OK button and accepts the dialog through this
    // connection. focusedPickerIsAnOrdinaryComboBox reads the outcome back through result().
    connect(buttons, &QDialogButtonBox::accepted, window.get(), &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, window.get(), &QDialog::reject);
    window->show();
    window->activateWindow();
    // Key clicks and focus changes need an active window, so no test starts before the dialog can
    // take the focus.
    QVERIFY(QTest::qWaitForWindowActive(window.get(), vembatest::LongWait));
    // Every test starts with the focus outside the picker, so a test that expects the picker to
    // hold the focus shows that the picker took it itself.
    elsewhere->setFocus();
    QCOMPARE(QApplication::focusWidget(), elsewhere);
}

void TestShortcutPicker::cleanup()
{
    // Deleting the dialog deletes every child widget with it; the next init reassigns the other
    // pointers.
    window.reset();
    picker = nullptr;
}

void TestShortcutPicker::itemsAreTheNamedKeysThenTheCaptureItem_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");

    // Row names are the item texts themselves. The last one, "User defined", is the capture item's
    // label while no key has been captured.
    const char *texts[] = { "<Calendar>", "<Address>", "<Mail>", "<Home>", "<Control>",
                            "<Alt>", "<Space>", "<Tab>", "<Backspace>", "<OK/Enter>",
                            "<Shift>", "<Menu>", "<Fn>", "<Up>", "<Down>",
                            "<Left>", "<Right>", "<None>", "User defined" };
    // 19 is the length of the array and the item count checked below.
    for (int i = 0; i < 19; ++i)
        QTest::newRow(texts[i]) << i << QString::fromLatin1(texts[i]);
}

void TestShortcutPicker::itemsAreTheNamedKeysThenTheCaptureItem()
{
    QFETCH(int, index);
    QFETCH(QString, text);

    QCOMPARE(picker->count(), 19);
    // Not editable, so items are reached only through the list, never by typing their text.
    QVERIFY(!picker->isEditable());
    QCOMPARE(picker->itemText(index), text);
}

void TestShortcutPicker::setCurrentKeySelectsOrLabels_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label"); // empty: a named key, no label

    QTest::newRow("Calendar") << 0x1038 << 0 << QString();
    QTest::newRow("Space") << 0x20 << 6 << QString();
    QTest::newRow("Return") << 0x1004 << 9 << QString();
    QTest::newRow("Fn") << 0x1045 << 12 << QString();
    QTest::newRow("Up") << 0x1013 << 13 << QString();
    QTest::newRow("Right") << 0x1014 << 16 << QString();
    QTest::newRow("none") << 0 << 17 << QString();
    // A key with no named item lands on the capture item, which shows it as "Key <...>". The same
    // text is expected as a debug message.
    QTest::newRow("M") << 0x4D << captureItem << QStringLiteral("Key <M>");
    QTest::newRow("!") << 0x21 << captureItem << QStringLiteral("Key <!>");
    QTest::newRow("0") << 0x30 << captureItem << QStringLiteral("Key <0>");
    QTest::newRow("e acute") << 0xE9 << captureItem << QStringLiteral("Key <\u00e9>");
    // Only the low bits choose the character, so 0x10041 shows as A, yet getCurrentKey still
    // returns 0x10041 unchanged.
    QTest::newRow("high bits untested") << 0x10041 << captureItem << QStringLiteral("Key <A>");
    // 0x20 is the last code shown by its number, 0x21 the first shown as a character.
    QTest::newRow("space code, high bits") << 0x10020 << captureItem << QStringLiteral("Key <0x10020>");
    QTest::newRow("! code, high bits") << 0x10021 << captureItem << QStringLiteral("Key <!>");
    // Codes below 0x21, and codes with no named item such as the F1 row's, are shown in lower-case
    // hex. -1 appears in its 32-bit unsigned form.
    QTest::newRow("control char") << 0x1F << captureItem << QStringLiteral("Key <0x1f>");
    QTest::newRow("F1") << 0x1030 << captureItem << QStringLiteral("Key <0x1030>");
    QTest::newRow("remote stop") << 0x201D << captureItem << QStringLiteral("Key <0x201d>");
    QTest::newRow("-1") << -1 << captureItem << QStringLiteral("Key <0xffffffff>");
}

void TestShortcutPicker::setCurrentKeySelectsOrLabels()
{
    QFETCH(int, key);
    QFETCH(int, index);
    QFETCH(QString, label);

    // activated must stay silent: setCurrentKey is a programmatic change, so anything listening
    // for a user's choice is not triggered.
    QSignalSpy activated(picker, &QComboBox::activated);
    // ignoreMessage also fails the test if the message never comes, so a row with a label requires
    // the picker to log exactly that text.
    if (!label.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, label.toUtf8().constData());
    picker->setCurrentKey(key);

    QCOMPARE(picker->currentIndex(), index);
    QCOMPARE(picker->getCurrentKey(), key);
    // On a fresh picker, a named key leaves the capture item at its default text.
    QCOMPARE(picker->itemText(captureItem), label.isEmpty() ? QStringLiteral("User defined") : label);
    QCOMPARE(activated.count(), 0);
    // Setting a key never moves the focus to the picker.
    QCOMPARE(QApplication::focusWidget(), elsewhere);
}

void TestShortcutPicker::namedKeyLeavesCaptureLabel()
{
    QTest::ignoreMessage(QtDebugMsg, "Key <M>");
    picker->setCurrentKey(0x4D);
    // Moving to a named key changes the index and the key, but the capture item keeps its last
    // label.
    picker->setCurrentKey(0x20);
    QCOMPARE(picker->currentIndex(), 6);
    QCOMPARE(picker->itemText(captureItem), QStringLiteral("Key <M>"));
    QCOMPARE(picker->getCurrentKey(), 0x20);
}

void TestShortcutPicker::choosingNamedItemSetsKeyOnly()
{
    picker->setCurrentKey(0x20);
    // Item 13 is <Up>. Choosing it from the list sets that item's key, 0x1013, without starting a
    // wait or taking the focus.
    choose(picker, 13);
    QCOMPARE(picker->currentIndex(), 13);
    QCOMPARE(picker->getCurrentKey(), 0x1013);
    QCOMPARE(picker->itemText(captureItem), QStringLiteral("User defined"));
    QCOMPARE(QApplication::focusWidget(), elsewhere);
}

void TestShortcutPicker::captureTakesTranslatedKey_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("captureText");

    // A key with a named item ends on that item and leaves the capture label at the waiting text.
    // A key without one lands on the capture item and relabels it.
    const QString waiting = QStringLiteral("Press new key");
    QTest::newRow("M") << int(Qt::Key_M) << 0x4D << captureItem << QStringLiteral("Key <M>");
    QTest::newRow("Space") << int(Qt::Key_Space) << 0x20 << 6 << waiting;
    QTest::newRow("Up") << int(Qt::Key_Up) << 0x1013 << 13 << waiting;
    QTest::newRow("Return") << int(Qt::Key_Return) << 0x1004 << 9 << waiting;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0x1001 << 7 << waiting;
    // Tab is a named item and is taken as a binding while waiting. Backtab has no item of its own,
    // so it ends on the capture item.
    QTest::newRow("Backtab") << int(Qt::Key_Backtab) << 0x1002 << captureItem << QStringLiteral("Key <0x1002>");
    // A press with no key code binds 0 and shows the <None> item.
    QTest::newRow("no key code") << 0 << 0 << 17 << waiting;
    QTest::newRow("Shift") << int(Qt::Key_Shift) << 0x1020 << 10 << waiting;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0x1003 << 8 << waiting;
    // Keypad Enter has a code of its own, apart from Return, and so does not select the <OK/Enter>
    // item.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << 0x1005 << captureItem << QStringLiteral("Key <0x1005>");
    QTest::newRow("F1") << int(Qt::Key_F1) << 0x1030 << captureItem << QStringLiteral("Key <0x1030>");
    QTest::newRow("E acute") << int(Qt::Key_Eacute) << 0xC9 << captureItem << QStringLiteral("Key <\u00c9>");
    QTest::newRow("media stop") << int(Qt::Key_MediaStop) << 0x201D << captureItem
                                << QStringLiteral("Key <0x201d>");
}

void TestShortcutPicker::captureTakesTranslatedKey()
{
    QFETCH(int, qtKey);
    QFETCH(int, key);
    QFETCH(int, index);
    QFETCH(QString, captureText);

    // Starts from the key at index 0, which differs from every row's expected item and key, so a
    // row that changed nothing cannot pass.
    picker->setCurrentKey(0x1038);
    // Choosing the capture item starts the wait: the label changes and the picker takes the focus,
    // but the held key stays until a key arrives.
    choose(picker, captureItem);
    QCOMPARE(picker->itemText(captureItem), QStringLiteral("Press new key"));
    QCOMPARE(QApplication::focusWidget(), picker);
    QCOMPARE(picker->getCurrentKey(), 0x1038);

    // Only a key that lands on the capture item is logged.
    if (index == captureItem)
        QTest::ignoreMessage(QtDebugMsg, captureText.toUtf8().constData());
    // A press without a code (a key the window system has no name for) has
    // no text QTest could derive.
    if (qtKey == 0)
        QTest::sendKeyEvent(QTest::Click, picker, Qt::Key(0), QString(), Qt::NoModifier);
    else
        QTest::keyClick(picker, Qt::Key(qtKey));

    // One key ends the wait. The focus stays on the picker, and the dialog stays open even after
    // Return and Tab, which the picker took instead of passing them on.
    QCOMPARE(picker->getCurrentKey(), key);
    QCOMPARE(picker->currentIndex(), index);
    QCOMPARE(picker->itemText(captureItem), captureText);
    QCOMPARE(QApplication::focusWidget(), picker);
    QVERIFY(!picker->isWaitingForKey());
    QVERIFY(window->isVisible());
}

void TestShortcutPicker::untranslatableKeyIsNotTaken()
{
    picker->setCurrentKey(0x20);
    choose(picker, captureItem);
    // QTest has no text for this key to derive.
    QTest::sendKeyEvent(QTest::Click, picker, Qt::Key_Camera, QString(), Qt::NoModifier);
    // A key with no code the picker can store is ignored and the wait goes on, so the next key
    // still binds.
    QCOMPARE(picker->getCurrentKey(), 0x20);
    QCOMPARE(picker->itemText(captureItem), QStringLiteral("Press new key"));
    QCOMPARE(QApplication::focusWidget(), picker);
    QVERIFY(picker->isWaitingForKey());

    QTest::ignoreMessage(QtDebugMsg, "Key <M>");
    QTest::keyClick(picker, Qt::Key_M);
    QCOMPARE(picker->getCurrentKey(), 0x4D);
}

void TestShortcutPicker::escapeShowsCurrentKeyAgain_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("captureText");

    // After Escape the picker shows the key it held before the wait. A named key returns to its
    // item and leaves the capture label at the waiting text; a captured key relabels the capture
    // item.
    QTest::newRow("named") << 0x20 << 6 << QStringLiteral("Press new key");
    QTest::newRow("captured") << 0x4D << captureItem << QStringLiteral("Key <M>");
}

void TestShortcutPicker::escapeShowsCurrentKeyAgain()
{
    QFETCH(int, key);
    QFETCH(int, index);
    QFETCH(QString, captureText);

    if (index == captureItem)
        QTest::ignoreMessage(QtDebugMsg, captureText.toUtf8().constData());
    picker->setCurrentKey(key);
    choose(picker, captureItem);
    // A captured key is logged twice: once when it is set and again when Escape shows it anew.
    if (index == captureItem)
        QTest::ignoreMessage(QtDebugMsg, captureText.toUtf8().constData());
    QTest::keyClick(picker, Qt::Key_Escape);

    QCOMPARE(picker->getCurrentKey(), key);
    QCOMPARE(picker->currentIndex(), index);
    QCOMPARE(picker->itemText(captureItem), captureText);
    QCOMPARE(QApplication::focusWidget(), picker);
    QVERIFY(!picker->isWaitingForKey());
    QVERIFY(window->isVisible());
}

void TestShortcutPicker::focusedPickerIsAnOrdinaryComboBox_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("index");    // the item shown afterwards
    QTest::addColumn<QString>("focus"); // who has the focus afterwards
    QTest::addColumn<int>("result");   // the dialog's: -1 while it is open

    // The picker starts on "<Address>", item 1.
    QTest::newRow("Tab moves on") << int(Qt::Key_Tab) << 1 << "after" << -1;
    QTest::newRow("Backtab moves back") << int(Qt::Key_Backtab) << 1 << "elsewhere" << -1;
    // Return and Escape reach the dialog, which closes with Accepted or Rejected, so no focus is
    // checked for these rows.
    QTest::newRow("Return confirms the dialog") << int(Qt::Key_Return) << 1 << "" << int(QDialog::Accepted);
    QTest::newRow("Escape closes the dialog") << int(Qt::Key_Escape) << 1 << "" << int(QDialog::Rejected);
    // The arrow keys step through the list, and the key changes with the item.
    QTest::newRow("Down chooses the next item") << int(Qt::Key_Down) << 2 << "picker" << -1;
    QTest::newRow("Up chooses the item above") << int(Qt::Key_Up) << 0 << "picker" << -1;
    // A letter neither binds a key nor changes the item.
    QTest::newRow("a letter binds nothing") << int(Qt::Key_M) << 1 << "picker" << -1;
}

// Without the capture item the picker takes no key as a binding: the keys
// walk and end the dialog, and the arrows move through the list.
void TestShortcutPicker::focusedPickerIsAnOrdinaryComboBox()
{
    QFETCH(int, qtKey);
    QFETCH(int, index);
    QFETCH(QString, focus);
    QFETCH(int, result);

    // 0x1039 puts the picker on item 1. The key check below maps items 0, 1 and 2 to 0x1038,
    // 0x1039 and 0x103C.
    picker->setCurrentKey(0x1039);
    // The focus is given directly, so the capture item is never chosen and no wait starts.
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key(qtKey));

    QCOMPARE(picker->currentIndex(), index);
    QCOMPARE(picker->getCurrentKey(), index == 0 ? 0x1038 : index == 1 ? 0x1039 : 0x103C);
    QCOMPARE(picker->itemText(captureItem), QStringLiteral("User defined"));
    QVERIFY(!picker->isWaitingForKey());
    // A negative result means the dialog must still be open. The focus owner is compared by name
    // so that a failure reads plainly.
    if (result < 0) {
        QVERIFY(window->isVisible());
        const QWidget *now = QApplication::focusWidget();
        const QString nowName = now == picker ? QStringLiteral("picker")
                                : now == after ? QStringLiteral("after")
                                : now == elsewhere ? QStringLiteral("elsewhere")
                                                   : QStringLiteral("something else");
        QCOMPARE(nowName, focus);
    } else {
        QVERIFY(!window->isVisible());
        QCOMPARE(window->result(), result);
    }
}

void TestShortcutPicker::waitEndsWithTheKey()
{
    picker->setCurrentKey(0x1038);
    picker->setFocus();
    // End reaches the last item the way a user chooses it from the keyboard.
    QTest::keyClick(picker, Qt::Key_End);
    QCOMPARE(picker->currentIndex(), captureItem);
    QVERIFY(picker->isWaitingForKey());
    QCOMPARE(picker->itemText(captureItem), QStringLiteral("Press new key"));

    // While waiting, Tab is taken as the binding, not as a move of the focus.
    QTest::keyClick(picker, Qt::Key_Tab);
    QCOMPARE(picker->getCurrentKey(), 0x1001);
    QCOMPARE(QApplication::focusWidget(), picker);

    // The next Tab is the dialog's again, and so are Return and Escape.
    QTest::keyClick(picker, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after);
    QCOMPARE(picker->getCurrentKey(), 0x1001);
    // The focus is put back so that Escape goes through the picker, which passes it on to reject
    // the dialog without touching the key.
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Escape);
    QVERIFY(!window->isVisible());
    QCOMPARE(window->result(), int(QDialog::Rejected));
    QCOMPARE(picker->getCurrentKey(), 0x1001);
}

void TestShortcutPicker::leavingGivesUpTheWait_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a click on another field") << "click";
    QTest::newRow("the list opened again") << "list";
}

void TestShortcutPicker::leavingGivesUpTheWait()
{
    QFETCH(QString, how);

    picker->setCurrentKey(0x20);
    choose(picker, captureItem);
    QVERIFY(picker->isWaitingForKey());
    // Both ways of leaving end the wait and fall back to the key held before it, on the <Space>
    // item at 6.
    if (how == QLatin1String("click")) {
        QTest::mouseClick(after, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), after);
    } else {
        QTest::mouseClick(picker, Qt::LeftButton);
        // The list's view may appear after the click has been processed, so the test polls for it
        // before closing it.
        QTRY_VERIFY_WITH_TIMEOUT(picker->view()->isVisible(), vembatest::LongWait);
        picker->hidePopup();
    }
    QVERIFY(!picker->isWaitingForKey());
    QCOMPARE(picker->getCurrentKey(), 0x20);
    QCOMPARE(picker->currentIndex(), 6);

    // A key typed now is no binding.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q);
    QCOMPARE(picker->getCurrentKey(), 0x20);
}

void TestShortcutPicker::captureItemDoesNotBringBackOldLabel()
{
    picker->setCurrentKey(0);
    choose(picker, captureItem);
    QTest::ignoreMessage(QtDebugMsg, "Key <M>");
    QTest::keyClick(picker, Qt::Key_M);
    // Choosing a named item after a capture keeps "Key <M>" as the label.
    choose(picker, 13);
    QCOMPARE(picker->itemText(captureItem), QStringLiteral("Key <M>"));
    // Choosing the capture item again shows the waiting text, not the old label, and the key stays
    // at the named item's 0x1013 until a new key is pressed.
    choose(picker, captureItem);
    QCOMPARE(picker->itemText(captureItem), QStringLiteral("Press new key"));
    QCOMPARE(picker->getCurrentKey(), 0x1013);
}

void TestShortcutPicker::textsUseOwnContext()
{
    GermanKeyTranslator translator;
    // Installed before the picker is built, so its items are translated as it creates them.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    {
        QWidget parent;
        ShortcutPicker translated(&parent);
        QCOMPARE(translated.itemText(17), QStringLiteral("<Keine>"));
        // <Space> has no German entry, so it keeps its source text.
        QCOMPARE(translated.itemText(6), QStringLiteral("<Space>"));
        QTest::ignoreMessage(QtDebugMsg, "Taste <M>");
        translated.setCurrentKey(0x4D);
        QCOMPARE(translated.itemText(captureItem), QStringLiteral("Taste <M>"));
        choose(&translated, captureItem);
        QCOMPARE(translated.itemText(captureItem), QStringLiteral("Neue Taste"));
    }
    // Removed only after the picker's block has ended and the picker is gone, so later tests in
    // this run see the untranslated texts.
    QCoreApplication::removeTranslator(&translator);
}

VEMBA_TEST_MAIN_APP(TestShortcutPicker, QPEApplication)

#include "tst_pickers_shortcut.moc"
