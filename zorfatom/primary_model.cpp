// The primary model from the atoms of a PDB file, and the molecular weight
// and partial specific volume from its sequence records.

#include "primary_model.h"

#include <cmath>
#include <cstdio>

#include "case_steps.h"
#include "driver.h"
#include "screen_lines.h"
#include "text.h"

namespace zorfatom {

// Rows are looked up by name in mwvbar, which takes the first match and maps an unmatched code to
// the last row, UNK; each row gives a mass, a specific volume and the two values summed into hydA
// and hydB.
const ResidueType kResidueTable[kResidueTypes] = {
    {"ALA", 71.1f, 0.74f, 1.5f, 1.5f},  {"ARG", 156.2f, 0.70f, 3.0f, 3.0f},
    {"ASN", 114.1f, 0.62f, 2.0f, 2.0f}, {"ASP", 115.1f, 0.60f, 6.0f, 2.0f},
    {"ASX", 114.6f, 0.61f, 4.0f, 2.0f}, {"CYS", 103.2f, 0.63f, 1.0f, 1.0f},
    {"GLN", 128.1f, 0.67f, 2.0f, 2.0f}, {"GLU", 129.1f, 0.66f, 7.5f, 2.0f},
    {"GLY", 57.1f, 0.64f, 1.0f, 1.0f},  {"HIS", 137.2f, 0.67f, 1.0f, 1.0f},
    {"ILE", 113.2f, 0.90f, 1.0f, 1.0f}, {"LEU", 113.2f, 0.90f, 1.0f, 1.0f},
    {"LYS", 128.2f, 0.82f, 4.5f, 4.5f}, {"MET", 131.2f, 0.75f, 1.0f, 1.0f},
    {"PHE", 147.2f, 0.77f, 0.0f, 0.0f}, {"PRO", 97.1f, 0.76f, 3.0f, 3.0f},
    {"SER", 87.1f, 0.63f, 2.0f, 2.0f},  {"THR", 101.1f, 0.70f, 2.0f, 2.0f},
    {"TRP", 186.2f, 0.74f, 2.0f, 2.0f}, {"TYR", 163.2f, 0.71f, 3.0f, 3.0f},
    {"VAL", 99.1f, 0.86f, 1.0f, 1.0f},  {"UNK", 119.0f, 0.72f, 2.4f, 2.0f},
};

namespace {

// Every record is padded or cut to this length, so fixed-column reads such as columns 77-78 never
// run past the end of a short line.
constexpr int kRecordLength = 80;

// A record of the structure file as an 80-character line.
void fixRecord(std::string& rec) { rec.resize(kRecordLength, ' '); }

bool startsWith(const std::string& rec, const char* word) {
    // A record shorter than the word compares unequal, so it simply fails to match.
    return rec.compare(0, std::char_traits<char>::length(word), word) == 0;
}

std::string fileName(const Context& ctx) { return trimBlanks(ctx.genfiles.strfile); }

// One coordinate of an atom record: a free-format number in its 8 columns.
// A field that is not a finite number ends the run as an input failure that
// names the file, the line and the field.
float coordinate(const Context& ctx, const std::string& rec, int line, int axis) {
    static const char* const kAxis[3] = {"x (columns 31-38)", "y (columns 39-46)",
                                         "z (columns 47-54)"};
    // Axis 0, 1 and 2 select zero-based offsets 30, 38 and 46, the PDB columns 31-38, 39-46 and
    // 47-54.
    const std::string field = rec.substr(30 + 8 * static_cast<std::size_t>(axis), 8);
    // v starts as NaN and a failed read sets it back to NaN, so only a finite number the read
    // actually produced gets through.
    float v = NAN;
    try {
        fortio::listRead(std::vector<std::string>{field}, {v});
    } catch (const fortio::Error&) {
        v = NAN;
    }
    if (!std::isfinite(v)) {
        const std::size_t first = field.find_first_not_of(' ');
        // The shown text drops the blanks around the field; an all-blank field is shown as empty
        // quotes.
        const std::string shown = first == std::string::npos ? "" : trimBlanks(field.substr(first));
        throw fortio::Error("PDB file '" + fileName(ctx) + "', line " + std::to_string(line) +
                            ": the " + kAxis[axis] + " coordinate '" + shown +
                            "' is not a number");
    }
    return v;
}

// Hydrogen or deuterium named by the element field (columns 77-78).
bool hydrogenElement(const std::string& rec) {
    std::string e;
    // Blanks are dropped and letters uppercased, so " h" and "D " both count.
    for (char c : rec.substr(76, 2))
        if (c != ' ') e += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return e == "H" || e == "D";
}

bool acceptAtom(const std::string& rec, bool calpha) {
    // Alternate locations: the blank and the first ("A") only.
    if (rec[16] != ' ' && rec[16] != 'A') return false;
    // C-alpha mode takes only ATOM records whose name columns 14-15 read CA; HETATM records are
    // never taken.
    if (calpha) return startsWith(rec, "ATOM") && rec.compare(13, 2, "CA") == 0;
    const bool atom = startsWith(rec, "ATOM");
    // HETA matches HETATM records; those with residue name HOH in columns 18-20 are left out.
    const bool hetero = startsWith(rec, "HETA") && rec.compare(17, 3, "HOH") != 0;
    // Hydrogens are rejected either by a name starting with H in column 14 or by the element
    // field.
    return (atom || hetero) && rec[13] != 'H' && !hydrogenElement(rec);
}

}  // namespace

std::string pdbLogName(int call) {
    char name[32];
    // Call 3 gives pdblog003.txt; the number is zero-padded to three digits and widens past 999.
    std::snprintf(name, sizeof name, "pdblog%03d.txt", call);
    return name;
}

namespace {

void readAtoms(Context& ctx, bool calpha) {
    fortio::Units& u = ctx.units;
    Primary& p = ctx.primary;
    // The heavy-atom and C-alpha readers keep separate counters, so the first call of each both
    // use pdblog001.txt.
    int& calls = calpha ? p.pdbeadca_calls : p.pdbead_calls;
    ++calls;
    const std::string logname = pdbLogName(calls);
    p.logchannel = kPdbLog;
    // With modepub 1 the log is a named file announced on screen and log; otherwise a scratch unit
    // still receives the kPdbLog writes below.
    if (ctx.settings.modepub == 1) {
        openOutput(ctx, kPdbLog, logname);
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
            u.printList(unit, " Open PDB-reading log file :", std::string_view(logname));
    } else {
        u.open(kPdbLog, "", fortio::Status::Scratch);
    }

    p.calpha = calpha;
    p.NPRIM = 0;
    p.XP.clear();
    p.YP.clear();
    p.ZP.clear();
    std::string rec;
    int line = 0;
    // Reads from p.channel, which structure_pro sets to the opened PDB file before calling.
    while (u.readRecord(p.channel, rec)) {
        ++line;
        fixRecord(rec);
        // Only the first model of an ensemble.
        if (startsWith(rec, "ENDMDL")) break;
        if (!acceptAtom(rec, calpha)) continue;
        // The capacity check comes before the append, so NPRIM never exceeds kPrimaryCapacity; the
        // message reports the count the next atom would have made.
        if (p.NPRIM == kPrimaryCapacity) {
            for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
                u.print(unit,
                        "(' ***ERROR: NUMBER OF ATOMS IN THE PRIMARY HYDRODYNAMIC',/,"
                        "' MODEL=',I7,' GREATER THAN PROGRAM DIMENSION = ',I7)",
                        p.NPRIM + 1, kPrimaryCapacity);
            throw Stop{1};
        }
        // All three coordinates are read before NPRIM grows, so a bad field throws with no
        // half-added atom.
        const float x = coordinate(ctx, rec, line, 0);
        const float y = coordinate(ctx, rec, line, 1);
        const float z = coordinate(ctx, rec, line, 2);
        ++p.NPRIM;
        p.XP.push_back(x);
        p.YP.push_back(y);
        p.ZP.push_back(z);
        // The log echoes the atom's number and the first 72 columns of its record.
        u.print(kPdbLog, "(I5,3X,A72)", p.NPRIM, std::string_view(rec).substr(0, 72));
    }

    if (p.NPRIM == 0) {
        // Nothing to fill: no shift, box or shell model can be formed.
        printShown(u, {kScreen, kLog},
                   "(' ***ERROR: No atom of file ',A,' is taken for the primary model',/,"
                   "'    (',A,')')",
                   fileName(ctx),
                   calpha ? "C-alpha atoms of ATOM records are read"
                          : "heavy atoms of ATOM and HETATM records are read");
        throw Stop{1};
    }

    const float aer = ctx.aer;
    // Every sphere gets the one radius ctx.aer, which structure_pro sets before calling.
    p.RP.assign(static_cast<std::size_t>(p.NPRIM), aer);

    // Origin shift: the lowest sphere surface along each axis moves onto the
    // coordinate plane.
    float xm = p.XP[0] - p.RP[0], ym = p.YP[0] - p.RP[0], zm = p.ZP[0] - p.RP[0];
    for (int i = 0; i < p.NPRIM; ++i) {
        if (p.XP[i] - p.RP[i] < xm) xm = p.XP[i] - p.RP[i];
        if (p.YP[i] - p.RP[i] < ym) ym = p.YP[i] - p.RP[i];
        if (p.ZP[i] - p.RP[i] < zm) zm = p.ZP[i] - p.RP[i];
    }
    for (int i = 0; i < p.NPRIM; ++i) {
        p.XP[i] -= xm;
        p.YP[i] -= ym;
        p.ZP[i] -= zm;
    }
    // origin_shift keeps the amount subtracted, so the input coordinates are the shifted ones plus
    // it.
    ctx.origin_shift = {xm, ym, zm};

    // After the shift every surface lies at or above zero, so starting the box at zero and taking
    // the highest surface gives each side length; in the example the x side is 8.5 + 1.5 = 10.
    p.box = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < p.NPRIM; ++i) {
        if (p.XP[i] + p.RP[i] > p.box[0]) p.box[0] = p.XP[i] + p.RP[i];
        if (p.YP[i] + p.RP[i] > p.box[1]) p.box[1] = p.YP[i] + p.RP[i];
        if (p.ZP[i] + p.RP[i] > p.box[2]) p.box[2] = p.ZP[i] + p.RP[i];
    }

    u.print(kLog, "('    Number of atoms detected :',I6)", p.NPRIM);
    for (int unit : {static_cast<int>(kLog), static_cast<int>(kPdbLog)})
        u.print(unit,
                "('    Origin of coordinates translated to :',3F8.3,/,"
                "'    Dimensions of enclosing box :',3F8.3)",
                xm, ym, zm, p.box[0], p.box[1], p.box[2]);
}

}  // namespace

// Exposes the file-local coordinate reader together with its error message.
float pdbCoordinate(const Context& ctx, const std::string& rec, int line, int axis) {
    return coordinate(ctx, rec, line, axis);
}

void pdbead(Context& ctx) { readAtoms(ctx, false); }
void pdbeadca(Context& ctx) { readAtoms(ctx, true); }

void structure_pro(Context& ctx) {
    fortio::Units& u = ctx.units;
    float aer = 0.0f;
    // aer stays 0 if the walk delivers no value, which selects the heavy-atom reader with radius
    // 0.
    CaseWalker(u, kDataFile, ctx.settings.modezorfa.IMODE)
        .walk(RecordGroup::Structure, RecordGroup::Structure, [&](const RecordValue& v) { aer = v.real; });
    printShown(u, {kScreen, kLog}, "(' Reading atomic coordinates from PDB file: ',A30,/)",
               ctx.genfiles.strfile);
    // A NaN radius is rejected before its sign is tested, since NaN compares false with zero and
    // would otherwise fall to the C-alpha branch.
    if (!std::isfinite(aer)) {
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
            u.print(unit, "(' ***ERROR: The radius of the atoms is not a number')");
        throw Stop{1};
    }
    ctx.primary.channel = kPdbFile;
    u.open(kPdbFile, fileName(ctx), fortio::Status::Old);
    // The sign of the radius chooses the reader: nonnegative reads heavy atoms, negative reads
    // C-alpha atoms with radius |aer|, so -3.8 gives C-alpha spheres of 3.8.
    if (aer >= 0.0f) {
        ctx.aer = aer;
        pdbead(ctx);
    } else {
        ctx.aer = -aer;
        pdbeadca(ctx);
    }
    // Rewinding leaves the PDB file at its start for later readers of the same channel.
    u.rewind(kPdbFile);
    for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
        u.print(unit,
                "(' There are ',I6,' spheres (extended atoms) ','in the primary hydrodynamic model',/,"
                "' The bead radius (Angstroms) is ',F6.1,/)",
                ctx.primary.NPRIM, ctx.aer);
}

void mwvbar(Context& ctx, int channel, int logchannel, const std::string& name, int capacity,
            Sequence& seq) {
    fortio::Units& u = ctx.units;
    float vwork[kResidueTypes];
    // Working volumes are the table values less 0.002 each; they weigh the volume sum below.
    for (int k = 0; k < kResidueTypes; ++k) vwork[k] = kResidueTable[k].v - 0.002f;

    // The channel is rewound because the atom reading left it at the end of the file or at ENDMDL.
    u.rewind(channel);
    printShown(u, {kScreen, kLog, logchannel},
               "(/,' Reading PDB sequence for calculation of MW and',/,'    v-bar in file:',A20)",
               fixedText(name, 20));

    seq = Sequence{};
    // error stays 1 unless at least one SEQRES record is met.
    seq.error = 1;
    std::string rec;
    int line = 0;
    while (u.readRecord(channel, rec)) {
        ++line;
        fixRecord(rec);
        if (!startsWith(rec, "SEQRES")) continue;
        seq.error = 0;
        int n = 0;
        try {
            // Columns 15-17 of a SEQRES record hold the residue count of its chain.
            fortio::Format::get("(14X,I3)").read(std::vector<std::string>{rec}, {n});
        } catch (const fortio::Error&) {
            throw fortio::Error("PDB file '" + trimBlanks(name) + "', line " + std::to_string(line) +
                                ": the residue count of a SEQRES record (columns 15-17) '" +
                                rec.substr(14, 3) + "' is not a number");
        }
        if (n < 0) n = 0;   // no residues from a chain of negative length
        // On overflow count is reset to 0 and the routine returns with M and vbar as reset, which
        // estimate_mwvbar then treats as no residues.
        if (seq.count + n > capacity) {
            u.printList(kScreen, " MAXIMUM DIMENSION EXCEEDED IN SUBROUTINE MWVBAR");
            seq.count = 0;
            return;
        }
        // The chain's codes: this record and as many following ones as
        // needed, up to 13 codes per record in columns 20-22, 24-26, ...
        const char chain = rec[11];
        int k = 0;
        for (;;) {
            // Codes sit at zero-based offsets 19 + 4c; a chain of 30 residues takes 13, 13 and 4
            // codes from three records.
            for (int c = 0; c < 13 && k < n; ++c, ++k) {
                seq.code.push_back(rec.substr(19 + 4 * static_cast<std::size_t>(c), 3));
                seq.chain.push_back(chain);
                seq.number.push_back(k + 1);
            }
            if (k >= n) break;
            if (!u.readRecord(channel, rec)) break;   // the file ends inside the chain
            ++line;
            fixRecord(rec);
        }
        // Only the codes actually read are counted, so a chain cut short by the end of file adds
        // k, not n.
        seq.count += k;
    }

    // Rows are 1-based; an unmatched code falls back to row kResidueTypes, the UNK entry.
    seq.row.assign(static_cast<std::size_t>(seq.count), kResidueTypes);
    for (int i = 0; i < seq.count; ++i) {
        int row = 0;
        for (int k = 0; k < kResidueTypes && row == 0; ++k)
            if (seq.code[i] == kResidueTable[k].name) row = k + 1;
        if (row == 0) {
            row = kResidueTypes;
            printShown(u, {kScreen, kLog, logchannel},
                       "(' Aminoacid number',I4,' in chain ',A1,'  code:',A3,' NOT IDENTIFIED')",
                       seq.number[i], std::string(1, seq.chain[i]), seq.code[i]);
        }
        seq.row[i] = row;
    }

    float M = 0.0f, vol = 0.0f, sumA = 0.0f, sumB = 0.0f;
    for (int i = 0; i < seq.count; ++i) {
        const int r = seq.row[i] - 1;
        u.print(logchannel, "(1X,I3,3X,A1,3X,I3,3X,A3,3X,I2)", i + 1, std::string(1, seq.chain[i]),
                seq.number[i], seq.code[i], seq.row[i]);
        M += kResidueTable[r].mass;
        vol += kResidueTable[r].mass * vwork[r];
        sumA += kResidueTable[r].hydA;
        sumB += kResidueTable[r].hydB;
    }
    seq.M = M;
    // With no residues M is 0, and vbar, hydA and hydB keep the values set at the reset rather
    // than dividing by zero.
    if (M > 0.0f) {
        seq.vbar = vol / M;
        seq.hydA = 18.0f * sumA / M;
        seq.hydB = 18.0f * sumB / M;
    }
    u.print(logchannel, "(' ntotres=',I4,' rmw=',F8.1,'  vbar=',F6.3,' del68=',F5.2,'  del40=',F5.2)",
            seq.count, seq.M, seq.vbar, seq.hydA, seq.hydB);
}

void estimate_mwvbar(Context& ctx) {
    fortio::Units& u = ctx.units;
    const Primary& p = ctx.primary;
    printShown(u, {kScreen, kLog}, "(' Estimating MW and VBAR from: ',A30)", ctx.genfiles.strfile);

    Sequence seq;
    mwvbar(ctx, p.channel, p.logchannel, ctx.genfiles.strfile, kResidueCapacity, seq);
    u.rewind(p.channel);

    float M = seq.M, vbar = seq.vbar;
    // The fallback applies when no SEQRES was found or no residue was counted: 200 C-alpha spheres
    // give M = 22000, 1000 heavy atoms give 14000.
    if (seq.error == 1 || seq.count == 0) {
        // A sphere of the C-alpha model stands for a whole residue, one of
        // the atomic model for one heavy atom with its hydrogens.
        M = static_cast<float>((p.calpha ? 110 : 14) * p.NPRIM);
        vbar = 0.72f;
        const int units3[3] = {kScreen, kLog, kResults};
        for (int unit : units3) {
            u.print(unit, "(' *** Error in the calculation of M and v-bar')");
            if (seq.error == 1) u.print(unit, "(' *** No SEQRES lines found in PDB file')");
            if (seq.count == 0) u.print(unit, "(' *** No residues identified')");
            if (p.calpha)
                u.print(unit,
                        "(' *** Typical values assumed:',/,"
                        "'     M=110*(number of C-alpha spheres), vbar=0.7',/,"
                        "'     Some properties (s and [eta]) will be affected')");
            else
                u.print(unit,
                        "(' *** Typical values assumed:',/,"
                        "'     M=14*(number of extended atoms), vbar=0.7',/,"
                        "'     Some properties (s and [eta]) will be affected')");
        }
    }
    for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
        u.print(unit,
                "(/,' Procedure MWVBAR called to calculate M and/or vbar',/,"
                "' number of residues=',I4,' M=',F8.1,'  vbar=',F6.3)",
                seq.count, M, vbar);

    Physdata2& d = ctx.physdata2;
    // A negative value marks a constant still unknown; only then is the estimate taken and its
    // flag set, flag[0] for M and flag[1] for vbar.
    if (d.M < 0.0f) {
        d.M = M;
        ctx.logicals.flag[0] = 1;
    }
    if (d.vbar < 0.0f) {
        d.vbar = vbar;
        ctx.logicals.flag[1] = 1;
    }
    // The values printed as definitive are those in physdata2 after the fill-in, which may differ
    // from the estimate shown above.
    for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
        u.print(unit,
                R"fmt((" Physical constants; definitive values:",/," T=",0P,F5.0,"K",5X," eta= ",F6.4," poise",/," MW=",F7.0,5X,"   Part. spec. vol. (vbar)=",F6.3,5X," Solvent density =",F6.3,/))fmt",
                ctx.physdata1.T, ctx.physdata1.eta, d.M, d.vbar, d.rho);
    for (int unit : {static_cast<int>(kLog), static_cast<int>(kResults)})
        u.print(unit,
                R"fmt(("                      Molecular weight:",F8.0," Da",/,"             Specific volume of solute:",F7.3," cm3/g",/))fmt",
                d.M, d.vbar);
}

}  // namespace zorfatom
