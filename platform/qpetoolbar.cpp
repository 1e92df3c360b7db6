/*
 * Tool bars that cannot be moved and add themselves to their main window.
 */
#include "qpetoolbar.h"

#include <QMainWindow>

QPEToolBar::QPEToolBar(QMainWindow *parent)
    : QToolBar(parent)
{
    setMovable(false);
    if (parent)
        parent->addToolBar(this);
}
