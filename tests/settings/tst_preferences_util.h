#pragma once

#include "cpuspeedcombo.h"
#include "keyactions.h"
#include "playersettings.h"
#include "settingsdescription.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace preferencestest {

using settingstest::describe;
using settingstest::shown;
using settingstest::withChanges;

// The clock table the CPU pickers read: three entries.
inline void writeClockTable()
{
    const QString path = CpuSpeedCombo::tablePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write("Slow,0x141\nNormal,0x161\nFast,0x2a1\n");
}

constexpr int slowClock = 0x141;
constexpr int normalClock = 0x161;
constexpr int fastClock = 0x2a1;

// A record in which nearly every field differs from the defaults, each
// value one the dialog's pickers offer.
inline PlayerSettings sampleSettings()
{
    PlayerSettings s;
    s.normal = false;
    s.repeat = true;
    s.random = false;
    s.cpu = true;
    s.v_cpu = fastClock;
    s.a_cpu = slowClock;
    s.priority = -5;
    s.mplayeroptions = QStringLiteral(" -vf scale  -nosound ");
    s.debug = false;
    s.types = QStringLiteral("*.mp3; *.ogg");
    s.url_history = QStringLiteral("http://radio/a,http://radio/b");
    s.history = QStringLiteral("kept");
    s.cache = true;
    s.cache_size = 0;
    s.bandwidth = 12000;
    s.framedrop = false;
    s.directrendering = true;
    s.doublebuffer = false;
    s.crop = true;
    s.rotate = false;
    s.index = true;
    s.external_mem = false;
    s.noaspect = true;
    s.resample = false;
    s.lcd_off = true;
    s.fade = true;
    s.playonclick = true;
    s.saveplaylist = false;
    s.enc_mp3 = QStringLiteral("ISO-8859-1");
    s.enc_playlist = QStringLiteral("UTF-8");
    s.remote = true;
    const KeyActionInfo *actions = keyActions();
    for (int i = 0; i < keyActionCount; ++i) {
        s.keys.insert(actions[i].id, actions[i].defaultKey);
        s.remoteKeys.insert(actions[i].id, actions[i].defaultRemote);
    }
    // Two actions on one key, and a remote button moved to another action.
    s.keys[Mute] = 0x20;
    s.remoteKeys[Next] = 0;
    s.remoteKeys[OSD] = 0x201F;
    return s;
}

// What a user's choice of an item does: the combo box emits activated()
// after making it current.
inline bool chooseItem(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    if (index < 0)
        return false;
    box->setCurrentIndex(index);
    emit box->activated(index);
    return true;
}

} // namespace preferencestest
