#include "qpeapplication.h"

#include "qcopchannel.h"

#include <QDataStream>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

namespace {

QString homeFolder(const char *name)
{
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + QLatin1String(name));
}

// The documents named on the command line: every argument after the program
// that is not an option ("--" ends the options). Qt's own options are gone
// from the list by now.
QStringList commandLineDocuments(const QStringList &args)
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

QPEApplication::~QPEApplication() = default;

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
        QTimer::singleShot(0, this, [this] {
            if (m_mainWidget && !m_mainWidget->isVisible())
                quit();
        });
    }
    return QApplication::eventFilter(watched, event);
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
        // What a window manager's close button does: a close event that the
        // window's own rules may refuse.
        if (m_mainWidget)
            m_mainWidget->close();
        else
            quit();
    }
}
