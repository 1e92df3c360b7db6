// The player as the program starts it, for the tests of what its window
// says: every message box it shows is written on stdout as one line,
// "<object name>: <text>" (a line break in the text as "\n"); "ready" says
// that the window is up. A line "close" on stdin closes the window as its
// close button does, and the close's question is answered with the Y key.

#include <QEvent>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QtTest/QtTest>

#include <cstdio>
#include <unistd.h>

#include "player.h"
#include "qpeapplication.h"

namespace {

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class BoxWatch : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = event->type() == QEvent::Show ? qobject_cast<QMessageBox *>(watched) : nullptr;
        if (!box)
            return false;
        QString text = box->text();
        text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        say(box->objectName() + QStringLiteral(": ") + text);
        if (box->objectName() == QLatin1String("closeSaveFailedBox"))
            QTimer::singleShot(0, box, [box] { QTest::keyClick(box, Qt::Key_Y); });
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QPEApplication app(argc, argv, QPEApplication::GuiClient);
    QCoreApplication::setApplicationName(QStringLiteral("vemba2"));
    BoxWatch watch;
    app.installEventFilter(&watch);
    int result = 0;
    {
        Player player;
        app.setMainWidget(&player);
        player.showMaximized();
        QTimer::singleShot(0, &player, [] { say(QStringLiteral("ready")); });

        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &input, [&] {
            char line[64];
            const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
            if (n <= 0) {
                input.setEnabled(false);
                return;
            }
            if (QByteArray(line, int(n)).trimmed() == "close")
                player.close();
        });
        result = app.exec();
    }
    return result;
}
