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

    // One entry of a list file: its text as read, what it resolved to (a
    // null name when it names nothing that exists now) and the bytes it
    // came from.
    struct Entry
    {
        Entry() = default;
        Entry(QString text, QString name, QByteArray bytes = QByteArray(), bool exact = true)
            : text(std::move(text)), name(std::move(name)), bytes(std::move(bytes)), exact(exact)
        {
        }

        // Null for a line that holds a NUL byte: it has no text.
        QString text;
        QString name;
        // The line as the file holds it, its line end left out; null where
        // the file was not read line by line (UTF-16, UTF-32, PLS).
        QByteArray bytes;
        // False where the text does not say what the bytes do: a NUL line,
        // or bytes the codec could not decode (a Latin-1 byte read as
        // UTF-8) or would write otherwise.
        bool exact = true;
        bool operator==(const Entry &other) const
        {
            return text == other.text && text.isNull() == other.text.isNull() && name == other.name
                && bytes == other.bytes && exact == other.exact;
        }
    };

    // How a list file was read, so that what is written back reads the
    // same way: what stood before its first line (a byte-order mark, an
    // "#EXTENC:" line, nothing) and the codec its lines were read in; no
    // codec where the file was not read line by line.
    struct Encoding
    {
        QByteArray head;
        QByteArray codec;
    };

    // The raw entries of a list file's bytes: whole lines, a final CR dropped,
    // comments, blank lines, lines holding a NUL and (for PLS) all but the
    // File lines skipped; a local "file://" address stands for its path. The
    // encoding: a byte-order mark at the start, else an "#EXTENC:" first line
    // (read as ASCII bytes, whatever it names), else ASCII when every byte is
    // printable ASCII, a tab or a line end, else UTF-8 when the bytes are
    // valid UTF-8, else codec. Lines holding a NUL byte have no say in it.
    // *nulLines, when given, counts the lines skipped for a NUL.
    static QStringList entries(const QByteArray &bytes, Format format, QTextCodec *codec,
                               int *nulLines = nullptr);

    // What an entry stands for: a stream address as it is, an existing file or
    // folder (from the working folder, else from the list's folder) as its
    // absolute path, anything else a null string.
    static QString resolve(const QString &entry, const QString &listDir);

    // The most of a list file that is read: hundreds of thousands of
    // entries, far beyond any list a user keeps. A larger file is not taken
    // for a list (a binary file named .m3u): only its start is read.
    static constexpr qint64 maxReadBytes = 64 * 1024 * 1024;

    // The resolved entries of the list file at path, in file order; only the
    // start of a file larger than maxReadBytes is read. ok is false when the
    // file could not be read or is not a regular file (a FIFO, a device, a
    // folder).
    static QStringList read(const QString &path, QTextCodec *codec, bool *ok = nullptr);

    // Every entry of a list file, resolved or not, in file order, and how
    // much of the file they stand for.
    struct Listing
    {
        enum State {
            Missing,     // no such file: no entries
            Whole,       // the entries of the whole file
            Cut,         // larger than the bound: the entries of its whole lines up to it
            Unreadable   // it exists but could not be read (error says why), or is no regular file
        };
        State state = Missing;
        // A line holding a NUL byte is an entry here too, of no text.
        QList<Entry> entries;
        QString error;
        Encoding encoding;
    };
    static Listing readEntries(const QString &path, QTextCodec *codec, qint64 maxBytes = maxReadBytes);

    // The M3U text of the names, one line each: plain when every name is
    // ASCII; else in UTF-8 without a byte-order mark when codec is UTF-8,
    // in codec after an ASCII "#EXTENC:" line naming it, or in UTF-8 after a
    // byte-order mark when codec cannot hold every name (or the first name
    // begins with U+FEFF, which would read as a mark). A name that one line cannot hold as it is (a line
    // end in it, a leading "#", nothing but blanks, a leading "file:") goes
    // as a "file://" address when it is a path, with its line ends escaped
    // otherwise: never as pieces that read back as other entries.
    static QByteArray write(const QStringList &names, QTextCodec *codec);
    // The same for entries of a list read as readAs and rows (entries
    // without bytes, written from their text): an entry goes back as its
    // bytes wherever they read back as they did, which they do while the
    // encoding stays as it was read; else one that the codec read right is
    // written from its text in the encoding of the rows, and one it could
    // not (a NUL line, bytes it could not decode) goes as its bytes still,
    // after a mark for UTF-8 where the rows' encoding would read it as
    // something else.
    static QByteArray write(const QList<Entry> &entries, const Encoding &readAs, QTextCodec *codec);
    // The one line a name is written as (before encoding).
    static QString lineFor(const QString &name);
};
