#pragma once

class QKeyEvent;

// The handheld's key codes, which the configuration keeps: Qt 2 codes, with
// the remote-control buttons at 0x201C to 0x2021.
namespace KeyCodes {

enum : int {
    Escape = 0x1000,
    Return = 0x1004,
    Enter = 0x1005,
    Home = 0x1010,
    End = 0x1011,
    Left = 0x1012,
    Up = 0x1013,
    Right = 0x1014,
    Down = 0x1015,
    PageUp = 0x1016,
    PageDown = 0x1017,
    RemotePauseResume = 0x201C,
    RemotePlayStop = 0x201D,
    RemotePrev = 0x201E,
    RemoteNext = 0x201F,
    RemoteVolumeUp = 0x2020,
    RemoteVolumeDown = 0x2021,
    Unknown = 0xFFFF
};

// A Qt 6 key code as the handheld knows it: 0x01000000 + n (n below 0x100)
// becomes 0x1000 + n, codes below 0x100 stay, the media and volume keys become
// remote codes, anything else Unknown.
int fromQt(int qtKey);
int fromEvent(const QKeyEvent *event);
// The Qt 6 code of a stored code, for naming it (QKeySequence); 0 when none.
// fromQt(toQt(code)) gives the code back, except for the eight codes that
// the media and volume keys would have by the general rule (0x1070, 0x1072,
// 0x1080-0x1083, 0x1085, 0x1086): those keys arrive as remote codes, so
// these codes go one way only.
int toQt(int code);

} // namespace KeyCodes
