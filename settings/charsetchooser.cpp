#include "charsetchooser.h"

#include <QStringList>
#include <QTextCodec>

namespace {

constexpr int mibLimit = 3000;

// Every miss of the registry walks all codecs made so far, comparing names,
// which made each chooser cost far more than the rest of the dialog; the
// registry's answers don't change within a run, so they are asked once.
const QStringList &registryNames()
{
    static const QStringList names = [] {
        QStringList found;
        for (int mib = 0; mib < mibLimit; ++mib) {
            if (QTextCodec *codec = QTextCodec::codecForMib(mib))
                found.append(QString::fromLatin1(codec->name()));
        }
        return found;
    }();
    return names;
}

} // namespace

CharsetChooser::CharsetChooser(QWidget *parent, const char *name) : QComboBox(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));

    addItems(registryNames());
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
