// Tests that need a process whose system calls fail, or that ends at one:
// a seccomp filter set in that process (a child of the test), binding it
// and every process it starts, as a system that forbids those calls does.

#ifndef TEST_SUPPORT_SYSTEM_CALL_FILTER_H
#define TEST_SUPPORT_SYSTEM_CALL_FILTER_H

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <cstddef>

// Sets a filter whose RULES (COUNT classic BPF instructions, run with the
// number of the system call loaded and ending each path with a return)
// decide on each system call of this machine's kind; a call of another
// kind gets OTHERKIND.  No allocation, so that it can run between a fork
// and an exec.  False when no filter can be set here (or the machine's
// kind is not known).
inline bool filterSystemCalls(const sock_filter* rules, std::size_t count, unsigned otherKind) {
#if defined(__x86_64__)
    constexpr unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    constexpr std::size_t kCapacity = 32;
    sock_filter code[kCapacity] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, otherKind),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    constexpr std::size_t kPrefix = 4;
    if (count > kCapacity - kPrefix) return false;
    for (std::size_t k = 0; k < count; ++k) code[kPrefix + k] = rules[k];
    const sock_fprog filter{static_cast<unsigned short>(kPrefix + count), code};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

#endif
