#pragma once

// The words every playback command line begins with, whatever the settings:
// the program and what keeps mplayer to its slave input and its own output
// quiet. Tests that look at a whole command line build on these.

#include <QString>
#include <QStringList>

namespace vembatest {

inline const QStringList &playbackHead()
{
    static const QStringList head = {"mplayer", "-slave", "-nortc", "-input", "nodefault-bindings:conf=/dev/null",
                                     "-nomouseinput", "-noconsolecontrols", "-nolirc", "-msglevel", "demux=2"};
    return head;
}

// The head as the debug trace writes it, words joined by blanks.
inline QString playbackHeadText()
{
    return playbackHead().join(QLatin1Char(' '));
}

} // namespace vembatest
