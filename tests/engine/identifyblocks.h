#pragma once

// An identification pass's output fed to the walk the way a pass gets it,
// in blocks, and the lines compared with the split of the whole output.

#include "identifyoutput.h"
#include "identifywalk.h"

#include <QByteArray>
#include <QList>
#include <QTest>

namespace identifyblocks {

// The reads of a child arrive in blocks of any size; 0 stands for the whole
// output in one block.
inline const QList<qsizetype> &blockSizes()
{
    static const QList<qsizetype> sizes{1, 2, 7, 1024, 0};
    return sizes;
}

inline QString describe(const IdentifyOutput::Line &line)
{
    return QStringLiteral("%1|%2|%3").arg(line.announced).arg(line.utf8, line.text);
}

inline QStringList described(const QList<IdentifyOutput::Line> &lines)
{
    QStringList result;
    for (const IdentifyOutput::Line &line : lines)
        result << describe(line);
    return result;
}

// Feeds output in blocks of block bytes, everything walkable walked after
// each, and checks the lines, the doubt, the count of shapes and the last
// announcement against the split of the whole output. Gives the most bytes
// the walk held at once.
inline qsizetype checkInBlocks(const QByteArray &output, const QList<QByteArray> &names, QTextCodec *codec,
                               qsizetype block)
{
    bool doubtful = false;
    const QList<IdentifyOutput::Line> whole = IdentifyOutput::split(output, codec, names, &doubtful);
    IdentifyWalk walk(names, codec);
    const qsizetype step = block > 0 ? block : qMax<qsizetype>(1, output.size());
    qsizetype held = 0;
    for (qsizetype at = 0; at < output.size(); at += step) {
        walk.append(output.constData() + at, qMin(step, output.size() - at));
        walk.advance(walk.size());
        held = qMax(held, walk.pending().size());
    }
    walk.finish();
    const QString where = QStringLiteral("in blocks of %1").arg(block);
    [&] {
        QCOMPARE(walk.size(), output.size());
        QCOMPARE(described(walk.staged()), described(whole));
        QCOMPARE(walk.doubtful(), doubtful);
        QCOMPARE(walk.announcementShapes(), IdentifyOutput::announcementShapes(output));
        int last = -1;
        for (const IdentifyOutput::Line &line : whole)
            last = line.announced >= 0 ? line.announced : last;
        QCOMPARE(walk.lastAnnounced(), last);
    }();
    if (QTest::currentTestFailed())
        qWarning("%s", qPrintable(where));
    return held;
}

// The output in two blocks, cut at every byte in turn.
inline void checkCutAnywhere(const QByteArray &output, const QList<QByteArray> &names)
{
    bool doubtful = false;
    const QStringList whole = described(IdentifyOutput::split(output, nullptr, names, &doubtful));
    for (qsizetype cut = 1; cut < output.size(); ++cut) {
        IdentifyWalk walk(names, nullptr);
        walk.append(output.constData(), cut);
        walk.advance(walk.size());
        walk.append(output.constData() + cut, output.size() - cut);
        walk.advance(walk.size());
        walk.finish();
        if (described(walk.staged()) != whole || walk.doubtful() != doubtful)
            QFAIL(qPrintable(QStringLiteral("cut after %1 bytes").arg(cut)));
    }
}

} // namespace identifyblocks
