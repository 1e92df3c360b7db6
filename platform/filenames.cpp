/*
 * Reads a folder with the system's directory calls and keeps names as bytes, so a name that does
 * not survive decoding is caught by a round trip instead of being lost. undecodable() and
 * undecodableAs() run entries() and keep only the bytes it sets aside; printable() turns such
 * bytes into message text.
 */
#include "filenames.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

QStringList FileNames::entries(const QString &folder, QList<QByteArray> *undecodable)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    const int at = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        const QString name = QFile::decodeName(raw);
        // This check comes before the hidden-name test, so an undecodable hidden entry is still
        // reported.
        if (QFile::encodeName(name) != raw) {
            if (undecodable)
                undecodable->append(raw);
            continue;
        }
        if (raw.startsWith('.'))
            continue;
        // The type the folder records spares a look at every entry; only a
        // file system that records none has each one looked at. A link is
        // listed when what it leads to exists, whatever that is, as QDir
        // lists it.
        unsigned char type = entry->d_type;
        struct stat st;
        // Without following links, so a link is classed as a link. A failed fstatat leaves
        // DT_UNKNOWN, and the entry is skipped.
        if (type == DT_UNKNOWN && ::fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        const bool listed = type == DT_REG || type == DT_DIR
            || (type == DT_LNK && ::fstatat(at, entry->d_name, &st, 0) == 0);
        if (listed)
            names << name;
    }
    ::closedir(dir);
    return names;
}

QList<QByteArray> FileNames::undecodable(const QString &folder)
{
    QList<QByteArray> names;
    entries(folder, &names);
    return names;
}

QList<QByteArray> FileNames::undecodableAs(const QString &folder, const QString &name)
{
    QList<QByteArray> found;
    // Only text holding U+FFFD can come from such a name, so any other name skips reading the
    // folder.
    if (!name.contains(QChar::ReplacementCharacter))
        return found;
    for (const QByteArray &raw : undecodable(folder)) {
        if (QFile::decodeName(raw) == name)
            found.append(raw);
    }
    return found;
}

QString FileNames::printable(const QByteArray &bytes)
{
    QString out;
    for (const char c : bytes) {
        const uchar u = uchar(c);
        // The backslash is escaped as well, so a literal backslash cannot pass for an escape: byte
        // 0xe9 gives \xe9.
        if (u >= 0x20 && u < 0x7f && u != '\\')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return out;
}
