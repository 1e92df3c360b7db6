#include "commandline.h"

namespace {

// The largest of the sizes that the frame is strictly bigger than, or 0.
int cropSize(int frame, const int (&sizes)[3])
{
    for (int size : sizes) {
        if (frame > size)
            return size;
    }
    return 0;
}

} // namespace

QStringList CommandLine::globalArguments(const PlayerSettings &settings, bool scale,
                                         const VideoOutput &output)
{
    QStringList args;
    args << QStringLiteral("mplayer") << QStringLiteral("-slave") << QStringLiteral("-nortc");
    // mplayer is steered on its stdin only: it must act on no key, click or
    // remote button itself, whatever its own input configuration says.
    args << QStringLiteral("-input") << QStringLiteral("nodefault-bindings:conf=/dev/null")
         << QStringLiteral("-nomouseinput") << QStringLiteral("-noconsolecontrols")
         << QStringLiteral("-nolirc");
    // Tags and stream names are printed as the file holds them, where one
    // could forge an announcement of another file of the run; playback reads
    // nothing that the demuxers print, so they keep to warnings (on stderr).
    args << QStringLiteral("-msglevel") << QStringLiteral("demux=2");
    if (settings.noaspect)
        args << QStringLiteral("-noaspect");
    if (settings.repeat)
        args << QStringLiteral("-loop") << QStringLiteral("0");
    else if (settings.random)
        args << QStringLiteral("-shuffle");
    if (settings.index)
        args << QStringLiteral("-idx");
    if (output.display) {
        args << QStringLiteral("-vo") << QStringLiteral("xv,x11,");
        // Inside a window of the player's (the screen area, or its own full
        // screen window), whose keys are the player's.
        if (output.windowId != 0)
            args << QStringLiteral("-wid") << QString::number(output.windowId);
    } else {
        args << QStringLiteral("-vo") << QStringLiteral("null");
    }
    if (settings.doublebuffer)
        args << QStringLiteral("-double");
    // Without a window of the player's, mplayer makes its own full screen;
    // in one, every output (x11 too, which otherwise draws the picture at
    // its own size) stretches the picture to the window, which the player
    // gives the picture's proportions.
    if (scale && output.windowId == 0)
        args << QStringLiteral("-fs");
    else if (scale && output.display)
        args << QStringLiteral("-zoom");
    if (settings.directrendering)
        args << QStringLiteral("-dr");
    if (settings.framedrop)
        args << QStringLiteral("-framedrop");
    if (settings.cache) {
        if (settings.cache_size > 0)
            args << QStringLiteral("-cache") << QString::number(settings.cache_size);
    } else {
        args << QStringLiteral("-nocache");
    }
    if (settings.bandwidth > 0)
        args << QStringLiteral("-bandwidth") << QString::number(settings.bandwidth);
    if (settings.resample)
        args << QStringLiteral("-af") << QStringLiteral("resample=44100:0:0");
    return args;
}

QStringList CommandLine::entryArguments(const PlayerSettings &settings, const Entry &entry)
{
    static const int cropWidths[3] = {640, 320, 160};
    static const int cropHeights[3] = {480, 240, 120};

    QStringList args;
    args << safeName(entry.name);
    if (entry.video) {
        if (settings.rotate && !settings.crop)
            args << QStringLiteral("-vf") << QStringLiteral("rotate=1");
        if (settings.crop && entry.width > 0 && entry.height > 0) {
            const int w = cropSize(entry.width, cropWidths);
            const int h = cropSize(entry.height, cropHeights);
            if (w > 0 && h > 0) {
                args << QStringLiteral("-vf");
                if (settings.rotate)
                    args << QStringLiteral("crop=%1:%2,rotate=1").arg(h).arg(w);
                else
                    args << QStringLiteral("crop=%1:%2").arg(w).arg(h);
            }
        }
    }
    if (!settings.mplayeroptions.isEmpty())
        args << settings.mplayeroptions.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return args;
}

QStringList CommandLine::build(const PlayerSettings &settings, bool scale,
                               const VideoOutput &output, const QList<Entry> &entries)
{
    QStringList args = globalArguments(settings, scale, output);
    for (const Entry &entry : entries)
        args << entryArguments(settings, entry);
    return args;
}

QString CommandLine::safeName(const QString &name)
{
    if (name.startsWith(QLatin1Char('-')))
        return QStringLiteral("./") + name;
    return name;
}
