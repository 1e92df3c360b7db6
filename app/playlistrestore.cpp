#include "playlistrestore.h"

void PlaylistRestore::begin()
{
    if (current == NotRestored && !cutShort)
        current = Restoring;
}

void PlaylistRestore::nothingToRestore()
{
    if (current == NotRestored && !cutShort)
        current = Restored;
}

void PlaylistRestore::passEnded(bool whole, bool namesWaiting)
{
    if (current != Restoring)
        return;
    if (!whole) {
        cutShort = true;
        current = NotRestored;
    } else if (!namesWaiting) {
        current = Restored;
    }
}

void PlaylistRestore::failed()
{
    passEnded(false, false);
}
