// The walker of a case's records: their layouts, their order in each mode,
// the branches that earlier values take and the values that stop the run.

#include "case_records.h"

#include <algorithm>
#include <cmath>

#include "context.h"
#include "maps.h"
#include "nmr_records.h"
#include "nonhydro.h"

namespace zorfatom {

namespace {

// The form each record is read in: a list-directed real or whole number, or one fixed edit
// descriptor (text of 20 or 30 characters, F8.4, I7, G10.3, I1, G11.0).
enum class Layout { ListReal, ListWhole, Text20, Text30, F84, I7, G103, I1, G110 };

// Records not named here (the atom radius, threshold, spacing, shell radii, molecular weight and
// the like) fall to the default and are read list-directed as reals.
Layout layoutOf(Record r) {
    switch (r) {
        case Record::Title: return Layout::Text20;
        case Record::JobName:
        case Record::StructuralFile:
        case Record::DipoleFile: return Layout::Text30;
        case Record::MapType:
        case Record::Rows:
        case Record::Columns:
        case Record::Slices:
        case Record::NSigma:
        case Record::SixBySix: return Layout::ListWhole;
        case Record::Temperature:
        case Record::Viscosity: return Layout::F84;
        case Record::NQ:
        case Record::NDist:
        case Record::NTrials: return Layout::I7;
        case Record::HMax:
        case Record::DMax: return Layout::G103;
        case Record::DipoleSet:
        case Record::NFields: return Layout::I1;
        case Record::Gyromagnetic:
        case Record::BondLength:
        case Record::ShiftAnisotropy:
        case Record::Field: return Layout::G110;
        default: return Layout::ListReal;
    }
}

// NaN fails the comparison and infinity fails isfinite, so only a finite length above zero passes.
bool positiveLength(float x) { return x > 0.0f && std::isfinite(x); }

}  // namespace

// Returns the end of a message, or null when the name is accepted. The NUL check comes first; an
// empty name is reported as beginning with a blank.
const char* jobNameFault(const std::string& jobname) {
    if (jobname.find('\0') != std::string::npos) return " holds a NUL byte";
    if (jobname.empty() || jobname[0] == ' ') return " begins with a blank";
    return nullptr;
}

// Returns the first failing check's message, in the order ratio, distance, anisotropy, fields, or
// null. The anisotropy may be zero or negative. With NTES 0 or less, no field is checked.
const char* relaxationFault(float gammaX, float rHX, float csa, const float* fields, int NTES) {
    // At 0 T there is no resonance to relax (the rates come out as numbers
    // all the same), and a negative field is not a field strength.
    if (!(std::isfinite(gammaX) && gammaX != 0.0f))
        return "The gyromagnetic ratio of X must be a number other than 0";
    if (!(std::isfinite(rHX) && rHX > 0.0f)) return "The H-X distance must be a number above 0";
    if (!std::isfinite(csa)) return "The chemical-shift anisotropy must be a number";
    for (int k = 0; k < NTES; ++k)
        if (!(std::isfinite(fields[k]) && fields[k] > 0.0f)) return "A field strength must be a number above 0";
    return nullptr;
}

// Dipole sets 0 to 4 and 9 are taken; 5 to 8 and negatives are not.
bool knownDipoleSet(int IFLAG) { return (IFLAG >= 0 && IFLAG <= 4) || IFLAG == 9; }

// Only an upper bound: a negative count passes here, and relaxation then reads and checks no
// fields.
bool fieldCountFits(int NTES) { return NTES <= kMaxFields; }

bool usableSpacing(float SPACING) { return positiveLength(SPACING); }
bool knownMapType(int ITYPEMIC) { return ITYPEMIC >= 1 && ITYPEMIC <= 4; }
// Type 1 is known but not read, so it fails here, unlike types 2 to 4.
bool readableMapType(int ITYPEMIC) { return ITYPEMIC != 1; }
bool mapExtentFits(int n) { return n <= kFormattedMapLimit; }
bool mapHasVoxels(int NSLICES, int NROWS, int NCOLUMNS) { return NSLICES >= 1 && NROWS >= 1 && NCOLUMNS >= 1; }

// -1 asks for the default: T -1 becomes 293 and eta -1 becomes 0.01, with the flags recording that
// the default was taken.
SolutionConditions solutionConditions(float T, float eta) {
    SolutionConditions c;
    c.defaultT = T == -1.0f;
    c.defaultEta = eta == -1.0f;
    c.T = c.defaultT ? 293.0f : T;
    c.eta = c.defaultEta ? 0.01f : eta;
    return c;
}

// A negative weight or specific volume asks the model for it; for example, M -1 and vbar 0.73 give
// true.
bool soluteFromModel(float M, float vbar) { return M < 0.0f || vbar < 0.0f; }
bool modelGivesSolute(int IMODE) { return IMODE == 21; }

// NSIGMA -1 reads no radius records; 2 or more reads a minimum and a maximum; 0, 1 or any other
// value below 2 is a stopping value.
bool automaticRadii(int NSIGMA) { return NSIGMA == -1; }
bool radiiFollow(int NSIGMA) { return NSIGMA >= 2; }
bool sigmaCountFits(int NSIGMA) { return NSIGMA <= kMaxSigmas; }
// The two radii may come in either order, but equal radii are refused.
bool usableRadii(float SIGMAMIN, float SIGMAMAX) {
    return positiveLength(SIGMAMIN) && positiveLength(SIGMAMAX) && SIGMAMIN != SIGMAMAX;
}

// Counts are bounded only from above; HMax must be a finite positive length. Records with no check
// here always fit.
bool requestFits(const RecordValue& v) {
    switch (v.record) {
        case Record::NQ: return v.whole <= kMaxScatteringPoints;
        case Record::HMax: return positiveLength(v.real);
        case Record::NDist: return v.whole <= kMaxDistanceIntervals;
        default: return true;
    }
}

// Clears this record's slot in seen_, fills it in the record's layout from unit_, then shows it to
// the visitor, if any. The returned reference is that slot, so reading the same record again (each
// Field) overwrites it, and callers copy what they need first.
RecordValue& CaseWalker::read(Record r, const Visitor& visit) {
    RecordValue& v = seen_[static_cast<std::size_t>(r)];
    v = RecordValue{};
    v.record = r;
    switch (layoutOf(r)) {
        case Layout::ListReal: u_.readList(unit_, {v.real}); break;
        case Layout::ListWhole: u_.readList(unit_, {v.whole}); break;
        case Layout::Text20: u_.read(unit_, "(A20)", {fortio::text(v.text, 20)}); break;
        case Layout::Text30: u_.read(unit_, "(A30)", {fortio::text(v.text, 30)}); break;
        case Layout::F84: u_.read(unit_, "(F8.4)", {v.real}); break;
        case Layout::I7: u_.read(unit_, "(I7)", {v.whole}); break;
        case Layout::G103: u_.read(unit_, "(G10.3)", {v.real}); break;
        case Layout::I1: u_.read(unit_, "(I1)", {v.whole}); break;
        case Layout::G110: u_.read(unit_, "(G11.0)", {v.real}); break;
    }
    if (visit) visit(v);
    return v;
}

// Which groups a case of mode IMODE_ has. For example, mode 25 has names, structure, shells,
// conditions, dipoles and relaxation, but no solute, requests or 6x6 record; mode 11 has no
// structure and no shells.
bool CaseWalker::has(RecordGroup g) const {
    switch (g) {
        case RecordGroup::Names:
        case RecordGroup::Conditions: return true;
        case RecordGroup::Structure: return IMODE_ == 21 || IMODE_ == 25 || IMODE_ == 31;
        case RecordGroup::Shells: return IMODE_ != 11;
        case RecordGroup::Solute:
        case RecordGroup::Requests:
        case RecordGroup::SixBySix: return IMODE_ != 25;
        case RecordGroup::Dipoles:
        case RecordGroup::Relaxation: return IMODE_ == 25;
    }
    return false;
}

// Clears what an earlier walk left, then walks the groups from FIRST to LAST in declaration order,
// skipping those that this mode lacks. The first group that ends other than Read ends the walk. If
// every group reads through, Stops is still returned when stopped_ was set along the way.
WalkEnd CaseWalker::walk(RecordGroup first, RecordGroup last, const Visitor& visit) {
    stopped_ = false;
    seen_ = {};
    fields_ = {};
    relaxation_stop_ = nullptr;
    for (int g = static_cast<int>(first); g <= static_cast<int>(last); ++g) {
        const RecordGroup each = static_cast<RecordGroup>(g);
        if (!has(each)) continue;
        const WalkEnd end = group(each, visit);
        if (end != WalkEnd::Read) return end;
    }
    return stopped_ ? WalkEnd::Stops : WalkEnd::Read;
}

WalkEnd CaseWalker::group(RecordGroup g, const Visitor& visit) {
    switch (g) {
        case RecordGroup::Names: return names(visit);
        case RecordGroup::Structure: return structure(visit);
        case RecordGroup::Shells: return shells(visit);
        case RecordGroup::Conditions: return conditions(visit);
        case RecordGroup::Solute: return solute(visit);
        case RecordGroup::Requests: return requests(visit);
        case RecordGroup::SixBySix: return sixBySix(visit);
        case RecordGroup::Dipoles: return dipoles(visit);
        case RecordGroup::Relaxation: return relaxation(visit);
    }
    return WalkEnd::Read;
}

// A title beginning with '*' ends the cases: no job name is read. A faulty job name ends the walk
// only when stopsHere says so; otherwise the structural file name is still read.
WalkEnd CaseWalker::names(const Visitor& visit) {
    const RecordValue& title = read(Record::Title, visit);
    if (!title.text.empty() && title.text[0] == '*') return WalkEnd::ClosingTitle;
    if (jobNameFault(read(Record::JobName, visit).text) && stopsHere()) return WalkEnd::Stops;
    read(Record::StructuralFile, visit);
    return WalkEnd::Read;
}

// Mode 31 reads a map; the other modes read one atom radius, which must be finite.
WalkEnd CaseWalker::structure(const Visitor& visit) {
    if (IMODE_ == 31) return mapStructure(visit);
    if (!std::isfinite(read(Record::AtomRadius, visit).real) && stopsHere()) return WalkEnd::Stops;
    return WalkEnd::Read;
}

WalkEnd CaseWalker::mapStructure(const Visitor& visit) {
    read(Record::Threshold, visit);
    if (!usableSpacing(read(Record::Spacing, visit).real) && stopsHere()) return WalkEnd::Stops;
    const int type = read(Record::MapType, visit).whole;
    // A type that is not known (1 to 4), or that is not read (type 1), is a
    // stopping value at this record: the walk ends here, or one that reads
    // on takes no extents records, which only type 4 has.
    if ((!knownMapType(type) || !readableMapType(type)) && stopsHere()) return WalkEnd::Stops;
    // Types 2 and 3, and a stopping type that the walk reads past, take no extent records.
    if (type != 4) return WalkEnd::Read;
    // The formatted map's extents, checked once all three are read.
    const int NROWS = read(Record::Rows, visit).whole;
    const int NCOLUMNS = read(Record::Columns, visit).whole;
    const int NSLICES = read(Record::Slices, visit).whole;
    // Each extent must be at most the formatted limit and at least 1, so a 0 in any one fails.
    const bool fit = mapExtentFits(NROWS) && mapExtentFits(NCOLUMNS) && mapExtentFits(NSLICES) &&
                     mapHasVoxels(NSLICES, NROWS, NCOLUMNS);
    if (!fit && stopsHere()) return WalkEnd::Stops;
    return WalkEnd::Read;
}

// A count above kMaxSigmas still reads both radii before stopping, so the walk stays in step with
// the records.
WalkEnd CaseWalker::shells(const Visitor& visit) {
    const int NSIGMA = read(Record::NSigma, visit).whole;
    if (automaticRadii(NSIGMA)) return WalkEnd::Read;
    if (!radiiFollow(NSIGMA)) return stopsHere() ? WalkEnd::Stops : WalkEnd::Read;
    const float lo = read(Record::SigmaMin, visit).real;
    const float hi = read(Record::SigmaMax, visit).real;
    if ((!sigmaCountFits(NSIGMA) || !usableRadii(lo, hi)) && stopsHere()) return WalkEnd::Stops;
    return WalkEnd::Read;
}

WalkEnd CaseWalker::conditions(const Visitor& visit) {
    const float T = read(Record::Temperature, visit).real;
    const float eta = read(Record::Viscosity, visit).real;
    if (!solutionConditions(T, eta).usable() && stopsHere()) return WalkEnd::Stops;
    return WalkEnd::Read;
}

// The density is read but not checked. Only mode 21 lets a negative weight or volume through.
WalkEnd CaseWalker::solute(const Visitor& visit) {
    const float M = read(Record::MolecularWeight, visit).real;
    const float vbar = read(Record::SpecificVolume, visit).real;
    read(Record::Density, visit);
    if (soluteFromModel(M, vbar) && !modelGivesSolute(IMODE_) && stopsHere()) return WalkEnd::Stops;
    return WalkEnd::Read;
}

// HMax follows only a positive NQ and DMax only a positive NDist; with NQ 0, the next record is
// NDist. NTrials is always read and never checked. nq and ndist refer to their own slots, which
// later reads leave alone.
WalkEnd CaseWalker::requests(const Visitor& visit) {
    const RecordValue& nq = read(Record::NQ, visit);
    if (!requestFits(nq) && stopsHere()) return WalkEnd::Stops;
    if (nq.whole > 0 && !requestFits(read(Record::HMax, visit)) && stopsHere()) return WalkEnd::Stops;
    const RecordValue& ndist = read(Record::NDist, visit);
    if (!requestFits(ndist) && stopsHere()) return WalkEnd::Stops;
    if (ndist.whole > 0) read(Record::DMax, visit);
    read(Record::NTrials, visit);
    return WalkEnd::Read;
}

// A single whole number, read list-directed and never checked.
WalkEnd CaseWalker::sixBySix(const Visitor& visit) {
    read(Record::SixBySix, visit);
    return WalkEnd::Read;
}

// Only set 9 is followed by a dipole file name.
WalkEnd CaseWalker::dipoles(const Visitor& visit) {
    const int IFLAG = read(Record::DipoleSet, visit).whole;
    if (!knownDipoleSet(IFLAG) && stopsHere()) return WalkEnd::Stops;
    if (IFLAG == 9) read(Record::DipoleFile, visit);
    return WalkEnd::Read;
}

WalkEnd CaseWalker::relaxation(const Visitor& visit) {
    const float gammaX = read(Record::Gyromagnetic, visit).real;
    const float rHX = read(Record::BondLength, visit).real;
    const float csa = read(Record::ShiftAnisotropy, visit).real;
    const int NTES = read(Record::NFields, visit).whole;
    // A count above kMaxFields can end the walk before any field is read.
    if (!fieldCountFits(NTES) && stopsHere()) return WalkEnd::Stops;
    // The fields read: NTES of them, also when the walk reads on past a
    // count above the tables' (at most 9, one digit); the walker's table
    // holds them all.
    const int fieldsRead = std::min(NTES, static_cast<int>(fields_.size()));
    // Each field is copied out of the Field slot, which the next read resets.
    for (int k = 0; k < fieldsRead; ++k) fields_[static_cast<std::size_t>(k)] = read(Record::Field, visit).real;
    // A case without dipoles relaxes nothing: its constants are not used.
    if (seen_[static_cast<std::size_t>(Record::DipoleSet)].whole != 0)
        relaxation_stop_ = relaxationFault(gammaX, rHX, csa, fields_.data(), fieldsRead);
    // The fault stays in relaxation_stop_ after the walk, whether or not it ends it.
    if (relaxation_stop_ && stopsHere()) return WalkEnd::Stops;
    return WalkEnd::Read;
}

}  // namespace zorfatom
