/*
 * Checks the widgets the player builds its window from: the wait dialog, with its text, modality,
 * label and optional cancel button, and the menu bar and tool bar in a QMainWindow. The wait
 * dialog test uses a zero-delay timer as a probe to show that show() returns without entering a
 * nested event loop. The last test puts a QPEMenuBar inside a plain QToolBar and a QPEToolBar
 * directly on the window, then checks where they sit and that they are visible once the window is
 * exposed.
 */
#include "qpemenubar.h"
#include "qpetoolbar.h"
#include "sldlgwait.h"
#include "testenv.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QtTest>

class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void waitDialogShowsAndHidesWithoutBlocking()
    {
        QMainWindow w;
        w.show();
        // The arguments are parent, text, then modal and cancel. Here that means modal with no
        // cancel button. The next test passes false, true and gets a non-modal dialog that has a
        // cancel button.
        SlDlgWait dlg(&w, QStringLiteral("Loading file(s)..."), true, false);
        QCOMPARE(dlg.text(), QStringLiteral("Loading file(s)..."));
        QVERIFY(dlg.isModal());
        QVERIFY(dlg.findChild<QLabel *>());
        dlg.hide();
        // show() returns without running the event loop: a timer due at
        // once has not fired yet when it is back (exec() would have run it).
        bool loopRan = false;
        QTimer::singleShot(0, &dlg, [&loopRan] { loopRan = true; });
        dlg.show();
        QVERIFY(!loopRan);
        QVERIFY(dlg.isVisible());
        // The timer fires only once the test's own wait spins the loop. This shows the dialog
        // stays up and usable while events go on around it.
        QTRY_VERIFY_WITH_TIMEOUT(loopRan, vembatest::LongWait);
        dlg.setText(QStringLiteral("Still loading"));
        QCOMPARE(dlg.text(), QStringLiteral("Still loading"));
        dlg.hide();
        QVERIFY(!dlg.isVisible());
    }

    void waitDialogCanOfferCancel()
    {
        // With no parent, the dialog is a top-level window of its own.
        SlDlgWait dlg(nullptr, QStringLiteral("Wait"), false, true);
        QVERIFY(!dlg.isModal());
        QPushButton *cancel = dlg.cancelButton();
        QVERIFY(cancel);
        // The button handed out by cancelButton() must be the same one a child search of the
        // dialog finds.
        QCOMPARE(dlg.findChild<QPushButton *>(), cancel);
        dlg.show();
        cancel->click();
        // Clicking cancel on a dialog opened with show() ends it the way reject() does: the dialog
        // is hidden and its result is Rejected.
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void waitDialogShownHasItsCancelInView()
    {
        SlDlgWait dlg(nullptr, QStringLiteral("Wait"), false, true);
        dlg.show();
        auto *cancel = dlg.findChild<QPushButton *>();
        QVERIFY(cancel);
        QVERIFY(cancel->isVisible());
        QCOMPARE(cancel, dlg.cancelButton());
        // The dialog must be at least as tall as the button's bottom edge, so the shown button is
        // not cut off below the dialog.
        QVERIFY(dlg.height() >= cancel->geometry().bottom());
    }

    void menuAndToolBarsSitInTheMainWindow()
    {
        QMainWindow w;
        // The menu bar is placed inside an ordinary tool bar added to the window, not set through
        // setMenuBar.
        auto *holder = new QToolBar(&w);
        w.addToolBar(holder);
        auto *menuBar = new QPEMenuBar(holder);
        holder->addWidget(menuBar);
        QMenu *file = menuBar->addMenu(QStringLiteral("File"));
        file->addAction(QStringLiteral("Open..."));
        // With native menus off, the menus are drawn inside the window rather than handed to a
        // menu bar of the desktop.
        QVERIFY(!menuBar->isNativeMenuBar());

        // QPEToolBar gets only the window as parent and is never passed to addToolBar. Since the
        // test expects it in the top area and fixed in place, its own constructor must do both.
        auto *bar = new QPEToolBar(&w);
        auto *button = new QToolButton(bar);
        bar->addWidget(button);
        QCOMPARE(w.toolBarArea(bar), Qt::TopToolBarArea);
        QVERIFY(!bar->isMovable());
        w.show();
        // Child visibility is checked only after the window is exposed, because a child reports
        // visible only once its window is shown.
        QVERIFY(QTest::qWaitForWindowExposed(&w, vembatest::LongWait));
        QVERIFY(bar->isVisible());
        QVERIFY(menuBar->isVisible());
    }
};

VEMBA_TEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
