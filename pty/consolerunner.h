#pragma once

#include <QByteArray>
#include <QObject>

#include <sys/types.h>

class QSocketNotifier;

// Runs one command on a pseudo-terminal and exchanges bytes with it through
// the event loop. The command's standard input, output and error are the
// slave side; the runner keeps the master.
class ConsoleRunner : public QObject
{
    Q_OBJECT

public:
    ConsoleRunner();
    ~ConsoleRunner() override;

    // Starts path (looked up along PATH) with the null-terminated argv on a
    // new pseudo-terminal. Returns 0 when the command was started, -1 when
    // no pseudo-terminal or no child could be had; then no done() follows.
    // Without a pseudo-terminal the application is also asked to leave its
    // event loop with exit code 1. A command that cannot be executed ends
    // with exit status 255.
    int run(const char *path, char *const argv[]);

    // Hangs up the command and waits for it, within a bound; emits done().
    // Does nothing when no pseudo-terminal is open.
    void donePty();

    // Path of the slave device of the last pseudo-terminal opened; empty
    // before the first.
    const char *deviceName() const;

    // Bytes the terminal cannot take at once are kept, in order, and written
    // when it can.
    void send_bytes(const char *data, int len);
    void send_string(const char *s);

    // How long the command gets to end after it has let go of the terminal
    // or has been hung up before it is hung up or killed, and how long a
    // killed command is waited for.
    static constexpr int hangupGraceMs = 1000;
    static constexpr int killGraceMs = 1000;

signals:
    // The connection has ended: the command's wait status, or 0 when it
    // could not be waited for.
    void done(int status);
    // A block read from the terminal: len bytes, 1 to 4096, followed by a
    // NUL; valid only during the emission.
    void block_in(const char *data, int len);

public slots:
    void readPty();
    void error();

private:
    int openPty(int *slave);
    void writePty();
    void endConnection(bool hangUpAtOnce);
    void dropNotifiers();
    bool waitChild(int ms, int *status);
    int hangUpChild();

    QByteArray ttyName;
    int masterFd = -1;
    pid_t childPid = 0;
    QSocketNotifier *readNotifier = nullptr;
    QSocketNotifier *exceptionNotifier = nullptr;
    QSocketNotifier *writeNotifier = nullptr;
    QByteArray pending;
};
