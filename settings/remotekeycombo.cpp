#include "remotekeycombo.h"

RemoteKeyCombo::RemoteKeyCombo(QWidget *parent, const char *name) : QComboBox(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}
RemoteKeyCombo::~RemoteKeyCombo() {}
void RemoteKeyCombo::setCurrentKey(int) {}
int RemoteKeyCombo::getCurrentKey() { return 0; }
