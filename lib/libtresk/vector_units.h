// The widest vector unit of the processor that runs the program, for the
// few loops that keep a copy of their code for each width.  The arithmetic
// is the same in every copy (no fused multiply-add: the project compiles
// with -ffp-contract=off), so the results do not depend on the choice.

#ifndef LIBTRESK_VECTOR_UNITS_H
#define LIBTRESK_VECTOR_UNITS_H

// 512 with AVX-512F, 256 with AVX2, else 128 (SSE2); probed once.
inline int VECTORBITS() {
    static const int bits = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f")) return 512;
        if (__builtin_cpu_supports("avx2")) return 256;
        return 128;
    }();
    return bits;
}

#endif
