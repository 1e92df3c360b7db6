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
    savedEncoding = listing.encoding;
    QStringList names;
    saved.reserve(listing.entries.size());
    for (const PlaylistFile::Entry &entry : listing.entries) {
        saved.append(Saved{entry, Saved::Kept});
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
    const QSet<QString> rows(names.cbegin(), names.cend());
    // Every entry of a name is settled in the same call: one that is not
    // Kept any more was settled before.
    QSet<QString> taken;
    for (Saved &s : saved) {
        if (s.state != Saved::Kept || s.entry.name.isNull() || !rows.contains(s.entry.name))
            continue;
        s.state = taken.contains(s.entry.name) ? Saved::Repeat : Saved::Restored;
        taken.insert(s.entry.name);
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
        count += s.state == Saved::Kept ? 1 : 0;
    return count;
}

QList<PlaylistFile::Entry> PlaylistRestore::compose(const QStringList &rows, bool *unchanged) const
{
    // Each restored entry stands for the first row of its name not taken
    // by an entry before it; without one the user has removed it, and its
    // repeats go with it.
    QHash<QString, QList<int>> rowsByName;
    for (int r = rows.size() - 1; r >= 0; --r)
        rowsByName[rows.at(r)].append(r);
    QList<int> entryOfRow(rows.size(), -1);
    // Row index (-1: before every row) -> the entries kept after it.
    QMap<int, QList<int>> keptAfter;
    int anchor = -1;
    for (int i = 0; i < saved.size(); ++i) {
        const Saved &s = saved.at(i);
        switch (s.state) {
        case Saved::Restored: {
            const auto free = rowsByName.find(s.entry.name);
            if (free != rowsByName.end() && !free->isEmpty()) {
                anchor = free->takeLast();
                entryOfRow[anchor] = i;
            }
            break;
        }
        case Saved::Repeat:
            if (rowsByName.contains(s.entry.name))
                keptAfter[anchor].append(i);
            break;
        case Saved::Kept:
            keptAfter[anchor].append(i);
            break;
        }
    }

    QList<PlaylistFile::Entry> result;
    result.reserve(rows.size() + saved.size());
    QList<int> order;
    order.reserve(rows.size() + saved.size());
    const auto emitKept = [&](int after) {
        for (int i : keptAfter.value(after)) {
            const PlaylistFile::Entry &e = saved.at(i).entry;
            // A name found from the working folder or the list's holds
            // wherever the program runs from next time.
            if (!e.name.isNull() && e.name != e.text)
                result.append(PlaylistFile::Entry{e.name, e.name});
            else
                result.append(e);
            order << i;
        }
    };
    emitKept(-1);
    for (int r = 0; r < rows.size(); ++r) {
        result.append(PlaylistFile::Entry{rows.at(r), rows.at(r)});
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
        for (const QString &row : rows)
            result.entries.append(PlaylistFile::Entry{row, row});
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
    result.entries = restore->compose(rows, &unchanged);
    result.readAs = restore->savedEncoding;
    result.names.reserve(result.entries.size());
    for (const PlaylistFile::Entry &entry : std::as_const(result.entries))
        result.names << entry.text;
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
    if (result.action == Save::Fail) {
        result.entries.clear();
        result.names.clear();
    }
    return result;
}
