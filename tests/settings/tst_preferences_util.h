#pragma once

#include "cpuspeedcombo.h"
#include "keyactions.h"
#include "playersettings.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace preferencestest {

inline QString shown(const QString &s)
{
    return s.isNull() ? QStringLiteral("<null>") : QLatin1Char('"') + s + QLatin1Char('"');
}

// Every field of a record as one "name=value" line, so that a comparison
// names the field that differs.
inline QStringList describe(const PlayerSettings &s)
{
    QStringList out;
    auto flag = [&out](const char *name, bool v) {
        out << QLatin1String(name) + QLatin1Char('=') + (v ? QLatin1String("on") : QLatin1String("off"));
    };
    auto num = [&out](const char *name, int v) {
        out << QLatin1String(name) + QLatin1Char('=') + QString::number(v);
    };
    auto str = [&out](const char *name, const QString &v) {
        out << QLatin1String(name) + QLatin1Char('=') + shown(v);
    };
    flag("normal", s.normal);
    flag("repeat", s.repeat);
    flag("random", s.random);
    flag("cpu", s.cpu);
    num("v_cpu", s.v_cpu);
    num("a_cpu", s.a_cpu);
    num("priority", s.priority);
    str("mplayeroptions", s.mplayeroptions);
    flag("debug", s.debug);
    str("types", s.types);
    str("url_history", s.url_history);
    str("history", s.history);
    flag("cache", s.cache);
    num("cache_size", s.cache_size);
    num("bandwidth", s.bandwidth);
    flag("framedrop", s.framedrop);
    flag("directrendering", s.directrendering);
    flag("doublebuffer", s.doublebuffer);
    flag("crop", s.crop);
    flag("rotate", s.rotate);
    flag("index", s.index);
    flag("external_mem", s.external_mem);
    flag("noaspect", s.noaspect);
    flag("resample", s.resample);
    flag("lcd_off", s.lcd_off);
    flag("fade", s.fade);
    flag("playonclick", s.playonclick);
    flag("saveplaylist", s.saveplaylist);
    str("enc_mp3", s.enc_mp3);
    str("enc_playlist", s.enc_playlist);
    flag("remote", s.remote);
    for (auto it = s.keys.cbegin(); it != s.keys.cend(); ++it)
        out << QStringLiteral("keys[%1]=0x%2").arg(it.key()).arg(it.value(), 0, 16);
    for (auto it = s.remoteKeys.cbegin(); it != s.remoteKeys.cend(); ++it)
        out << QStringLiteral("remoteKeys[%1]=0x%2").arg(it.key()).arg(it.value(), 0, 16);
    return out;
}

// A description with some "name=value" lines replaced.
inline QStringList withChanges(QStringList lines, const QStringList &changes)
{
    for (const QString &change : changes) {
        const QString name = change.left(change.indexOf(QLatin1Char('=')) + 1);
        bool found = false;
        for (QString &line : lines) {
            if (line.startsWith(name)) {
                line = change;
                found = true;
            }
        }
        if (!found)
            lines << QStringLiteral("no such field: ") + change;
    }
    return lines;
}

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
