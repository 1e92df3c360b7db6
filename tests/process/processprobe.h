#pragma once

// Helpers the process tests share: what the test program holds open, which
// of its children are zombies, and a process that shows its descriptors.

#include "oprocess.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace processprobe {

inline QList<int> openDescriptors()
{
    QList<int> fds;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return fds;
    const int own = dirfd(dir);
    while (struct dirent *entry = readdir(dir)) {
        char *end = nullptr;
        const long fd = strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && fd != own)
            fds.append(int(fd));
    }
    closedir(dir);
    std::sort(fds.begin(), fds.end());
    return fds;
}

inline int zombieChildren()
{
    int count = 0;
    const pid_t self = getpid();
    DIR *dir = opendir("/proc");
    if (!dir)
        return -1;
    while (struct dirent *entry = readdir(dir)) {
        char *end = nullptr;
        strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0')
            continue;
        char path[300];
        snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        FILE *file = fopen(path, "re");
        if (!file)
            continue;
        char line[1024];
        const bool got = fgets(line, sizeof line, file) != nullptr;
        fclose(file);
        if (!got)
            continue;
        // The name in parentheses may hold blanks; the fields follow the last ')'.
        const char *close = strrchr(line, ')');
        char state = 0;
        int ppid = 0;
        if (close && sscanf(close + 1, " %c %d", &state, &ppid) == 2 && state == 'Z'
            && ppid == self)
            ++count;
    }
    closedir(dir);
    return count;
}

// Exposes the descriptor fields, so that a test can see them reset.
class ProbeProcess : public OProcess
{
public:
    using OProcess::OProcess;
    QList<int> descriptorFields() const
    {
        return {inPair[0], inPair[1], outPair[0], outPair[1], errPair[0], errPair[1]};
    }
    int channels() const { return int(communication); }
    bool hasNotifiers() const { return stdinNotifier || stdoutNotifier || stderrNotifier; }
};

} // namespace processprobe
