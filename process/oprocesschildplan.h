#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <csignal>
#include <vector>

#include <sys/types.h>

// Everything a child needs between fork and exec, built beforehand: the
// child may only make async-signal-safe calls, so it must not allocate.
// prepare() is the whole of that work and touches nothing outside the plan,
// so what a start would run can be looked at without starting anything.
struct OProcessChildPlan
{
    std::vector<QByteArray> storage;
    std::vector<char *> argv;
    // "/bin/sh", a slot for the candidate, then argv's arguments: what a
    // candidate that is no executable format is handed to, as execvp does.
    std::vector<char *> shellArgv;
    std::vector<char *> envp;
    // Where the program is looked for, in order.
    std::vector<char *> candidates;
    const char *workingDirectory = nullptr;
    uid_t uid = 0;
    gid_t gid = 0;
    int statusRead = -1;
    int statusWrite = -1;
    sigset_t signalMask;

    // The program's arguments, or with useShell the one command `shell -c`
    // runs; the parent's environment (a null-terminated array, as environ)
    // with the overrides in place of the same names; the search path of the
    // overrides' PATH, else of the parent's, else /bin:/usr/bin. False with
    // *error set when nothing can be started (no arguments, no shell).
    bool prepare(const QList<QByteArray> &arguments, bool useShell, const QByteArray &shell,
                 const QMap<QString, QString> &environment, const QString &directory,
                 char *const *parentEnvironment, int *error);

    // A deep copy: a caller's array may be raw data without a terminating NUL.
    char *keep(const QByteArray &bytes)
    {
        storage.push_back(QByteArray(bytes.constData(), bytes.size()));
        return const_cast<char *>(storage.back().constData());
    }

    OProcessChildPlan() = default;
    OProcessChildPlan(const OProcessChildPlan &) = delete;
    OProcessChildPlan &operator=(const OProcessChildPlan &) = delete;
};
