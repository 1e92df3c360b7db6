#include "remotekeycombo.h"

#include <QCoreApplication>

namespace {

struct Button
{
    const char *name;
    int code;
};

const Button buttons[] = {
    { QT_TRANSLATE_NOOP("QComboBox", "<None>"), 0 },
    { QT_TRANSLATE_NOOP("QComboBox", "<Stop>"), 0x201D },
    { QT_TRANSLATE_NOOP("QComboBox", "<Play/Pause>"), 0x201C },
    { QT_TRANSLATE_NOOP("QComboBox", "<Forward>"), 0x201F },
    { QT_TRANSLATE_NOOP("QComboBox", "<Backward>"), 0x201E },
    { QT_TRANSLATE_NOOP("QComboBox", "<Volume Up>"), 0x2020 },
    { QT_TRANSLATE_NOOP("QComboBox", "<Volume Down>"), 0x2021 },
};

} // namespace

RemoteKeyCombo::RemoteKeyCombo(QWidget *parent, const char *name) : QComboBox(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));

    for (const Button &button : buttons)
        codes.insert(QCoreApplication::translate("QComboBox", button.name), button.code);

    // The items follow the map, so two names that translate alike make one item.
    int index = 0;
    for (auto it = codes.cbegin(); it != codes.cend(); ++it)
        insertItem(index++, it.key());
}

RemoteKeyCombo::~RemoteKeyCombo() = default;

void RemoteKeyCombo::setCurrentKey(int code)
{
    int found = -1;
    for (int i = 0; i < count(); ++i) {
        const auto it = codes.constFind(itemText(i));
        if (it != codes.cend() && it.value() == code)
            found = i;
    }
    // Showing the first button for a code it doesn't stand for would write
    // that button back on confirm; no item is shown and the code is kept.
    unshownCode = code;
    setCurrentIndex(found);
}

int RemoteKeyCombo::getCurrentKey()
{
    if (currentIndex() < 0)
        return unshownCode;
    return codes.value(currentText(), 0);
}
