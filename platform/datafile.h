#pragma once

#include <QByteArray>
#include <QString>

// The files the program keeps its data in (settings, playlists): read only
// when they are regular files and only up to a bound, so that a FIFO, a
// device or a huge file never holds the window; written atomically, so that
// a failed write leaves the old file as it was.
class DataFile
{
public:
    enum Status {
        Read,        // the bytes are the whole file
        Cut,         // the file is larger than the bound: the bytes are its start
        Missing,     // no such file
        NotRegular,  // a folder, FIFO, device or socket: not opened, or closed unread
        Failed       // it exists but could not be read
    };

    struct Contents
    {
        Status status = Missing;
        QByteArray bytes;
        QString error;
        bool ok() const { return status == Read || status == Cut; }
    };

    // At most maxBytes of the file at path. Never blocks on what is not a
    // regular file.
    static Contents read(const QString &path, qint64 maxBytes);

    // Replaces the file at path by bytes, or leaves it as it was. False, with
    // the system's reason in *error ("No space left on device"), when the new
    // file could not be written in full. A link stays a link: the file it
    // names is written, and created when missing if its folder exists. No
    // temporary file is left beside it, neither by this write nor by an
    // earlier one that was cut short.
    static bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr);
};
