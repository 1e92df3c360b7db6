#pragma once

#include <QString>

// Where the device's control files are: the CPU-clock file and the mixer.
// A desktop has neither; a test points them at files of its own.
namespace DevicePaths {

QString cccrFile();          // default "/proc/cccr_change"
void setCccrFile(const QString &path);
QString mixerDevice();       // default "/dev/mixer"
void setMixerDevice(const QString &path);

} // namespace DevicePaths
