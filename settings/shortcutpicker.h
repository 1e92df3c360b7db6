#pragma once

#include <QComboBox>
#include <QString>

class QFocusEvent;
class QKeyEvent;

// Binds a keyboard key: the handheld's named keys, "<None>" and a last item
// with which the user captures any other key by pressing it. Values are the
// stored (Qt 2) key codes; 0 is no key.
//
// Until the capture item is chosen the picker is an ordinary combo box, so
// Tab, Return and Escape walk and end the dialog it sits in; once it is
// chosen, the next key pressed, whichever it is, becomes the binding.
class ShortcutPicker : public QComboBox
{
    Q_OBJECT
public:
    explicit ShortcutPicker(QWidget *parent = nullptr, const char *name = nullptr);
    ~ShortcutPicker() override;

    void setCurrentKey(int key);
    int getCurrentKey();
    // A key without a name of its own is traced on stderr while on; the
    // dialog turns it off unless the debug setting is on.
    void setTracing(bool on) { tracing = on; }

    // True from the choice of the capture item until the next key press,
    // or until the user leaves the picker or opens its list.
    bool isWaitingForKey() const { return waiting; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // While waiting, Tab and Backtab must reach keyPressEvent instead of
    // moving the focus, and no shortcut may take the key first.
    bool event(QEvent *event) override;
    // Leaving the picker, or opening its list again, gives up the wait.
    void focusOutEvent(QFocusEvent *event) override;
    void showPopup() override;

private slots:
    void setKey(int index);

private:
    struct Entry {
        int code;
        QString name;
    };

    static QString keyLabel(int key);
    void takeKey(QKeyEvent *event);
    void stopWaiting();

    int currentKey = 0;
    bool waiting = false;
    bool tracing = true;
    Entry keyTable[19];
    int keyCount = 19;
};
