#include "keyhold.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

KeyHold::KeyHold(QWidget *window, Handler handler, QObject *parent)
    : QObject(parent), window(window), handler(std::move(handler))
{
}

KeyHold::~KeyHold()
{
    release();
}

void KeyHold::setPassThrough(PassThrough passThrough)
{
    passes = std::move(passThrough);
}

void KeyHold::alsoFor(QWidget *other)
{
    otherWindow = other;
}

void KeyHold::hold()
{
    if (held)
        return;
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        held = true;
    }
}

void KeyHold::release()
{
    if (!held)
        return;
    held = false;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool KeyHold::isHeld() const
{
    return held;
}

bool KeyHold::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    // The toolkit hands a key first to the native window object and then to
    // the widget with the focus; only the widget counts, so a key runs once.
    const auto *widget = qobject_cast<const QWidget *>(watched);
    if (!widget || !window)
        return false;
    if (widget->window() != window && (!otherWindow || widget->window() != otherWindow))
        return false;
    if (passes && passes(widget, static_cast<const QKeyEvent *>(event)))
        return false;
    // The menu bar's keys open the menus as at any other time.
    const auto *key = static_cast<const QKeyEvent *>(event);
    if ((key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))
        || (key->key() == Qt::Key_F10 && !(key->modifiers() & Qt::ShiftModifier)))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // No shortcut may take the key before the handler sees it.
        event->accept();
        return true;
    }
    if (handler)
        handler(static_cast<QKeyEvent *>(event));
    // An ignored key would be offered to each parent widget in turn, and so
    // to the handler again; nothing below the window may have it either.
    event->accept();
    return true;
}
