// Records of the subunit mode: the model of ellipsoids, cylinders and extra
// beads read from the subunit file, and the subunit of the inside test.

#ifndef ZORFATOM_SUBUNIT_RECORDS_H
#define ZORFATOM_SUBUNIT_RECORDS_H

#include <array>

namespace zorfatom {

// Subunits of a model, extra beads of a model, and the two together.
constexpr int kMaxSubunits = 1000;
constexpr int kMaxExtraBeads = 1000;

// Subunit types: 0 extra bead (sphere), 1 prolate ellipsoid of revolution,
// 2 open cylinder, 3 oblate ellipsoid of revolution, 4 closed cylinder.
enum SubunitType : int {
    kExtraBead = 0,
    kProlate = 1,
    kOpenCylinder = 2,
    kOblate = 3,
    kClosedCylinder = 4,
};

// The subunit model.  Entries NSUB+1 .. NSUB+NEXTRA of the subunit arrays
// hold the extra beads as subunits of type 0 (angles 0, both semi-axes the
// bead's radius).  Lengths in A; THETA and PHI in radians once read.
struct Zorfaell {
    int NSUB = 0;
    std::array<int, kMaxSubunits> ITYPE{};
    std::array<float, kMaxSubunits> XCEN{}, YCEN{}, ZCEN{};
    std::array<float, kMaxSubunits> THETA{}, PHI{};
    std::array<float, kMaxSubunits> SEMILONG{}, SEMISHORT{};
    int NEXTRA = 0;
    std::array<float, kMaxExtraBeads> XEXTRA{}, YEXTRA{}, ZEXTRA{}, REXTRA{};
    float S2 = 0.0f;   // mean-square radius of the model, A^2
    float V = 0.0f;    // volume, A^3
    float S = 0.0f;    // surface (extra beads not included), A^2
};

// The subunit of the inside test: its type, the semi-axis along its axis and
// the semi-axis across it.
struct Internal {
    int type = 0;
    float along = 0.0f;
    float across = 0.0f;
};

}  // namespace zorfatom

#endif
