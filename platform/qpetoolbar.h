/*
 * Declares a tool bar made with an optional main window parent.
 */
#pragma once

#include <QToolBar>

class QMainWindow;

class QPEToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit QPEToolBar(QMainWindow *parent = nullptr);
};
