#pragma once

#include <QComboBox>
#include <QMap>
#include <QString>

// Binds a button of the remote control; values are the codes the buttons
// deliver as key events, 0 for no button.
class RemoteKeyCombo : public QComboBox
{
public:
    explicit RemoteKeyCombo(QWidget *parent = nullptr, const char *name = nullptr);
    ~RemoteKeyCombo() override;

    void setCurrentKey(int code);
    int getCurrentKey();

private:
    QMap<QString, int> codes;
};
