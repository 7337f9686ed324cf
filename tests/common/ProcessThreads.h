#pragma once
// How many threads the process runs, this one included.

#include <dirent.h>

namespace test_common
{
inline int ProcessThreads()
{
    int threads = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const dirent* entry = readdir(tasks))
            threads += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return threads;
}
} // namespace test_common
