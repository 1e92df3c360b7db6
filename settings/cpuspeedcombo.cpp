#include "cpuspeedcombo.h"

#include "qpeapplication.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

CpuSpeedCombo::CpuSpeedCombo(QWidget *parent, const char *name) : QComboBox(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    readTable();
}

CpuSpeedCombo::~CpuSpeedCombo() = default;

QString CpuSpeedCombo::tablePath()
{
    return QDir::cleanPath(QPEApplication::documentDir() + QStringLiteral("/../Settings/freqchange.conf"));
}

void CpuSpeedCombo::readTable()
{
    QFile file(tablePath());
    if (!file.open(QIODevice::ReadOnly))
        return;

    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        const int sep = line.indexOf(QLatin1Char(','));
        if (sep <= 0)
            continue;
        bool ok = false;
        const int value = line.mid(sep + 1).toInt(&ok, 16);
        // 0 stands for "no clock" everywhere else, so it can't be an entry.
        if (!ok || value == 0)
            continue;
        const QString label = line.left(sep);
        speeds.insert(label, value);
        addItem(label);
    }
}

void CpuSpeedCombo::setCurrentSpeed(int value)
{
    int found = -1;
    for (int i = 0; i < count(); ++i) {
        if (speeds.value(itemText(i), 0) == value) {
            found = i;
            break;
        }
    }
    // Showing the first entry for a clock it isn't would switch the CPU to
    // that entry once the user confirms; no item is shown and the value kept.
    unshownSpeed = value;
    setCurrentIndex(found);
}

int CpuSpeedCombo::currentSpeed()
{
    if (currentIndex() < 0)
        return unshownSpeed;
    return speeds.value(currentText(), 0);
}
