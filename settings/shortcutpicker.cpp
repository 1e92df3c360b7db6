#include "shortcutpicker.h"

ShortcutPicker::ShortcutPicker(QWidget *parent, const char *name) : QComboBox(parent), focusTarget(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}
ShortcutPicker::~ShortcutPicker() {}
void ShortcutPicker::setCurrentKey(int key) { currentKey = key; }
int ShortcutPicker::getCurrentKey() { return currentKey; }
void ShortcutPicker::keyPressEvent(QKeyEvent *event) { QComboBox::keyPressEvent(event); }
void ShortcutPicker::setKey(int) {}
