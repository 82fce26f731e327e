// Records of the NMR-relaxation mode: the analysis of the rotational
// diffusion tensor, the dipole set of a case and the relaxation results of
// the latest field strength.

#ifndef ZORFATOM_NMR_RECORDS_H
#define ZORFATOM_NMR_RECORDS_H

#include <array>
#include <string>
#include <vector>

namespace zorfatom {

// Dipoles of a case (real ones; the three principal axes follow them).
constexpr int kMaxDipoles = 2000;
// Rows of the dipole tables: the real dipoles and the three artificial ones.
constexpr int kDipoleRows = kMaxDipoles + 3;
// Field strengths of one case.
constexpr int kMaxFields = 8;
// Frequencies of the spectral-density table.
constexpr int kMaxFrequencies = 10;
// Components of a vector that could not be formed: far from unit length.
constexpr float kMissing = -9.99f;

// Channels of the NMR steps.
constexpr int kDipoleFile = 8;
constexpr int kBondFile = 14;
constexpr int kRelaxTable = 20;

// Analysis of the rotational diffusion tensor, 20 reals (position p at
// v[p-1]): 1 anisotropy (1/s), 2 harmonic mean of the five relaxation times
// (s), 3-5 principal values ascending (1/s), 6-14 principal axes (component
// k of axis i at position 5 + i + 3(k-1)), 15-17 Euler angles theta, phi,
// psi of the principal frame (degrees), 18 2Dz/(Dx+Dy), 19 Dx/Dy,
// 20 rhombicity.
struct Rotatanis {
    std::array<float, 20> v{};
    float& lambda(int i) { return v[static_cast<std::size_t>(1 + i)]; }
    float lambda(int i) const { return v[static_cast<std::size_t>(1 + i)]; }
    float& axis(int i, int k) { return v[static_cast<std::size_t>(4 + i + 3 * (k - 1))]; }
    float axis(int i, int k) const { return v[static_cast<std::size_t>(4 + i + 3 * (k - 1))]; }
};

// The dipole set of a case, rows 1 to NDIP real dipoles, NDIP+1 to NDIP+3
// the principal axes.
struct Dipoledata {
    Dipoledata()
        : IRES(kDipoleRows, 0), chain(kDipoleRows, "   "), resname(kDipoleRows, "   "),
          VALID(kDipoleRows, 0), DIP(kDipoleRows, {kMissing, kMissing, kMissing}) {}
    int NDIP = 0;
    std::vector<int> IRES;                   // residue number (0: user dipole)
    std::vector<std::string> chain;          // chain identifier in the first character
    std::vector<std::string> resname;        // "N/A" for user dipoles
    std::vector<int> VALID;                  // 1 valid, 0 not
    std::vector<std::array<float, 3>> DIP;   // unit vectors x, y, z
    // Dipole set of the case (0: none asked for) and, for set 9, the file.
    int IFLAG = 0;
    std::string userfile;
};

// Relaxation results of the latest field strength; per-dipole rows as in
// `Dipoledata`.
struct Nmrrelax {
    Nmrrelax()
        : T1(kDipoleRows, 0.0f), T2(kDipoleRows, 0.0f), RNOE(kDipoleRows, 0.0f),
          T1T2(kDipoleRows, 0.0f), NABLA(kDipoleRows, 0.0f), TMEAN(kDipoleRows, 0.0f),
          TINI(kDipoleRows, 0.0f), SPECDEN(kDipoleRows), rotated(kDipoleRows) {}
    float B = 0.0f;       // field strength, T
    float gammaH = 0.0f;  // rad/(s T)
    float gammaX = 0.0f;  // rad/(s T)
    float r = 0.0f;       // H-X distance, cm
    float csa = 0.0f;     // chemical-shift anisotropy (dimensionless)
    float omegaH = 0.0f;  // rad/s
    float nuH = 0.0f;     // MHz
    float omegaX = 0.0f;  // rad/s
    float c2 = 0.0f;      // (2/15) omegaX^2 csa^2
    float d2 = 0.0f;      // 0.1 (hbar gammaH' gammaX' / r^3)^2
    std::vector<float> T1, T2, RNOE, T1T2, NABLA;
    float meanT1T2 = 0.0f;
    std::vector<float> TMEAN, TINI;
    int NFREQ = 6;
    std::array<float, kMaxFrequencies> FREQ{};
    std::vector<std::array<float, kMaxFrequencies>> SPECDEN;
    std::vector<std::array<float, 3>> rotated;
};

}  // namespace zorfatom

#endif
