#pragma once

#include <QApplication>
#include <QPointer>
#include <QStringList>

class QCopChannel;

// The Qtopia application object on a desktop: the document folder, the
// application's own QCop channel (quit() closes the main widget as its close
// button does, raise() brings it to the front), command-line documents
// handed over as setDocument(QString) and the system's volume notice.
class QPEApplication : public QApplication
{
    Q_OBJECT
public:
    enum Type { Tty, GuiClient, GuiServer };

    QPEApplication(int &argc, char **argv, Type type = GuiClient);
    ~QPEApplication() override;

    // $HOME/Documents, without a trailing separator.
    static QString documentDir();
    // $HOME/Settings, without a trailing separator.
    static QString settingsDir();

    // The documents of a command line (the program's name first): every
    // argument that is not an option, as this object hands them over.
    static QStringList commandLineDocuments(const QStringList &arguments);

    // "QPE/Application/" followed by the application's name.
    QString appChannelName() const;

    void setMainWidget(QWidget *widget);
    QWidget *mainWidget() const;

    // SIGTERM, SIGHUP or SIGINT arrived (a logout, a kill): every open
    // dialog is closed as cancelled (and any shown later), the main widget
    // is closed from the event loop as by its close button, and its close
    // rules know that the close may not be refused nor wait on a question.
    // Later termination signals change nothing but closing what opens
    // meanwhile, up to the process's end. A process that is still running
    // lastResortSeconds after the first signal is ended by SIGALRM, whatever
    // it was doing.
    static bool isTerminating();
    static constexpr unsigned lastResortSeconds = 10;

signals:
    // The system volume or mute state changed: "volumeChange(bool)" on QPE/System.
    void volumeChanged(bool muted);

protected:
    // Ends the event loop once the main widget has closed.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openAppChannel();
    void systemMessage(const QString &msg, const QByteArray &data);
    void appMessage(const QString &msg, const QByteArray &data);
    void showInFront();
    void watchTerminationSignals();
    void terminationSignalled();
    void closeForTermination();
    void endDialogs();
    // After the main widget's close event: ends the event loop once the
    // widget is hidden, checked when the close's own loops are over.
    void quitIfClosed(int loopLevel);

    QPointer<QWidget> m_mainWidget;
    QCopChannel *m_systemChannel = nullptr;
    QCopChannel *m_appChannel = nullptr;
    class QSocketNotifier *m_signalNotifier = nullptr;
};
