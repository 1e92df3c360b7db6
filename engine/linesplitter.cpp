/*
 * Splits each block at every "\n" or "\r" and glues any rest held from earlier blocks onto the
 * first line it completes. The unended tail is kept for the next feed or for flush. A "\r" at a
 * block's very end sets a flag, so that a "\n" opening the next block is skipped rather than read
 * as an empty line.
 */
#include "linesplitter.h"

QList<QByteArray> LineSplitter::feed(QByteArrayView block)
{
    QList<QByteArray> lines;
    const char *data = block.data();
    const qsizetype size = block.size();
    qsizetype start = 0;
    if (afterCarriageReturn && size > 0) {
        afterCarriageReturn = false;
        if (data[0] == '\n')
            start = 1;
    }
    for (qsizetype i = start; i < size; ++i) {
        const char c = data[i];
        if (c != '\n' && c != '\r')
            continue;
        if (rest.isEmpty()) {
            lines.append(QByteArray(data + start, i - start));
        } else {
            rest.append(data + start, i - start);
            lines.append(rest);
            rest.clear();
        }
        // A "\r" followed by "\n" in the same block makes one line end: the "\n" is stepped over
        // so that it yields no empty line.
        if (c == '\r') {
            if (i + 1 < size) {
                if (data[i + 1] == '\n')
                    ++i;
            } else {
                afterCarriageReturn = true;
            }
        }
        start = i + 1;
    }
    if (start < size)
        rest.append(data + start, size - start);
    return lines;
}

QList<QByteArray> LineSplitter::flush()
{
    QList<QByteArray> lines;
    if (!rest.isEmpty())
        lines.append(rest);
    reset();
    return lines;
}

void LineSplitter::reset()
{
    rest.clear();
    afterCarriageReturn = false;
}
