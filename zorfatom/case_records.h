// The records of one case of the data file, in the order in which a case
// reads them in each mode, and the one walker of them: the read-ahead of
// every case's input files, the request readers and the skipping of a
// failed case's requests all follow it, so that they cannot disagree on
// which record comes next.

#ifndef ZORFATOM_CASE_RECORDS_H
#define ZORFATOM_CASE_RECORDS_H

#include <array>
#include <functional>
#include <string>

#include "fortio/fortio.h"

namespace zorfatom {

enum class Record {
    Title,            // A20; "*" in column 1 ends the run
    JobName,          // A30
    StructuralFile,   // A30
    AtomRadius,       // list, real (atoms and NMR)
    Threshold,        // list, real (maps)
    Spacing,          // list, real (maps)
    MapType,          // list, integer (maps)
    Rows,             // list, integer (maps of type 4)
    Columns,          // list, integer (maps of type 4)
    Slices,           // list, integer (maps of type 4)
    NSigma,           // list, integer (every mode but beads)
    SigmaMin,         // list, real (NSIGMA of 2 or more)
    SigmaMax,         // list, real (NSIGMA of 2 or more)
    Temperature,      // F8.4
    Viscosity,        // F8.4
    MolecularWeight,  // list, real (every mode but NMR)
    SpecificVolume,   // list, real
    Density,          // list, real
    NQ,               // I7
    HMax,             // G10.3 (NQ above 0)
    NDist,            // I7
    DMax,             // G10.3 (NDIST above 0)
    NTrials,          // I7
    SixBySix,         // list, integer
    DipoleSet,        // I1 (NMR)
    DipoleFile,       // A30 (dipole set 9)
    Gyromagnetic,     // G11.0 (NMR)
    BondLength,       // G11.0
    ShiftAnisotropy,  // G11.0
    NFields,          // I1
    Field,            // G11.0, one per field
};

// The records in the groups that the steps of a case read, in case order.
enum class RecordGroup {
    Names,        // title, job name, structural file
    Structure,    // atom radius, or the map's records
    Shells,       // minibead radii
    Conditions,   // temperature and viscosity
    Solute,       // molecular weight, specific volume, density
    Requests,     // scattering, distances, covolume
    SixBySix,     // the 6x6 diffusion matrix
    Dipoles,      // dipole set and dipole file
    Relaxation,   // relaxation constants and fields
};

// One record as read: an integer in `whole`, a real in `real`, a name in
// `text` (its 20 or 30 characters as read).
struct RecordValue {
    Record record = Record::Title;
    int whole = 0;
    float real = 0.0f;
    std::string text;
};

enum class WalkEnd {
    Read,           // the groups were read
    ClosingTitle,   // a title beginning with "*": the run ends normally
    Stops,          // a record whose value stops the run (it was read)
};

// What a walk does at a record whose value stops the run.
enum class AtStop {
    End,       // ends the walk there: the run and the skipping stop
    ReadOn,    // reads on to the end of the case, in the branches that the
               // values read give, and reports the stop at its end
};

// Reads a case's records from `unit` group by group, in the order of the
// mode, handing each record to the visitor as soon as it is read (the
// visitor may stop the run by throwing).  A walk keeps what it has read of
// the case, so that a record read in one group decides the branches of a
// later one; each walk begins with nothing read, so that a walker walks
// again as a new one would.  Records that do not read throw fortio::Error.
class CaseWalker {
public:
    using Visitor = std::function<void(const RecordValue&)>;

    CaseWalker(fortio::Units& units, int unit, int IMODE, AtStop at_stop = AtStop::End)
        : u_(units), unit_(unit), IMODE_(IMODE), at_stop_(at_stop) {}

    // The groups from `first` to `last` that the mode has.
    WalkEnd walk(RecordGroup first, RecordGroup last, const Visitor& visit = {});
    // Every group of a case.
    WalkEnd walkCase(const Visitor& visit = {}) {
        return walk(RecordGroup::Names, RecordGroup::Relaxation, visit);
    }

    // Whether the walk has read a value that stops the run (in a walk that
    // reads on past it).
    bool stopped() const { return stopped_; }

    // Why the relaxation records of the last walk stop the run, or nullptr.
    const char* relaxationStop() const { return relaxation_stop_; }

private:
    bool has(RecordGroup g) const;
    WalkEnd group(RecordGroup g, const Visitor& visit);
    // One function per group, each reading the group's records.
    WalkEnd names(const Visitor& visit);
    WalkEnd structure(const Visitor& visit);
    WalkEnd mapStructure(const Visitor& visit);
    WalkEnd shells(const Visitor& visit);
    WalkEnd conditions(const Visitor& visit);
    WalkEnd solute(const Visitor& visit);
    WalkEnd requests(const Visitor& visit);
    WalkEnd sixBySix(const Visitor& visit);
    WalkEnd dipoles(const Visitor& visit);
    WalkEnd relaxation(const Visitor& visit);
    RecordValue& read(Record r, const Visitor& visit);
    // Notes a stopping value; whether the walk ends there.
    bool stopsHere() {
        stopped_ = true;
        return at_stop_ == AtStop::End;
    }

    fortio::Units& u_;
    int unit_;
    int IMODE_;
    AtStop at_stop_;
    bool stopped_ = false;
    std::array<RecordValue, static_cast<std::size_t>(Record::Field) + 1> seen_{};
    std::array<float, 16> fields_{};
    const char* relaxation_stop_ = nullptr;
};

// Why a job name gives no usable output names, or nullptr when it does: a
// name that begins with a blank would name the outputs ".res", ".log" and
// so on, one that holds a NUL byte would send every output of the case to
// the one file whose name ends there.
const char* jobNameFault(const std::string& jobname);

// Why the relaxation records cannot give relaxation times, or nullptr.
const char* relaxationFault(float gammaX, float rHX, float csa, const float* fields, int NTES);

// Whether the dipole set is one of 0, 1, 2, 3, 4 and 9.
bool knownDipoleSet(int IFLAG);

// Whether the tables take NTES field strengths.
bool fieldCountFits(int NTES);

// The records of a density map.  A voxel spacing that is not a positive
// finite length would make the voxels coincide or the spheres of the model
// negative.
bool usableSpacing(float SPACING);
// Whether the map type is one of 1 to 4.
bool knownMapType(int ITYPEMIC);
// Whether maps of a known type are read: type 1, SPIDER maps of SGI and
// SUN machines, is not.
bool readableMapType(int ITYPEMIC);
// Whether the tables take a row, column or slice count of a formatted map.
bool mapExtentFits(int n);
// Whether a map of these extents has voxels: each at least 1.
bool mapHasVoxels(int NSLICES, int NROWS, int NCOLUMNS);

// The temperature (K) and solvent viscosity (poise) of a case from its
// records: -1 exactly selects 293 K and 0.01 poise.
struct SolutionConditions {
    float T = 0.0f;
    float eta = 0.0f;
    bool defaultT = false;     // T is the default
    bool defaultEta = false;   // eta is the default
    // A temperature or viscosity of 0 or below has no physical meaning: it
    // would turn every transport coefficient negative or infinite.
    bool usableT() const { return T > 0.0f; }
    bool usableEta() const { return eta > 0.0f; }
    bool usable() const { return usableT() && usableEta(); }
};
SolutionConditions solutionConditions(float T, float eta);

// A negative molecular weight or specific volume asks for both from the
// model, which only the atomic structure (mode 21) gives.
bool soluteFromModel(float M, float vbar);
bool modelGivesSolute(int IMODE);

// The minibead radii of a case: an NSIGMA of -1 lets the run choose them,
// one of 2 or more is followed by the smallest and the largest radius; any
// other number stops the run before the radii.
bool automaticRadii(int NSIGMA);
bool radiiFollow(int NSIGMA);
// Whether the shell tables take NSIGMA radii.
bool sigmaCountFits(int NSIGMA);
// Whether the smallest and largest radii give shells to extrapolate from:
// both positive finite numbers (a lattice) and different.
bool usableRadii(float SIGMAMIN, float SIGMAMAX);

// Whether a record of the non-hydrodynamic requests can be taken: NQ and
// NDIST within their tables, HMAX a positive finite number (the scattering
// vectors run from 0 to HMAX).  Every other record can.
bool requestFits(const RecordValue& v);

}  // namespace zorfatom

#endif
