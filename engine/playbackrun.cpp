#include "playbackrun.h"

#include "identifyqueue.h"
#include "oprocess.h"


PlaybackRun::PlaybackRun(OProcess *child) : child(child)
{
}

QStringList PlaybackRun::fit(const QStringList &global, const QList<QStringList> &entries, qsizetype budget,
                             int *entriesTaken)
{
    QStringList arguments = global;
    int taken = 0;
    for (const QStringList &entry : entries) {
        qsizetype bytes = 0;
        for (const QString &argument : entry)
            bytes += IdentifyQueue::cost(argument.toUtf8());
        if (bytes > budget)
            break;
        budget -= bytes;
        arguments += entry;
        ++taken;
    }
    if (entriesTaken)
        *entriesTaken = taken;
    return arguments;
}

bool PlaybackRun::start(const QStringList &arguments, int clock)
{
    end();
    child->clearArguments();
    for (const QString &argument : arguments)
        child->addArgument(argument.toUtf8());
    if (!child->start(OProcess::NotifyOnExit, OProcess::AllChannels))
        return false;
    active = true;
    childPid = child->pid();
    clockBefore = clock;
    return true;
}

void PlaybackRun::send(const QByteArray &command)
{
    if (!child->isRunning())
        return;
    if (child->pid() != childPid) {
        commands.clear();
        writing = false;
        childPid = child->pid();
    }
    commands.append(command);
    if (command == "quit\n")
        requestEnd();
    if (!writing)
        writeNext();
}

void PlaybackRun::requestEnd()
{
    if (endAsked)
        return;
    endAsked = true;
    child->stop(endWaitMs, true);
}

QList<QByteArray> PlaybackRun::noteStarts(const QList<QByteArray> &found)
{
    if (!started) {
        for (const QByteArray &line : found) {
            if (line.contains("Starting playback...")) {
                started = true;
                break;
            }
        }
    }
    return found;
}

void PlaybackRun::wrote()
{
    if (writing) {
        writing = false;
        if (!commands.isEmpty())
            commands.removeFirst();
    }
    writeNext();
}

void PlaybackRun::writeNext()
{
    if (!child->isRunning() || child->pid() != childPid) {
        commands.clear();
        writing = false;
        return;
    }
    while (!commands.isEmpty()) {
        const QByteArray &bytes = commands.constFirst();
        if (child->writeStdin(bytes.constData(), int(bytes.size()))) {
            writing = true;
            return;
        }
        commands.removeFirst();
    }
}

QString PlaybackRun::end()
{
    active = false;
    childPid = 0;
    commands.clear();
    writing = false;
    lines.reset();
    clockWasSwitched = false;
    clockBefore = 0;
    endAsked = false;
    started = false;
    playQueued = false;
    QString next = nextName;
    nextName.clear();
    return next;
}
