#pragma once

// What the player's identification is measured against: mplayer run bare on
// the same files, with the same options, its output read at the end.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <algorithm>

namespace bench {

// Milliseconds from the start to the end of the run; the output when asked.
inline double bareIdentify(const QStringList &names, QByteArray *output = nullptr)
{
    QProcess mplayer;
    QStringList args{"-identify", "-v", "-frames", "0", "-vo", "null", "-ao", "null"};
    args += names;
    QElapsedTimer clock;
    clock.start();
    mplayer.start(QStringLiteral("mplayer"), args);
    mplayer.closeWriteChannel();
    mplayer.waitForFinished(600000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (output)
        *output = mplayer.readAllStandardOutput();
    return ms;
}

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace bench
