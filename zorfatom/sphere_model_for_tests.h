// Tests of the routines that take a set of spheres: a SphereModel holds the
// centres and radii built up sphere by sphere and lends them as a SphereSet.

#ifndef ZORFATOM_SPHERE_MODEL_FOR_TESTS_H
#define ZORFATOM_SPHERE_MODEL_FOR_TESTS_H

#include <vector>

#include "covolume.h"

namespace zorfatom {

struct SphereModel {
    std::vector<float> x, y, z, r;
    SphereSet set() const { return {static_cast<int>(x.size()), x.data(), y.data(), z.data(), r.data()}; }
    void add(float px, float py, float pz, float pr) {
        x.push_back(px);
        y.push_back(py);
        z.push_back(pz);
        r.push_back(pr);
    }
};

}  // namespace zorfatom

#endif
