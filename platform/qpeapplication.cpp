#include "qpeapplication.h"

#include "qcopchannel.h"

#include <QDataStream>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString homeFolder(const char *name)
{
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + QLatin1String(name));
}

// The documents named on the command line: every argument after the program
// that is not an option ("--" ends the options). Qt's own options are gone
// from the list by now.
QStringList documentsOf(const QStringList &args)
{
    QStringList docs;
    bool options = true;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (options && a == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && a.startsWith(QLatin1Char('-')))
            continue;
        if (a.isEmpty())
            continue;
        // A launcher hands over full names; a relative name of an existing
        // entry is made one against the working folder.
        const QFileInfo fi(a);
        docs.append(fi.exists() ? fi.absoluteFilePath() : a);
    }
    return docs;
}

// The handler only writes the signal's number into the pipe; the event loop
// reads it and does the rest.
int signalPipe[2] = {-1, -1};
bool terminating = false;
constexpr int terminationSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void onTerminationSignal(int signal)
{
    const int savedErrno = errno;
    // The first signal starts the bound: whatever holds the event loop (a
    // hung save, a blocked write), the process ends. alarm() may be called
    // here; the pending alarm is not handed to children.
    static volatile sig_atomic_t bounded = 0;
    if (!bounded) {
        bounded = 1;
        ::alarm(QPEApplication::lastResortSeconds);
    }
    const char number = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
    errno = savedErrno;
}

} // namespace

QPEApplication::QPEApplication(int &argc, char **argv, Type type)
    : QApplication(argc, argv)
{
    Q_UNUSED(type);
    QDir().mkpath(documentDir());
    QDir().mkpath(settingsDir());

    m_systemChannel = new QCopChannel(QStringLiteral("QPE/System"), this);
    connect(m_systemChannel, &QCopChannel::received, this, &QPEApplication::systemMessage);
    openAppChannel();
    // The name may be set after construction (setApplicationName); the
    // channel follows it.
    connect(this, &QCoreApplication::applicationNameChanged, this, &QPEApplication::openAppChannel);
    watchTerminationSignals();

    const QStringList docs = commandLineDocuments(arguments());
    if (!docs.isEmpty()) {
        // Once the event loop runs, as a launcher would hand them over. They
        // go to this process's listeners only: another running instance must
        // not play the documents named to this one.
        QTimer::singleShot(0, this, [this, docs] {
            for (const QString &doc : docs) {
                QByteArray data;
                QDataStream out(&data, QIODevice::WriteOnly);
                out << doc;
                QCopChannel::sendLocal(appChannelName(), QStringLiteral("setDocument(QString)"), data);
            }
        });
    }
}

QPEApplication::~QPEApplication()
{
    // The last messages (a run's screen saver and LCD put back at the close)
    // reach the other processes before this one goes.
    QCopChannel::flush(500);
    if (!m_signalNotifier)
        return;
    // After a termination signal the process is on its way out with its
    // saves: a second signal must not cut that short, so none is taken
    // by its default any more. Without one, the defaults come back.
    for (int signal : terminationSignals)
        std::signal(signal, terminating ? SIG_IGN : SIG_DFL);
    delete m_signalNotifier;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

bool QPEApplication::isTerminating()
{
    return terminating;
}

void QPEApplication::watchTerminationSignals()
{
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("QPEApplication: no pipe for termination signals; they end the program at once");
        return;
    }
    m_signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, &QPEApplication::terminationSignalled);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : terminationSignals)
        ::sigaction(signal, &action, nullptr);
}

void QPEApplication::terminationSignalled()
{
    char numbers[16];
    while (::read(signalPipe[0], numbers, sizeof numbers) > 0) {
    }
    if (terminating) {
        // A later signal only closes what may have opened since.
        endDialogs();
        return;
    }
    terminating = true;
    // From now on a dialog that opens is closed as cancelled too.
    installEventFilter(this);
    endDialogs();
    // Once the dialogs' own loops have ended, when the event loop gets here.
    QMetaObject::invokeMethod(this, &QPEApplication::closeForTermination, Qt::QueuedConnection);
}

// Every dialog and menu shown is closed as cancelled: its exec() returns, and
// the code that asked goes on as if the user had pressed Escape. The close's
// own question reads that as "close anyway" (isTerminating).
void QPEApplication::endDialogs()
{
    if (QWidget *popup = activePopupWidget())
        popup->close();
    const QWidgetList windows = topLevelWidgets();
    for (QWidget *window : windows) {
        // Only a modal one waits for an answer; the others hold nothing.
        if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
}

void QPEApplication::closeForTermination()
{
    endDialogs();
    // Inside the main widget's own close (its question was just cancelled)
    // close() does nothing; that close goes on and accepts.
    if (m_mainWidget && m_mainWidget->isVisible())
        m_mainWidget->close();
    else
        quit();
}

QStringList QPEApplication::commandLineDocuments(const QStringList &arguments)
{
    return documentsOf(arguments);
}

QString QPEApplication::documentDir()
{
    return homeFolder("Documents");
}

QString QPEApplication::settingsDir()
{
    return homeFolder("Settings");
}

QString QPEApplication::appChannelName() const
{
    return QStringLiteral("QPE/Application/") + applicationName();
}

void QPEApplication::setMainWidget(QWidget *widget)
{
    if (m_mainWidget)
        m_mainWidget->removeEventFilter(this);
    m_mainWidget = widget;
    if (widget)
        widget->installEventFilter(this);
}

QWidget *QPEApplication::mainWidget() const
{
    return m_mainWidget;
}

bool QPEApplication::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mainWidget && event->type() == QEvent::Close) {
        // As with Qtopia's main widget: once it has closed, the event loop
        // ends, also when other top-level windows are still shown. Checked
        // later, after the widget's own close rules have decided.
        const int level = QThread::currentThread()->loopLevel();
        QTimer::singleShot(0, this, [this, level] { quitIfClosed(level); });
    } else if (terminating && event->type() == QEvent::Show) {
        // A question asked after the signal is not waited on.
        if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && dialog->isModal())
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    }
    return QApplication::eventFilter(watched, event);
}

void QPEApplication::quitIfClosed(int loopLevel)
{
    if (!m_mainWidget)
        return;
    // The close rules may run loops of their own (a question, the end of a
    // child); the decision stands only once they are over.
    if (loopLevel > 0 && QThread::currentThread()->loopLevel() > loopLevel && m_mainWidget->isVisible()) {
        QTimer::singleShot(50, this, [this, loopLevel] { quitIfClosed(loopLevel); });
        return;
    }
    if (!m_mainWidget->isVisible())
        quit();
}

void QPEApplication::openAppChannel()
{
    const QString name = appChannelName();
    if (m_appChannel && m_appChannel->channel() == name)
        return;
    delete m_appChannel;
    m_appChannel = new QCopChannel(name, this);
    connect(m_appChannel, &QCopChannel::received, this, &QPEApplication::appMessage);
}

void QPEApplication::systemMessage(const QString &msg, const QByteArray &data)
{
    if (msg != QLatin1String("volumeChange(bool)"))
        return;
    // Qtopia puts a bool on the stream as a 32-bit integer; a one-byte Qt 6
    // bool is taken too.
    QDataStream in(data);
    bool muted = false;
    if (data.size() == 1) {
        qint8 b = 0;
        in >> b;
        muted = b != 0;
    } else {
        qint32 v = 0;
        in >> v;
        if (in.status() != QDataStream::Ok)
            return;
        muted = v != 0;
    }
    emit volumeChanged(muted);
}

void QPEApplication::appMessage(const QString &msg, const QByteArray &data)
{
    Q_UNUSED(data);
    if (msg == QLatin1String("quit()")) {
        // The close may ask a question and wait for it; the sender does not.
        m_appChannel->acceptNow();
        // What a window manager's close button does: a close event that the
        // window's own rules may refuse.
        if (m_mainWidget)
            m_mainWidget->close();
        else
            quit();
    } else if (msg == QLatin1String("raise()")) {
        showInFront();
    }
}

void QPEApplication::showInFront()
{
    if (!m_mainWidget)
        return;
    if (m_mainWidget->isMinimized() || m_mainWidget->isHidden()) {
        // Back to what it was before, maximised or not.
        m_mainWidget->setWindowState(m_mainWidget->windowState() & ~Qt::WindowMinimized);
        m_mainWidget->show();
    }
    m_mainWidget->raise();
    m_mainWidget->activateWindow();
    // A question it asks stays in front of it.
    if (QWidget *modal = activeModalWidget(); modal && modal != m_mainWidget) {
        modal->raise();
        modal->activateWindow();
    }
}
