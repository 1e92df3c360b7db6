#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QtTest/QtTest>

// Picks an item the way a user does: open the list, move to it, press Return.
inline void choose(QComboBox *combo, int index)
{
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    view->setCurrentIndex(combo->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
}
