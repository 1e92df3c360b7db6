#pragma once

// Where the start-up restore of the automatic playlist stands. The automatic
// save may replace the saved playlist only with a list that holds what the
// restore brought back: before the restore has run, while it runs and after
// it was cut short, the saved file stays as it is.
class PlaylistRestore
{
public:
    enum State { NotRestored, Restoring, Restored };

    State state() const { return current; }

    // The saved list's names have been asked for.
    void begin();
    // There was nothing to bring back (no file, no existing entry).
    void nothingToRestore();
    // A pass that served restored names has ended: whole or cut short, and
    // whether restored names still wait for a pass.
    void passEnded(bool whole, bool namesWaiting);
    // A pass that served restored names could not be started.
    void failed();

    // May the automatic save replace a saved file that exists?
    bool maySave() const { return current == Restored; }

private:
    State current = NotRestored;
    // A pass of this restore was cut short: even when later ones end well,
    // the list lacks what that one would have brought.
    bool cutShort = false;
};
