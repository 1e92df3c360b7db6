#pragma once

#include <QComboBox>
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

    void setCurrentSpeed(int value);
    int currentSpeed();

private:
    QMap<QString, int> speeds;
};
