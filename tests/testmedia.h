#pragma once

// Small media files that mplayer identifies and plays, made on the spot.

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QtEndian>

namespace testmedia {

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray le32(quint32 v)
{
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray le16(quint16 v)
{
    QByteArray b(2, 0);
    qToLittleEndian(v, b.data());
    return b;
}

// 16-bit mono PCM of silence.
inline QByteArray wavBytes(int seconds = 2, int rate = 8000)
{
    const QByteArray data(seconds * rate * 2, 0);
    return "RIFF" + le32(36 + quint32(data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1)
        + le32(quint32(rate)) + le32(quint32(rate * 2)) + le16(2) + le16(16) + "data"
        + le32(quint32(data.size())) + data;
}

inline bool writeWav(const QString &path, int seconds = 2, int rate = 8000)
{
    return writeFile(path, wavBytes(seconds, rate));
}

inline QByteArray padded(const QByteArray &text, int size)
{
    QByteArray field = text.left(size);
    field.append(QByteArray(size - field.size(), 0));
    return field;
}

struct Id3v1
{
    QByteArray title, artist, album, year, comment;
    int track = 0;
    int genre = 17;
};

// MPEG-1 layer III frames (128 kbit/s, 44.1 kHz, about 38 a second) of
// silence.
inline QByteArray mp3Frames(int frames)
{
    QByteArray frame("\xff\xfb\x90\x64", 4);
    frame.append(QByteArray(413, 0));
    return frame.repeated(frames);
}

// The frames, then an ID3v1 tag.
inline QByteArray mp3Bytes(const Id3v1 &tag, int frames = 114)
{
    return mp3Frames(frames) + "TAG" + padded(tag.title, 30) + padded(tag.artist, 30)
        + padded(tag.album, 30) + padded(tag.year, 4) + padded(tag.comment, 28) + QByteArray(1, 0)
        + QByteArray(1, char(tag.track)) + QByteArray(1, char(tag.genre));
}

inline bool writeMp3(const QString &path, const Id3v1 &tag, int frames = 114)
{
    return writeFile(path, mp3Bytes(tag, frames));
}

inline QByteArray syncsafe(quint32 v)
{
    const char bytes[4] = {char((v >> 21) & 0x7f), char((v >> 14) & 0x7f), char((v >> 7) & 0x7f), char(v & 0x7f)};
    return QByteArray(bytes, 4);
}

// An ID3v2.4 tag of text frames ("TIT2" title, "TPE1" artist, "TALB" album,
// "TRCK" track, ...), each marked UTF-8 and holding the bytes as given, so
// that a test can also write bytes that are not UTF-8.
inline QByteArray id3v2Bytes(const QList<QPair<QByteArray, QByteArray>> &frames)
{
    QByteArray body;
    for (const auto &frame : frames) {
        const QByteArray data = QByteArray(1, 3) + frame.second;
        body += frame.first + syncsafe(quint32(data.size())) + QByteArray(2, 0) + data;
    }
    return QByteArray("ID3\x04\x00\x00", 6) + syncsafe(quint32(body.size())) + body;
}

// An MP3 whose only tag is ID3v2: mplayer 1.5 prints none of it.
inline bool writeMp3Id3v2(const QString &path, const QList<QPair<QByteArray, QByteArray>> &tags,
                          int frames = 114)
{
    return writeFile(path, id3v2Bytes(tags) + mp3Frames(frames));
}

// A FLAC stream with its Vorbis comments replaced by these raw "KEY=value"
// entries, bytes as given, and its padding dropped.
inline QByteArray flacWithComments(const QByteArray &flac, const QList<QByteArray> &comments)
{
    if (!flac.startsWith("fLaC"))
        return QByteArray();
    QByteArray kept;
    qsizetype at = 4;
    bool last = false;
    while (!last && at + 4 <= flac.size()) {
        const quint8 head = quint8(flac.at(at));
        last = head & 0x80;
        const qsizetype size = (quint8(flac.at(at + 1)) << 16) | (quint8(flac.at(at + 2)) << 8) | quint8(flac.at(at + 3));
        const int type = head & 0x7f;
        if (type != 1 && type != 4)
            kept += char(type) + flac.mid(at + 1, 3 + size);
        at += 4 + size;
    }
    QByteArray vorbis = le32(6) + "vemba2" + le32(quint32(comments.size()));
    for (const QByteArray &c : comments)
        vorbis += le32(quint32(c.size())) + c;
    const qsizetype n = vorbis.size();
    const char head[4] = {char(0x84), char((n >> 16) & 0xff), char((n >> 8) & 0xff), char(n & 0xff)};
    return "fLaC" + kept + QByteArray(head, 4) + vorbis + flac.mid(at);
}

inline QByteArray y4mBytes(int frames = 10, int width = 160, int height = 120)
{
    QByteArray y4m = "YUV4MPEG2 W" + QByteArray::number(width) + " H" + QByteArray::number(height)
        + " F25:1 Ip A1:1 C420jpeg\n";
    const QByteArray picture = QByteArray(width * height, 16) + QByteArray(width * height / 2, char(128));
    for (int i = 0; i < frames; ++i)
        y4m += "FRAME\n" + picture;
    return y4m;
}

inline bool writeY4m(const QString &path, int frames = 10, int width = 160, int height = 120)
{
    return writeFile(path, y4mBytes(frames, width, height));
}

inline bool writeRandom(const QString &path, int size = 5000)
{
    // A fixed seed: the same bytes every run, which mplayer was seen to reject.
    QRandomGenerator generator(20240601);
    QByteArray bytes(size, 0);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return writeFile(path, bytes);
}

// count small files for the benchmarks, in turn a 1 s WAV, an MP3 with an
// ID3v1 tag and a three-frame video, named f00000... in the folder.
inline QStringList writeMixedFiles(const QString &dir, int count)
{
    QStringList names;
    Id3v1 tag;
    tag.title = "Bench";
    tag.artist = "Artist";
    tag.album = "Album";
    tag.year = "2020";
    tag.track = 1;
    for (int i = 0; i < count; ++i) {
        const QString base = dir + QStringLiteral("/f%1").arg(i, 5, 10, QLatin1Char('0'));
        QString name;
        switch (i % 3) {
        case 0:
            name = base + QStringLiteral(".wav");
            writeWav(name, 1);
            break;
        case 1:
            name = base + QStringLiteral(".mp3");
            writeMp3(name, tag, 40);
            break;
        default:
            name = base + QStringLiteral(".y4m");
            writeY4m(name, 3);
            break;
        }
        names << name;
    }
    return names;
}

} // namespace testmedia
