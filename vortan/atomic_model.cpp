#include "atomic_model.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "fortio/fortio.h"
#include "libquib/report_lines.h"
#include "libtresk/channels.h"
#include "libtresk/messages.h"
#include "libtresk/stop.h"
#include "libtresk/string_utilities.h"
#include "residue_hydrogens.h"

namespace {

constexpr double kFourPiThird = 4.1887902047863905;
// Electron density of the solvent (e/Å³) behind the centre of the excess
// electron density; fixed, not the user's solvent density.
constexpr double kSolventDensity = 0.334;
constexpr double kDummyMass = 110.0;       // mass of a residue given by its C-alpha
constexpr double kLargestCoordinate = 1e7; // beyond any plain F8.3 field

const char* const kAminoAcids[] = {"ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU",
                                   "GLY", "HIS", "ILE", "LEU", "LYS", "MET", "PHE",
                                   "PRO", "SER", "THR", "TRP", "TYR", "VAL"};
const char* const kNucleotides[] = {"  A", "  G", "  C", "  U", "  T", "GTP"};

const char* const kElementLabels[NELEMCNT] = {
    " Number of carbons read",          " Number of nitrogens read",
    " Number of oxigens read",           " Number of sulfur atoms read",
    " Number of phospor atoms read",     " Number of iron atoms read",
    " Number of copper atoms read",      " Number of calcium atoms read",
    " Number of magnesium atoms read",   " Number of manganese atoms read",
    " Number of zinc atoms read",        " Number of molybdenum atoms read",
    " Number of bromine atoms read",     " Number of rubidium atoms read",
    " Number of argon atoms read",       " Number of potassium atoms read",
    " Number of xenon atoms read",       " Number of nikel atoms read",
    " Number of cobalt atoms read",      " Number of krypton atoms read",
    " Number of sodium atoms read",      " Number of mercury atoms read",
    " Number of silver atoms read",      " Number of gold atoms read",
    " Number of uranium atoms read",     " Number of selenium atoms read",
    " Number of chlorine atoms read",    " Number of fluoride atoms read",
    " Number of aluminium atoms read",   " Number of silicon atoms read",
    " Number of chromium atoms read",    " Number of strontium atoms read",
    " Number of palladium atoms read",   " Number of iodine atoms read",
    " Number of caesium atoms read",     " Number of barium atoms read",
    " Number of platinum atoms read",    " Number of gallium atoms read",
    " Number of germanium atoms read",   " Number of cadmium atoms read",
    " Number of hydrogen atoms read"};

bool inList(std::string_view name, const char* const* list, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k)
        if (name == list[k]) return true;
    return false;
}

// ------------------------------------------------------------------ records

// A record of the model file cut or blank-padded to the columns read.
std::string fixedColumns(const std::string& line, std::size_t width) {
    std::string r = line.substr(0, width);
    r.resize(width, ' ');
    return r;
}

bool isCoordinateRecord(std::string_view r) {
    return r.substr(0, 4) == "ATOM" || r.substr(0, 6) == "HETATM";
}

bool isEndOfModel(const std::string& line) { return line.compare(0, 6, "ENDMDL") == 0; }

enum class RecordKind { Other, Atom, Water, Hydrogen };

// Deuterium, the hydrogen isotope of neutron models: "D" in column 14
// after a blank or a digit in column 13 (" D1 ", "1DG2"); "CD", "PD" and
// the like stay the elements they name.
bool isDeuterium(std::string_view cols13to14) {
    const char c = cols13to14[0];
    return cols13to14[1] == 'D' && (c == ' ' || (c >= '0' && c <= '9'));
}

// What a padded record (at least 54 columns) is to the reader.
RecordKind kindOf(std::string_view r, bool explicitH) {
    if (!isCoordinateRecord(r)) return RecordKind::Other;
    if (r[16] != ' ' && r[16] != 'A') return RecordKind::Other;   // other locations
    if (!explicitH && (r[13] == 'H' || (r[12] == 'H' && r.substr(12, 3) != "HG ") ||
                       isDeuterium(r.substr(12, 2))))
        return RecordKind::Hydrogen;
    const std::string_view res = r.substr(17, 3);
    if (res == "HOH" || res == "WAT") return RecordKind::Water;
    return RecordKind::Atom;
}

// "O2*" (or "O2'") in columns 14-16: the sugar of a ribonucleic acid.
bool isRiboseO2(std::string_view r) {
    return r.substr(13, 3) == "O2*" || r.substr(13, 3) == "O2'";
}

// The digest of the accepted atom records of a pass over the model: both
// passes take the same records whole (FNV-1a over their bytes, each record
// ended by a line end), so that a file changed between them shows.
class RecordDigest {
public:
    void add(const std::string& record) {
        for (const char c : record) mix(static_cast<unsigned char>(c));
        mix('\n');
    }
    std::uint64_t value() const { return h_; }

private:
    void mix(unsigned char c) { h_ = (h_ ^ c) * 0x100000001b3ULL; }
    std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

// The model file read line by line, with one line of look-ahead; the lines
// end at the end of the file or at the end of the first model.
class ModelLines {
public:
    explicit ModelLines(int unit) : units_(CHANNELS()), unit_(unit) {}

    // The next line; false at the end.  Throws fortio::Error when the file
    // cannot be read.
    bool next(std::string& line) {
        if (ended_) return false;
        if (peeked_) {
            peeked_ = false;
            if (!peekOk_) return ended_ = true, false;
            line.swap(peek_);
        } else if (!units_.readRecord(unit_, line)) {
            return ended_ = true, false;
        }
        if (isEndOfModel(line)) return ended_ = true, false;
        return true;
    }

    // The line after the last one returned, left to be returned next.
    bool lookAhead(std::string& line) {
        if (ended_) return false;
        if (!peeked_) {
            peekOk_ = units_.readRecord(unit_, peek_);
            peeked_ = true;
        }
        if (!peekOk_) return false;
        line = peek_;
        return true;
    }

private:
    fortio::Units& units_;
    int unit_;
    bool ended_ = false;
    bool peeked_ = false;
    bool peekOk_ = false;
    std::string peek_;
};

// The message of a record that cannot be used, with its first 54 columns,
// then the stop.
[[noreturn]] void badRecord(const char* format, const std::string& record) {
    // A control character of the record (a NUL byte) is shown escaped.
    CHANNELS().print(6, format, shownName(fixedColumns(record, 54)));
    throw Stop(1);
}

// The message of a line that cannot be read (LINE the line before it):
// first the reason (such as a line without end), then the stop.
[[noreturn]] void unreadable(const char* format, const std::string& line, const fortio::Error& e) {
    CHANNELS().print(6, "(/' ERROR: ',A)", shownName(e.text()));
    badRecord(format, line);
}

// X, Y, Z from columns 31-54, each an F8.3 field.  False when a field is
// blank (a record cut short), not a number, or not a finite coordinate.
bool readCoordinates(const std::string& r, double& x, double& y, double& z) {
    for (std::size_t f = 30; f < 54; f += 8)
        if (r.find_first_not_of(' ', f) >= f + 8) return false;
    try {
        fortio::Format::get("(3F8.3)").read({r.substr(30, 24)}, {x, y, z});
    } catch (const fortio::Error&) {
        return false;
    }
    for (double c : {x, y, z})
        if (!(std::fabs(c) <= kLargestCoordinate)) return false;
    return true;
}

// The residue name right-justified: "DA " -> " DA", "A  " and " A " -> "  A".
std::string rightJustified(std::string_view name) {
    std::string r(name);
    if (r[2] != ' ') return r;
    if (r[1] == ' ') return std::string("  ") + r[0];
    if (r[0] == ' ') return std::string("  ") + r[1];
    return std::string(" ") + r.substr(0, 2);
}

// Hydrogens that an atom of group G can carry: C up to CH3, N up to NH3,
// O up to OH, S up to SH; none for the other groups.
int mostHydrogens(int g) {
    if (g >= 1 && g <= 4) return 4 - g;
    if (g >= 5 && g <= 8) return 8 - g;
    if (g >= 9 && g <= 10) return 10 - g;
    if (g >= 11 && g <= 12) return 12 - g;
    return 0;
}

void progressMarks(const ATOMBLOCK& B, int natom) {
    const int every = natom / 40;
    for (int k = 0; k < B.N; ++k) {
        const int number = B.FIRST + k;
        if (every < 1 || number % every == 0) TYNOCR(">", "");
    }
}

// Adds the atoms of a block to the model sums, in atom order.
void addToSums(const ATOMBLOCK& B, ATOMMODEL& M) {
    for (int k = 0; k < B.N; ++k) {
        const int g = B.GROUP[k];
        const double Z = GROUPTAB[g - 1].ELECTRONS;
        const double V = GROUPVOLUME(g);
        M.MASS += B.DUMMY[k] ? kDummyMass : static_cast<double>(GROUPTAB[g - 1].MASS);
        M.VEXCL += V;
        M.ZTOT += Z;
        const double x = B.X[k], y = B.Y[k], z = B.Z[k];
        const double r2 = x * x + y * y + z * z;
        if (r2 != 0.0) {
            M.SZR2 += Z * r2;
            M.SZX += Z * x;
            M.SZY += Z * y;
            M.SZZ += Z * z;
            M.SZ += Z;
            M.SV += V;
            M.SVX += V * x;
            M.SVY += V * y;
            M.SVZ += V * z;
            M.SR2 += r2;
        }
    }
}

}  // namespace

// ------------------------------------------------------------------ groups

int GROUPOFCODE(std::string_view CODE) {
    const std::size_t p = ELEMCODES.find(CODE);
    if (CODE.empty() || p == std::string_view::npos) return 0;
    const float pos = static_cast<float>(p + 1);
    return static_cast<int>((pos + 0.1f) * 0.3333333f);
}

double GROUPVOLUME(int G) {
    const double r = GROUPTAB[G - 1].RADIUS;
    return kFourPiThird * (r * r * r);
}

int ELEMINDEX(int G) {
    if (G <= 4) return 0;
    if (G <= 8 || G == 20 || G == 21) return 1;
    if (G <= 10) return 2;
    if (G <= 12) return 3;
    if (G <= 19) return G - 9;   // P .. Zn
    return G - 11;               // Mo .. H
}

int ATGROUP(std::string_view NAME, bool EXPLICITH, const RESHYDLIST& LIST, bool& UNKNOWN) {
    UNKNOWN = false;
    char n[4] = {' ', ' ', ' ', ' '};
    std::memcpy(n, NAME.data(), NAME.size() < 4 ? NAME.size() : 4);
    const std::string_view name(n, 4);
    int g = GROUPOFCODE(name.substr(0, 2));
    if (g == 0 && n[1] != ' ') g = GROUPOFCODE(name.substr(1, 1));
    if (g == 0 && n[0] != ' ') g = GROUPOFCODE(name.substr(0, 1));
    if (g == GROUP_P && n[1] == 'F') g = GROUP_F;                    // " F"
    if (g == GROUP_FE && name.substr(0, 2) != "FE") g = GROUP_F;     // "F1", "F "
    // The search runs across cells, so that it can end on an element whose
    // code the name does not hold ("XX" in "XE", "D" in "PD"): no element.
    if (g != 0) {
        const std::string_view code = GROUPTAB[g - 1].CODE;
        const bool spelled = code == name.substr(0, 2) ||
                             (code[0] == ' ' && (code[1] == n[1] || code[1] == n[0]));
        if (!spelled) g = 0;
    }
    if (n[1] == 'H' || (n[0] == 'H' && name.substr(0, 3) != "HG ") || isDeuterium(name)) {
        g = GROUP_H;
    } else if (g >= 1 && g <= 21 && !EXPLICITH && LIST.NH > 0) {
        const int most = mostHydrogens(g);
        int h = 0;
        for (int k = 0; k < LIST.NH; ++k)
            if (std::memcmp(LIST.NAMES[k], n, 4) == 0) h += LIST.HCOUNT[k];
        g += h < most ? h : most;
    }
    if (g == 0) {
        UNKNOWN = true;
        g = GROUP_O;
    }
    return g;
}

void ATRESET(ATOMMODEL& M) { M = ATOMMODEL{}; }

// ----------------------------------------------------------------- CENTER

void CENTER(int UNIT, int LOGUNIT, int& NATOM, double& XC, double& YC, double& ZC,
            double& EXTMAX, int& NAFLAG, std::uint64_t& RECORDS) {
    const bool explicitH = NATOM == -1;
    XC = YC = ZC = 0.0;
    EXTMAX = 0.0;
    NAFLAG = 0;
    fortio::Units& units = CHANNELS();
    units.print(6, "(A)", " Read atoms and evaluate geometrical center ...");

    ModelLines lines(UNIT);
    RecordDigest digest;
    std::string line;
    int count = 0, waters = 0, hydrogens = 0;
    double sx = 0.0, sy = 0.0, sz = 0.0;
    double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0, zmin = 0.0, zmax = 0.0;
    for (;;) {
        try {
            if (!lines.next(line)) break;
        } catch (const fortio::Error& e) {
            unreadable("(/' ERROR: Error reading string :',//,1X,A54,//)", line, e);
        }
        const std::string r = fixedColumns(line, 54);
        switch (kindOf(r, explicitH)) {
            case RecordKind::Other: continue;
            case RecordKind::Water: ++waters; continue;
            case RecordKind::Hydrogen: ++hydrogens; continue;
            case RecordKind::Atom: break;
        }
        double x, y, z;
        if (!readCoordinates(r, x, y, z))
            badRecord("(/' ERROR: Error reading (X,Y,Z) in string :',//,1X,A54,//)", line);
        if (count == MAXATOMS) {
            I05MES(" Too many atoms in the model: more than " + std::to_string(MAXATOMS));
            throw Stop(1);
        }
        if (count == 0) {
            xmin = xmax = x;
            ymin = ymax = y;
            zmin = zmax = z;
        }
        ++count;
        digest.add(line);
        sx += x;
        sy += y;
        sz += z;
        if (x < xmin) xmin = x;
        if (x > xmax) xmax = x;
        if (y < ymin) ymin = y;
        if (y > ymax) ymax = y;
        if (z < zmin) zmin = z;
        if (z > zmax) zmax = z;
        if (isRiboseO2(r)) NAFLAG = 1;
    }
    if (count == 0) throw Stop(1, " Wrong PDB file ");

    NATOM = count;
    RECORDS = digest.value();
    XC = sx / count;
    YC = sy / count;
    ZC = sz / count;
    for (int unit : {6, LOGUNIT}) {
        REPINT(unit, " Number of atoms read", count);
        if (waters != 0) REPINT(unit, " Number of discarded waters", waters);
        if (hydrogens != 0) REPINT(unit, " Number of discarded hydrogens", hydrogens);
    }
    units.print(LOGUNIT, "(' Geometric Center:',3F9.3)", XC, YC, ZC);

    const double ax = std::fmax(std::fabs(xmax - XC), std::fabs(xmin - XC));
    const double ay = std::fmax(std::fabs(ymax - YC), std::fabs(ymin - YC));
    const double az = std::fmax(std::fabs(zmax - ZC), std::fabs(zmin - ZC));
    EXTMAX = std::sqrt(ax * ax + ay * ay + az * az);
    units.rewind(UNIT);
}

// ---------------------------------------------------------- reading stage

void ATREAD(int UNIT, int LOGUNIT, bool EXPLICITH, ATOMMODEL& M, const ATOMSINK& PROCESS) {
    fortio::Units& units = CHANNELS();
    ModelLines lines(UNIT);
    static ATOMBLOCK block;   // large; one model is read at a time
    block.N = 0;
    block.FIRST = 1;
    RESHYDLIST list;
    list.NH = 0;
    RecordDigest digest;

    int number = 0;          // running number of the accepted atoms
    bool first = true;       // no residue seen yet
    // The previous atom's residue: chain identifier, number, insertion code
    // and name (columns 22-27 and 18-20).
    char lastChain = ' ';
    int lastResidue = 0;
    char lastInsertion = ' ';
    std::string lastName;
    bool lastDummy = false;  // the previous C-alpha was a dummy residue

    units.print(6, "(A)", " Percent processed      10  20  30  40  50  60  70  80  90 100");
    TYNOCR(" Processing atoms   : ", "");

    auto processBlock = [&]() {
        if (block.N == 0) return;
        addToSums(block, M);
        if (PROCESS) PROCESS(block);
        progressMarks(block, M.NATOM);
        block.FIRST += block.N;
        block.N = 0;
    };

    std::string line, next;
    for (;;) {
        try {
            if (!lines.next(line)) break;
        } catch (const fortio::Error& e) {
            unreadable("(/' Error reading string :',//,1X,A54,//)", line, e);
        }
        const std::string r = fixedColumns(line, 80);
        if (kindOf(r, EXPLICITH) != RecordKind::Atom) continue;
        double x, y, z;
        if (!readCoordinates(r, x, y, z))
            badRecord("(/' Error reading (X,Y,Z) in string :',//,1X,A54,//)", line);

        // A C-alpha followed by a C-alpha stands for its whole residue; so
        // does the C-alpha after such a one (the last of a C-alpha chain).
        bool dummy = false;
        if (r.compare(13, 2, "CA") == 0) {
            bool readable = false;
            try {
                readable = lines.lookAhead(next);
            } catch (const fortio::Error&) {
                readable = false;
            }
            if (readable && next.size() >= 15 && next.compare(13, 2, "CA") == 0 &&
                next.compare(0, 4, "ATOM") == 0)
                dummy = true;
            if (lastDummy) dummy = true;
        }
        lastDummy = dummy;

        int residue = 0;
        try {
            fortio::Format::get("(I4)").read({r.substr(22, 4)}, {residue});
        } catch (const fortio::Error&) {
            badRecord("(/' Error reading residue number in string :',//,1X,A54,//)", line);
        }
        const char chain = r[21];
        const char insertion = r[26];
        const std::string resname = rightJustified(std::string_view(r).substr(17, 3));
        const std::string_view name = std::string_view(r).substr(12, 4);

        // A residue is its chain, number, insertion code and name together:
        // the next chain may start with the number the last one ended with.
        const bool newResidue = first || chain != lastChain || residue != lastResidue ||
                                insertion != lastInsertion || resname != lastName;
        first = false;
        if (newResidue) {
            lastChain = chain;
            lastResidue = residue;
            lastInsertion = insertion;
            lastName = resname;
            HYDATA(resname, list);
        }

        bool unknown = false;
        int g = ATGROUP(name, EXPLICITH, list, unknown);
        if (unknown) {
            ++M.NUNKNOWN;
            units.print(LOGUNIT, "(A)",
                        "Warning: unknown GROUP/ATOM   in line " + fixedColumns(line, 26));
        }
        if (newResidue) {
            if (g == GROUP_NH) g = GROUP_NH_FIRST;
            if (dummy) {
                ++M.RESCNT[2];
                --M.ELEMCNT[0];
            } else if (inList(resname, kAminoAcids, std::size(kAminoAcids))) {
                ++M.RESCNT[0];
            } else if (inList(resname, kNucleotides, std::size(kNucleotides))) {
                ++M.RESCNT[1];
            }
        }
        if (M.NAFLAG == 0 && (name == " C2*" || name == " C2'")) {
            g = GROUP_CH2;   // the sugar carbon of a deoxyribose
            ++M.ELEMCNT[0];
        } else {
            ++M.ELEMCNT[ELEMINDEX(g)];
        }

        if (number == MAXATOMS) {
            I05MES(" Too many atoms in the model: more than " + std::to_string(MAXATOMS));
            throw Stop(1);
        }
        ++number;
        digest.add(line);
        const int k = block.N++;
        block.X[k] = x - M.XC;
        block.Y[k] = y - M.YC;
        block.Z[k] = z - M.ZC;
        block.GROUP[k] = g;
        block.DUMMY[k] = dummy ? 1 : 0;
        if (block.N == MAXBLOCK) processBlock();
    }
    processBlock();
    units.print(6, "(A)", "");
    units.close(UNIT);
    if (M.NATOM > 0 && (number != M.NATOM || digest.value() != M.RECORDS)) throw ModelChanged{};

    const int natom = M.NATOM > 0 ? M.NATOM : number;
    M.RMSR = natom > 0 ? std::sqrt(M.SR2 / natom) : 0.0;
    M.RGEL = M.ZTOT > 0.0 ? std::sqrt(M.SZR2 / M.ZTOT) : 0.0;
    const double excess = M.SZ - kSolventDensity * M.SV;
    if (excess != 0.0) {
        M.XE = (M.SZX - kSolventDensity * M.SVX) / excess;
        M.YE = (M.SZY - kSolventDensity * M.SVY) / excess;
        M.ZE = (M.SZZ - kSolventDensity * M.SVZ) / excess;
    } else {
        M.XE = M.YE = M.ZE = 0.0;
    }
}

void ATREPORT(int LOGUNIT, const ATOMMODEL& M) {
    for (int k = 0; k < NELEMCNT; ++k)
        if (M.ELEMCNT[k] != 0) REPINT(LOGUNIT, kElementLabels[k], M.ELEMCNT[k]);
    for (int unit : {6, LOGUNIT})
        CHANNELS().print(unit, "(a, 3f7.3)", " Center of the excess electron density:", M.XE,
                         M.YE, M.ZE);
}
