// Principal frame of rotational diffusion, and the N-H, C-H or user dipoles
// of a case of the NMR-relaxation mode.

#include "nmr_dipoles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "case_steps.h"
#include "driver.h"
#include "eigen.h"
#include "nmr_relaxation.h"
#include "primary_model.h"
#include "screen_lines.h"
#include "text.h"

namespace zorfatom {

namespace {

constexpr int kLogAndResults[2] = {kLog, kResults};
constexpr int kScreenAndLog[2] = {kScreen, kLog};
constexpr float kDegrees = 57.295647f;   // degrees per radian
constexpr float kLargestComponent = 999.0f;   // of a user dipole vector

// ------------------------------------------------------------ rotani

// An angle in [0, 360) degrees from its cosine and the sign of its sine.
float turnAngle(float c, float s) {
    c = std::fmin(1.0f, std::fmax(-1.0f, c));
    const float a = std::acos(c) * kDegrees;
    return s < 0.0f ? 360.0f - a : a;
}

}  // namespace

void eulerAngles(const float axes[3][3], float& theta, float& phi, float& psi) {
    const float* x = axes[0];
    const float* y = axes[1];
    const float* z = axes[2];
    const float cost = std::fmin(1.0f, std::fmax(-1.0f, z[2]));
    const float sint = std::sqrt(1.0f - cost * cost);
    theta = std::acos(cost) * kDegrees;
    if (sint > 0.0f) {
        phi = turnAngle(-z[1] / sint, z[0] / sint);
        psi = turnAngle(y[2] / sint, x[2] / sint);
    } else {
        // Rotation about z alone: phi and psi add up (theta 0) or subtract
        // (theta 180); phi is taken as 0.
        phi = 0.0f;
        psi = cost > 0.0f ? turnAngle(x[0], x[1]) : turnAngle(x[0], -x[1]);
    }
}

void rotani(Context& ctx) {
    fortio::Units& u = ctx.units;
    Rotatanis& ra = ctx.rotatanis;
    const float* drr = &ctx.tens.v[9];   // column by column, 1/s

    for (int unit : kLogAndResults) {
        u.print(unit, R"fmt((1X,/,20X," ROTATIONAL DIFFUSION TENSOR"))fmt");
        for (int k = 0; k < 3; ++k)
            u.print(unit, "(20X,3(1P,E10.3),3X,3(1P,E10.3))", drr[k], drr[k + 3], drr[k + 6]);
    }

    // Principal values descending, then the first and third exchanged:
    // lambda1 <= lambda2 <= lambda3.
    float values[3];
    float V[9];   // row k: eigenvector k
    diann(drr, 3, 3, values, V);
    for (int i = 1; i <= 3; ++i) {
        const int from = 4 - i;
        ra.lambda(i) = values[from - 1];
        for (int k = 1; k <= 3; ++k) ra.axis(i, k) = V[(from - 1) + 3 * (k - 1)];
    }

    for (int unit : kLogAndResults) {
        u.print(unit,
                R"fmt((/,14X," Anisotropic rotational diffusion",/,/,14X,"Eigenvalue (s^-1)",5X,"-- Eigenvector ",12("-")))fmt");
        for (int i = 1; i <= 3; ++i)
            u.print(unit, "(10X,I1,6X,1P,E10.3,9X,3(0P,F9.4))", i, ra.lambda(i), ra.axis(i, 1),
                    ra.axis(i, 2), ra.axis(i, 3));
    }

    // Axis labels: z is the principal value farther from lambda2, x the
    // larger of the two others.
    int iz, ix, iy = 2;
    if (std::fabs(ra.lambda(2) - ra.lambda(3)) > std::fabs(ra.lambda(2) - ra.lambda(1))) {
        iz = 3;
        ix = 1;
    } else {
        iz = 1;
        ix = 3;
    }
    if (ra.lambda(2) > ra.lambda(ix)) {
        iy = ix;
        ix = 2;
    }
    const float Dx = ra.lambda(ix), Dy = ra.lambda(iy), Dz = ra.lambda(iz);
    ra.v[17] = 2.0f * Dz / (Dx + Dy);
    ra.v[18] = Dx / Dy;
    // An isotropic tensor has no rhombicity.
    const float away = Dz - (Dx + Dy) / 2.0f;
    ra.v[19] = away != 0.0f ? 1.5f * (Dy - Dx) / away : 0.0f;

    float axes[3][3];
    const int label[3] = {ix, iy, iz};
    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 3; ++k) axes[a][k] = ra.axis(label[a], k + 1);
    eulerAngles(axes, ra.v[14], ra.v[15], ra.v[16]);

    for (int unit : kLogAndResults) {
        u.print(unit,
                R"fmt((/,14X," Anisotropic rotational diffusion",/,/,14X,"Dx,Dy,Dz (s^-1)",5X,"-- Eigenvector ",12("-")))fmt");
        const char* const formats[3] = {R"fmt((9X,"Dz",6X,1P,E10.3,9X,3(0P,F9.4)))fmt",
                                        R"fmt((9X,"Dy",6X,1P,E10.3,9X,3(0P,F9.4)))fmt",
                                        R"fmt((9X,"Dx",6X,1P,E10.3,9X,3(0P,F9.4)))fmt"};
        const int order[3] = {iz, iy, ix};
        for (int n = 0; n < 3; ++n) {
            const int i = order[n];
            u.print(unit, formats[n], ra.lambda(i), ra.axis(i, 1), ra.axis(i, 2), ra.axis(i, 3));
        }
    }
    if (ctx.settings.modepub == 1) {
        for (int unit : kLogAndResults) {
            u.print(unit,
                    R"fmt((/,24X,"Dz/(.5+(Dx+Dy))=",F5.2,/,24X,"Dx/Dy=",F5.2,/,24X,"Rombicity=",F5.2))fmt",
                    ra.v[17], ra.v[18], ra.v[19]);
            u.print(unit,
                    R"fmt((/,14X,"Euler angles, degrees:",/,14X,"theta=",F6.1,"  phi=",F6.1,"  psi=",F6.1))fmt",
                    ra.v[14], ra.v[15], ra.v[16]);
        }
    }

    const float l1 = ra.lambda(1), l2 = ra.lambda(2), l3 = ra.lambda(3);
    float D = 0.0f, delta = 0.0f;
    rotationalMeanAndAnisotropy(l1, l2, l3, D, delta);
    ra.v[0] = delta;
    ctx.store.Dr = D;
    const float twoDelta = 2.0f * delta;
    float* tau = &ctx.properties.v[7];
    tau[0] = 1.0f / (6.0f * D - twoDelta);
    tau[1] = 1.0f / (3.0f * (l1 + D));
    tau[2] = 1.0f / (3.0f * (l2 + D));
    tau[3] = 1.0f / (3.0f * (l3 + D));
    tau[4] = 1.0f / (6.0f * D + twoDelta);
    ra.v[1] = 5.0f / (1.0f / tau[0] + 1.0f / tau[1] + 1.0f / tau[2] + 1.0f / tau[3] + 1.0f / tau[4]);

    for (int unit : kLogAndResults)
        u.print(unit,
                R"fmt((/,"      Rotational diffusion coefficient:",1P,E11.3," s-1",/,"      Rotational diffusion  anisotropy:",1P,E11.3," s-1",/,"                   Relaxation time (1):",1P,E11.3," s",/,"                   Relaxation time (2):",1P,E11.3," s",/,"                   Relaxation time (3):",1P,E11.3," s",/,"                   Relaxation time (4):",1P,E11.3," s",/,"                   Relaxation time (5):",1P,E11.3," s",/,"   Harm. mean relax.(correlation) time:",1P,E11.3," s"))fmt",
                D, delta, tau[0], tau[1], tau[2], tau[3], tau[4], ra.v[1]);
    u.print(kLog, R"fmt((/,/,"          Matrix which transforms from lab-system"," to rot-dif-system"))fmt");
    for (int i = 1; i <= 3; ++i)
        u.print(kLog, "(23X,3F8.4)", ra.axis(i, 1), ra.axis(i, 2), ra.axis(i, 3));
}

// ------------------------------------------------------------ nhchbn

namespace {

// The backbone atoms that the dipoles are formed from, in the order of the
// bond file's first table.
enum Atom { kN, kC, kCA, kCB, kH, kHA, kAtoms };
const char* const kAtomNames[kAtoms] = {" N  ", " C  ", " CA ", " CB ", " H  ", " HA "};

// Unit vectors of a residue: the dipole, then CA->N, C(previous)->N,
// CA->CB and CA->C, in the order of the bond file's second table.
enum Vec { kDip, kCAN, kCN, kCACB, kCAC, kVecs };

using Vec3 = std::array<float, 3>;
constexpr Vec3 kMissingVec = {kMissing, kMissing, kMissing};

struct Residue {
    int number = 0;
    char chain = ' ';
    std::string name = "   ";
    std::array<Vec3, kAtoms> atom;
    std::array<bool, kAtoms> present{};
    std::array<Vec3, kVecs> vec;
    std::array<bool, kVecs> formed{};
    Residue() {
        atom.fill(kMissingVec);
        vec.fill(kMissingVec);
    }
};

Vec3 diff(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The unit vector along v; false (v unusable) when v has no length.
bool unit(const Vec3& v, Vec3& out) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(len > 0.0f) || !std::isfinite(len)) return false;
    out = {v[0] / len, v[1] / len, v[2] / len};
    return true;
}

// Forms vector `which` of residue r as unit(a - b) when both atoms are there.
void form(Residue& r, Vec which, const Vec3& a, bool hasA, const Vec3& b, bool hasB) {
    if (hasA && hasB) r.formed[which] = unit(diff(a, b), r.vec[which]);
}

// The residue number of an atom record (columns 23-26, I4).
int residueNumber(const Context& ctx, const std::string& rec, int line) {
    int n = 0;
    try {
        fortio::Format::get("(I4)").read(std::vector<std::string>{rec.substr(22, 4)}, {n});
    } catch (const fortio::Error&) {
        throw fortio::Error("PDB file '" + trimBlanks(ctx.genfiles.strfile) + "', line " +
                            std::to_string(line) + ": the residue number (columns 23-26) '" +
                            trimBlanks(rec.substr(22, 4)) + "' is not an integer");
    }
    return n;
}

int atomOf(const std::string& rec) {
    for (int a = 0; a < kAtoms; ++a)
        if (rec.compare(12, 4, kAtomNames[a]) == 0) return a;
    return -1;
}

// One table of the bond file: its header, then per residue the
// identification and the six (or five) vectors that `vectors` picks.
template <class Pick>
void writeBondTable(fortio::Units& u, const char* header, const std::vector<Residue>& res, int nres,
                    Pick vectors) {
    u.print(kBondFile, header);
    for (int i = 1; i <= nres; ++i) {
        const Residue& r = res[static_cast<std::size_t>(i)];
        const std::string chain(1, r.chain);
        fortio::List line(i, chain, r.number, r.name);
        for (const Vec3& v : vectors(r)) line.add(fortio::items(v.data(), 3));
        u.write(kBondFile, "(1X,I3,1X,A1,1X,I3,1X,A3,3X,6(3F8.3,3X))", line);
    }
}

// Table 1: the atoms N, C, CA, CB, H and HA.
constexpr const char* kBondHeader1 =
    R"fmt((1X,"IRES",15X,"NITROGEN    ",15("-"),"CARBON (C=O)",15("-"),"CARBON-ALPHA",15("-"),"CARBON-BETA ",15("-"),"HYDROGEN-N  ",15("-"),"HYDROGEN-CA ",15("-")))fmt";
// Table 2: the dipole and the unit vectors it was formed from.
constexpr const char* kBondHeader2 =
    R"fmt((1X,"IRES",15X,"UNIT. DIPOLE",15("-"),"UNIT. CA- N ",15("-"),"UNIT. CO- N ",15("-"),"UNIT. CA- CB",15("-"),"UNIT. CA- CO",15("-")))fmt";

}  // namespace

void nhchbn(Context& ctx, int IFLAG, int channel, Dipoledata& dip) {
    fortio::Units& u = ctx.units;
    // Row 0 is not used: residue indices start at 1.
    std::vector<Residue> res(kMaxDipoles);

    char prevChain = '?';
    int prevNumber = 0;
    int offset = 0;
    int nres = 0;        // largest residue index met
    int passedOver = 0;  // atom records of residues without a row
    std::string rec;
    int line = 0;
    while (u.readRecord(channel, rec)) {
        ++line;
        rec.resize(80, ' ');
        // Only the first model of an ensemble: the one the hydrodynamic
        // model was built from.
        if (rec.compare(0, 6, "ENDMDL") == 0) break;
        if (rec.compare(0, 4, "ATOM") != 0) continue;
        // Of alternate locations the first ("A") only, as in the primary
        // model: positions of different conformers are never mixed.
        if (rec[16] != ' ' && rec[16] != 'A') continue;
        const int atom = atomOf(rec);
        if (atom < 0) continue;

        const char chain = rec[21];
        const int number = residueNumber(ctx, rec, line);
        if (chain != prevChain) {
            if (prevChain != '?') {
                offset += prevNumber;
                // A chain numbered from 0 or below (an expression tag)
                // would fall on the rows of the chains before it: it
                // continues after them instead.
                if (number + offset <= nres) offset = nres + 1 - number;
            }
            prevChain = chain;
        }
        prevNumber = number;
        const int index = number + offset;
        if (index <= 0) {
            ++passedOver;
            continue;
        }
        if (index >= kMaxDipoles) {
            u.printList(kScreen, " Maximum number of bonds", kMaxDipoles, " exceeded");
            throw Stop{1};
        }
        Residue& r = res[static_cast<std::size_t>(index)];
        r.number = number;
        r.chain = chain;
        r.name = rec.substr(17, 3);
        for (int k = 0; k < 3; ++k) r.atom[atom][k] = pdbCoordinate(ctx, rec, line, k);
        r.present[atom] = true;
        if (index > nres) nres = index;
    }
    if (passedOver > 0)
        u.print(kLog, "(' Atom records of residues numbered 0 or below, left out:',I7)", passedOver);

    writeBondTable(u, kBondHeader1, res, nres, [](const Residue& r) -> const auto& { return r.atom; });

    for (int i = 1; i <= nres; ++i) {
        Residue& r = res[static_cast<std::size_t>(i)];
        const auto& a = r.atom;
        const auto& p = r.present;
        switch (IFLAG) {
            case 2: form(r, kDip, a[kH], p[kH], a[kN], p[kN]); break;
            case 4: form(r, kDip, a[kHA], p[kHA], a[kCA], p[kCA]); break;
            case 1: {
                form(r, kCAN, a[kN], p[kN], a[kCA], p[kCA]);
                if (i >= 2) {
                    // The carbonyl carbon of the residue before, in the same
                    // chain: the first residue of a chain has no peptide bond
                    // to the chain before it.
                    const Residue& q = res[static_cast<std::size_t>(i - 1)];
                    form(r, kCN, a[kN], p[kN], q.atom[kC], q.present[kC] && q.chain == r.chain);
                }
                if (i >= 2 && r.formed[kCAN] && r.formed[kCN]) {
                    const Vec3& v1 = r.vec[kCAN];
                    const Vec3& v2 = r.vec[kCN];
                    r.formed[kDip] = unit({v1[0] + v2[0], v1[1] + v2[1], v1[2] + v2[2]}, r.vec[kDip]);
                }
                break;
            }
            case 3: {
                form(r, kCACB, a[kCB], p[kCB], a[kCA], p[kCA]);
                form(r, kCAC, a[kC], p[kC], a[kCA], p[kCA]);
                form(r, kCAN, a[kN], p[kN], a[kCA], p[kCA]);
                if (r.formed[kCACB] && r.formed[kCAC] && r.formed[kCAN]) {
                    const Vec3& b = r.vec[kCACB];
                    const Vec3& c = r.vec[kCAC];
                    const Vec3& n = r.vec[kCAN];
                    r.formed[kDip] =
                        unit({-b[0] - c[0] - n[0], -b[1] - c[1] - n[1], -b[2] - c[2] - n[2]}, r.vec[kDip]);
                }
                break;
            }
            default: break;
        }
        if (!r.formed[kDip]) r.vec[kDip] = kMissingVec;
        // Proline has no amide hydrogen.
        if ((IFLAG == 1 || IFLAG == 2) && r.name == "PRO") r.vec[kDip] = kMissingVec;
    }

    dip.NDIP = nres;
    for (int i = 1; i <= nres; ++i) {
        const Residue& r = res[static_cast<std::size_t>(i)];
        const std::size_t row = static_cast<std::size_t>(i - 1);
        dip.IRES[row] = r.number;
        dip.chain[row] = std::string(1, r.chain) + "  ";
        dip.resname[row] = r.name;
        dip.DIP[row] = r.vec[kDip];
    }

    writeBondTable(u, kBondHeader2, res, nres, [](const Residue& r) -> const auto& { return r.vec; });
}

// ------------------------------------------------------- user dipoles

void readUserDipoles(Context& ctx, int channel, const std::string& name, Dipoledata& dip) {
    fortio::Units& u = ctx.units;
    std::string rec;
    if (!u.readRecord(channel, rec))
        throw fortio::EndOfFile("dipole file '" + name + "': empty, the number of dipoles was expected");
    rec.resize(std::max<std::size_t>(rec.size(), 4), ' ');
    int ndip = 0;
    try {
        fortio::Format::get("(I3)").read(std::vector<std::string>{rec}, {ndip});
    } catch (const fortio::Error&) {
        throw fortio::Error("dipole file '" + name + "', line 1: the number of dipoles (columns 1-3) '" +
                            trimBlanks(rec.substr(0, 3)) + "' is not an integer");
    }
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (digit(rec[2]) && digit(rec[3])) {
        u.printList(kScreen, " ***ERROR IN SUBROUTINE DIPOLESNMR");
        u.printList(kScreen, "    NDIP on line 1 of the dipole file is wider than its 3 columns");
        throw Stop{1};
    }
    if (ndip < 0) {
        u.printList(kScreen, " ***ERROR IN SUBROUTINE DIPOLESNMR");
        u.printList(kScreen, "    NDIP=", ndip, " IS NEGATIVE");
        throw Stop{1};
    }
    if (ndip > kMaxDipoles) {
        u.printList(kScreen, " ***ERROR IN SUBROUTINE DIPOLESNMR");
        u.printList(kScreen, "    NDIP=", ndip, " GREATHER THAN DIMENSION=", kMaxDipoles);
        throw Stop{1};
    }
    for (int i = 0; i < ndip; ++i) {
        std::array<float, 3>& v = dip.DIP[static_cast<std::size_t>(i)];
        u.readList(channel, {v[0], v[1], v[2]});
        // Components far beyond those of any direction (powers of them
        // overflow in the relaxation step) are kept as the missing mark.
        for (float c : v)
            if (!(std::fabs(c) <= kLargestComponent)) v = kMissingVec;
        dip.IRES[static_cast<std::size_t>(i)] = 0;
        dip.chain[static_cast<std::size_t>(i)] = "   ";
        dip.resname[static_cast<std::size_t>(i)] = "N/A";
    }
    dip.NDIP = ndip;
}

// --------------------------------------------------------- dipolesnmr

int validateDipoles(Context& ctx) {
    fortio::Units& u = ctx.units;
    Dipoledata& d = ctx.dipoledata;
    int nvalid = 0;
    for (int i = 1; i <= d.NDIP; ++i) {
        const std::size_t row = static_cast<std::size_t>(i - 1);
        const std::array<float, 3>& v = d.DIP[row];
        const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A vector that is not a number is not valid either.
        d.VALID[row] = std::fabs(len - 1.0f) <= 0.05f ? 1 : 0;
        if (d.VALID[row] == 1)
            ++nvalid;
        else
            u.print(kLog, "(' dipole',I2,' is not valid')", i);
    }
    for (int i = 1; i <= 3; ++i) {
        const std::size_t row = static_cast<std::size_t>(d.NDIP + i - 1);
        for (int k = 1; k <= 3; ++k) d.DIP[row][static_cast<std::size_t>(k - 1)] = ctx.rotatanis.axis(i, k);
        d.VALID[row] = 1;
        d.IRES[row] = 0;
        d.chain[row] = "   ";
        d.resname[row] = "N/A";
    }
    return nvalid;
}

void dipolesnmr(Context& ctx) {
    fortio::Units& u = ctx.units;
    Dipoledata& d = ctx.dipoledata;
    int IFLAG = 0;
    std::string file;
    CaseWalker walker(u, kDataFile, 25);
    walker.walk(RecordGroup::Dipoles, RecordGroup::Dipoles, [&](const RecordValue& v) {
        if (v.record == Record::DipoleFile) {
            file = v.text;
            printShown(u, {kLog, kScreen}, R"fmt((10X," User dipoles file:",A30))fmt", file);
            return;
        }
        if (v.record != Record::DipoleSet) return;
        IFLAG = v.whole;
        u.print(kScreen, R"fmt((" Obtaining unitary dipole vectors. IFLAG=",I1))fmt", IFLAG);
        u.print(kLog, R"fmt((/,10X,"Unitary dipole vectors. IFLAG=",I1))fmt", IFLAG);
        u.print(kResults, "(/,/)");
        checkNmrRecord(ctx, v);
        const char* line = nullptr;
        switch (IFLAG) {
            case 0: line = R"fmt((10X," Iflag= 0   No calculation of T1, T2, etc."))fmt"; break;
            case 1: line = R"fmt((10X," Iflag= 1   N-H bonds, implicit hydrogens ","(not given in pdb)"))fmt"; break;
            case 2: line = R"fmt((10X," Iflag= 2   N-H bonts, explicit hydrogens ","(given in pdb)"))fmt"; break;
            case 3: line = R"fmt((10X," Iflag= 3   C-H bonds, implicit hydrogens ","(not given in pdb)"))fmt"; break;
            case 4: line = R"fmt((10X," Iflag= 4   C-H bonts, explicit hydrogens ","(given in pdb)"))fmt"; break;
            default: line = R"fmt((10X," Iflag= 9   Dipoles taken from an user-supplied file"))fmt"; break;
        }
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog), static_cast<int>(kResults)})
            u.print(unit, line);
    });

    d.IFLAG = IFLAG;
    d.userfile.clear();
    if (IFLAG == 0) {
        // The case has no dipoles; nothing of an earlier case is kept.
        d.NDIP = 0;
        u.print(kScreen, R"fmt(("No residue-specific T1 and T2."," End of rotational/NMR calculations"))fmt");
        u.print(kLog, R"fmt((10X,"No residue-specific T1 and T2. End of calculations"))fmt");
        return;
    }
    if (IFLAG == 9) {
        d.userfile = trimBlanks(file);
        u.open(kDipoleFile, d.userfile, fortio::Status::Old);
        readUserDipoles(ctx, kDipoleFile, d.userfile, d);
        u.close(kDipoleFile);
    } else {
        for (int unit : kScreenAndLog) u.print(unit, R"fmt((/," Calculating NH or CH dipoles from PDB file"))fmt");
        const std::string stem = ctx.genfiles.jobname.substr(0, static_cast<std::size_t>(ctx.genfiles.LEN));
        if (ctx.settings.modepub == 1)
            openOutput(ctx, kBondFile, stem + ".bon");
        else
            u.open(kBondFile, "", fortio::Status::Scratch);
        nhchbn(ctx, IFLAG, ctx.primary.channel, d);
        u.rewind(ctx.primary.channel);
        u.close(kBondFile);
    }

    for (int unit : kScreenAndLog) u.print(unit, R"fmt((" Number of dipoles:",I4))fmt", d.NDIP);
    const int nvalid = validateDipoles(ctx);
    for (int unit : kScreenAndLog) u.print(unit, R"fmt((" Number of valid/available dipoles:",I4))fmt", nvalid);
    u.print(kLog,
            R"fmt((" Number of dipoles +3:",I4," including last three dipoles",/,"    that are artificial,coinciding with eigenvectors 1,2,3"))fmt",
            d.NDIP + 3);
    u.printList(kScreen, "End of determination of dipoles");
}

}  // namespace zorfatom
