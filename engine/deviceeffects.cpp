#include "deviceeffects.h"

#include "devicepaths.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// sudo runs with -n, so it never waits for a password; this only bounds a
// helper that hangs for some other reason.
constexpr int clockHelperTimeoutMs = 3000;

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

// The file is only opened, never created or truncated: it is the kernel's,
// and a test's stand-in must keep what it holds until the value is written.
bool writeClockDirectly(const QByteArray &path, const QByteArray &text)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, text);
    return ::close(fd) == 0 && ok;
}

// A fixed argument vector and the value on stdin: nothing reaches a shell.
bool writeClockThroughSudo(const QString &path, const QByteArray &text)
{
    QProcess helper;
    helper.setProgram(QStringLiteral("sudo"));
    helper.setArguments({QStringLiteral("-n"), QStringLiteral("tee"), path});
    helper.setStandardOutputFile(QProcess::nullDevice());
    helper.start(QIODevice::WriteOnly);
    if (!helper.waitForStarted(clockHelperTimeoutMs))
        return false;
    helper.write(text);
    helper.closeWriteChannel();
    if (!helper.waitForFinished(clockHelperTimeoutMs)) {
        helper.kill();
        helper.waitForFinished(clockHelperTimeoutMs);
        return false;
    }
    return helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
}

// Opens the mixer and checks that it answers as one; -1 (after the trace)
// when it does not.
int openMixer()
{
    const QByteArray path = QFile::encodeName(DevicePaths::mixerDevice());
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        qDebug().noquote() << "Unable to open mixer device.";
        return -1;
    }
    int devmask = 0;
    if (::ioctl(fd, SOUND_MIXER_READ_DEVMASK, &devmask) == -1) {
        qDebug().noquote() << "Unable to open mixer device.";
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int getCccr()
{
    const QByteArray path = QFile::encodeName(DevicePaths::cccrFile());
    FILE *file = std::fopen(path.constData(), "re");
    if (!file)
        return 0;
    unsigned int value = 0;
    if (std::fscanf(file, "%x", &value) != 1)
        value = 0;
    std::fclose(file);
    return int(value);
}

void setCccr(int value)
{
    // 0 stands for "no clock known"; the kernel must never be handed it.
    if (value == 0)
        return;
    const QString path = DevicePaths::cccrFile();
    const QByteArray nativePath = QFile::encodeName(path);
    if (::access(nativePath.constData(), F_OK) != 0)
        return;
    const QByteArray text = QString::asprintf("%08X\n", static_cast<unsigned int>(value)).toLatin1();
    const bool ok = ::access(nativePath.constData(), W_OK) == 0
                        ? writeClockDirectly(nativePath, text)
                        : writeClockThroughSudo(path, text);
    if (!ok)
        qWarning().noquote() << "setCccr(): could not set the CPU clock to" << text.trimmed();
}

int setMixerVolume(int percent)
{
    const int p = qBound(0, percent, 100);
    int word = p | (p << 8);
    const int fd = openMixer();
    if (fd < 0)
        return -1;
    if (::ioctl(fd, SOUND_MIXER_WRITE_VOLUME, &word) == -1)
        qDebug().noquote() << "Unable to set volume.";
    ::close(fd);
    return p;
}

int getMixerVolume()
{
    const int fd = openMixer();
    if (fd < 0)
        return -1;
    int word = 0;
    if (::ioctl(fd, SOUND_MIXER_READ_VOLUME, &word) == -1) {
        qDebug().noquote() << "Unable to read volume.";
        ::close(fd);
        return -1;
    }
    ::close(fd);
    return ((word & 0xff) + ((word >> 8) & 0xff)) >> 1;
}
