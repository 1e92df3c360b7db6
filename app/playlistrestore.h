#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include "playlistfile.h"

// The saved playlist between start and exit: which of its entries came back
// as rows and which did not. An entry that did not (it names nothing that
// exists today, mplayer could not open it, the restore was cancelled, failed
// to start or was cut short by the close) stays in the saved playlist in its
// place, as it was read; an entry that did is the row's from then on, and
// goes when the user removes the row. A name the list holds more than once
// comes back as one row: its other entries stay in their places as long as
// the row does.
class PlaylistRestore
{
    Q_DECLARE_TR_FUNCTIONS(PlaylistRestore)

public:
    // This run restores the saved playlist (the option was on at its start):
    // what the restore does not bring back is kept, even when the restore
    // never begins (a close first, a launcher document instead). A run
    // without it saves its rows and nothing else.
    void schedule() { due = true; }

    // The saved list was read; the names to identify, in order.
    QStringList begin(const PlaylistFile::Listing &saved);
    bool hasBegun() const { return begun; }

    // The wait dialog's Cancel reached the restore before it ended: the
    // entries it did not reach are kept because of it.
    void cancel();
    bool wasCancelled() const { return cancelled; }

    // Names that have rows now, from any pass: the first saved entry of
    // that name is the row's, the others its repeats.
    void identified(const QStringList &names);
    // A pass of the restore ended, could not start, or there was nothing to
    // identify. True exactly once: when no restored name waits any more.
    bool passEnded(bool namesWaiting);
    bool hasEnded() const { return ended; }

    // Saved entries that are neither rows nor their repeats.
    int notRestored() const;

    // The saved playlist as it should now stand, with the playlist's rows
    // in their order: each row, and each saved entry that is not a row
    // after the row of the saved entry before it (a repeat only while its
    // row stands). Rows and entries that resolved to another name (a
    // relative one) stand as their names, without bytes; every other entry
    // as it was read. *unchanged is true when that is exactly the saved
    // list as read.
    QList<PlaylistFile::Entry> compose(const QStringList &rows, bool *unchanged) const;

    // What a save of the saved playlist does.
    struct Save
    {
        enum Action {
            Write,   // names replace the file
            Leave,   // the file already holds what should stand, byte for byte
            Fail     // the list cannot be composed (reason says why); the file stays
        };
        Action action = Write;
        // What the file is to hold (empty for Fail): its entries, and the
        // names they stand for (a null one for a line holding a NUL byte).
        QList<PlaylistFile::Entry> entries;
        QStringList names;
        // How the file was read, for what goes back as it was read.
        PlaylistFile::Encoding readAs;
        QString reason;
    };
    // Only a restore that was due and never began needs the file read at
    // the save.
    bool needsListing() const { return due && !begun; }
    // The save at an exit, from the playlist's rows, whether the saved file
    // exists now and (when needsListing) what a read of it finds now.
    Save save(const QStringList &rows, bool fileExists, const PlaylistFile::Listing &now = {}) const;

private:
    struct Saved
    {
        PlaylistFile::Entry entry;
        enum State { Kept, Restored, Repeat };
        State state = Kept;
    };
    QList<Saved> saved;
    PlaylistFile::Encoding savedEncoding;
    PlaylistFile::Listing::State savedState = PlaylistFile::Listing::Missing;
    QString savedError;
    bool due = false;
    bool begun = false;
    bool ended = false;
    bool cancelled = false;
};
