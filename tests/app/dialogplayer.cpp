// The player as the program starts it, for the signal tests: one line
// "preferences" on its stdin opens File > Preferences... the way a user
// does, "dialog shown" on its stdout says that a modal dialog showed, and
// "dialog open" that it is up.

#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

#include "menuclick.h"
#include "player.h"
#include "qpemenubar.h"
#include "qpeapplication.h"

namespace {

// A dialog may be closed as soon as it shows, before it is ever seen open.
class ShownDialogs : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && dialog->isModal()) {
                std::fputs("dialog shown\n", stdout);
                std::fflush(stdout);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QPEApplication app(argc, argv, QPEApplication::GuiClient);
    QCoreApplication::setApplicationName(QStringLiteral("vemba2"));
    ShownDialogs shown;
    app.installEventFilter(&shown);
    int result = 0;
    {
        Player player;
        app.setMainWidget(&player);
        player.showMaximized();

        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &watch, [&watch] {
            if (!QApplication::activeModalWidget())
                return;
            watch.stop();
            std::fputs("dialog open\n", stdout);
            std::fflush(stdout);
        });
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &input, [&] {
            char line[64];
            const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
            if (n <= 0) {
                input.setEnabled(false);
                return;
            }
            if (QByteArray(line, int(n)).trimmed() != "preferences")
                return;
            watch.start(20);
            // Returns once the dialog has closed.
            vembatest::chooseFromMenu(player.menuBar, player.filePopup, Player::tr("Preferences..."));
        });
        result = app.exec();
    }
    return result;
}
