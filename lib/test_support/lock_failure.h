// Tests of what takes file locks, when the system gives none (a file
// system without locks, such as some network folders): failLocks makes
// every flock(2) of the calling process, and of the programs that it then
// starts, fail with ENOLCK ("No locks available").  It cannot be undone:
// it is for a process of the test's own (a ChildProcess, or the SETUP of
// startProgram).

#ifndef TEST_SUPPORT_LOCK_FAILURE_H
#define TEST_SUPPORT_LOCK_FAILURE_H

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>

#if defined(__x86_64__)
#define TEST_SUPPORT_LOCK_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define TEST_SUPPORT_LOCK_ARCH AUDIT_ARCH_AARCH64
#endif

// Whether failLocks can work on this machine's architecture.
inline bool locksCanBeMadeToFail() {
#ifdef TEST_SUPPORT_LOCK_ARCH
    return true;
#else
    return false;
#endif
}

// True when every later flock(2) of this process fails with ENOLCK.
inline bool failLocks() {
#ifdef TEST_SUPPORT_LOCK_ARCH
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TEST_SUPPORT_LOCK_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOLCK),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    return false;
#endif
}

#endif
