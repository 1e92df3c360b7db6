#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <csignal>

class QSocketNotifier;
class QTimer;
struct OProcessExtras;
struct OProcessChildPlan;

// One external program at a time, run as a child with up to three channels
// (a socket pair for its input, pipes for its output). Output arrives as raw
// blocks of at most 1024 bytes, in order (one read may hand on several), the
// end of the child through the event loop, always after its output.
class OProcess : public QObject
{
    Q_OBJECT

public:
    enum RunMode { Detached = 0, NotifyOnExit = 1, Blocking = 2 };
    Q_ENUM(RunMode)

    enum Communication {
        NoChannels = 0,
        Stdin = 1,
        Stdout = 2,
        Stderr = 4,
        AllChannels = 7,
        HoldStdout = 8
    };

    explicit OProcess(QObject *parent = nullptr, const char *name = nullptr);
    OProcess(const QString &argument, QObject *parent = nullptr, const char *name = nullptr);
    OProcess(const QStringList &arguments, QObject *parent = nullptr, const char *name = nullptr);
    ~OProcess() override;

    OProcess &addArgument(const QString &argument);
    OProcess &addArgument(const char *argument);
    OProcess &addArgument(const QByteArray &argument);
    OProcess &addArguments(const QStringList &arguments);
    OProcess &operator<<(const QString &argument) { return addArgument(argument); }
    OProcess &operator<<(const char *argument) { return addArgument(argument); }
    OProcess &operator<<(const QByteArray &argument) { return addArgument(argument); }
    void clearArguments();
    bool setProgram(const QString &program);
    QList<QByteArray> &args() { return arguments; }

    void setEnvironment(const QString &name, const QString &value);
    void setWorkingDirectory(const QString &directory);
    void setShellMode(bool useShell, const char *shell = nullptr);
    void setKeepPrivileges(bool keep) { keepPrivileges = keep; }
    bool keepsPrivileges() const { return keepPrivileges; }
    static QString shellQuote(const QString &text);

    virtual bool start(RunMode runmode = NotifyOnExit, Communication comm = NoChannels);
    virtual bool kill(int signo = SIGKILL);
    // Ends the child within a bound, the one way every caller stops one.
    // With `asked`, the child has just been asked to end (a command on its
    // input): it gets graceMs to do so, then SIGTERM, then another graceMs
    // before SIGKILL. Without, SIGTERM comes at once. A graceMs of 0 sends
    // SIGKILL at once. Only the child running now is hurried: the ladder
    // stops when it ends or a new child starts.
    void stop(int graceMs, bool asked = false);
    // A stop is under way for the running child.
    bool isStopping() const;

    bool isRunning() const { return running; }
    // Why the last start failed (the errno of the fork or of the child's
    // exec: ENOENT, E2BIG, EACCES...); 0 after a start that succeeded.
    int startError() const { return lastStartError; }
    int pid() const { return childPid; }
    void detachChild();

    bool exitedNormally() const;
    int exitCode() const;
    // The signal that ended the last run; 0 when it exited by itself.
    int exitSignal() const;
    bool normalExit() const { return exitedNormally(); }
    int exitStatus() const { return exitCode(); }

    bool writeStdin(const char *buffer, int buflen);
    void flushStdin();
    bool closeStdin();
    bool closeStdout();
    bool closeStderr();
    void holdStdout();
    void releaseStdout();

Q_SIGNALS:
    void processExited(OProcess *proc);
    void receivedStdout(OProcess *proc, char *buffer, int buflen);
    void receivedStdout(int fd, int &len);
    void receivedStderr(OProcess *proc, char *buffer, int buflen);
    void wroteStdin(OProcess *proc);

protected Q_SLOTS:
    void slotChildOutput(int fdno);
    void slotChildError(int fdno);
    void slotSendData(int dummy);

protected:
    // commSetupDoneC runs in the child before exec, while the child still
    // shares the program's memory: an override may only make
    // async-signal-safe calls and must not change the object.
    virtual bool setupCommunication(Communication comm);
    virtual bool commSetupDoneP();
    virtual bool commSetupDoneC();
    virtual void processHasExited(int state);
    virtual void commClose();

    int readChildStdout(int fdno);
    int readChildStderr(int fdno);

    QByteArray findShell() const;
    static bool isExecutableFile(const QByteArray &path);

    QList<QByteArray> arguments;
    RunMode runMode = NotifyOnExit;
    bool running = false;
    int childPid = 0;
    int waitStatus = 0;
    bool keepPrivileges = false;
    int outPair[2] = {-1, -1};
    int inPair[2] = {-1, -1};
    int errPair[2] = {-1, -1};
    QSocketNotifier *stdinNotifier = nullptr;
    QSocketNotifier *stdoutNotifier = nullptr;
    QSocketNotifier *stderrNotifier = nullptr;
    Communication communication = NoChannels;
    const char *inputData = nullptr;
    int inputSent = 0;
    int inputTotal = 0;
    OProcessExtras *extras = nullptr;

private:
    friend class OProcessController;

    void init();
    OProcessExtras *ensureExtras();
    void closeChannelPairs();
    void failStart(int error);
    bool channelStillOpen(Communication channel, int current, int fdno) const;
    void readStdoutNow(bool afterRest = false);
    void readStderrNow(bool afterRest = false);
    bool keepsWriting(Communication channel, bool afterRest);
    void rest(Communication channel);
    void endRest();
    bool launch(OProcessChildPlan &plan, Communication comm);
    [[noreturn]] void runChild(OProcessChildPlan &plan);
    void hurryStop();

    // True while commClose delivers the last output: a receiver that tries
    // to start a new run then would have its descriptors swapped under the
    // drain, so start refuses.
    bool draining = false;
    int lastStartError = 0;

    // Output channels whose notifier rests until restTimer, after a read
    // that found only a little; and whether stdout is held.
    QTimer *restTimer = nullptr;
    Communication resting = NoChannels;
    bool stdoutHeld = false;
    // When each output channel last found data (steady clock, ns; 0 for
    // never), and the channels whose next data answers what was just written.
    qint64 lastOutData = 0;
    qint64 lastErrData = 0;
    Communication answerAwaited = NoChannels;

    // The bounded stop: its timer, the child it is for and the signals sent.
    QTimer *stopTimer = nullptr;
    int stopPid = 0;
    int stopSignalsSent = 0;
    int stopGraceMs = 0;
};

inline OProcess::Communication operator|(OProcess::Communication a, OProcess::Communication b)
{
    return OProcess::Communication(int(a) | int(b));
}
