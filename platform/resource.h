#pragma once

#include <QPixmap>
#include <QString>

// Images compiled into the program, by name: "vemba2/player_play".
class Resource
{
public:
    // A null pixmap when there is no image of that name.
    static QPixmap loadPixmap(const QString &name);
};
