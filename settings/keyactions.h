#pragma once

#include "playersettings.h"

#include <QString>

// One bindable action: its id, the stem of its configuration keys
// (stem + "_K" for the keyboard, stem + "_R" for the remote control), the
// untranslated text of its row in the preferences, and its default codes
// (Qt 2 key codes; 0 is unbound).
struct KeyActionInfo
{
    KeyAction id;
    const char *stem;
    const char *label;
    int defaultKey;
    int defaultRemote;
};

// The twenty actions in id order, 1 to 20; loading, saving and the
// preferences all walk this one table.
constexpr int keyActionCount = 20;
const KeyActionInfo *keyActions();

// The entry of an action id, or null when the id is none of 1 to 20.
const KeyActionInfo *keyActionInfo(int id);

// The configuration keys of an action's two bindings.
QString keyActionKeyName(const KeyActionInfo &action);
QString keyActionRemoteName(const KeyActionInfo &action);

// The row text of an action, translated in the preferences form's context.
QString keyActionLabel(const KeyActionInfo &action);
