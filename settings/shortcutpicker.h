#pragma once

#include <QComboBox>
#include <QString>

class QKeyEvent;

// Binds a keyboard key: the handheld's named keys, "<None>" and a last item
// with which the user captures any other key by pressing it. Values are the
// stored (Qt 2) key codes; 0 is no key.
class ShortcutPicker : public QComboBox
{
    Q_OBJECT
public:
    explicit ShortcutPicker(QWidget *parent = nullptr, const char *name = nullptr);
    ~ShortcutPicker() override;

    void setCurrentKey(int key);
    int getCurrentKey();

protected:
    // Every key that reaches the focused picker is captured; the list is
    // chosen from with the pointer only.
    void keyPressEvent(QKeyEvent *event) override;
    // Tab and Backtab would move the focus before keyPressEvent saw them.
    bool event(QEvent *event) override;

private slots:
    void setKey(int index);

private:
    struct Entry {
        int code;
        QString name;
    };

    static QString keyLabel(int key);

    int currentKey = 0;
    QWidget *focusTarget = nullptr;
    Entry keyTable[19];
    int keyCount = 19;
};
