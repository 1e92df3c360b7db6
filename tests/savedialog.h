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
#include <QPushButton>
#include <QTimer>
#include <QtTest/QtTest>

#include "filedialog.h"
#include "slfileselector.h"

namespace savedialog {

inline void failWhenShown(QObject *context, const QString &target, bool byKeys, QString *boxText)
{
    QTimer::singleShot(0, context, [=] {
        auto *dialog = qobject_cast<FileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QTimer::singleShot(0, context, [=] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            *boxText = box->text();
            if (byKeys)
                QTest::keyClick(box, Qt::Key_Return);
            else
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        emit dialog->selector->fileSelected(QFileInfo(target));
        if (byKeys)
            QTest::keyClick(dialog->lineEdit, Qt::Key_Return);
        else
            QTest::mouseClick(dialog->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
}

} // namespace savedialog
