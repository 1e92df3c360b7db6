#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "playersettings.h"

// Builds mplayer's playback command line from the settings and the entries
// to play, in playing order. Knows nothing of windows or processes.
class CommandLine
{
public:
    struct Entry
    {
        // The full name, as the playlist holds it.
        QString name;
        bool video = false;
        // Frame size from the identification; 0 when unknown.
        int width = 0;
        int height = 0;
    };

    struct VideoOutput
    {
        // There is a display to show video on; without one video goes nowhere.
        bool display = false;
        // The native window that video plays in; 0 for none. With scale on it
        // is the player's full-screen window; without one mplayer opens its own.
        unsigned long long windowId = 0;
    };

    // The options before the first entry, program name first. The process
    // priority is not among them: mplayer has no option for it that works
    // here, so the caller applies it to the child itself.
    static QStringList globalArguments(const PlayerSettings &settings, bool scale,
                                       const VideoOutput &output);
    // One entry: its name, then its own options.
    static QStringList entryArguments(const PlayerSettings &settings, const Entry &entry);
    static QStringList build(const PlayerSettings &settings, bool scale,
                             const VideoOutput &output, const QList<Entry> &entries);
    // A name that mplayer can never take for an option.
    static QString safeName(const QString &name);
};
