#include "cpuspeedcombo.h"

CpuSpeedCombo::CpuSpeedCombo(QWidget *parent, const char *name) : QComboBox(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}
CpuSpeedCombo::~CpuSpeedCombo() {}
QString CpuSpeedCombo::tablePath() { return QString(); }
void CpuSpeedCombo::setCurrentSpeed(int) {}
int CpuSpeedCombo::currentSpeed() { return 0; }
