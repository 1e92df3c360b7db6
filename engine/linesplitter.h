#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Cuts a child's output into lines. Blocks may end anywhere, also inside a
// line or between the "\r" and "\n" of one line end; what is not finished yet
// is kept for the next block. "\n", "\r\n" and a lone "\r" each end a line.
// Lines come out without their ends, empty ones included.
class LineSplitter
{
public:
    // The lines that this block completes.
    QList<QByteArray> feed(QByteArrayView block);
    // The unfinished rest as a last line (nothing when there is none); the
    // splitter is empty afterwards.
    QList<QByteArray> flush();
    // Forgets everything, for a new child.
    void reset();
    bool hasRest() const { return !rest.isEmpty(); }

private:
    QByteArray rest;
    // The previous block ended in "\r": a "\n" at the start of this one
    // belongs to that line end.
    bool afterCarriageReturn = false;
};
