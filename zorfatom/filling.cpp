// Minibead filling on a hexagonal close-packed lattice, the properties of
// the filling model and the rough shell.

#include "filling.h"

#include <limits>
#include <cstdint>

namespace zorfatom {

namespace {

// Lattice constants, rounded to single precision.
constexpr float kSqrt3 = 1.7320508f;
// Layer spacing factor of the close-packed lattice. It must match the copy in forEachLatticePoint,
// or the counts from latticeCounts will not match the points that loop generates.
constexpr float kSqrt8over3 = 1.6329932f;
// Two filling beads are neighbours within this many minibead radii.
constexpr float kNeighbourFactor = 2.2f;

}  // namespace

// Resets the grid first, so for n <= 0 nx_ stays 0 and any() finds nothing. It then takes the
// bounding box, sizes the cells and sorts the point indices by cell with a counting sort.
void CellGrid::build(int n, const float* x, const float* y, const float* z, float reach) {
    nx_ = ny_ = nz_ = 0;
    start_.clear();
    index_.clear();
    if (n <= 0) return;
    double lo[3] = {x[0], y[0], z[0]}, hi[3] = {x[0], y[0], z[0]};
    for (int i = 1; i < n; ++i) {
        const double p[3] = {x[i], y[i], z[i]};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    // A cell edge a little above the reach keeps every point within reach
    // of a query in the neighbouring cells despite rounding; the edge grows
    // when the cells would far outnumber the points.
    edge_ = std::max(static_cast<double>(reach), 1e-6) * 1.0001 + 1e-6;
    // Caps the cell count at 8n + 64. Each pass scales the edge by the cube root of the excess,
    // times 1.01. For n = 10 the limit is 144; at 1152 cells the edge grows by 2 * 1.01, so each
    // axis count roughly halves.
    const double limit = 8.0 * n + 64.0;
    for (;;) {
        double cells = 1.0;
        // The per-axis counts are multiplied in double, so a tiny edge over a wide box cannot
        // overflow an int before the limit test.
        for (int a = 0; a < 3; ++a) cells *= std::floor((hi[a] - lo[a]) / edge_) + 1.0;
        if (cells <= limit) break;
        edge_ *= std::cbrt(cells / limit) * 1.01;
    }
    ox_ = lo[0];
    oy_ = lo[1];
    oz_ = lo[2];
    nx_ = static_cast<int>(std::floor((hi[0] - lo[0]) / edge_)) + 1;
    ny_ = static_cast<int>(std::floor((hi[1] - lo[1]) / edge_)) + 1;
    nz_ = static_cast<int>(std::floor((hi[2] - lo[2]) / edge_)) + 1;
    const std::size_t ncell = static_cast<std::size_t>(nx_) * ny_ * nz_;
    start_.assign(ncell + 1, 0);
    std::vector<std::size_t> home(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The clamp keeps a point at the upper bound in the last cell when rounding of (p - o) /
        // edge would give index nx_.
        const int cx = std::min(cell(x[i], ox_, nx_), nx_ - 1);
        const int cy = std::min(cell(y[i], oy_, ny_), ny_ - 1);
        const int cz = std::min(cell(z[i], oz_, nz_), nz_ - 1);
        home[i] = (static_cast<std::size_t>(cz) * ny_ + cy) * nx_ + cx;
        // Counts go one slot up, so the prefix sum below turns start_[c] into the first slot of
        // cell c and start_[ncell] into n.
        ++start_[home[i] + 1];
    }
    for (std::size_t c = 0; c < ncell; ++c) start_[c + 1] += start_[c];
    index_.resize(static_cast<std::size_t>(n));
    // A per-cell write cursor. Points are scattered in increasing index order, so each cell lists
    // its points in that order.
    std::vector<int> fill(start_.begin(), start_.end() - 1);
    for (int i = 0; i < n; ++i) index_[fill[home[i]]++] = i;
}

namespace {

// Strictly inside primary sphere s.
inline bool insideSphere(float x, float y, float z, float XP, float YP, float ZP, float r) {
    // Per-axis rejections skip most far spheres before the squared distance. The strict < puts a
    // point on the surface outside.
    const float dx = x - XP;
    if (std::fabs(dx) > r) return false;
    const float dy = y - YP;
    if (std::fabs(dy) > r) return false;
    const float dz = z - ZP;
    if (std::fabs(dz) > r) return false;
    return dx * dx + dy * dy + dz * dz < r * r;
}

}  // namespace

void pntprt(float x, float y, float z, int& flag, int NPRIM, const float* XP, const float* YP,
            const float* ZP, const float* RP) {
    // flag stays 0 when NPRIM <= 0.
    flag = 0;
    for (int i = 0; i < NPRIM; ++i) {
        if (insideSphere(x, y, z, XP[i], YP[i], ZP[i], RP[i])) {
            flag = 1;
            return;
        }
    }
}

void fillingCapacityStop(fortio::Units& u, int count, int capacity) {
    u.print(kScreen,
            "(' ERROR: NUMBER OF BEADS IN INITIAL FILLING MODEL=',I6,"
            "' GREATER THAN PROGRAM DIMENSION =',I7)",
            count, capacity);
    throw Stop{1};
}

// For box (10, 10, 10) and sigma 1: qx = 12 / 2 = 6, so NX = 6; qy = 10 / 1.732 = 5.77, so NY = 6;
// qz = 10 / 1.633 = 6.12, so NZ = 7.
bool latticeCounts(const std::array<float, 3>& box, float sigma, int& NX, int& NY, int& NZ) {
    // The box enlarged by 2 sigma; the rows and layers span the enlarged
    // extent less 2 sigma.
    const float two = 2.0f * sigma;
    const float ex = box[0] + two, ey = box[1] + two, ez = box[2] + two;
    const float qx = ex / two;
    const float qy = (ey - two) / (kSqrt3 * sigma);
    const float qz = (ez - two) / (kSqrt8over3 * sigma);
    // The negated < also rejects a NaN product.
    if (!(static_cast<double>(qx) * (static_cast<double>(qy) + 1.0) * (static_cast<double>(qz) + 1.0) <
          static_cast<double>(std::numeric_limits<int>::max())))
        return false;
    NX = static_cast<int>(qx);
    NY = static_cast<int>(qy) + 1;
    NZ = static_cast<int>(qz) + 1;
    return true;
}

void rfill(Context& ctx, float sigma, int report) {
    fortio::Units& u = ctx.units;
    const Primary& p = ctx.primary;
    Filling& f = ctx.filling;
    sizeFilling(f);
    // Written with ! so that a NaN sigma also fails.
    if (!(sigma > 0.0f) || !std::isfinite(sigma)) {
        u.print(kScreen, "(' ***ERROR: The minibead radius must be positive; SIGMA=',1P,E10.3)", sigma);
        throw Stop{1};
    }

    const std::array<float, 3> box = p.box;
    int NX = 0, NY = 0, NZ = 0;
    if (!latticeCounts(box, sigma, NX, NY, NZ)) {
        u.print(kScreen,
                "(' ***ERROR: The lattice of the filling model for SIGMA=',F8.4,/,"
                "'    has too many points: SIGMA must be increased')",
                sigma);
        throw Stop{1};
    }

    // A point inside a sphere lies within its radius of the centre, so a grid reach of the largest
    // radius puts every candidate sphere in the 27 cells. With no positive radius the grid is
    // built empty and nothing is filled.
    float rmax = 0.0f;
    for (int i = 0; i < p.NPRIM; ++i) rmax = std::max(rmax, p.RP[i]);
    CellGrid grid;
    grid.build(rmax > 0.0f ? p.NPRIM : 0, p.XP.data(), p.YP.data(), p.ZP.data(), rmax);

    int NFILL = 0;
    const float* XP = p.XP.data();
    const float* YP = p.YP.data();
    const float* ZP = p.ZP.data();
    const float* RP = p.RP.data();
    forEachLatticePoint(NX, NY, NZ, sigma, [&](float x, float y, float z) {
        const bool in = grid.any(x, y, z, [&](int s) {
            return insideSphere(x, y, z, XP[s], YP[s], ZP[s], RP[s]);
        });
        if (!in) return;
        // Checked before writing: NFILL equal to the capacity means the arrays are full, so the
        // point found is number NFILL + 1.
        if (NFILL == kFillingCapacity) fillingCapacityStop(u, NFILL + 1, kFillingCapacity);
        f.XF[NFILL] = x;
        f.YF[NFILL] = y;
        f.ZF[NFILL] = z;
        ++NFILL;
    });
    f.NFILL = NFILL;
    // The volume of the points inside, not the box's share of them: the
    // lattice reaches past the box, so the points tried fill more than it.
    ctx.rescalfil.VOLFILL = latticeVolume(NFILL, sigma);
    // Runs only after f.NFILL is set, since cafill reads it.
    cafill(ctx, sigma, report);
}

// Computes the centre as a mean, with each coordinate divided by n as it is added. The tensor is
// the mean outer product of deviations, stored column by column, and Rg is the square root of its
// trace. For points at x = 0 and x = 2, the centre is 1, T[0] = 1 and Rg = 1.
void cafill(Context& ctx, float /*sigma*/, int /*report*/) {
    const Filling& f = ctx.filling;
    Rescalfil& res = ctx.rescalfil;
    const int n = f.NFILL;
    // Cleared first, so an empty filling leaves zeros.
    res.T.fill(0.0f);
    res.Rg = 0.0f;
    if (n == 0) return;   // an empty filling has no size
    const float* c3[3] = {f.XF.data(), f.YF.data(), f.ZF.data()};
    const float rn = static_cast<float>(n);
    float c[3] = {0.0f, 0.0f, 0.0f};
    for (int a = 0; a < 3; ++a)
        for (int i = 0; i < n; ++i) c[a] += c3[a][i] / rn;
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            float s = 0.0f;
            for (int i = 0; i < n; ++i) s += (c3[k][i] - c[k]) * (c3[l][i] - c[l]);
            res.T[k + 3 * l] = s / rn;
        }
    res.Rg = std::sqrt(res.T[0] + res.T[4] + res.T[8]);
}

// Every point counts itself (distance 0). The grid must be built with a reach at least `reach`.
// The callback always returns false, so any() visits every candidate.
void countNeighbours(int n, const float* x, const float* y, const float* z, float reach,
                     float reach2, std::vector<int>& count, CellGrid& grid) {
    count.assign(static_cast<std::size_t>(n), 0);
    grid.build(n, x, y, z, reach);
    for (int i = 0; i < n; ++i) {
        const float xi = x[i], yi = y[i], zi = z[i];
        int c = 0;
        grid.any(xi, yi, zi, [&](int j) {
            const float dx = x[j] - xi;
            if (std::fabs(dx) > reach) return false;
            const float dy = y[j] - yi;
            if (std::fabs(dy) > reach) return false;
            const float dz = z[j] - zi;
            if (std::fabs(dz) > reach) return false;
            if (dx * dx + dy * dy + dz * dz <= reach2) ++c;
            return false;
        });
        count[i] = c;
    }
}

void rshell(Context& ctx, float sigma, int report) {
    rfill(ctx, sigma, report);
    const Filling& f = ctx.filling;
    Coords& c = ctx.coords;
    // On this lattice nearest beads lie 2 sigma apart and the next shell lies 2 sqrt(2) sigma ≈
    // 2.83 sigma apart. So 2.2 sigma takes in only the 12 nearest, and an interior bead counts 13
    // with itself.
    const float reach = kNeighbourFactor * sigma;
    std::vector<int> ncon;
    CellGrid grid;
    countNeighbours(f.NFILL, f.XF.data(), f.YF.data(), f.ZF.data(), reach, reach * reach, ncon, grid);
    int N = 0;
    for (int i = 0; i < f.NFILL; ++i) {
        // Beads with all 12 nearest present are interior and are left out. Only those missing a
        // neighbour form the shell.
        if (ncon[i] > 12) continue;
        // Tested before the next bead is stored, so at most NMAX beads are kept before N = -1
        // marks the overflow.
        if (N == c.NMAX) {
            c.N = N;
            ctx.units.print(kScreen,
                            "('    FOR SIGMA=',F7.2,/,'    NUMBER OF BEADS IN ROUGH SHELL MODEL',"
                            "' GREATER THAN PROGRAM DIMENSION=',I6)",
                            sigma, c.NMAX);
            c.N = -1;
            return;
        }
        // The increment comes first: the coordinate accessors take the count N, while r is
        // addressed at N - 1.
        ++N;
        c.x(N) = f.XF[i];
        c.y(N) = f.YF[i];
        c.z(N) = f.ZF[i];
        c.r[N - 1] = sigma;
    }
    c.N = N;
}

}  // namespace zorfatom
