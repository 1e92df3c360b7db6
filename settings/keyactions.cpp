/*
 * Holds the one table of bindable actions and the lookups over it: by position, by action id, the
 * two configuration key names built from an entry's stem, and the translated row text. Every
 * function reads the same constant array.
 */
#include "keyactions.h"

#include <QCoreApplication>
#include <QLatin1String>

namespace {

// Entries must stay in id order without gaps, because keyActionInfo finds id n at index n - 1.
const KeyActionInfo actions[keyActionCount] = {
    {PlayStop, "PlayStop", QT_TRANSLATE_NOOP("VembaSettingsBase", "Stop"), 0x20, 0x201D},
    {PauseResume, "PauseResume", QT_TRANSLATE_NOOP("VembaSettingsBase", "Play/Pause"), 0x1004, 0x201C},
    {VolumeUp, "VolumeUp", QT_TRANSLATE_NOOP("VembaSettingsBase", "Volume up"), 0x1013, 0x2020},
    {VolumeDown, "VolumeDown", QT_TRANSLATE_NOOP("VembaSettingsBase", "Volume down"), 0x1015, 0x2021},
    {Mute, "Mute", QT_TRANSLATE_NOOP("VembaSettingsBase", "Mute"), 0x4D, 0},
    {Forward10, "Forward10", QT_TRANSLATE_NOOP("VembaSettingsBase", "Seek +10 sec."), 0x1014, 0},
    {Backward10, "Backward10", QT_TRANSLATE_NOOP("VembaSettingsBase", "Seek -10 sec."), 0x1012, 0},
    {Forward60, "Forward60", QT_TRANSLATE_NOOP("VembaSettingsBase", "Seek +1 min."), 0x43, 0},
    {Backward60, "Backward60", QT_TRANSLATE_NOOP("VembaSettingsBase", "Seek -1 min."), 0x58, 0},
    {Forward600, "Forward600", QT_TRANSLATE_NOOP("VembaSettingsBase", "Seek +10 min."), 0x56, 0},
    {Backward600, "Backward600", QT_TRANSLATE_NOOP("VembaSettingsBase", "Seek -10 min."), 0x5A, 0},
    {Next, "Next", QT_TRANSLATE_NOOP("VembaSettingsBase", "Next"), 0x4E, 0x201F},
    {Prev, "Prev", QT_TRANSLATE_NOOP("VembaSettingsBase", "Previous"), 0x42, 0x201E},
    {OSD, "OSD", QT_TRANSLATE_NOOP("VembaSettingsBase", "OSD"), 0x4F, 0},
    {Subtitles, "Subtitles", QT_TRANSLATE_NOOP("VembaSettingsBase", "Subtitles"), 0x53, 0},
    {AddToPlaylist, "AddToPlaylist", QT_TRANSLATE_NOOP("VembaSettingsBase", "Add"), 0x41, 0},
    {RemoveFromPlaylist, "RemoveFromPlaylist", QT_TRANSLATE_NOOP("VembaSettingsBase", "Remove"), 0x52, 0},
    {PlaylistUp, "PlaylistUp", QT_TRANSLATE_NOOP("VembaSettingsBase", "Move Up"), 0x55, 0},
    {PlaylistDown, "PlaylistDown", QT_TRANSLATE_NOOP("VembaSettingsBase", "Move Down"), 0x44, 0},
    {FileInfo, "FileInfo", QT_TRANSLATE_NOOP("VembaSettingsBase", "File Info"), 0x49, 0},
};

} // namespace

const KeyActionInfo *keyActions()
{
    return actions;
}

const KeyActionInfo *keyActionInfo(int id)
{
    // Ids start at 1, so 0 and anything above keyActionCount give null; id 5 gives actions[4].
    if (id < 1 || id > keyActionCount)
        return nullptr;
    return &actions[id - 1];
}

QString keyActionKeyName(const KeyActionInfo &action)
{
    // For the stem "VolumeUp" this is "VolumeUp_K", and keyActionRemoteName gives "VolumeUp_R".
    return QLatin1String(action.stem) + QLatin1String("_K");
}

QString keyActionRemoteName(const KeyActionInfo &action)
{
    return QLatin1String(action.stem) + QLatin1String("_R");
}

QString keyActionLabel(const KeyActionInfo &action)
{
    // The context matches the one the table marked its labels with; with no translation loaded,
    // the untranslated text comes back.
    return QCoreApplication::translate("VembaSettingsBase", action.label);
}
