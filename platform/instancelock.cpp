/*
 * Takes an exclusive flock on a per-name lock file, first in the QCop runtime folder, then in the
 * fallback folder when the first lock cannot be used. take() opens the file, checks that it is a
 * regular file of this user, and tries the lock without waiting. A lock held by another process
 * still counts as an answer. The descriptor stays open until destruction, and that open descriptor
 * is what holds the lock.
 */
#include "instancelock.h"

#include "qcopchannel.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("InstanceLock", text);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

} // namespace

InstanceLock::InstanceLock(const QString &name)
{
    QString why;
    const QString dir = QCopChannel::runtimeDir(&why);
    if (!dir.isEmpty() && take(dir, name, &why))
        return;
    // Without any folder runtimeDir() has tried the fallback already.
    QString fallbackWhy;
    // The fallback is asked for only when a first folder was found, and used only when it differs
    // from it, so no folder is tried twice.
    const QString fallback = dir.isEmpty() ? QString() : QCopChannel::fallbackRuntimeDir(&fallbackWhy);
    if (!dir.isEmpty() && fallback != dir) {
        if (!fallback.isEmpty() && take(fallback, name, &fallbackWhy)) {
            qWarning("%s; the lock in %s is used", qPrintable(why), qPrintable(fallback));
            return;
        }
        why += QLatin1String("; ") + fallbackWhy;
    }
    m_error = why;
}

bool InstanceLock::take(const QString &dir, const QString &name, QString *why)
{
    const QString path = dir + QLatin1Char('/') + name + QLatin1String(".lock");
    const QByteArray file = QFile::encodeName(path);
    // Never through a link, never a folder or a device: only a file of this
    // user that every copy opens alike. Not inherited by mplayer and the
    // other children: the lock must go with this process, not with a child
    // that outlives it.
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        const int error = errno;
        struct stat st;
        // O_NOFOLLOW makes a link fail with ELOOP; lstat tells that case apart from other ELOOP
        // errors.
        if (error == ELOOP && ::lstat(file.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            *why = tr("the lock %1 is a link").arg(path);
        else if (error == EISDIR)
            *why = tr("the lock %1 is a folder").arg(path);
        else
            *why = tr("the lock %1 cannot be opened: %2").arg(path, systemError(error));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0)
        *why = tr("the lock %1 cannot be used: %2").arg(path, systemError(errno));
    else if (!S_ISREG(st.st_mode))
        *why = tr("the lock %1 is not a regular file").arg(path);
    else if (st.st_uid != ::getuid())
        *why = tr("the lock %1 belongs to another user").arg(path);
    else
        why->clear();
    if (!why->isEmpty()) {
        ::close(fd);
        return false;
    }
    // Non-blocking, so a second copy returns at once. EINTR retries; EWOULDBLOCK means another
    // process holds the lock, and the descriptor is closed.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            m_state = State::HeldElsewhere;
            return true;
        }
        *why = tr("the lock %1 cannot be taken: %2").arg(path, systemError(error));
        return false;
    }
    m_fd = fd;
    m_state = State::Held;
    return true;
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
