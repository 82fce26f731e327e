// The widest vector unit of the processor that runs the program, for the
// few loops that keep a copy of their code for each width.  The arithmetic
// is the same in every copy (no fused multiply-add: the project compiles
// with -ffp-contract=off), so the results do not depend on the choice.

#ifndef LIBTRESK_VECTOR_UNITS_H
#define LIBTRESK_VECTOR_UNITS_H

#if defined(__x86_64__) || defined(__i386__)
// A function compiled for AVX-512, for AVX2 and for the base instruction
// set, the copy chosen once at load time.
#define VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
// A function compiled for AVX-512 or AVX2 only: called after VECTORBITS.
#define VECTOR_AVX512 __attribute__((target("avx512f")))
#define VECTOR_AVX2 __attribute__((target("avx2")))
#else
#define VECTOR_CLONES
#define VECTOR_AVX512
#define VECTOR_AVX2
#endif

// 512 with AVX-512F, 256 with AVX2, else 128; probed once.
inline int VECTORBITS() {
#if defined(__x86_64__) || defined(__i386__)
    static const int bits = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f")) return 512;
        if (__builtin_cpu_supports("avx2")) return 256;
        return 128;
    }();
    return bits;
#else
    return 128;
#endif
}

#endif
