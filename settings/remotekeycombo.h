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

    // A code that no button has shows no item and is what getCurrentKey
    // gives until the user chooses one.
    void setCurrentKey(int code);
    int getCurrentKey();

private:
    QMap<QString, int> codes;
    int unshownCode = 0;
};
