#include "datafile.h"

#include <QFile>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(strerror(errno));
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray baseOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The file a path names once its links are followed, however many, whether
// the last one names an existing file or not: a link stays a link, and the
// file it names is the one written (created if its folder exists). A null
// array, with the reason, for a loop of links or one that cannot be read.
QByteArray linkedFile(const QByteArray &path, QString *reason)
{
    QByteArray current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(current.constData(), target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size()) {
            *reason = n < 0 ? errnoText() : QStringLiteral("a link that changes while it is read");
            return QByteArray();
        }
        target.truncate(qsizetype(n));
        current = target.startsWith('/') ? target : folderOf(current) + '/' + target;
    }
    errno = ELOOP;
    *reason = errnoText();
    return QByteArray();
}

// The temporary beside name that a write fills before it takes name's place.
// Hidden, and named after the program, so that nobody else's file is ever
// taken for one.
QByteArray temporaryPattern(const QByteArray &name)
{
    return folderOf(name) + "/." + baseOf(name) + ".vemba2-XXXXXX";
}

bool isLeftTemporary(const QByteArray &entry, const QByteArray &base)
{
    const QByteArray prefix = "." + base + ".vemba2-";
    if (entry.size() != prefix.size() + 6 || !entry.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < entry.size(); ++i) {
        if (!isalnum(uchar(entry.at(i))))
            return false;
    }
    return true;
}

// Temporaries that a write cut short (the program was killed in the middle)
// go at the next write of the same file. One that another process is still
// writing holds its lock and stays.
void removeLeftTemporaries(const QByteArray &name)
{
    const QByteArray folder = folderOf(name);
    const QByteArray base = baseOf(name);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (!isLeftTemporary(entryName, base))
            continue;
        const QByteArray left = folder + '/' + entryName;
        const int fd = ::open(left.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(left.constData());
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace

DataFile::Contents DataFile::read(const QString &path, qint64 maxBytes)
{
    Contents result;
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0) {
        result.status = errno == ENOENT || errno == ENOTDIR ? Missing : Failed;
        result.error = errnoText();
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.status = NotRegular;
        result.error = QStringLiteral("not a regular file");
        return result;
    }
    // The path may have been replaced since the stat: O_NONBLOCK keeps a FIFO
    // put there meanwhile from holding the open, and fstat tells what was opened.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.status = errno == ENOENT ? Missing : Failed;
        result.error = errnoText();
        return result;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        result.status = NotRegular;
        result.error = QStringLiteral("not a regular file");
        return result;
    }
    // Sized by what the file says it holds, never by the bound alone.
    QByteArray bytes;
    bytes.reserve(qsizetype(qMin<qint64>(qMax<qint64>(st.st_size, 0) + 1, maxBytes + 1)));
    char chunk[65536];
    bool failed = false;
    while (bytes.size() <= maxBytes) {
        const qint64 want = qMin<qint64>(sizeof chunk, maxBytes + 1 - bytes.size());
        const ssize_t n = ::read(fd, chunk, size_t(want));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failed = true;
            result.error = errnoText();
            break;
        }
        if (n == 0)
            break;
        bytes.append(chunk, qsizetype(n));
    }
    ::close(fd);
    if (failed) {
        result.status = Failed;
        return result;
    }
    if (bytes.size() > maxBytes) {
        bytes.truncate(qsizetype(maxBytes));
        result.status = Cut;
    } else {
        result.status = Read;
    }
    result.bytes = bytes;
    return result;
}

bool DataFile::write(const QString &path, const QByteArray &bytes, QString *error)
{
    // Written by hand rather than with QSaveFile: its reason after a failed
    // final flush is "Unknown error", and the user is owed the system's own
    // ("No space left on device", "File too large").
    QString reason;
    QByteArray name = linkedFile(QFile::encodeName(path), &reason);
    if (reason.isEmpty())
        removeLeftTemporaries(name);
    const QByteArray temporary = temporaryPattern(name);
    QByteArray created = temporary;
    int fd = -1;
    struct stat old;
    const bool replacing = reason.isEmpty() && ::stat(name.constData(), &old) == 0;
    if (!reason.isEmpty()) {
        // The links could not be followed; nothing was touched.
    } else if (replacing && !S_ISREG(old.st_mode)) {
        // Renaming over a folder fails anyway (the system says why); over a
        // FIFO or a device it would replace what someone put there on purpose.
        reason = S_ISDIR(old.st_mode) ? QString::fromLocal8Bit(strerror(EISDIR))
                                      : QStringLiteral("not a regular file");
    } else if ((fd = ::mkostemp(created.data(), O_CLOEXEC)) < 0) {
        reason = errnoText();
    } else {
        // Held until the file is in place: the next save of another process
        // leaves a temporary alone that is still being written.
        ::flock(fd, LOCK_EX);
        // The new file keeps the mode of the one it replaces; a new one gets
        // what any program's new file gets.
        mode_t mode = 0;
        if (replacing) {
            mode = old.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        bool ok = true;
        if (::fchmod(fd, mode) != 0) {
            reason = errnoText();
            ok = false;
        }
        qsizetype done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                reason = n < 0 ? errnoText() : QStringLiteral("nothing written");
                ok = false;
                break;
            }
            done += qsizetype(n);
        }
        if (ok && ::fsync(fd) != 0) {
            reason = errnoText();
            ok = false;
        }
        if (ok && ::rename(created.constData(), name.constData()) != 0) {
            reason = errnoText();
            ok = false;
        }
        if (!ok)
            ::unlink(created.constData());
        // After fsync a close has nothing left to report.
        ::close(fd);
        if (ok)
            reason.clear();
    }
    const bool failed = !reason.isEmpty();
    if (error)
        *error = reason;
    return !failed;
}
