#include "charsetchooser.h"

#include <QStringList>
#include <QTextCodec>

namespace {

constexpr int mibLimit = 3000;

} // namespace

CharsetChooser::CharsetChooser(QWidget *parent, const char *name) : QComboBox(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));

    QStringList names;
    for (int mib = 0; mib < mibLimit; ++mib) {
        if (QTextCodec *codec = QTextCodec::codecForMib(mib))
            names.append(QString::fromLatin1(codec->name()));
    }
    addItems(names);
}

CharsetChooser::~CharsetChooser() = default;

void CharsetChooser::setCurrentCodec(const QString &name)
{
    int found = itemNamed(name);
    if (found < 0) {
        if (QTextCodec *codec = QTextCodec::codecForName(name.toLatin1()))
            found = itemNamed(QString::fromLatin1(codec->name()));
    }
    unshownName = name;
    setCurrentIndex(found);
}

int CharsetChooser::itemNamed(const QString &name) const
{
    for (int i = 0; i < count(); ++i) {
        if (itemText(i) == name)
            return i;
    }
    return -1;
}

QString CharsetChooser::currentCodec()
{
    if (currentIndex() < 0)
        return unshownName;
    return currentText();
}
