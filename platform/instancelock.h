#pragma once

#include <QString>

// The one running copy of an application on this user's bus: a lock file in
// the QCop runtime folder, held for as long as the process lives (the system
// lets it go when the process ends, however it ends). Of two copies started
// at the same moment exactly one holds it.
class InstanceLock
{
public:
    explicit InstanceLock(const QString &name);
    ~InstanceLock();

    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // False when another process holds it. True also when the runtime folder
    // cannot be used: the bus then stays inside each process, and there is
    // nobody to hand anything to.
    bool isHeld() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = true;
};
