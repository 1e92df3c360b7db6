/*
 * Turns the raw output of an identification pass into lines and hands them on. split runs a fresh
 * IdentifyWalk over all the bytes at once. walk then passes each line to echo, and after that to
 * the one handler that kind() picks.
 */
#include "identifyoutput.h"

#include "announcements.h"
#include "identifywalk.h"

qsizetype IdentifyOutput::announcementShapes(const QByteArray &raw)
{
    return Announcements::countShapes(raw.constData(), raw.size());
}

QList<IdentifyOutput::Line> IdentifyOutput::split(const QByteArray &raw, QTextCodec *tagCodec,
                                                  const QList<QByteArray> &names, bool *doubtful)
{
    IdentifyWalk walk(names, tagCodec);
    walk.append(raw);
    walk.finish();
    if (doubtful)
        *doubtful = walk.doubtful();
    return walk.staged();
}

IdentifyOutput::Kind IdentifyOutput::kind(const Line &line)
{
    // A line the walk has tied to a name counts as Playing before its text is looked at.
    if (line.announced >= 0)
        return Playing;
    if (line.utf8.startsWith(QLatin1String("Starting playback...")))
        return Started;
    return Info;
}

void IdentifyOutput::walk(const QList<Line> &lines, const Handlers &handlers)
{
    for (const Line &line : lines)
        walkLine(line, handlers);
}

void IdentifyOutput::walkLine(const Line &line, const Handlers &handlers)
{
    // Echo comes first and skips "A:" status lines; a handler left unset only drops its own step.
    if (handlers.echo && !line.utf8.startsWith(QLatin1String("A:")))
        handlers.echo(line.utf8);
    switch (kind(line)) {
    case Playing:
        if (handlers.playing)
            handlers.playing(line.announced);
        break;
    case Started:
        if (handlers.started)
            handlers.started();
        break;
    case Info:
        if (handlers.info)
            handlers.info(line.utf8, line.text);
        break;
    }
}
