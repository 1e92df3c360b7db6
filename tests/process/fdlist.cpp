// Prints the descriptors this program holds, apart from the one it uses to
// list them: what a child of the process layer inherited.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <vector>
#include <algorithm>

int main()
{
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return 2;
    const int own = dirfd(dir);
    std::vector<int> fds;
    while (struct dirent *entry = readdir(dir)) {
        char *end = nullptr;
        const long fd = strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own)
            continue;
        fds.push_back(int(fd));
    }
    closedir(dir);
    std::sort(fds.begin(), fds.end());
    for (size_t i = 0; i < fds.size(); ++i)
        printf(i ? " %d" : "%d", fds[i]);
    printf("\n");
    return 0;
}
