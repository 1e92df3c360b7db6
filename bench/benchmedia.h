#pragma once

// Media and measuring helpers shared by the benchmarks.

#include "testmedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace benchmedia {

// A tagged Ogg Vorbis file made once by ffmpeg; empty when ffmpeg is missing.
inline QByteArray oggTemplate(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("template.ogg"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-ac", "1",
                  "-ar", "22050", "-c:a", "libvorbis", "-metadata", "title=Bench title", "-metadata",
                  "artist=Bench artist", "-metadata", "album=Bench album", "-metadata", "date=2020",
                  "-metadata", "track=3", "-metadata", "genre=Rock", path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// count tagged files, every other one an mp3 and an ogg (all mp3 without ffmpeg).
inline QStringList taggedFiles(const QString &dir, int count)
{
    const QByteArray ogg = oggTemplate(dir);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const QString base = QDir(dir).filePath(QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0')));
        if (i % 2 == 1 && !ogg.isEmpty()) {
            names << base + QStringLiteral(".ogg");
            testmedia::writeFile(names.last(), ogg);
            continue;
        }
        testmedia::Id3v1 tag;
        tag.title = "Title " + QByteArray::number(i);
        tag.artist = "Artist " + QByteArray::number(i % 17);
        tag.album = "Album " + QByteArray::number(i % 5);
        tag.year = "2020";
        tag.comment = "bench";
        tag.track = i % 20 + 1;
        names << base + QStringLiteral(".mp3");
        testmedia::writeMp3(names.last(), tag, 40);
    }
    return names;
}

inline double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Resident memory of this process now, in MiB (VmRSS).
inline double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Runs the event loop until done() holds or limitMs have passed, coming back
// every sliceMs at the latest to look.
inline void runUntil(const std::function<bool()> &done, int limitMs, int sliceMs = 5)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
}

} // namespace benchmedia
