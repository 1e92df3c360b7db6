#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

// Takes the keyboard for one window without taking it from the display:
// while held, every key press meant for the window or any widget inside it
// goes to one handler, once, whatever has the focus. Keys typed into other
// programs stay theirs, and so do the program's own dialogs and menus.
class KeyHold : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(QKeyEvent *)>;

    KeyHold(QWidget *window, Handler handler, QObject *parent = nullptr);
    ~KeyHold() override;

    void hold();
    void release();
    bool isHeld() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> window;
    Handler handler;
    bool held = false;
};
