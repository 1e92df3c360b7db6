/*
 * Turns a PlayerSettings record into one "name=value" line per field, in a fixed order, followed
 * by one line per entry of the keys and remoteKeys maps. A test compares two such lists, so a
 * mismatch shows which field differs. withChanges builds the expected list from a baseline
 * description by swapping in the lines that should differ.
 */
#pragma once

// A settings record as one "name=value" line per field, so that a failed
// comparison names the field that differs.

#include "playersettings.h"

#include <QString>
#include <QStringList>

namespace settingstest {

// A null string prints as <null> and any other string is quoted, so a null string and an empty one
// print differently.
inline QString shown(const QString &s)
{
    return s.isNull() ? QStringLiteral("<null>") : QLatin1Char('"') + s + QLatin1Char('"');
}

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
    // Entries follow the map's iteration order, with values in hexadecimal: key 5 with value 255
    // gives "keys[5]=0xff".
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
        // The prefix keeps its '=', so "cache=on" yields "cache=", which does not match
        // "cache_size=3".
        const QString name = change.left(change.indexOf(QLatin1Char('=')) + 1);
        bool found = false;
        for (QString &line : lines) {
            // Every line starting with the prefix is replaced, not just the first one.
            if (line.startsWith(name)) {
                line = change;
                found = true;
            }
        }
        // An unknown name is appended as a marked line, so the comparison fails instead of the
        // change being dropped.
        if (!found)
            lines << QStringLiteral("no such field: ") + change;
    }
    return lines;
}

} // namespace settingstest
