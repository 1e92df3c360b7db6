/*
 * Declares a menu bar widget with an optional parent.
 */
#pragma once

#include <QMenuBar>

class QPEMenuBar : public QMenuBar
{
    Q_OBJECT
public:
    explicit QPEMenuBar(QWidget *parent = nullptr);
};
