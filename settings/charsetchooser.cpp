#include "charsetchooser.h"

CharsetChooser::CharsetChooser(QWidget *parent, const char *name) : QComboBox(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}
CharsetChooser::~CharsetChooser() {}
void CharsetChooser::setCurrentCodec(const QString &) {}
QString CharsetChooser::currentCodec() { return currentText(); }
