// The hydrodynamic interaction supermatrix of a bead model and its inverse.
//
// For N beads the supermatrix has order 3N; its 3x3 block (I, J) couples the
// force on bead J to the velocity of bead I.  Reduced units: lengths in the
// model's own unit, 6*pi*eta = 1 and kT = 1, so an isolated bead of radius e
// has mobility 1/e.  The matrix is symmetric and kept as its packed upper
// triangle, column after column: element (r, c) with r <= c (1-based) sits at
// position r + c(c-1)/2.  Row and column 3(i-1)+k belong to coordinate k
// (x, y, z) of bead i.

#ifndef ZORFATOM_SUPERMATRIX_H
#define ZORFATOM_SUPERMATRIX_H

#include <cstddef>
#include <memory>
#include <vector>

namespace zorfatom {

// A 3x3 block, column by column: bb[k + 3*l] is element (k+1, l+1).
using Block = float[9];

// The supermatrix record: the packed array, allocated once per run, and the
// full-storage work area of the inversion (grown on demand, never shrunk).
struct Supermatrix {
    Supermatrix();
    float* data() { return a_.get(); }
    std::size_t capacity() const { return capacity_; }
    std::vector<float> work;   // full column-major copy used by invsto_d
    std::vector<float> rhs;    // right-hand sides and solutions of the factorisation

    // Full column-major storage of at least `size` reals for the matrix and
    // its Cholesky factor, kept for the run and grown on demand.  Not
    // initialised: only the upper triangle is ever written and read, so the
    // pages of the lower one are never touched.
    float* factor(std::size_t size);

private:
    std::unique_ptr<float[]> a_;   // not initialised: every calculation writes it
    std::size_t capacity_;
    std::unique_ptr<float[]> factor_;
    std::size_t factorSize_ = 0;
};

// Fills the packed matrix of order 3N with the mobility supermatrix of the
// model: IND 0 the Oseen tensor, IND 1 the Rotne-Prager-Yamakawa tensor for
// unequal spheres (with its overlap form).  X is the coordinate table with
// leading dimension nmx (x, y, z columns one after the other), e the radii.
// Returns 0, or the number of bead pairs found at the same position; the
// first such pair (1-based, i > j) is stored in *coincident_i, *coincident_j
// when given.  Blocks of coincident pairs are left zero.
// Throws std::length_error when the matrix does not fit the capacity.
int build_d(float* packed, std::size_t capacity, int IND, int nmx, int N, const float* X,
            const float* e, int* coincident_i = nullptr, int* coincident_j = nullptr);

// The same matrix in full column-major storage with leading dimension lda
// (at least 3N): only the upper triangle (diagonal included) is written.
int build_full_d(float* a, std::size_t lda, int IND, int nmx, int N, const float* X,
                 const float* e, int* coincident_i = nullptr, int* coincident_j = nullptr);

// Stores the block of the pair (I, J), J <= I, in the upper triangle.
void place_d(int I, int J, const Block bb, float* packed, std::size_t capacity);

// Returns block (I, J) of the full symmetric matrix, for any I and J.
void pick_d(int I, int J, Block bb, const float* packed, std::size_t capacity);

// Replaces the packed matrix of order n by its inverse.  info1 is the status
// of the Cholesky factorisation, info2 that of the inversion (0 when the
// factorisation failed and no inversion was tried), in LAPACK's convention.
// The matrix is unpacked into full column-major storage (work, grown as
// needed; a local buffer when null), factorised and inverted there by the
// blocked LAPACK routines SPOTRF/SPOTRI, and the upper triangle of the
// inverse is packed back.
void invsto_d(float* packed, std::size_t capacity, int n, int& info1, int& info2,
              std::vector<float>* work = nullptr);

// The same contract through the packed LAPACK routines SPPTRF/SPPTRI
// (no work storage, several times slower on large matrices).
void invsto_d_packed(float* packed, std::size_t capacity, int n, int& info1, int& info2);

// Column offset of the packed storage: element (r, c), 0-based with r <= c,
// is at packedColumn(c) + r.
inline std::size_t packedColumn(std::size_t c) { return c * (c + 1) / 2; }

}  // namespace zorfatom

#endif
