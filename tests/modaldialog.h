#pragma once

// A dialog run with exec() holds the test inside its own loop: what the test
// does to it has to be queued before and run once the dialog is up.

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vembatest {

// Runs `act` on the next modal dialog of class T once it is the active
// modal window; sets `problem` when none comes up within about ten seconds.
template<class T>
void whenModal(const std::function<void(T *)> &act, QString *problem)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [=]() {
        T *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (++*tries > 1000) {
                *problem = QStringLiteral("no modal %1 came up").arg(QLatin1String(T::staticMetaObject.className()));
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

} // namespace vembatest
