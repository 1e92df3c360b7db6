#include "identifypass.h"

#include "identifyoutput.h"
#include "oprocess.h"

#include <QTimer>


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
    : QObject(parent), served(batch), walker(std::make_unique<IdentifyWalk>(served.arguments, nullptr))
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

void IdentifyPass::setWalk(QTextCodec *tagCodec, IdentifyWalk::Keep keep)
{
    walker = std::make_unique<IdentifyWalk>(served.arguments, tagCodec, std::move(keep));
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
    child->stop(0);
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
    if (!child->isRunning())
        walker->finish();
    return qMax(walker->lastAnnounced(), 0);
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
    walker->append(buffer, length);
    scanAnnouncements();
    // What is said about the name mplayer is on stays until it is through
    // with it, in case it floods.
    if (walker->size() - currentStart <= outputPerName) {
        walker->advance(currentStart);
        return;
    }
    how = Flooded;
    // The name is left out with everything mplayer said about it.
    walker->truncate(currentStart);
    scanned = qMin(scanned, walker->size());
    breakSearched = scanned;
    if (child->isRunning())
        child->stop(0);
}

// Follows the names mplayer takes up while its output arrives: each one
// starts its own time and its own share of the output.
void IdentifyPass::scanAnnouncements()
{
    const QByteArray &raw = walker->pending();
    const qsizetype base = walker->base();
    while (scanned < walker->size()) {
        const char *data = raw.constData();
        qsizetype lineEnd = qMax(scanned, breakSearched) - base;
        while (lineEnd < raw.size() && !isBreak(data[lineEnd]))
            ++lineEnd;
        // A line is looked at once it has ended; a long one is searched
        // for its end only once.
        breakSearched = base + lineEnd;
        if (lineEnd == raw.size())
            return;
        qsizetype end = lineEnd;
        const int index = announcedAt(scanned - base, end);
        if (index == Announcements::needMore)
            return;
        if (index >= 0) {
            current = index;
            currentStart = scanned;
            silence->start();
        }
        // An announced name may hold line breaks; the scan goes on after it.
        scanned = base + qMax(end, lineEnd) + 1;
    }
}

// The index of the name the line announces (the end of the announcement in
// end), Announcements::none, or needMore when the bytes that decide have not
// come yet. The same shapes as the walk takes. Offsets
// are into the walk's pending bytes.
int IdentifyPass::announcedAt(qsizetype lineStart, qsizetype &end)
{
    const QByteArray &raw = walker->pending();
    const char *data = raw.constData();
    const qsizetype from = Announcements::shapeAt(data, raw.size(), lineStart);
    if (from < 0)
        return Announcements::none;
    return announcements.match(data, raw.size(), lineStart, from, end);
}

void IdentifyPass::silenceReached()
{
    if (!child->isRunning())
        return;
    how = Silent;
    child->stop(0);
}

void IdentifyPass::childEnded()
{
    silence->stop();
    if (how == Completed && !child->exitedNormally())
        how = Died;
    emit finished(this);
}
