#include "instancelock.h"

#include "qcopchannel.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

InstanceLock::InstanceLock(const QString &name)
{
    const QByteArray dir = QFile::encodeName(QCopChannel::runtimeDir());
    ::mkdir(dir.constData(), 0700);
    // Only a folder of this user counts, as for the bus's sockets.
    struct stat st;
    if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return;
    const QByteArray path = dir + '/' + QFile::encodeName(name) + ".lock";
    // Not inherited by mplayer and the other children: the lock must go
    // with this process, not with a child that outlives it.
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        qWarning("cannot open %s: %s; this copy runs on its own", path.constData(), strerror(errno));
        return;
    }
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            m_held = false;
        else
            qWarning("cannot lock %s: %s; this copy runs on its own", path.constData(), strerror(errno));
        break;
    }
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
