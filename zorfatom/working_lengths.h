// Lengths of a model in a working unit for sums over their powers.
//
// A bead model may come in any length unit: its radii are about 2E-8 in
// centimetres and 4E-10 in metres.  Sums over powers of its lengths (r^3,
// r^6, r^3 d^2, the square of a volume) then leave the range of single
// precision: r^6 of such a bead is below the smallest float.  The routines
// that form such sums work on the lengths multiplied by a power of two that
// brings the largest radius into [1, 2), and turn their results back into
// the model's unit.  A multiplication by a power of two is exact, so a
// model whose largest radius already lies within 2^-10 and 2^10 units (the
// Ångström and the nanometre, among others) is worked on exactly as it is
// given, and any other model exactly as its copy in the working unit would
// be.

#ifndef ZORFATOM_WORKING_LENGTHS_H
#define ZORFATOM_WORKING_LENGTHS_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "covolume.h"

namespace zorfatom {

// The power of two 2^k by which lengths whose largest magnitude is `rmax`
// are multiplied: k brings rmax into [1, 2); k = 0 when rmax lies within
// 2^-10 and 2^10 or is not positive.
inline int workingExponentOf(float rmax) {
    if (!(rmax > 0.0f) || (rmax >= 0x1p-10f && rmax <= 0x1p10f)) return 0;
    int e2 = 0;
    std::frexp(rmax, &e2);   // rmax = m 2^e2, m in [0.5, 1)
    return std::clamp(1 - e2, -120, 120);
}

// The largest finite magnitude among the N lengths e, 0 when there is none.
inline float largestLength(const float* e, int N) {
    float rmax = 0.0f;
    for (int i = 0; i < N; ++i)
        if (std::isfinite(e[i])) rmax = std::max(rmax, std::fabs(e[i]));
    return rmax;
}

// The power of two 2^k by which the lengths of a model with the N radii e
// are multiplied; k = 0 when the largest finite radius lies within 2^-10
// and 2^10 or no radius is positive.
inline int workingExponent(const float* e, int N) { return workingExponentOf(largestLength(e, N)); }

// A set of spheres in the working unit: the set itself when its exponent
// is 0, else a copy with every length multiplied by 2^exponent.
class WorkingSpheres {
public:
    explicit WorkingSpheres(const SphereSet& s) : exponent(workingExponent(s.r, s.n)) {
        set = s;
        if (exponent == 0 || s.n <= 0) return;
        const std::size_t n = static_cast<std::size_t>(s.n);
        x_.resize(n);
        y_.resize(n);
        z_.resize(n);
        r_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            x_[i] = toWorking(s.x[i]);
            y_[i] = toWorking(s.y[i]);
            z_[i] = toWorking(s.z[i]);
            r_[i] = toWorking(s.r[i]);
        }
        set = {s.n, x_.data(), y_.data(), z_.data(), r_.data()};
    }
    WorkingSpheres(const WorkingSpheres&) = delete;
    WorkingSpheres& operator=(const WorkingSpheres&) = delete;

    // A value of dimension length^power from the model's unit into the
    // working unit, and back.
    float toWorking(float v, int power = 1) const { return std::ldexp(v, power * exponent); }
    float toModel(float v, int power = 1) const { return std::ldexp(v, -power * exponent); }

    // The working unit in cm, from the model's unit L in cm.
    float unitCm(float L) const { return std::ldexp(L, -exponent); }

    int exponent;
    SphereSet set;

private:
    std::vector<float> x_, y_, z_, r_;
};

}  // namespace zorfatom

#endif
