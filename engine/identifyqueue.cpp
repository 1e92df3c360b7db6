/*
 * Keeps the names waiting for identification in order and hands them out in batches that fit a
 * byte budget. A name added twice keeps its first place and gets both sets of asks. entries holds
 * every name since the last clear, and head marks the first one not yet taken. waiting maps each
 * waiting name to its place in entries. askCounts counts the waiting entries that carry each ask,
 * and takeLimits caps the sizes of the next batches.
 */
#include "identifyqueue.h"

namespace {

int bitIndex(int ask)
{
    // Add goes to slot 0, Restore to 1 and any other value to 2; count() passes only single asks.
    return ask == IdentifyQueue::Add ? 0 : ask == IdentifyQueue::Restore ? 1 : 2;
}

} // namespace

void IdentifyQueue::add(const QStringList &names, int asks)
{
    for (const QString &name : names) {
        const auto found = waiting.constFind(name);
        if (found != waiting.cend()) {
            Entry &entry = entries[found.value()];
            // The old asks leave the counts and the merged ones come back, so a bit already set is
            // never counted twice.
            count(entry.asks, -1);
            entry.asks |= asks;
            count(entry.asks, +1);
            continue;
        }
        waiting.insert(name, entries.size());
        entries.append(Entry{name, asks});
        count(asks, +1);
    }
}

void IdentifyQueue::prepend(const QStringList &names, int asks)
{
    QList<Entry> front;
    for (const QString &name : names)
        front.append(Entry{name, asks});
    prependEntries(front);
}

void IdentifyQueue::prependEntries(const QList<Entry> &front)
{
    if (front.isEmpty())
        return;
    // clear() also empties takeLimits, so they are saved and put back around it; entries before
    // head were already taken and are dropped.
    const QList<Entry> rest = entries.mid(head);
    const QList<Part> limits = takeLimits;
    clear();
    takeLimits = limits;
    // add() merges duplicates: a name both in front and in rest stays at its front place, with
    // both sets of asks.
    for (const Entry &entry : front)
        add(QStringList{entry.name}, entry.asks);
    for (const Entry &entry : rest)
        add(QStringList{entry.name}, entry.asks);
}

void IdentifyQueue::putBack(const Batch &batch, qsizetype from, Grouping grouping)
{
    const QStringList names = batch.names.mid(from);
    if (names.isEmpty())
        return;
    QList<Entry> front;
    for (qsizetype i = from; i < batch.names.size(); ++i)
        front.append(Entry{batch.names.at(i), asksOf(batch, i)});
    prependEntries(front);
    // With 5 names, half is 2: parts of 3 and then 2 are prepended, so the next take gives at most
    // 2 names and the one after it at most 3.
    if (grouping == InHalves && names.size() > 1) {
        const qsizetype half = names.size() / 2;
        takeLimits.prepend(Part{names.size() - half, QString(), 0, 0});
        takeLimits.prepend(Part{half, QString(), 0, 0});
    }
}

void IdentifyQueue::putBackAround(const Batch &batch, qsizetype held, int heldBy)
{
    // The names after the held one go back first, then the names before it go in front of them.
    // The held name is carried only by the new part, with its asks and heldBy; when no name came
    // before it, no part is made.
    putBack(batch, held + 1, Together);
    Batch before = batch;
    before.names = batch.names.mid(0, held);
    before.nameAsks = batch.nameAsks.mid(0, held);
    if (before.names.isEmpty())
        return;
    putBack(before, 0, Together);
    takeLimits.prepend(Part{before.names.size(), batch.names.at(held), asksOf(batch, held), heldBy});
}

int IdentifyQueue::asksOf(const Batch &batch, qsizetype index)
{
    if (index < batch.nameAsks.size())
        return batch.nameAsks.at(index);
    const QString &name = batch.names.at(index);
    // Without stored per-name asks, the batch's asks apply, with Play given only to the playName.
    return (batch.asks & ~Play) | (name == batch.playName ? Play : 0);
}

IdentifyQueue::Batch IdentifyQueue::take(qsizetype budget, qsizetype maxNames)
{
    Batch batch;
    if (!takeLimits.isEmpty()) {
        const Part part = takeLimits.takeFirst();
        maxNames = qMin(maxNames, part.names);
        batch.held = part.held;
        batch.heldAsks = part.heldAsks;
        batch.heldBy = part.heldBy;
    }
    qsizetype used = 0;
    // At least one name is always taken, even when maxNames is 0 or that name alone is over the
    // budget.
    while (head < entries.size() && batch.names.size() < qMax<qsizetype>(maxNames, 1)) {
        const Entry &entry = entries.at(head);
        const QByteArray argument = argumentFor(entry.name);
        const qsizetype bytes = cost(argument);
        if (!batch.names.isEmpty() && used + bytes > budget)
            break;
        used += bytes;
        batch.names.append(entry.name);
        batch.arguments.append(argument);
        batch.asks |= entry.asks;
        batch.nameAsks.append(entry.asks);
        if (entry.asks & Play)
            batch.playName = entry.name;
        count(entry.asks, -1);
        waiting.remove(entry.name);
        ++head;
    }
    // Once every entry is taken, clear() frees the list and also drops any takeLimits that are
    // left.
    if (head == entries.size())
        clear();
    return batch;
}

void IdentifyQueue::clear()
{
    takeLimits.clear();
    // Its room too: a list of 100,000 names would keep it for good.
    entries = QList<Entry>();
    waiting.clear();
    head = 0;
    askCounts[0] = askCounts[1] = askCounts[2] = 0;
}

QStringList IdentifyQueue::names() const
{
    QStringList result;
    for (qsizetype i = head; i < entries.size(); ++i)
        result.append(entries.at(i).name);
    return result;
}

bool IdentifyQueue::has(Ask ask) const
{
    return askCounts[bitIndex(ask)] > 0;
}

void IdentifyQueue::count(int asks, int delta)
{
    for (const Ask ask : {Add, Restore, Play}) {
        if (asks & ask)
            askCounts[bitIndex(ask)] += delta;
    }
}

qsizetype IdentifyQueue::cost(const QByteArray &argument)
{
    // The string, its terminating null and its pointer in the argument vector: "a.mp3" costs 5 + 1
    // + 8 = 14 with 8-byte pointers.
    return argument.size() + 1 + qsizetype(sizeof(char *));
}

// A relative path that happens to start with "-" still names the same file
// once it starts with "./".
QByteArray IdentifyQueue::argumentFor(const QString &name)
{
    if (name.startsWith(QLatin1Char('-')))
        return "./" + name.toUtf8();
    return name.toUtf8();
}
