#pragma once

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/QtTest>

// Turns the mouse wheel over a point of a window the way the window system
// delivers it: one spontaneous event a notch, to the widget under the
// pointer at that moment, passed on to its parents while they ignore it.
// Negative notches turn towards the user (the page moves up, content down).
inline void turnWheel(QWidget *window, QPoint atInWindow, int notches)
{
    const int step = notches < 0 ? -120 : 120;
    for (int i = 0; i < qAbs(notches); ++i) {
        QWidget *target = window->childAt(atInWindow);
        if (!target)
            target = window;
        const QPointF local = target->mapFrom(window, atInWindow);
        QWheelEvent wheel(local, window->mapToGlobal(QPointF(atInWindow)), QPoint(), QPoint(0, step),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::instance()->notify(target, &wheel);
        QCoreApplication::processEvents();
    }
}
