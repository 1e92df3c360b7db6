#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <limits>

// The names waiting for an identification pass, in the order they were
// asked for, each once, with what the requests asked for them. Requests made
// while a pass runs merge here into the next pass.
class IdentifyQueue
{
public:
    enum Ask {
        // The user added it: adding stays disabled until its pass has ended.
        Add = 1,
        // Part of the automatic playlist's restore.
        Restore = 2,
        // A launcher document: played once identified.
        Play = 4
    };

    struct Batch
    {
        QStringList names;
        // The names as mplayer gets them, in the same order.
        QList<QByteArray> arguments;
        // What the requests asked for the names of this batch, together.
        int asks = 0;
        // What was asked for each name, in the same order.
        QList<int> nameAsks;
        // The last name of the batch that asked to be played; empty for none.
        QString playName;
        // A name that held up an earlier pass right after these names, whose
        // announcement a text of theirs may have forged: it is given up
        // when this batch's pass goes through cleanly, else looked at again.
        QString held;
        int heldAsks = 0;
        // How it held the pass up (the pass's end, as the pass numbers it).
        int heldBy = 0;
    };

    void add(const QStringList &names, int asks);
    // The names go before every waiting one; one already waiting moves up.
    void prepend(const QStringList &names, int asks);
    // A batch's names from `from` on go back before every waiting one, each
    // with what was asked for it.
    // In halves, the first half and the rest are taken as passes of their own.
    enum Grouping { Together, InHalves };
    void putBack(const Batch &batch, qsizetype from, Grouping grouping);
    // The batch's name at `held` held up its pass (heldBy tells how): the
    // names before it go back as a pass of their own, which tells whether
    // that name really did, and the names after it follow.
    void putBackAround(const Batch &batch, qsizetype held, int heldBy);
    // What was asked for the batch's name at index.
    static int asksOf(const Batch &batch, qsizetype index);
    // Takes names from the front while their arguments fit into the budget
    // (bytes of the argument vector, pointers included), at most maxNames;
    // at least one.
    Batch take(qsizetype budget, qsizetype maxNames = std::numeric_limits<qsizetype>::max());
    void clear();

    bool isEmpty() const { return head == entries.size(); }
    qsizetype size() const { return entries.size() - head; }
    // The waiting names, in order.
    QStringList names() const;
    // Does any waiting name carry this ask?
    bool has(Ask ask) const;

    // The bytes one name costs in an argument vector.
    static qsizetype cost(const QByteArray &argument);
    // The name as an argument: never something mplayer takes for an option.
    static QByteArray argumentFor(const QString &name);

private:
    struct Entry
    {
        QString name;
        int asks = 0;
    };
    void count(int asks, int delta);
    void prependEntries(const QList<Entry> &front);

    QList<Entry> entries;
    qsizetype head = 0;
    // Name -> its place in entries, for the names still waiting.
    QHash<QString, qsizetype> waiting;
    int askCounts[3] = {0, 0, 0};
    // The most names each of the next takes may hold, in order, and the
    // name each one is to tell about.
    struct Part
    {
        qsizetype names = 0;
        QString held;
        int heldAsks = 0;
        int heldBy = 0;
    };
    QList<Part> takeLimits;
};
