// Preloaded into the keyed file tests' second process to kill it at a chosen step: every
// call that puts files in place or on the disk (fsync, fdatasync, rename, renameat,
// unlink) is two steps, before it and after it, and the process ends with SIGKILL at step
// KEYEDFILE_KILL_AT (counted from 1). Unset, it only counts.
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

long steps = 0;

void step()
{
    static const long killAt = [] {
        const char *at = getenv("KEYEDFILE_KILL_AT");
        return at ? atol(at) : 0L;
    }();
    if (++steps == killAt)
        kill(getpid(), SIGKILL);
}

template <typename F>
F real(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int fsync(int fd)
{
    static auto next = real<int (*)(int)>("fsync");
    step();
    const int rc = next(fd);
    step();
    return rc;
}

int fdatasync(int fd)
{
    static auto next = real<int (*)(int)>("fdatasync");
    step();
    const int rc = next(fd);
    step();
    return rc;
}

int rename(const char *from, const char *to)
{
    static auto next = real<int (*)(const char *, const char *)>("rename");
    step();
    const int rc = next(from, to);
    step();
    return rc;
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    static auto next = real<int (*)(int, const char *, int, const char *)>("renameat");
    step();
    const int rc = next(fromDir, from, toDir, to);
    step();
    return rc;
}

int unlink(const char *path)
{
    static auto next = real<int (*)(const char *)>("unlink");
    step();
    const int rc = next(path);
    step();
    return rc;
}

} // extern "C"
