#include "identifypass.h"

#include "identifyoutput.h"
#include "oprocess.h"

#include <QTimer>

#include <csignal>

namespace {

// A stream that never answers must not hold the pass for ever.
constexpr int defaultSilenceMs = 30000;

} // namespace

IdentifyPass::IdentifyPass(const IdentifyQueue::Batch &batch, QObject *parent)
    : QObject(parent), served(batch)
{
    child = new OProcess(this);
    connect(child, qOverload<OProcess *, char *, int>(&OProcess::receivedStdout), this,
            [this](OProcess *, char *buffer, int length) { received(buffer, length); });
    // mplayer's complaints keep it alive as much as its findings do.
    connect(child, &OProcess::receivedStderr, this, [this](OProcess *, char *, int) {
        silence->start();
    });
    connect(child, &OProcess::processExited, this, [this](OProcess *) { childEnded(); });
    silence = new QTimer(this);
    silence->setSingleShot(true);
    silence->setInterval(defaultSilenceMs);
    connect(silence, &QTimer::timeout, this, &IdentifyPass::silenceReached);
}

IdentifyPass::~IdentifyPass()
{
    // The child's object kills a child still running; no end is reported then.
    child->disconnect(this);
}

QList<QByteArray> IdentifyPass::fixedArguments()
{
    // A pass never opens a display or a sound device.
    return {"mplayer", "-identify", "-v", "-frames", "0", "-vo", "null", "-ao", "null"};
}

QList<QByteArray> IdentifyPass::commandLine() const
{
    return fixedArguments() + served.arguments;
}

const QList<QByteArray> &IdentifyPass::arguments() const
{
    return served.arguments;
}

bool IdentifyPass::start()
{
    child->clearArguments();
    for (const QByteArray &argument : commandLine())
        child->addArgument(argument);
    if (!child->start(OProcess::NotifyOnExit, OProcess::AllChannels))
        return false;
    silence->start();
    return true;
}

int IdentifyPass::startError() const
{
    return child->startError();
}

bool IdentifyPass::isRunning() const
{
    return child->isRunning();
}

void IdentifyPass::cancel()
{
    if (!child->isRunning())
        return;
    how = Cancelled;
    child->kill(SIGKILL);
}

void IdentifyPass::setSilenceLimit(int ms)
{
    silence->setInterval(ms);
    if (silence->isActive())
        silence->start();
}

int IdentifyPass::lastIndex() const
{
    int last = 0;
    for (const IdentifyOutput::Line &line : IdentifyOutput::split(raw, nullptr, served.arguments)) {
        if (line.announced >= 0)
            last = line.announced;
    }
    return last;
}

QString IdentifyPass::lastName() const
{
    return served.names.value(lastIndex());
}

void IdentifyPass::received(const char *buffer, int length)
{
    if (length <= 0)
        return;
    raw.append(buffer, length);
    silence->start();
}

void IdentifyPass::silenceReached()
{
    if (!child->isRunning())
        return;
    how = Silent;
    child->kill(SIGKILL);
}

void IdentifyPass::childEnded()
{
    silence->stop();
    if (how == Completed && !child->exitedNormally())
        how = Died;
    emit finished(this);
}
