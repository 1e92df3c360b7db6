#pragma once

#include <QMap>
#include <QString>

// The bindable user actions; 0 is no action.
enum KeyAction {
    PlayStop = 1,
    PauseResume,
    VolumeUp,
    VolumeDown,
    Mute,
    Forward10,
    Backward10,
    Forward60,
    Backward60,
    Forward600,
    Backward600,
    Next,
    Prev,
    OSD,
    Subtitles,
    AddToPlaylist,
    RemoveFromPlaylist,
    PlaylistUp,
    PlaylistDown,
    FileInfo
};

// Every user setting, named after its configuration key. A plain value:
// copies share their strings and maps until one side changes.
struct PlayerSettings
{
    bool normal = true;
    bool repeat = false;
    bool random = false;
    bool cpu = false;
    int v_cpu = 0;
    int a_cpu = 0;
    int priority = 0;
    QString mplayeroptions;
    bool debug = false;
    QString types;
    QString url_history;
    QString history;
    bool cache = false;
    int cache_size = 0;
    int bandwidth = 0;
    bool framedrop = true;
    bool directrendering = true;
    bool doublebuffer = true;
    bool crop = false;
    bool rotate = false;
    bool index = false;
    bool external_mem = true;
    bool noaspect = false;
    bool resample = true;
    bool lcd_off = false;
    bool fade = false;
    bool playonclick = false;
    bool saveplaylist = false;
    QString enc_mp3;
    QString enc_playlist;
    bool remote = false;
    // action id -> key code of the keyboard / of a remote-control button; 0 unbound
    QMap<int, int> keys;
    QMap<int, int> remoteKeys;
};
