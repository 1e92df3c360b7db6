#pragma once

// Ends dialogs the way a user does: a key press, a click on a button of the
// dialog's button row, or the window's close button.

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

#include "testenv.h"

namespace modaldialog {

// Once a dialog of type T is the active modal window, hands it to `act`,
// which edits it and ends it. Sets *problem when none came up.
template <typename T>
void whenShown(const std::function<void(T *)> &act, QString *problem)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [=]() {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (clock->elapsed() > vembatest::LongWait) {
                *problem = QStringLiteral("the dialog never became the modal window");
                timer->deleteLater();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

// Return, Enter or Escape on the widget that has the focus in the dialog.
inline void pressKey(QDialog *dialog, Qt::Key key)
{
    QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, key);
}

inline void clickButton(QDialog *dialog, QDialogButtonBox::StandardButton which)
{
    auto *box = dialog->findChild<QDialogButtonBox *>();
    QVERIFY(box);
    QVERIFY(box->button(which));
    QTest::mouseClick(box->button(which), Qt::LeftButton);
}

// What the window system sends when the title bar's close button is used.
inline void closeWindow(QDialog *dialog)
{
    QVERIFY(dialog->windowHandle());
    QCloseEvent close;
    QCoreApplication::sendEvent(dialog->windowHandle(), &close);
}

// The ways a user ends a dialog; all but the first two cancel.
enum Ending { ReturnKey, OkButton, EscapeKey, CancelButton, CloseButton };

inline void end(QDialog *dialog, Ending how)
{
    switch (how) {
    case ReturnKey: pressKey(dialog, Qt::Key_Return); break;
    case OkButton: clickButton(dialog, QDialogButtonBox::Ok); break;
    case EscapeKey: pressKey(dialog, Qt::Key_Escape); break;
    case CancelButton: clickButton(dialog, QDialogButtonBox::Cancel); break;
    case CloseButton: closeWindow(dialog); break;
    }
}

} // namespace modaldialog

Q_DECLARE_METATYPE(modaldialog::Ending)
