/*
 * A combo box that binds one keyboard key. The constructor builds keyTable from the named keys
 * plus a last capture item; choosing an item calls setKey, which either takes that item's code or
 * starts waiting. While waiting, event and keyPressEvent pass the next key press to takeKey, which
 * stores it through setCurrentKey; leaving the picker or opening its list calls stopWaiting.
 * setCurrentKey selects the matching named item or shows the key on the capture item.
 */
#include "shortcutpicker.h"

#include "keycodes.h"

#include <QDebug>
#include <QFocusEvent>
#include <QKeyEvent>

namespace {

struct NamedKey
{
    int code;
    const char *name;
};

// The handheld's own keys (Calendar, Address, Mail, Home, Menu, Fn) carry
// the codes its keyboard driver delivers.
const NamedKey namedKeys[] = {
    { 0x1038, QT_TRANSLATE_NOOP("ShortcutPicker", "<Calendar>") },
    { 0x1039, QT_TRANSLATE_NOOP("ShortcutPicker", "<Address>") },
    { 0x103C, QT_TRANSLATE_NOOP("ShortcutPicker", "<Mail>") },
    { 0x103B, QT_TRANSLATE_NOOP("ShortcutPicker", "<Home>") },
    { 0x1021, QT_TRANSLATE_NOOP("ShortcutPicker", "<Control>") },
    { 0x1023, QT_TRANSLATE_NOOP("ShortcutPicker", "<Alt>") },
    { 0x20, QT_TRANSLATE_NOOP("ShortcutPicker", "<Space>") },
    { 0x1001, QT_TRANSLATE_NOOP("ShortcutPicker", "<Tab>") },
    { 0x1003, QT_TRANSLATE_NOOP("ShortcutPicker", "<Backspace>") },
    { 0x1004, QT_TRANSLATE_NOOP("ShortcutPicker", "<OK/Enter>") },
    { 0x1020, QT_TRANSLATE_NOOP("ShortcutPicker", "<Shift>") },
    { 0x103A, QT_TRANSLATE_NOOP("ShortcutPicker", "<Menu>") },
    { 0x1045, QT_TRANSLATE_NOOP("ShortcutPicker", "<Fn>") },
    { 0x1013, QT_TRANSLATE_NOOP("ShortcutPicker", "<Up>") },
    { 0x1015, QT_TRANSLATE_NOOP("ShortcutPicker", "<Down>") },
    { 0x1012, QT_TRANSLATE_NOOP("ShortcutPicker", "<Left>") },
    { 0x1014, QT_TRANSLATE_NOOP("ShortcutPicker", "<Right>") },
    { 0, QT_TRANSLATE_NOOP("ShortcutPicker", "<None>") },
};

} // namespace

ShortcutPicker::ShortcutPicker(QWidget *parent, const char *name) : QComboBox(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));

    const int named = int(sizeof(namedKeys) / sizeof(namedKeys[0]));
    // keyTable must hold exactly one entry per named key plus the capture item, or the build
    // fails.
    static_assert(sizeof(namedKeys) / sizeof(namedKeys[0]) + 1 == sizeof(keyTable) / sizeof(keyTable[0]),
                  "one table entry per named key plus the capture item");
    for (int i = 0; i < named; ++i) {
        keyTable[i].code = namedKeys[i].code;
        keyTable[i].name = tr(namedKeys[i].name);
    }
    // The capture item holds no key of its own; its code is never searched.
    keyTable[named].code = 0;
    keyTable[named].name = tr("User defined");

    for (int i = 0; i < keyCount; ++i)
        insertItem(i, keyTable[i].name);

    connect(this, &QComboBox::activated, this, &ShortcutPicker::setKey);
}

ShortcutPicker::~ShortcutPicker() = default;

void ShortcutPicker::setCurrentKey(int key)
{
    // Only named items are searched, and the first match wins.
    for (int i = 0; i < keyCount - 1; ++i) {
        if (keyTable[i].code == key) {
            setCurrentIndex(i);
            currentKey = key;
            return;
        }
    }

    // Any other key is kept as currentKey and shown on the capture item under keyLabel's text.
    setCurrentIndex(keyCount - 1);
    currentKey = key;
    const QString label = keyLabel(key);
    if (tracing)
        qDebug().noquote() << label;
    setItemText(keyCount - 1, label);
}

int ShortcutPicker::getCurrentKey()
{
    return currentKey;
}

bool ShortcutPicker::event(QEvent *event)
{
    if (waiting) {
        // Accepting the override keeps application shortcuts from taking the key before it arrives
        // as a press.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            // Handled here so Tab and Backtab reach takeKey instead of moving the focus.
            takeKey(static_cast<QKeyEvent *>(event));
            return true;
        }
    }
    return QComboBox::event(event);
}

void ShortcutPicker::keyPressEvent(QKeyEvent *event)
{
    if (waiting)
        takeKey(event);
    else
        QComboBox::keyPressEvent(event);
}

void ShortcutPicker::takeKey(QKeyEvent *event)
{
    // A press without a key code stands for no key: it unbinds the action.
    const int key = event->key() == 0 ? 0 : KeyCodes::fromEvent(event);
    event->accept();
    // A key the platform has no stored code for would bind every such key at
    // once, so it is not taken; the picker goes on waiting.
    if (key == KeyCodes::Unknown)
        return;
    waiting = false;
    // Escape cancels the capture: the previous key is shown again.
    setCurrentKey(key == KeyCodes::Escape ? currentKey : key);
}

void ShortcutPicker::stopWaiting()
{
    // Showing currentKey again replaces the "Press new key" prompt with the old binding's item or
    // label.
    if (!waiting)
        return;
    waiting = false;
    setCurrentKey(currentKey);
}

void ShortcutPicker::focusOutEvent(QFocusEvent *event)
{
    // The picker's own list takes the focus for a moment while it is open.
    if (event->reason() != Qt::PopupFocusReason)
        stopWaiting();
    QComboBox::focusOutEvent(event);
}

void ShortcutPicker::showPopup()
{
    stopWaiting();
    QComboBox::showPopup();
}

void ShortcutPicker::setKey(int index)
{
    // A negative index selects nothing and is ignored.
    if (index < 0)
        return;
    if (index < keyCount - 1) {
        // Picking a named item ends any wait still pending.
        waiting = false;
        currentKey = keyTable[index].code;
        return;
    }
    // The focus must be here for the next key press to reach this picker.
    setFocus();
    setItemText(keyCount - 1, tr("Press new key"));
    waiting = true;
}

QString ShortcutPicker::keyLabel(int key)
{
    const unsigned value = unsigned(key);
    const unsigned low = value & 0xFFu;
    QString shown;
    // When bits 8 to 15 are clear and the low byte is above 0x20, the low byte is shown as a
    // character; otherwise the whole value is shown in hex, so 0x1004 reads "Key <0x1004>".
    if ((value & 0xFF00u) == 0 && low > 0x20u)
        shown = QChar(char16_t(low));
    else
        shown = QStringLiteral("0x") + QString::number(value, 16);
    return tr("Key") + QStringLiteral(" <") + shown + QStringLiteral(">");
}
