// Fixed array limits of zorfatom.  Every routine that indexes an array of
// these sizes checks against the named constant.

#ifndef ZORFATOM_LIMITS_H
#define ZORFATOM_LIMITS_H

#include <cstddef>
#include <cstdint>

namespace zorfatom {

// Declared length of the bead arrays of `coords` (x, y, z, r); every routine
// addresses the coordinate table with this leading dimension.
constexpr int kCoordsLength = 20000;

// Bead capacity of a case: 20000 with the double-sum type 3, else 2000.
constexpr int kNmaxDoubleSum = 20000;
constexpr int kNmaxDirect = 2000;

// The packed upper triangle of the largest supermatrix, order 6000
// (6000 * 6001 / 2 reals): at most 2000 beads.
constexpr std::size_t kSupermatrixCapacity = 18003000;

// Number of packed elements of a symmetric matrix of order n (n >= 0),
// computed in 64 bits so that no bead count can overflow it.
constexpr std::int64_t packedSize(std::int64_t n) { return n * (n + 1) / 2; }

}  // namespace zorfatom

#endif
