#include "playlistrestore.h"

#include <QHash>
#include <QMap>
#include <QSet>

QStringList PlaylistRestore::begin(const QList<PlaylistFile::Entry> &entries)
{
    keep(entries);
    QStringList names;
    for (const PlaylistFile::Entry &entry : entries) {
        if (!entry.name.isNull())
            names << entry.name;
    }
    return names;
}

void PlaylistRestore::keep(const QList<PlaylistFile::Entry> &entries)
{
    if (begun)
        return;
    begun = true;
    for (const PlaylistFile::Entry &entry : entries)
        saved.append(Saved{entry, false});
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
