#pragma once

#include <QByteArray>
#include <QComboBox>
#include <QList>
#include <QPair>
#include <QMap>
#include <QString>

// Named CPU clock settings from the clock table file: "label,hexvalue" lines.
class CpuSpeedCombo : public QComboBox
{
public:
    explicit CpuSpeedCombo(QWidget *parent = nullptr, const char *name = nullptr);
    ~CpuSpeedCombo() override;

    // Settings/freqchange.conf beside the document folder.
    static QString tablePath();

    // The entries of the table's text in line order: label and clock value.
    static QList<QPair<QString, int>> parseTable(const QByteArray &text);

    // A value that no entry has (0 included) shows no item and is what
    // currentSpeed gives until the user chooses one.
    void setCurrentSpeed(int value);
    int currentSpeed();

private:
    void readTable();

    QMap<QString, int> speeds;
    int unshownSpeed = 0;
};
