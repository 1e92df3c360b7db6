// The floor for start-up time and idle memory: the least a Qt 6 widgets
// program does to show a main window, shown the way vemba2 shows its own.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.showMaximized();
    return app.exec();
}
