#pragma once

// Choosing a menu item the way a user does: a click on the menu's title in
// the menu bar, then a click on the item. An item that opens a modal dialog
// returns only once the dialog has closed.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QtTest/QtTest>

#include "testenv.h"

namespace vembatest {

// False when the menu never opened or has no item of that text.
inline bool chooseFromMenu(QMenuBar *bar, QMenu *menu, const QString &text)
{
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, vembatest::LongWait))
        return false;
    QAction *item = nullptr;
    for (QAction *action : menu->actions()) {
        // The underlined letter of a mnemonic is no part of what it says.
        if (QString(action->text()).remove(QLatin1Char('&')) == text)
            item = action;
    }
    if (!item)
        return false;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    return true;
}

} // namespace vembatest
