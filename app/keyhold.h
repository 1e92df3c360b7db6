#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

// Takes the keyboard for one window without taking it from the display:
// while held, every key press meant for the window or any widget inside it
// goes to one handler, once, whatever has the focus. Keys typed into other
// programs stay theirs, and so do the program's own dialogs and menus, and
// the keys that open the menus (Alt, Ctrl or Meta combinations, F10).
class KeyHold : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(QKeyEvent *)>;
    // A key that the widget it was pressed in uses itself goes to that widget
    // as usual (which may still offer it to the window).
    using PassThrough = std::function<bool(const QWidget *, const QKeyEvent *)>;

    KeyHold(QWidget *window, Handler handler, QObject *parent = nullptr);
    ~KeyHold() override;

    void setPassThrough(PassThrough passThrough);
    // Another window whose keys are the window's too (a full-screen window
    // of its own); the program's other windows keep theirs.
    void alsoFor(QWidget *other);
    void hold();
    void release();
    bool isHeld() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> window;
    QPointer<QWidget> otherWindow;
    Handler handler;
    PassThrough passes;
    bool held = false;
};
