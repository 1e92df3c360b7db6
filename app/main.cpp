#include "player.h"

#include "qpeapplication.h"

int main(int argc, char *argv[])
{
    QPEApplication app(argc, argv, QPEApplication::GuiClient);
    // The launcher's channel carries this name, whatever the program file is called.
    QCoreApplication::setApplicationName(QStringLiteral("vemba2"));
    int result = 0;
    {
        Player player;
        app.setMainWidget(&player);
        player.showMaximized();
        result = app.exec();
    }
    return result;
}
