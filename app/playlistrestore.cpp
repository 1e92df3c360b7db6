#include "playlistrestore.h"

#include <QHash>
#include <QMap>
#include <QSet>

QStringList PlaylistRestore::begin(const PlaylistFile::Listing &listing)
{
    if (begun)
        return QStringList();
    begun = true;
    savedState = listing.state;
    savedError = listing.error;
    QStringList names;
    saved.reserve(listing.entries.size());
    for (const PlaylistFile::Entry &entry : listing.entries) {
        saved.append(Saved{entry, false});
        if (!entry.name.isNull())
            names << entry.name;
    }
    return names;
}

void PlaylistRestore::cancel()
{
    if (begun && !ended)
        cancelled = true;
}

void PlaylistRestore::identified(const QStringList &names)
{
    if (names.isEmpty() || saved.isEmpty())
        return;
    QSet<QString> rows(names.cbegin(), names.cend());
    for (Saved &s : saved) {
        if (!s.entry.name.isNull() && rows.contains(s.entry.name))
            s.restored = true;
    }
}

bool PlaylistRestore::passEnded(bool namesWaiting)
{
    if (!begun || ended || namesWaiting)
        return false;
    ended = true;
    return true;
}

int PlaylistRestore::notRestored() const
{
    int count = 0;
    for (const Saved &s : saved)
        count += s.restored ? 0 : 1;
    return count;
}

QStringList PlaylistRestore::compose(const QStringList &rows, bool *unchanged) const
{
    // Each restored entry stands for the first row of its name not taken
    // by an entry before it; without one the user has removed it.
    QHash<QString, QList<int>> rowsByName;
    for (int r = rows.size() - 1; r >= 0; --r)
        rowsByName[rows.at(r)].append(r);
    QList<int> entryOfRow(rows.size(), -1);
    // Row index (-1: before every row) -> the entries kept after it.
    QMap<int, QList<int>> keptAfter;
    int anchor = -1;
    for (int i = 0; i < saved.size(); ++i) {
        const Saved &s = saved.at(i);
        if (s.restored) {
            QList<int> &free = rowsByName[s.entry.name];
            if (!free.isEmpty()) {
                anchor = free.takeLast();
                entryOfRow[anchor] = i;
            }
        } else {
            keptAfter[anchor].append(i);
        }
    }

    QStringList result;
    QList<int> order;
    const auto emitKept = [&](int after) {
        for (int i : keptAfter.value(after)) {
            const PlaylistFile::Entry &e = saved.at(i).entry;
            // A resolved name holds wherever the program runs from next time.
            result << (e.name.isNull() ? e.text : e.name);
            order << i;
        }
    };
    emitKept(-1);
    for (int r = 0; r < rows.size(); ++r) {
        result << rows.at(r);
        order << entryOfRow.at(r);
        emitKept(r);
    }
    if (unchanged) {
        bool same = order.size() == saved.size();
        for (int i = 0; same && i < order.size(); ++i)
            same = order.at(i) == i;
        *unchanged = same;
    }
    return result;
}

PlaylistRestore::Save PlaylistRestore::save(const QStringList &rows, bool fileExists,
                                            const PlaylistFile::Listing &now) const
{
    Save result;
    if (!due && !begun) {
        // Nothing of the file was ever the user's in this run.
        result.names = rows;
        return result;
    }
    PlaylistRestore neverBegun;
    const PlaylistRestore *restore = this;
    if (!begun) {
        // Every entry is kept as it is; one that names a row (the same file
        // handed over again) is that row, or it would stand twice.
        neverBegun.begin(now);
        neverBegun.identified(rows);
        restore = &neverBegun;
    }
    bool unchanged = false;
    result.names = restore->compose(rows, &unchanged);
    if (fileExists && unchanged) {
        result.action = Save::Leave;
        return result;
    }
    // The rest of a file that was not read whole is not known; writing
    // would lose it.
    if (fileExists && restore->savedState == PlaylistFile::Listing::Cut) {
        result.action = Save::Fail;
        result.reason = tr("the saved playlist is larger than %1 MiB and could not be read whole; "
                           "it is left as it was, without this run's changes")
                            .arg(PlaylistFile::maxReadBytes / (1024 * 1024));
    } else if (fileExists && restore->savedState == PlaylistFile::Listing::Unreadable) {
        result.action = Save::Fail;
        result.reason = tr("the saved playlist could not be read (%1); it is left as it was, "
                           "without this run's changes")
                            .arg(restore->savedError);
    }
    if (result.action == Save::Fail)
        result.names.clear();
    return result;
}
