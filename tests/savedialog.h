#pragma once

// "Save playlist..." as a user meets a failure: once the file dialog is up,
// the target is chosen and confirmed, and the message box that follows is
// read and closed. By keys (Return on the name field, Return on the box) or
// by clicks (OK, then the box's OK), so both input paths stay covered.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QtTest>

#include "filedialog.h"
#include "slfileselector.h"

namespace savedialog {

// The box that says what failed; before it, when the target exists, the
// question whether to replace it, answered Yes.
inline void readFailure(QObject *context, bool byKeys, QString *boxText, QPointer<QWidget> answered = nullptr)
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (answered && (!box || box == answered.data())) {
        // A key's click comes a moment later, and the next box after it.
        QTimer::singleShot(10, context, [=] { readFailure(context, byKeys, boxText, answered); });
        return;
    }
    QVERIFY(box);
    if (box->objectName() == QLatin1String("replacePlaylistBox")) {
        QTimer::singleShot(0, context, [=] { readFailure(context, byKeys, boxText, QPointer<QWidget>(box)); });
        if (byKeys)
            QTest::keyClick(box, Qt::Key_Y);
        else
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        return;
    }
    *boxText = box->text();
    if (byKeys)
        QTest::keyClick(box, Qt::Key_Return);
    else
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
}

inline void failWhenShown(QObject *context, const QString &target, bool byKeys, QString *boxText)
{
    QTimer::singleShot(0, context, [=] {
        auto *dialog = qobject_cast<FileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QTimer::singleShot(0, context, [=] { readFailure(context, byKeys, boxText); });
        emit dialog->selector->fileSelected(QFileInfo(target));
        if (byKeys)
            QTest::keyClick(dialog->lineEdit, Qt::Key_Return);
        else
            QTest::mouseClick(dialog->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
}

} // namespace savedialog
