#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QTextCodec;

// Reading .m3u and .pls playlists and writing .m3u ones, without any widget:
// bytes or a path in, the names they stand for out.
class PlaylistFile
{
public:
    enum Format { M3u, Pls };

    // The format a list file is read in: .pls files by their rules, all others as M3U.
    static Format formatOf(const QString &path);

    // The codec named by a setting; the local 8-bit one when no codec has that name.
    static QTextCodec *codecFor(const QString &name);

    // A name with a scheme ("http://", "mms://", ...): a stream address, kept as typed.
    static bool isStreamAddress(const QString &name);

    // The raw entries of a list file's bytes: whole lines, a final CR dropped,
    // comments, blank lines, lines holding a NUL and (for PLS) all but the
    // File lines skipped. A byte-order mark at the start decides the encoding
    // over codec. *nulLines, when given, counts the lines skipped for a NUL.
    static QStringList entries(const QByteArray &bytes, Format format, QTextCodec *codec,
                               int *nulLines = nullptr);

    // What an entry stands for: a stream address as it is, an existing file or
    // folder (from the working folder, else from the list's folder) as its
    // absolute path, anything else a null string.
    static QString resolve(const QString &entry, const QString &listDir);

    // The resolved entries of the list file at path, in file order; only the
    // start of a huge file is read. ok is false when the file could not be
    // read or is not a regular file (a FIFO, a device, a folder).
    static QStringList read(const QString &path, QTextCodec *codec, bool *ok = nullptr);

    // The M3U text of the names: each followed by a line feed, in codec, or
    // in UTF-8 after a byte-order mark when codec cannot hold every name.
    static QByteArray write(const QStringList &names, QTextCodec *codec);
};
