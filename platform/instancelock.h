#pragma once

#include <QString>

// The one running copy of an application on this user's bus: a lock file in
// the QCop runtime folder, held for as long as the process lives (the system
// lets it go when the process ends, however it ends). Of two copies started
// at the same moment exactly one holds it. Where the lock cannot be taken
// in that folder (the lock is a folder, a link, another user's file), it is
// taken in the per-user fallback folder, where every copy of this user
// meets it too.
class InstanceLock
{
public:
    explicit InstanceLock(const QString &name);
    ~InstanceLock();

    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    enum class State {
        Held,           // this process is the one
        HeldElsewhere,  // another process of this user is
        Unavailable,    // no lock can be had here: nobody can tell
    };
    State state() const { return m_state; }
    bool isHeld() const { return m_state == State::Held; }
    // Unavailable: what each place met, for the user.
    QString error() const { return m_error; }

private:
    // False (and *why) when that folder's lock cannot be used.
    bool take(const QString &dir, const QString &name, QString *why);

    int m_fd = -1;
    State m_state = State::Unavailable;
    QString m_error;
};
