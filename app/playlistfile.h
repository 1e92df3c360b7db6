#pragma once

#include <QByteArray>
#include <QList>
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

    // One entry of a list file: its text as read and what it resolved to
    // (a null name when it names nothing that exists now).
    struct Entry
    {
        QString text;
        QString name;
        bool operator==(const Entry &other) const { return text == other.text && name == other.name; }
    };

    // The raw entries of a list file's bytes: whole lines, a final CR dropped,
    // comments, blank lines, lines holding a NUL and (for PLS) all but the
    // File lines skipped; a local "file://" address stands for its path. The
    // encoding: a byte-order mark at the start, else an "#EXTENC:" first line,
    // else UTF-8 when the bytes are valid UTF-8, else codec. *nulLines, when
    // given, counts the lines skipped for a NUL.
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
    // Every entry of the list file at path, resolved or not, in file order.
    // ok is false as for read(), and also when only the start of the file
    // could be read.
    static QList<Entry> readEntries(const QString &path, QTextCodec *codec, bool *ok = nullptr);

    // The M3U text of the names, one line each: plain when every name is
    // ASCII; else in codec after an "#EXTENC:" line naming it (a byte-order
    // mark for UTF-8), or in UTF-8 after a byte-order mark when codec cannot
    // hold every name. A name that one line cannot hold as it is (a line
    // end in it, a leading "#", nothing but blanks, a leading "file:") goes
    // as a "file://" address when it is a path, with its line ends escaped
    // otherwise: never as pieces that read back as other entries.
    static QByteArray write(const QStringList &names, QTextCodec *codec);
    // The one line a name is written as (before encoding).
    static QString lineFor(const QString &name);
};
