#include "datafile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    QString reason;
    bool failed = true;
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) {
        // Renaming over a folder fails anyway; over a FIFO or a device it
        // would replace what someone put there on purpose.
        reason = QStringLiteral("not a regular file");
    } else {
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly)) {
            reason = out.errorString();
        } else if (out.write(bytes) != bytes.size() || !out.flush()
                   || out.error() != QFileDevice::NoError) {
            // Qt 6.4's commit() does not notice a failed final flush (a short
            // write, a full disk) and would put the cut file in place: flush
            // first, and give up on any error.
            reason = out.errorString();
            out.cancelWriting();
        } else if (!out.commit()) {
            reason = out.errorString();
        } else {
            failed = false;
        }
    }
    if (failed && reason.isEmpty())
        reason = QStringLiteral("write failed");
    if (error)
        *error = reason;
    return !failed;
}
