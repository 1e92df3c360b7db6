#include "cpuspeedcombo.h"

#include "datafile.h"
#include "qpeapplication.h"

#include <QDir>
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

QList<QPair<QString, int>> CpuSpeedCombo::parseTable(const QByteArray &text)
{
    QList<QPair<QString, int>> entries;
    QTextStream stream(text);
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
        entries.append({ line.left(sep), value });
    }
    return entries;
}

void CpuSpeedCombo::readTable()
{
    // A handful of lines; a FIFO or a device in its place is never waited on.
    const DataFile::Contents table = DataFile::read(tablePath(), 64 * 1024);
    if (table.status != DataFile::Read)
        return;
    for (const auto &entry : parseTable(table.bytes)) {
        speeds.insert(entry.first, entry.second);
        addItem(entry.first);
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
