#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "playlistfile.h"

// The saved playlist between start and exit: which of its entries came back
// as rows and which did not. An entry that did not (it names nothing that
// exists today, mplayer could not open it, the restore was cancelled, failed
// to start or was cut short by the close) stays in the saved playlist in its
// place; an entry that did is the row's from then on, and goes when the user
// removes the row.
class PlaylistRestore
{
public:
    // The saved list's entries were read; the names to identify, in order.
    QStringList begin(const QList<PlaylistFile::Entry> &saved);
    // The saved list was never restored (no restore at start): its entries
    // are kept as they are.
    void keep(const QList<PlaylistFile::Entry> &saved);
    bool hasBegun() const { return begun; }

    // Names that have rows now, from any pass: a saved entry of that name
    // is the row's.
    void identified(const QStringList &names);
    // A pass of the restore ended, could not start, or there was nothing to
    // identify. True exactly once: when no restored name waits any more.
    bool passEnded(bool namesWaiting);
    bool hasEnded() const { return ended; }

    // Saved entries that are not rows.
    int notRestored() const;

    // The saved playlist as it should now stand, with the playlist's rows
    // in their order: each row, and each saved entry that is not a row
    // after the row of the saved entry before it. *unchanged is true when
    // that is exactly the saved list as read.
    QStringList compose(const QStringList &rows, bool *unchanged) const;

private:
    struct Saved
    {
        PlaylistFile::Entry entry;
        bool restored = false;
    };
    QList<Saved> saved;
    bool begun = false;
    bool ended = false;
};
