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

int PlaybackRun::fileAnnounced(int index)
{
    const int unplayed = unplayedFile();
    announced = index;
    announcedStarted = false;
    announcements.append({index, errorsDropped + errors.size()});
    if (announcements.size() > 3)
        announcements.removeFirst();
    return unplayed;
}

void PlaybackRun::noteErrors(QByteArrayView block)
{
    // A file that fails on every frame writes on without end; what tells
    // why a file was not played comes right after its announcement.
    constexpr qsizetype kept = 64;
    for (const QByteArray &line : errorSplitter.feed(block)) {
        const QByteArray text = line.trimmed();
        if (text.isEmpty())
            continue;
        errors.append(text);
        if (errors.size() > kept) {
            errors.removeFirst();
            ++errorsDropped;
        }
    }
}

QString PlaybackRun::reasonFor(int index, const QByteArray &name)
{
    // Once the child is gone its last line is whole, end or no end.
    if (!child->isRunning() && errorSplitter.hasRest()) {
        const QByteArray rest = errorSplitter.flush().value(0).trimmed();
        if (!rest.isEmpty())
            errors.append(rest);
    }
    // The error lines from the announcement of the file before this one,
    // from this file's own, and up to the next file's.
    qsizetype before = 0;
    qsizetype own = 0;
    qsizetype next = errorsDropped + errors.size();
    for (qsizetype i = announcements.size() - 1; i >= 0; --i) {
        if (announcements.at(i).index != index)
            continue;
        own = announcements.at(i).errorsBefore;
        before = i > 0 ? announcements.at(i - 1).errorsBefore : 0;
        if (i + 1 < announcements.size())
            next = announcements.at(i + 1).errorsBefore;
        break;
    }
    const auto at = [this](qsizetype counted) {
        return qBound<qsizetype>(0, counted - errorsDropped, errors.size());
    };
    // Standard error and the announcements on standard output come through
    // two pipes, read in no fixed order: a line about the file before may
    // arrive after this file's announcement, and this file's own lines after
    // the next one's. A line that names the file is its own; mplayer names
    // it in its first words on it ("File not found: '...'").
    if (!name.isEmpty()) {
        for (qsizetype i = at(before); i < errors.size(); ++i) {
            if (errors.at(i).contains(name))
                return QString::fromUtf8(errors.at(i));
        }
    }
    // Else its last words on it: a failing demuxer or a refused option is
    // told in one line and the giving up in the next.
    QStringList last;
    const qsizetype end = at(next);
    for (qsizetype i = qMax(at(own), end - 2); i < end; ++i)
        last << QString::fromUtf8(errors.at(i));
    return last.join(QStringLiteral("; "));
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
    announced = -1;
    announcedStarted = false;
    unsaid = -1;
    announcements.clear();
    errorSplitter.reset();
    errors.clear();
    errorsDropped = 0;
    QString next = nextName;
    nextName.clear();
    return next;
}
