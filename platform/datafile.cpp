#include "datafile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(strerror(errno));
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
    const QFileInfo target(path);
    // A link is followed, so that the file it names is replaced, not the link.
    const QString real = target.isSymLink() && target.exists() ? target.canonicalFilePath() : path;
    const QByteArray name = QFile::encodeName(real);
    QByteArray temporary = name + ".XXXXXX";
    int fd = -1;
    struct stat old;
    const bool replacing = ::stat(name.constData(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {
        // Renaming over a folder fails anyway (the system says why); over a
        // FIFO or a device it would replace what someone put there on purpose.
        reason = S_ISDIR(old.st_mode) ? QString::fromLocal8Bit(strerror(EISDIR))
                                      : QStringLiteral("not a regular file");
    } else if ((fd = ::mkostemp(temporary.data(), O_CLOEXEC)) < 0) {
        reason = errnoText();
    } else {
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
        if (::close(fd) != 0 && ok) {
            reason = errnoText();
            ok = false;
        }
        if (ok && ::rename(temporary.constData(), name.constData()) != 0) {
            reason = errnoText();
            ok = false;
        }
        if (!ok)
            ::unlink(temporary.constData());
        else
            reason.clear();
    }
    const bool failed = !reason.isEmpty();
    if (error)
        *error = reason;
    return !failed;
}
