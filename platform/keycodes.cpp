#include "keycodes.h"

#include <QKeyEvent>

namespace KeyCodes {

namespace {

struct MediaKey
{
    int qt;
    int code;
};

// The remote control's buttons by meaning: Play/Pause 0x201C,
// Stop 0x201D, Backward 0x201E, Forward 0x201F, Volume Up 0x2020, Volume
// Down 0x2021. The first row of a code is the one toQt gives back. A desktop
// keyboard's Play and Pause keys arrive as MediaPlay and MediaPause, which
// mean the same button here.
const MediaKey mediaKeys[] = {
    { Qt::Key_MediaTogglePlayPause, RemotePauseResume },
    { Qt::Key_MediaPlay, RemotePauseResume },
    { Qt::Key_MediaPause, RemotePauseResume },
    { Qt::Key_MediaStop, RemotePlayStop },
    { Qt::Key_MediaPrevious, RemotePrev },
    { Qt::Key_MediaNext, RemoteNext },
    { Qt::Key_VolumeUp, RemoteVolumeUp },
    { Qt::Key_VolumeDown, RemoteVolumeDown },
};

constexpr int qt6SpecialBase = 0x01000000;
constexpr int qt2SpecialBase = 0x1000;

} // namespace

int fromQt(int qtKey)
{
    for (const MediaKey &m : mediaKeys) {
        if (m.qt == qtKey)
            return m.code;
    }
    // 0 is "no key" for the bindings, so a key event without a code must
    // never match an unbound action.
    if (qtKey > 0 && qtKey < 0x100)
        return qtKey;
    if (qtKey >= qt6SpecialBase && qtKey < qt6SpecialBase + 0x100)
        return qt2SpecialBase + (qtKey - qt6SpecialBase);
    return Unknown;
}

int fromEvent(const QKeyEvent *event)
{
    if (!event)
        return Unknown;
    return fromQt(event->key());
}

int toQt(int code)
{
    for (const MediaKey &m : mediaKeys) {
        if (m.code == code)
            return m.qt;
    }
    if (code > 0 && code < 0x100)
        return code;
    if (code >= qt2SpecialBase && code < qt2SpecialBase + 0x100)
        return qt6SpecialBase + (code - qt2SpecialBase);
    return 0;
}

} // namespace KeyCodes
