#pragma once

// Files with the tags other programs write, made on the spot with ffmpeg: a
// three-second tone as an MP3 with the tags asked for, or as a WavPack
// written to a pipe, whose header then holds no length.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "testenv.h"

namespace ffmpegmedia {

inline bool available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

// ffmpeg's output goes to the file, or through its standard output when
// toPipe, so that the muxer cannot go back to its header.
inline bool run(const QStringList &encoding, const QString &path, bool toPipe = false)
{
    QProcess ffmpeg;
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                     QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=3")};
    args += encoding;
    if (toPipe)
        ffmpeg.setStandardOutputFile(path);
    args << (toPipe ? QStringLiteral("-") : path);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    return ffmpeg.waitForFinished(vembatest::LongWait) && ffmpeg.exitStatus() == QProcess::NormalExit
        && ffmpeg.exitCode() == 0 && QFile(path).size() > 0;
}

// An MP3 with these ffmpeg tags (title, artist, ...): an ID3v2.3 tag, which
// holds a text beyond Latin-1 as UTF-16, and an ID3v1 tag, or only one of
// them. ffmpeg writes no ID3v1 tag without an ID3v2 one, so for an ID3v1
// tag alone the ID3v2 tag is cut off the file's start.
inline bool writeMp3(const QString &path, const QList<QPair<QString, QString>> &tags, bool id3v2, bool id3v1)
{
    QStringList args{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                     QStringLiteral("-id3v2_version"), QStringLiteral("3"),
                     QStringLiteral("-write_id3v1"), id3v1 ? QStringLiteral("1") : QStringLiteral("0"),
                     QStringLiteral("-f"), QStringLiteral("mp3")};
    for (const auto &tag : tags)
        args << QStringLiteral("-metadata") << tag.first + QLatin1Char('=') + tag.second;
    if (!run(args, path))
        return false;
    if (id3v2)
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.size() < 10 || !bytes.startsWith("ID3"))
        return false;
    const auto at = [&](int i) { return quint32(quint8(bytes.at(i))); };
    const qsizetype size = 10 + (at(6) << 21 | at(7) << 14 | at(8) << 7 | at(9));
    return size < bytes.size() && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes.mid(size)) == bytes.size() - size;
}

// Puts these bytes, padded with zeros, in the title field of the file's
// ID3v1 tag (ffmpeg writes UTF-8 there).
inline bool setId3v1Title(const QString &path, const QByteArray &title)
{
    QFile file(path);
    if (title.size() > 30 || !file.open(QIODevice::ReadWrite) || file.size() < 128 || !file.seek(file.size() - 128)
        || file.read(3) != "TAG")
        return false;
    return file.write(title + QByteArray(30 - title.size(), '\0')) == 30;
}

inline bool writePipedWavPack(const QString &path)
{
    return run({QStringLiteral("-c:a"), QStringLiteral("wavpack"), QStringLiteral("-f"), QStringLiteral("wv")},
               path, true);
}

} // namespace ffmpegmedia
