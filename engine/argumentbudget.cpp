#include "argumentbudget.h"

#include "identifyqueue.h"

#include <unistd.h>

extern char **environ;

qsizetype ArgumentBudget::systemLimit()
{
    // The kernel takes a quarter of the stack limit, but never more than
    // 6 MiB and never less than 128 KiB; sysconf does not know the upper cap.
    constexpr qsizetype lowest = 128 * 1024;
    constexpr qsizetype highest = 6 * 1024 * 1024;
    const long reported = ::sysconf(_SC_ARG_MAX);
    if (reported <= 0)
        return lowest;
    return qBound(lowest, qsizetype(reported), highest);
}

qsizetype ArgumentBudget::environmentBytes()
{
    qsizetype bytes = 0;
    for (char **entry = environ; entry && *entry; ++entry)
        bytes += IdentifyQueue::cost(QByteArray::fromRawData(*entry, qsizetype(qstrlen(*entry))));
    return bytes;
}

qsizetype ArgumentBudget::left(const QList<QByteArray> &fixedArguments,
                               const QList<QByteArray> &extraEnvironment)
{
    qsizetype used = environmentBytes() + margin;
    for (const QByteArray &argument : fixedArguments)
        used += IdentifyQueue::cost(argument);
    for (const QByteArray &variable : extraEnvironment)
        used += IdentifyQueue::cost(variable);
    return systemLimit() - used;
}
