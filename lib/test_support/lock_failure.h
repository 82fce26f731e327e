// Tests of what takes file locks, when the system gives none (a file
// system without locks, such as some network folders): failLocks makes
// every flock(2) of the calling process, and of the programs that it then
// starts, fail with ENOLCK ("No locks available"); failFolderOpens makes
// the open of a folder to lock fail, as in a folder that may not be read.
// Neither can be undone: they are for a process of the test's own (a
// ChildProcess, or the SETUP of startProgram).

#ifndef TEST_SUPPORT_LOCK_FAILURE_H
#define TEST_SUPPORT_LOCK_FAILURE_H

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <fcntl.h>

#include <cerrno>
#include <cstddef>
#include <initializer_list>
#include <vector>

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

// Installs, on this process and the programs it starts, a seccomp filter
// that runs ON_CALL with the system call's number loaded (after a check of
// the architecture, whose other calls go through); true when it is in force.
inline bool installFilter(std::initializer_list<sock_filter> onCall) {
#ifdef TEST_SUPPORT_LOCK_ARCH
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TEST_SUPPORT_LOCK_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    filter.insert(filter.end(), onCall);
    const sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    static_cast<void>(onCall);
    return false;
#endif
}

// True when every later flock(2) of this process fails with ENOLCK.
inline bool failLocks() {
    return installFilter({
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOLCK),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    });
}

// True when every later open of a folder with O_DIRECTORY (openat(2)) by
// this process fails with EACCES, as in a folder that may not be read.
// Whatever opens folders so (a listing of a wildcard among them) fails.
inline bool failFolderOpens() {
    return installFilter({
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        // The low word of the flags (little-endian).
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 2 * sizeof(__u64)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_DIRECTORY, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    });
}

#endif
