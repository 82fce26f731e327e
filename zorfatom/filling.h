// Minibead filling of the primary model on a hexagonal close-packed lattice
// and its rough shell: the filling beads at the surface.

#ifndef ZORFATOM_FILLING_H
#define ZORFATOM_FILLING_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "context.h"

namespace zorfatom {

// Points sorted into cubic cells, for the searches of the filling and the
// shell: every point within `reach` of a query lies in the 27 cells around
// the query's cell.  Built with a cell edge of at least `reach`.
class CellGrid {
public:
    void build(int n, const float* x, const float* y, const float* z, float reach);
    // Calls f(index) for every point in the cells around (px, py, pz), in no
    // particular order, until f returns true; returns whether one did.
    template <class F>
    bool any(float px, float py, float pz, F&& f) const;

private:
    double edge_ = 1.0;
    double ox_ = 0.0, oy_ = 0.0, oz_ = 0.0;
    int nx_ = 0, ny_ = 0, nz_ = 0;
    std::vector<int> start_;   // first slot of each cell, one more at the end
    std::vector<int> index_;   // point indices, cell by cell
    int cell(double p, double o, int n) const;
};

// Inside test of a point against the primary spheres, by a scan in their
// order: 1 when the point lies strictly inside one of them, else 0.
void pntprt(float x, float y, float z, int& flag, int NPRIM, const float* XP, const float* YP,
            const float* ZP, const float* RP);

// Lattice filling of the primary model for one minibead radius into
// `filling`, its volume, and its centre, gyration tensor and radius of
// gyration (through `cafill`) into `rescalfil`.  Stops the run when the
// filling exceeds its capacity.  `report` > 0 names a channel for a report
// (every caller passes -1).
void rfill(Context& ctx, float sigma, int report);

// Centre, gyration tensor and radius of gyration of the filling model.
void cafill(Context& ctx, float sigma, int report);

// Fills the primary model for sigma and keeps the filling beads with at most
// 12 beads (themselves included) within 2.2 sigma as the bead model of
// `coords` (radius sigma).  coords.N = -1 when the shell exceeds coords.NMAX.
void rshell(Context& ctx, float sigma, int report);

// Per bead of a set of n points: the number of points j (itself included)
// with |dx|, |dy|, |dz| <= reach and dx^2 + dy^2 + dz^2 <= reach2.
void countNeighbours(int n, const float* x, const float* y, const float* z, float reach,
                     float reach2, std::vector<int>& count, CellGrid& grid);

// The hexagonal close-packed lattice of a filling of the box (Bx, By, Bz)
// with minibeads of radius sigma: NX points per row, NY rows per layer, NZ
// layers (the box enlarged by 2 sigma along each axis).  Returns false when
// the lattice would hold more points than an int counts.
bool latticeCounts(const std::array<float, 3>& box, float sigma, int& NX, int& NY, int& NZ);

// Volume of a filling of n points of the close-packed lattice of minibeads
// of radius sigma: each point stands for the 4 sqrt(2) sigma^3 of its cell.
inline float latticeVolume(int n, float sigma) {
    constexpr float kCellPerSigma3 = 5.6568542f;   // 4 sqrt(2)
    return static_cast<float>(n) * (kCellPerSigma3 * (sigma * sigma * sigma));
}

// The arrays of the filling model at their capacity (on first use).
inline void sizeFilling(Filling& f) {
    if (f.XF.size() < static_cast<std::size_t>(kFillingCapacity)) {
        f.XF.resize(kFillingCapacity);
        f.YF.resize(kFillingCapacity);
        f.ZF.resize(kFillingCapacity);
        f.RF.resize(kFillingCapacity);
    }
}

// A filling point found inside beyond the capacity: the message on the
// screen, then the run stops.
[[noreturn]] void fillingCapacityStop(fortio::Units& u, int count, int capacity);

// Calls visit(x, y, z) for every lattice point in the filling order: layers,
// rows, points.  Neighbouring points lie 2 sigma apart; rows are shifted by
// sigma along x, every second layer by (sigma, sigma/sqrt 3).
template <class F>
void forEachLatticePoint(int NX, int NY, int NZ, float sigma, F&& visit);

// ------------------------------------------------------------ details

inline int CellGrid::cell(double p, double o, int n) const {
    const double c = std::floor((p - o) / edge_);
    if (c < -1.0) return -2;
    if (c > static_cast<double>(n)) return n + 1;
    return static_cast<int>(c);
}

template <class F>
bool CellGrid::any(float px, float py, float pz, F&& f) const {
    if (nx_ == 0) return false;
    const int cx = cell(px, ox_, nx_), cy = cell(py, oy_, ny_), cz = cell(pz, oz_, nz_);
    const int x0 = std::max(cx - 1, 0), x1 = std::min(cx + 1, nx_ - 1);
    const int y0 = std::max(cy - 1, 0), y1 = std::min(cy + 1, ny_ - 1);
    const int z0 = std::max(cz - 1, 0), z1 = std::min(cz + 1, nz_ - 1);
    for (int k = z0; k <= z1; ++k)
        for (int j = y0; j <= y1; ++j) {
            const std::size_t row = (static_cast<std::size_t>(k) * ny_ + j) * nx_;
            const int first = start_[row + x0], last = start_[row + x1 + 1];
            for (int s = first; s < last; ++s)
                if (f(index_[s])) return true;
        }
    return false;
}

template <class F>
void forEachLatticePoint(int NX, int NY, int NZ, float sigma, F&& visit) {
    // Lattice constants, rounded to single precision.
    constexpr float kSqrt3 = 1.7320508f;
    constexpr float kSqrt8over3 = 1.6329932f;
    constexpr float kInvSqrt3 = 0.5773503f;
    for (int k = 1; k <= NZ; ++k) {
        const float zk = sigma + kSqrt8over3 * sigma * static_cast<float>(k - 1);
        for (int j = 1; j <= NY; ++j) {
            const float yj = sigma + kSqrt3 * sigma * static_cast<float>(j - 1);
            for (int i = 1; i <= NX; ++i) {
                float x = (j % 2 == 1) ? sigma * static_cast<float>(2 * i - 1)
                                       : sigma * static_cast<float>(2 * i - 2);
                float y = yj;
                if (k % 2 == 0) {
                    x = x + sigma;
                    y = y + sigma * kInvSqrt3;
                }
                visit(x, y, zk);
            }
        }
    }
}

}  // namespace zorfatom

#endif
