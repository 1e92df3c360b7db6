#include "charsetchooser.h"

#include <QSet>
#include <QStringList>
#include <QTextCodec>

#include <vector>

namespace {

constexpr int mibLimit = 3000;

// Every miss of the registry walks all codecs made so far, comparing names,
// and every hit makes a codec; the registry's answers don't change within a
// run, so they are asked once. The numbers no built-in codec claims are
// asked first, while few codecs exist: their answers don't depend on the
// codecs the hits make, as those claim numbers of their own (0 aside, asked
// first as it always was). The order of the list stays that of the numbers.
const QStringList &registryNames()
{
    static const QStringList names = [] {
        const QList<int> claimed = QTextCodec::availableMibs();
        const QSet<int> builtIn(claimed.cbegin(), claimed.cend());
        std::vector<QTextCodec *> answers(mibLimit, nullptr);
        answers[0] = QTextCodec::codecForMib(0);
        for (bool hits : {false, true}) {
            for (int mib = 1; mib < mibLimit; ++mib) {
                if (builtIn.contains(mib) == hits)
                    answers[size_t(mib)] = QTextCodec::codecForMib(mib);
            }
        }
        QStringList found;
        for (QTextCodec *codec : answers) {
            if (codec)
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
