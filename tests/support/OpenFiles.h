// Room for many sockets in one process: tests and benchmarks that hold thousands of connections
// on both ends need more than a usual soft limit of open files.
#pragma once

#include <sys/resource.h>

// Raises the soft limit of open files to at least `wanted` where the hard limit allows; false
// when it does not.
inline bool AllowOpenFiles(rlim_t wanted)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur >= wanted)
        return true;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted)
        return false;
    limit.rlim_cur = wanted;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}
