// ptrace_support.h - shared by the tests that stop a process at its system
// calls to kill it there or make a call fail (the save, the recovery journal,
// helper). They stop on x86-64 system call numbers only, and a container may
// forbid tracing altogether; those tests skip when this says no.
#pragma once

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

// True when a child of this process may be traced here.
inline bool can_trace() {
#if !defined(__x86_64__)
    return false;
#else
    const pid_t pid = fork();
    if (pid == 0) _exit(ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}
