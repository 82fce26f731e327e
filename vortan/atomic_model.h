// Reading a PDB model and classifying its atoms into atomic groups.
//
// Every accepted atom of the model becomes one scatterer of one of 51
// atomic groups: an element, or a heavy atom together with the hydrogens
// bonded to it (taken from the residue hydrogen table, see
// residue_hydrogens.h).  The model file is read twice: CENTER finds the
// geometric centre and the extent, then the reading stage ATREAD classifies
// the atoms in blocks of MAXBLOCK, hands each block to the caller (envelope
// and amplitudes) and sums the model quantities: mass, displaced volume,
// electron radius of gyration, RMS radius and the centre of the excess
// electron density.
//
// PDB records used: lines beginning with "ATOM" or "HETATM"; atom name
// columns 13-16, alternate location 17, residue name 18-20, chain identifier
// 22, residue number 23-26 (integer of width 4) with the insertion code in
// column 27, X, Y, Z in 31-38, 39-46, 47-54 (F8.3: three implied decimals
// when a field has no point).  An atom is accepted when its alternate location is blank or "A",
// it is not a hydrogen (unless explicit hydrogens are requested) and its
// residue is not a water ("HOH", "WAT").  Only the first model of an
// ensemble is read: reading ends at the first "ENDMDL" record.
//
// The second pass must meet the atom records that the first one counted:
// CENTER keeps their number and a digest of their text, and ATREAD refuses
// (ModelChanged) a file whose records differ, one rewritten in place
// between the two passes.
//
// Malformed records stop the run with a message on standard output that
// shows the record (Stop, status 1): a line that cannot be read, a
// coordinate field that is not a number or is missing, a residue number that
// is not an integer.

#ifndef VORTAN_ATOMIC_MODEL_H
#define VORTAN_ATOMIC_MODEL_H

#include <cstdint>
#include <functional>
#include <string_view>

// ------------------------------------------------------------ atomic groups

constexpr int NGROUP = 51;        // atomic groups
constexpr int MAXBLOCK = 1000;    // atoms classified and processed at a time
constexpr int NELEMCNT = 41;      // per-element counters of the log
// Largest model read (accepted atoms): atom numbers stay well inside int.
constexpr int MAXATOMS = 100000000;

// One atomic group: radius in Å, electrons, mass in daltons (single
// precision); CODE is the element code of the group in columns 13-14 of an
// atom name, blank for the groups that carry hydrogens.
struct ATOMGROUP {
    const char* NAME;
    const char* CODE;
    float RADIUS;
    int ELECTRONS;
    float MASS;
};

// GROUPTAB[g - 1] is group g (1..51).
inline constexpr ATOMGROUP GROUPTAB[NGROUP] = {
    {"C", " C", 1.577f, 6, 12.01f},       {"CH", "  ", 1.73f, 7, 13.02f},
    {"CH2", "  ", 1.85f, 8, 14.03f},      {"CH3", "  ", 1.97f, 9, 15.03f},
    {"N", " N", 0.84f, 7, 14.01f},        {"NH", "  ", 1.22f, 8, 15.01f},
    {"NH2", "  ", 1.45f, 9, 16.02f},      {"NH3", "  ", 1.62f, 10, 17.03f},
    {"O", " O", 1.30f, 8, 16.00f},        {"OH", "  ", 1.50f, 9, 17.01f},
    {"S", " S", 1.68f, 16, 32.06f},       {"SH", "  ", 1.81f, 17, 33.07f},
    {"P", " P", 1.11f, 15, 30.97f},       {"Fe", "FE", 1.24f, 26, 55.84f},
    {"Cu", "CU", 1.28f, 29, 63.54f},      {"Ca", "CA", 1.97f, 20, 40.08f},
    {"Mg", "MG", 1.60f, 12, 24.30f},      {"Mn", "MN", 1.30f, 25, 54.94f},
    {"Zn", "ZN", 1.33f, 30, 65.38f},      {"NH1/2", "  ", 1.22f, 8, 15.01f},
    {"NH1", "  ", 1.22f, 8, 15.01f},      {"Mo", "MO", 2.01f, 42, 95.94f},
    {"Br", "BR", 1.85f, 35, 79.90f},      {"Rb", "RB", 2.98f, 37, 85.47f},
    {"Ar", "AR", 1.88f, 18, 39.95f},      {"K", " K", 2.75f, 19, 39.10f},
    {"Xe", "XE", 2.16f, 54, 131.3f},      {"Ni", "NI", 1.63f, 28, 58.71f},
    {"Co", "CO", 1.67f, 27, 58.93f},      {"Kr", "KR", 2.02f, 36, 83.80f},
    {"Na", "NA", 2.27f, 11, 22.99f},      {"Hg", "HG", 1.75f, 80, 200.6f},
    {"Ag", "AG", 1.75f, 47, 107.9f},      {"Au", "AU", 1.79f, 79, 197.0f},
    {"U", " U", 1.86f, 92, 238.0f},       {"Se", "SE", 1.90f, 34, 78.96f},
    {"Cl", "CL", 1.75f, 17, 35.45f},      {"F", " F", 1.47f, 9, 19.00f},
    {"Al", "AL", 1.82f, 13, 26.98f},      {"Si", "SI", 2.10f, 14, 28.09f},
    {"Cr", "CR", 1.85f, 24, 52.00f},      {"Sr", "SR", 2.45f, 38, 87.62f},
    {"Pd", "PD", 1.63f, 46, 106.4f},      {"I", " I", 1.98f, 53, 126.9f},
    {"Cs", "CS", 3.34f, 55, 132.9f},      {"Ba", "BA", 2.78f, 56, 137.3f},
    {"Pt", "PT", 1.75f, 78, 195.1f},      {"Ga", "GA", 1.87f, 31, 69.74f},
    {"Ge", "GE", 1.52f, 32, 72.59f},      {"Cd", "CD", 1.58f, 48, 112.4f},
    {"H", " H", 1.07f, 1, 1.008f},
};

// Group numbers the classification refers to by name.
constexpr int GROUP_C = 1, GROUP_CH2 = 3, GROUP_N = 5, GROUP_NH = 6, GROUP_O = 9,
              GROUP_P = 13, GROUP_FE = 14, GROUP_NH_FIRST = 21, GROUP_F = 38, GROUP_H = 51;

// The element codes of the groups, three characters per group: the code of
// group k stands at characters 3k and 3k + 1 (1-based).
inline constexpr std::string_view ELEMCODES =
    "   C           N           O     S     P FE CU CA MG MN ZN       MO BR RB AR  K XE NI "
    "CO KR NA HG AG AU  U SE CL  F AL SI CR SR PD  I CS BA PT GA GE CD  H ";
static_assert(ELEMCODES.size() == 3 * NGROUP + 2, "three characters per group");

// Group of a one- or two-character element code: the first position p at
// which CODE occurs anywhere in ELEMCODES gives int((p + 0.1) * 0.3333333)
// in single precision; 0 when it does not occur.  The search runs across
// cells: " F" gives 13, "F" 14, " H" 31.
int GROUPOFCODE(std::string_view CODE);

// Volume of group G (1..51): (4π/3) R³ with 4π/3 as 4.1887902047863905.
double GROUPVOLUME(int G);

// Index (0-based) of the per-element counter of group G (1..51): carbons,
// nitrogens, oxygens, sulfur, then one counter per other element in the
// order of the log.
int ELEMINDEX(int G);

// --------------------------------------------------------- classification

// Hydrogens bonded to the heavy atoms of one residue type, as HYDATA returns
// them (see residue_hydrogens.h).
struct RESHYDLIST;

// Group of the atom named NAME (columns 13-16).  With explicit hydrogens not
// requested and a non-empty residue list, the listed hydrogens of the atom
// are added: C becomes CH..CH3, N NH..NH3, O OH, S SH; counts beyond these
// stay at the largest of the family, other groups take no hydrogens.  An
// atom of no known group returns 9 (an oxygen) with UNKNOWN set; so does a
// name whose code the search finds only across two cells ("XX", "D" alone
// is deuterium: group 51 with the hydrogens).
int ATGROUP(std::string_view NAME, bool EXPLICITH, const RESHYDLIST& LIST, bool& UNKNOWN);

// ---------------------------------------------------------------- records

// One block of classified atoms, coordinates about the geometric centre.
struct ATOMBLOCK {
    int N = 0;        // atoms in the block
    int FIRST = 0;    // running number (1-based over the file) of atom 1
    double X[MAXBLOCK], Y[MAXBLOCK], Z[MAXBLOCK];
    int GROUP[MAXBLOCK];
    int DUMMY[MAXBLOCK];   // 1 for a residue given by its C-alpha alone
};

// Results of the reading and classification of one model (reset with
// ATRESET at the start of every model).
struct ATOMMODEL {
    int NATOM;                 // accepted atoms (CENTER)
    std::uint64_t RECORDS;     // digest of their records' text (CENTER)
    double XC, YC, ZC;         // geometric centre
    double EXTMAX;             // centre to the farthest bounding-box corner
    int NAFLAG;                // 1 when an "O2*" (or "O2'") atom was accepted
    int RESCNT[3];             // amino-acid, nucleotide and dummy residues
    int NUNKNOWN;              // atoms of no known group
    double MASS;               // molecular mass, daltons
    double VEXCL;              // displaced volume, Å³
    double RGEL;               // electron radius of gyration, Å
    double RMSR;               // RMS radius, Å
    double XE, YE, ZE;         // centre of the excess electron density
    int ELEMCNT[NELEMCNT];     // per-element counts, in the log's order
    // Sums over the atoms, in atom order.
    double ZTOT;               // electrons of all atoms
    double SZR2, SZX, SZY, SZZ, SZ;   // over atoms off the centre
    double SV, SVX, SVY, SVZ, SR2;    // over atoms off the centre
};

void ATRESET(ATOMMODEL& M);

// ---------------------------------------------------------------- reading

// Geometric centre and extent of the model open on channel UNIT; report
// lines on standard output and in the log LOGUNIT.  NATOM = -1 on entry
// requests explicit hydrogens; on return the number of accepted atoms.
// NAFLAG = 1 when an atom named "O2*" or "O2'" (columns 14-16) was
// accepted.  RECORDS is the digest of the accepted atoms' records, which
// ATREAD checks.  Leaves the file rewound.  No accepted atom: Stop " Wrong
// PDB file ".
void CENTER(int UNIT, int LOGUNIT, int& NATOM, double& XC, double& YC, double& ZC,
            double& EXTMAX, int& NAFLAG, std::uint64_t& RECORDS);

// Thrown by ATREAD, the file closed, when the atom records of its pass are
// not those that CENTER counted (another number, or another text): the
// file changed between the two passes, and the model read would be neither
// the old one nor the new one.
struct ModelChanged {};

// Handles one block of classified atoms (envelope and amplitudes).
using ATOMSINK = std::function<void(const ATOMBLOCK&)>;

// The reading stage: the second pass over the model open on UNIT, after
// CENTER has filled M.NATOM, M.RECORDS, the centre and M.NAFLAG.  Classifies
// the atoms (a new residue, where the chain, number, insertion code or name
// changes, takes its hydrogen list from the table and is counted), counts
// residues and elements, and for every block of at most MAXBLOCK atoms adds
// the block to the sums and then calls PROCESS (when set); shows the
// progress on standard output; writes a warning line in the log for each
// atom of no known group; closes the file; throws ModelChanged when the
// atoms read are not those that CENTER counted; forms MASS, VEXCL, RGEL,
// RMSR and the centre of the excess electron density.
void ATREAD(int UNIT, int LOGUNIT, bool EXPLICITH, ATOMMODEL& M, const ATOMSINK& PROCESS);

// The reports at the end of a model: the non-zero element counts in the
// log, then the centre of the excess electron density on standard output
// and in the log.
void ATREPORT(int LOGUNIT, const ATOMMODEL& M);

#endif
