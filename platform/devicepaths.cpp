/*
 * Keeps the clock-file and mixer paths in function-local statics, which the getters return and the
 * setters replace.
 */
#include "devicepaths.h"

namespace DevicePaths {

namespace {

// Built on first call, so the default is in place whenever a setter or getter first runs.
QString &cccrPath()
{
    static QString path = QStringLiteral("/proc/cccr_change");
    return path;
}

QString &mixerPath()
{
    static QString path = QStringLiteral("/dev/mixer");
    return path;
}

} // namespace

QString cccrFile()
{
    return cccrPath();
}

void setCccrFile(const QString &path)
{
    cccrPath() = path;
}

QString mixerDevice()
{
    return mixerPath();
}

void setMixerDevice(const QString &path)
{
    mixerPath() = path;
}

} // namespace DevicePaths
