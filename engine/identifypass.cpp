#include "identifypass.h"

#include "identifyoutput.h"
#include "oprocess.h"

#include <QTimer>

#include <csignal>
#include <cstring>

namespace {

// A stream that never answers must not hold the pass for ever. mplayer keeps
// printing while it tries to reach one ("Connecting...", "Retrying..."), so
// its output does not extend the time.
constexpr int defaultSilenceMs = 30000;

bool isBreak(char c)
{
    return c == '\n' || c == '\r';
}

} // namespace

IdentifyPass::IdentifyPass(const IdentifyQueue::Batch &batch, QObject *parent)
    : QObject(parent), served(batch)
{
    child = new OProcess(this);
    connect(child, qOverload<OProcess *, char *, int>(&OProcess::receivedStdout), this,
            [this](OProcess *, char *buffer, int length) { received(buffer, length); });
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
    // A pass never opens a display or a sound device. Nor does it look for
    // subtitles: mplayer would read the whole folder for every name, and
    // nothing it reports about them is read.
    return {"mplayer", "-identify", "-v", "-noautosub", "-frames", "0", "-vo", "null", "-ao", "null"};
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

int IdentifyPass::silenceLimit() const
{
    return silence->interval();
}

int IdentifyPass::lastIndex() const
{
    // A pass ended in the middle knows the name it was ended on; what it
    // kept of the output may no longer announce that name.
    if (how == Silent || how == Flooded)
        return qMax(current, 0);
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
    // What still comes after a flood was ended belongs to the name left out.
    if (length <= 0 || how == Flooded)
        return;
    raw.append(buffer, length);
    scanAnnouncements();
    if (raw.size() - currentStart <= outputPerName)
        return;
    how = Flooded;
    // The name is left out with everything mplayer said about it.
    raw.truncate(currentStart);
    scanned = qMin(scanned, raw.size());
    breakSearched = scanned;
    if (child->isRunning())
        child->kill(SIGKILL);
}

// Follows the names mplayer takes up while its output arrives: each one
// starts its own time and its own share of the output.
void IdentifyPass::scanAnnouncements()
{
    while (scanned < raw.size()) {
        const char *data = raw.constData();
        qsizetype lineEnd = qMax(scanned, breakSearched);
        while (lineEnd < raw.size() && !isBreak(data[lineEnd]))
            ++lineEnd;
        // A line is looked at once it has ended; a long one is searched
        // for its end only once.
        breakSearched = lineEnd;
        if (lineEnd == raw.size())
            return;
        const int index = announcedAt(scanned, lineEnd);
        if (index == -2)
            return;
        if (index >= 0) {
            current = index;
            currentStart = scanned;
            silence->start();
        }
        scanned = lineEnd + 1;
    }
}

// The index of the name the line announces, -1 for none, -2 when the bytes
// that decide have not come yet (a name may hold a line break). The same
// shape as the walk at the end of the pass takes: "Playing <name>." right
// after an empty line, the next name first, a long one cut by mplayer, or a
// later one.
int IdentifyPass::announcedAt(qsizetype lineStart, qsizetype lineEnd) const
{
    static const char playing[] = "Playing ";
    constexpr qsizetype playingSize = sizeof playing - 1;
    const QList<QByteArray> &names = served.arguments;
    const char *data = raw.constData();
    const qsizetype size = raw.size();
    qsizetype text = lineStart;
    while (text < lineEnd && (data[text] == ' ' || data[text] == '\t'))
        ++text;
    if (lineEnd - text <= playingSize || std::memcmp(data + text, playing, playingSize) != 0
        || !IdentifyOutput::followsEmptyLine(data, lineStart))
        return -1;
    const qsizetype from = text + playingSize;
    const int next = current + 1;
    if (next < names.size()) {
        const QByteArray &name = names.at(next);
        const qsizetype dot = from + name.size();
        if (dot + 1 < size) {
            if (std::memcmp(data + from, name.constData(), size_t(name.size())) == 0 && data[dot] == '.'
                && isBreak(data[dot + 1]))
                return next;
        } else if (std::memcmp(data + from, name.constData(), size_t(size - from < name.size() ? size - from : name.size())) == 0
                   && (dot >= size || data[dot] == '.')) {
            return -2;
        }
        const qsizetype shown = lineEnd - from;
        if (lineEnd - lineStart >= IdentifyOutput::cutAnnouncement && shown <= name.size()
            && std::memcmp(data + from, name.constData(), size_t(shown)) == 0)
            return next;
    }
    if (byName.isEmpty()) {
        for (int i = 0; i < names.size(); ++i)
            byName.insert(names.at(i), i);
    }
    QByteArray shown = QByteArray::fromRawData(data + from, lineEnd - from);
    if (shown.endsWith('.'))
        shown.chop(1);
    const int later = byName.value(shown, -1);
    return later > current ? later : -1;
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
