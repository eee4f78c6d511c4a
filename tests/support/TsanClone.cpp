// Linked into the test programs of a ThreadSanitizer build only.
//
// QProcess starts its child with clone(CLONE_VM | CLONE_VFORK): the child runs in the parent's
// memory until it executes its program. ThreadSanitizer's clone wrapper takes every clone for a
// fork and lets the child update the state it keeps for the calling thread, in memory that is still
// the parent's: once other threads run, that leaves the parent's calling thread with its memory
// accesses and its synchronisation ignored for good, and no thread may start afterwards. Every
// hand-off through that thread then reads as a race between the threads on either side, and
// races of its own go unseen. Without CLONE_VM the child has a copy of the memory, as after a
// fork, and the parent's state stays its own; CLONE_VFORK still holds the parent until the child
// executes, and QProcess's child reports to the parent through pipes only.

#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

extern "C" int clone(int (*aFunction)(void *), void *aStack, int aFlags, void *aArgument, ...)
{
    va_list rest;
    va_start(rest, aArgument);
    auto *parentTid = va_arg(rest, pid_t *);
    void *tls = va_arg(rest, void *);
    auto *childTid = va_arg(rest, pid_t *);
    va_end(rest);
    using TClone = int (*)(int (*)(void *), void *, int, void *, pid_t *, void *, pid_t *);
    static const auto next = reinterpret_cast<TClone>(dlsym(RTLD_NEXT, "clone"));
    if ((aFlags & (CLONE_VM | CLONE_VFORK)) == (CLONE_VM | CLONE_VFORK) && !(aFlags & CLONE_THREAD))
        aFlags &= ~CLONE_VM;
    return next(aFunction, aStack, aFlags, aArgument, parentTid, tls, childTid);
}
