#include "atomic_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "libtresk/channels.h"
#include "libtresk/stop.h"
#include "reshyd_index.h"
#include "residue_hydrogens.h"
#include "test_support/child_process.h"
#include "test_support/fuzz_input.h"
#include "test_support/printed.h"

namespace {

constexpr int kModel = 21;
constexpr int kLog = 22;

// A file of this test process (tests run in parallel processes).
std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An ATOM record with the given atom name (4 columns), alternate location,
// residue name (3 columns), residue number with insertion code (5 columns),
// coordinates and chain identifier.
std::string atom(const std::string& name, const std::string& res, const std::string& num,
                 double x, double y, double z, char alt = ' ', const char* kind = "ATOM  ",
                 char chain = 'A') {
    char buf[100];
    std::snprintf(buf, sizeof buf, "%s%5d %-4.4s%c%-3.3s %c%-5.5s   %8.3f%8.3f%8.3f  1.00  0.00\n",
                  kind, 1, name.c_str(), alt, res.c_str(), chain, num.c_str(), x, y, z);
    return buf;
}

// The results of both passes over a model, with every classified atom.
struct Read {
    ATOMMODEL M;
    std::vector<int> group, dummy;
    std::string out, log;
    int stopStatus = -1;   // the status of a stop, -1 without one
    std::string stopText;
};

// Reads a model that is expected to stop when STOPS is set.
Read readModel(const std::string& text, bool explicitH = false, bool stops = false) {
    const std::string model = tempPath("atomic_model_test.pdb");
    const std::string log = tempPath("atomic_model_test.log");
    writeFile(model, text);
    Read r;
    fortio::Units& units = CHANNELS();
    units.open(kModel, model, fortio::Status::Old);
    units.open(kLog, log, fortio::Status::Replace);
    try {
        r.out = printed([&] {
          try {
            ATRESET(r.M);
            r.M.NATOM = explicitH ? -1 : 0;
            CENTER(kModel, kLog, r.M.NATOM, r.M.XC, r.M.YC, r.M.ZC, r.M.EXTMAX, r.M.NAFLAG, r.M.RECORDS);
            ATREAD(kModel, kLog, explicitH, r.M, [&](const ATOMBLOCK& B) {
                for (int k = 0; k < B.N; ++k) {
                    r.group.push_back(B.GROUP[k]);
                    r.dummy.push_back(B.DUMMY[k]);
                }
            });
            ATREPORT(kLog, r.M);
          } catch (const Stop& s) {
            r.stopStatus = s.status;
            r.stopText = s.text;
          }
        });
    } catch (...) {
        units.close(kModel);
        units.close(kLog);
        throw;
    }
    units.close(kModel);
    units.close(kLog);
    r.log = readFile(log);
    std::remove(model.c_str());
    std::remove(log.c_str());
    EXPECT_EQ(r.stopStatus != -1, stops) << r.out;
    return r;
}

Read readFixture(const std::string& name, bool explicitH = false) {
    return readModel(readFile(std::string(VORTAN_FIXTURES) + "/" + name), explicitH);
}

// The value of the report line with LABEL in TEXT ("" when there is none).
std::string reported(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(" " + label + " ");
    if (at == std::string::npos) return {};
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    const std::size_t colon = line.find(" : ");
    return colon == std::string::npos ? std::string() : line.substr(colon + 3);
}

// Hydrogens carried by the atoms of a model (CH2 carries 2, ...).
int carriedHydrogens(const std::vector<int>& groups) {
    int h = 0;
    for (int g : groups) {
        if (g >= 1 && g <= 4) {
            h += g - 1;
        } else if (g >= 5 && g <= 8) {
            h += g - 5;
        } else if (g == 10 || g == 12 || g == 21) {  // NH of a residue's first atom
            h += 1;
        }
    }
    return h;
}

// ---------------------------------------------------------- code look-up

TEST(ElementCodes, LookUpAcrossCells) {
    struct Case { const char* code; int group; };
    const Case cases[] = {
        {" C", 1}, {" N", 5}, {" O", 9}, {" S", 11}, {" P", 13}, {"FE", 14}, {"CA", 16},
        {"ZN", 19}, {"MO", 22}, {" K", 26}, {"HG", 32}, {"SE", 36}, {"CL", 37}, {"CD", 50},
        {" H", 31},   // the blank before "HG" comes first
        {" F", 13},   // the blank before "FE"
        {"F", 14}, {"C", 1}, {"X", 27}, {"XX", 0}, {"Q", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GROUPOFCODE(c.code), c.group) << '"' << c.code << '"';
}

TEST(ElementCodes, EveryCodedGroupFindsItself) {
    for (int g = 1; g <= NGROUP; ++g) {
        const std::string_view code = GROUPTAB[g - 1].CODE;
        if (code == "  ") continue;
        EXPECT_EQ(ELEMCODES.substr(3 * g - 1, 2), code) << g;
        if (code != " H" && code != " F") {
            EXPECT_EQ(GROUPOFCODE(code), g) << code;
        }
    }
}

// --------------------------------------------------------- classification

RESHYDLIST listOf(const std::string& res) {
    RESHYDLIST l;
    HYDATA(res, l);
    return l;
}

RESHYDLIST customList(std::vector<std::pair<std::string, int>> entries) {
    RESHYDLIST l;
    l.NH = static_cast<int>(entries.size());
    for (int k = 0; k < l.NH; ++k) {
        std::copy_n(entries[k].first.data(), 4, l.NAMES[k]);
        l.HCOUNT[k] = entries[k].second;
    }
    return l;
}

TEST(Classification, AtomAndResidueToGroup) {
    struct Case { const char* name; const char* res; bool explicitH; int group; };
    const Case cases[] = {
        {" CA ", "ALA", false, 2},   // C-alpha with one hydrogen
        {" CB ", "ALA", false, 4},
        {" CA ", "GLY", false, 3},
        {" CA ", "XYZ", false, 1},   // residue not in the table
        {"CA  ", "CA ", false, 16},  // calcium
        {" N  ", "ALA", false, 6},
        {" N  ", "PRO", false, 5},
        {" NZ ", "LYS", false, 8},
        {" NH1", "ARG", false, 7},
        {" OXT", "GLY", false, 10},
        {" OH ", "TYR", false, 10},
        {" O  ", "TYR", false, 9},
        {" SG ", "CYS", false, 12},
        {" SD ", "MET", false, 11},
        {"SE  ", "MSE", false, 36},
        {" CE ", "MSE", false, 4},
        {" C2*", "  A", false, 2},
        {" C2'", "  A", false, 2},
        {" C2'", " DA", false, 3},
        {" O2P", " DA", false, 10},
        {" OP2", " DA", false, 10},
        {" O  ", "HOH", false, 10},  // two hydrogens, but O takes one at most
        {" F  ", "XYZ", false, 38},  // " F" matches group 13's cell first
        {"FE  ", "HEM", false, 14},
        {"F1  ", "XYZ", false, 38},  // "F" alone matches "FE"
        {"ZN  ", "ZN ", false, 19},
        {"K   ", "K  ", false, 26},
        {" CA ", "ALA", true, 1},    // explicit hydrogens: no table
        {" HA ", "ALA", true, 51},
        {"HG21", "THR", true, 51},
        {"1HD2", "ASN", true, 51},
        {"HG  ", "HG ", true, 32},   // mercury
        {" D  ", "ALA", true, 51},   // deuterium
        {"1DG2", "LEU", true, 51},
        {"CD  ", "CD ", true, 50},   // cadmium
        {"PD  ", "PD ", true, 43},   // palladium
        {"N1  ", "XYZ", false, 5},   // "N " ends on the N of " N"
    };
    for (const Case& c : cases) {
        bool unknown = true;
        EXPECT_EQ(ATGROUP(c.name, c.explicitH, listOf(c.res), unknown), c.group)
            << '"' << c.name << "\" in \"" << c.res << '"';
        EXPECT_FALSE(unknown) << c.name;
    }
}

TEST(Classification, UnknownAtomIsAnOxygen) {
    // Also names whose letters the search finds only across two cells.
    for (const char* name : {"QQ  ", "  J ", "\xC3\xA9\xC3\xA9", "    ", "XX  ", " XX ", " X  ",
                             "DD  ", "E1  ", " MG "}) {
        bool unknown = false;
        EXPECT_EQ(ATGROUP(name, false, listOf("ALA"), unknown), 9) << name;
        EXPECT_TRUE(unknown) << name;
    }
}

TEST(Classification, HydrogenCountsStayInsideTheElementFamily) {
    struct Case { const char* name; int h; int group; };
    const Case cases[] = {
        {" C  ", 4, 4}, {" N  ", 4, 8}, {" O  ", 3, 10}, {" S  ", 2, 12},
        {" P  ", 1, 13}, {"FE  ", 2, 14}, {"ZN  ", 1, 19}, {" C  ", 0, 1},
    };
    for (const Case& c : cases) {
        bool unknown = false;
        EXPECT_EQ(ATGROUP(c.name, false, customList({{c.name, c.h}}), unknown), c.group)
            << c.name << " with " << c.h;
    }
    // Every entry of the same name adds its hydrogens.
    bool unknown = false;
    EXPECT_EQ(ATGROUP(" C  ", false, customList({{" C  ", 1}, {" C  ", 1}}), unknown), 3);
}

// ------------------------------------------------------- residue table

TEST(ResidueTable, TellingRows) {
    struct Case { const char* res; int nh; std::vector<std::pair<std::string, int>> first; };
    const Case cases[] = {
        {"ALA", 4, {{" N  ", 1}, {" CA ", 1}, {" CB ", 3}, {" OXT", 1}}},
        {"GLY", 3, {{" N  ", 1}, {" CA ", 2}, {" OXT", 1}}},
        {"LYS", 8, {{" N  ", 1}, {" CA ", 1}, {" CB ", 2}, {" CG ", 2}, {" CD ", 2},
                    {" CE ", 2}, {" NZ ", 3}, {" OXT", 1}}},
        {"  A", 21, {{" O3P", 1}, {" O2P", 0}, {" C5*", 2}, {" C4*", 1}, {" C3*", 1},
                     {" O3*", 0}, {" C2*", 1}, {" O2*", 1}, {" C1*", 1}, {" C8 ", 1},
                     {" N6 ", 2}, {" C2 ", 1}}},
        {" DA", 19, {{" O3P", 1}, {" O2P", 1}, {" C5*", 2}, {" C4*", 1}, {" C3*", 1},
                     {" O3*", 1}, {" C2*", 2}, {" C1*", 1}, {" C8 ", 1}, {" N6 ", 2},
                     {" C2 ", 1}}},
        {"HOH", 1, {{" O  ", 2}}},
        {"zzz", 0, {}},   // residue names of the table are upper-case
    };
    for (const Case& c : cases) {
        RESHYDLIST l;
        HYDATA(c.res, l);
        ASSERT_EQ(l.NH, c.nh) << c.res;
        for (std::size_t k = 0; k < c.first.size(); ++k) {
            EXPECT_EQ(std::string(l.NAMES[k], 4), c.first[k].first) << c.res << ' ' << k;
            EXPECT_EQ(l.HCOUNT[k], c.first[k].second) << c.res << ' ' << k;
        }
    }
}

// Residue types of the generated part of the table, their hydrogens counted
// from the structure of each molecule (the atom names are the PDB's):
// - HEM, protoporphyrin IX with iron, C34H32FeN4O4, both propionates
//   ionised (30 H): four methyls, two vinyls (CH and CH2), four meso CH and
//   the CH2 pairs of the two propionates;
// - NAG, N-acetyl-D-glucosamine C8H15NO6 (15 H): five ring CH, C6H2 and the
//   acetyl methyl, the amide NH and four hydroxyls;
// - ATP, the tetra-anion C10H12N5O13P3 (12 H): five ribose CH (C5' with two),
//   the purine C8H and C2H, the amino group and two ribose hydroxyls;
// - SEP, phosphoserine in a chain with the phosphate ionised (4 H) and the
//   terminal OXT with one: NH, CA-H, CB-H2;
// - HYP, 4-hydroxyproline in a chain (7 H), its ring N without hydrogen,
//   and OXT with one;
// - "  I", inosine monophosphate C10H11N4O8P with the phosphate ionised
//   (11 H), inside a chain (10 H): five ribose CH (C5' with two) and the
//   O2' hydroxyl, the purine C8H and C2H and the N1H; the O3' bonded to the
//   next phosphate, without hydrogen; the ribose atoms in both spellings.
TEST(ResidueTable, GeneratedTypesCarryTheirChemicalHydrogens) {
    struct Case {
        const char* res;
        int total;   // over the entries, each spelling of an atom once
        std::vector<std::pair<std::string, int>> atoms;
    };
    const Case cases[] = {
        {"HEM", 30, {{" CMA", 3}, {" CMB", 3}, {" CMC", 3}, {" CMD", 3}, {" CAB", 1},
                     {" CBB", 2}, {" CAC", 1}, {" CBC", 2}, {" CHA", 1}, {" CHB", 1},
                     {" CHC", 1}, {" CHD", 1}, {" CAA", 2}, {" CBA", 2}, {" CAD", 2},
                     {" CBD", 2}, {"FE  ", 0}, {" NA ", 0}, {" O1A", 0}, {" C1A", 0}}},
        {"NAG", 15, {{" C1 ", 1}, {" C2 ", 1}, {" C3 ", 1}, {" C4 ", 1}, {" C5 ", 1},
                     {" C6 ", 2}, {" C8 ", 3}, {" N2 ", 1}, {" O1 ", 1}, {" O3 ", 1},
                     {" O4 ", 1}, {" O6 ", 1}, {" C7 ", 0}, {" O5 ", 0}, {" O7 ", 0}}},
        {"ATP", 12, {{" C1'", 1}, {" C2'", 1}, {" C3'", 1}, {" C4'", 1}, {" C5'", 2},
                     {" C8 ", 1}, {" C2 ", 1}, {" N6 ", 2}, {" O2'", 1}, {" O3'", 1},
                     {" O1A", 0}, {" N1 ", 0}}},
        {"SEP", 5, {{" N  ", 1}, {" CA ", 1}, {" CB ", 2}, {" OG ", 0}, {" OXT", 1}}},
        {"HYP", 8, {{" N  ", 0}, {" CA ", 1}, {" CB ", 2}, {" CG ", 1}, {" OD1", 1},
                    {" CD ", 2}, {" OXT", 1}}},
        {"  I", 10, {{" C1'", 1}, {" C2'", 1}, {" C3'", 1}, {" C4'", 1}, {" C5'", 2},
                     {" O2'", 1}, {" O3'", 0}, {" C8 ", 1}, {" C2 ", 1}, {" N1 ", 1},
                     {" C1*", 1}, {" C5*", 2}, {" O2*", 1}, {" O3*", 0}}},
    };
    for (const Case& c : cases) {
        const RESHYDLIST l = listOf(c.res);
        int total = 0;
        for (int k = 0; k < l.NH; ++k)
            if (std::string(l.NAMES[k], 4).find('*') == std::string::npos) total += l.HCOUNT[k];
        EXPECT_EQ(total, c.total) << c.res;
        for (const auto& [name, h] : c.atoms) {
            int got = 0;
            for (int k = 0; k < l.NH; ++k)
                if (std::string(l.NAMES[k], 4) == name) got += l.HCOUNT[k];
            EXPECT_EQ(got, h) << c.res << " \"" << name << '"';
        }
    }
}

// The hydrogens of a residue type as the table gives them, each atom once
// whatever its spelling (" C2*" is " C2'", " O1P" is " OP1"); " OXT" left
// out when NOOXT.
int hydrogensOfType(const std::string& res, bool noOxt) {
    const RESHYDLIST l = listOf(res);
    std::set<std::string> seen;
    int h = 0;
    for (int k = 0; k < l.NH; ++k) {
        std::string name(l.NAMES[k], 4);
        for (char& c : name)
            if (c == '*') c = '\'';
        if (name[1] == 'O' && name[3] == 'P' && name[2] >= '1' && name[2] <= '3')
            name = std::string(" OP") + name[2];
        if (noOxt && name == " OXT") continue;
        if (seen.insert(name).second) h += l.HCOUNT[k];
    }
    return h;
}

// Hydrogens of residue types of both parts of the table, from the chemical
// formula of each molecule in the charge state the table keeps (that of its
// source library: carboxylates, phosphates and sulfonates ionised, the
// amines as stated), counted apart from the table:
// - amino acids as inside a chain: the free acid's formula less H2O, the
//   terminal " OXT" left out (an amino acid whose N is already an amide
//   within the residue starts a chain and keeps the hydrogen of its N);
// - nucleotides as inside a chain: the nucleoside's formula less the
//   hydrogens of its 5' and 3' hydroxyls (the 5' phosphate ionised, the O3'
//   bonded to the next phosphate);
// - haems, with both propionates ionised, and ligands: the whole molecule.
TEST(ResidueTable, TypesCarryTheHydrogensOfTheirFormulas) {
    struct Case { const char* res; int h; bool peptide; const char* formula; };
    const Case cases[] = {
        // Standard amino acids (rows written by hand).
        {"TRP", 10, true, "tryptophan C11H12N2O2"},
        {"PRO", 7, true, "proline C5H9NO2, its ring N without hydrogen in a chain"},
        // Modified amino acids.
        {"PCA", 6, true, "pyroglutamic acid C5H7NO3, the lactam N-H kept"},
        {"FME", 10, true, "N-formylmethionine C6H11NO3S, the formamide N-H kept"},
        {"SAC", 8, true, "N-acetylserine C5H9NO4, the acetamide N-H kept"},
        {"TPO", 6, true, "phosphothreonine C4H10NO6P, phosphate 2-"},
        {"PTR", 8, true, "phosphotyrosine C9H12NO6P, phosphate 2-"},
        {"CSO", 5, true, "S-hydroxycysteine C3H7NO3S"},
        {"MLY", 16, true, "N6,N6-dimethyllysine C8H18N2O2, the amine neutral"},
        {"ORN", 11, true, "ornithine C5H12N2O2, the side-chain amine +1"},
        {"AIB", 7, true, "2-aminoisobutyric acid C4H9NO2"},
        // Nucleotides.
        {"PSU", 10, false, "pseudouridine C9H12N2O6"},
        {"5MC", 13, false, "5-methylcytidine C10H15N3O5"},
        {"OMG", 13, false, "2'-O-methylguanosine C11H15N5O5"},
        {"H2U", 12, false, "5,6-dihydrouridine C9H14N2O6"},
        {"5MU", 12, false, "5-methyluridine C10H14N2O6"},
        {"1MA", 13, false, "1-methyladenosine C11H15N5O4, the 6-imino form"},
        {"5CM", 13, false, "5-methyl-2'-deoxycytidine C10H15N3O4"},
        // Haems.
        {"HEC", 32, false, "haem c C34H34FeN4O4"},
        {"HEA", 54, false, "haem a C49H56FeN4O6"},
        // Ligands.
        {"SAM", 22, false, "S-adenosylmethionine C15H22N6O5S: sulfonium +1, carboxylate -1"},
        {"ADP", 12, false, "adenosine diphosphate C10H15N5O10P2, 3-"},
        {"NAD", 26, false, "NAD C21H27N7O14P2, both phosphates ionised (-1 in all)"},
        {"PLP", 8, false, "pyridoxal 5'-phosphate C8H10NO6P, phosphate 2-"},
        {"CIT", 5, false, "citrate C6H8O7, 3-"},
        {"TRS", 12, false, "tris C4H11NO3, the amine +1"},
        {"GOL", 8, false, "glycerol C3H8O3"},
        {"MPD", 14, false, "2-methyl-2,4-pentanediol C6H14O2"},
        {"SF4", 0, false, "the iron-sulfur cluster Fe4S4"},
        {"FES", 0, false, "the iron-sulfur cluster Fe2S2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hydrogensOfType(c.res, c.peptide), c.h) << c.res << ", " << c.formula;
}

// The atoms whose hydrogens follow the position of the residue rather than
// the free molecule: the N of an amino acid that is an amide within its own
// residue, a sulfonium sulfur, and the O3' of a nucleotide inside a chain.
TEST(ResidueTable, AtomsOfChainsAndCharges) {
    struct Case { const char* res; const char* atom; int h; };
    const Case cases[] = {
        {"PCA", " N  ", 1}, {"FME", " N  ", 1}, {"SAC", " N  ", 1}, {"HYP", " N  ", 0},
        {"SEP", " N  ", 1}, {"SAM", " SD ", 0}, {"SAM", " N  ", 2}, {"SAM", " O3'", 1},
        {"MET", " SD ", 0}, {"CYS", " SG ", 1}, {"PSU", " O3'", 0}, {"PSU", " O3*", 0},
        {"PSU", " O2'", 1}, {"PSU", " O2*", 1}, {"5MC", " O3'", 0}, {"OMG", " O3*", 0},
        {"H2U", " O3'", 0}, {"5MU", " O3'", 0}, {"  I", " O3*", 0}, {"1MA", " O3'", 0},
        {"5CM", " O3'", 0}, {"  A", " O3'", 0}, {" DA", " O3'", 1},
    };
    for (const Case& c : cases) {
        const RESHYDLIST l = listOf(c.res);
        ASSERT_GT(l.NH, 0) << c.res;
        int h = 0;
        for (int k = 0; k < l.NH; ++k)
            if (std::string(l.NAMES[k], 4) == c.atom) h += l.HCOUNT[k];
        EXPECT_EQ(h, c.h) << c.res << " \"" << c.atom << '"';
    }
}

TEST(ResidueTable, WholeBuiltInTableLoads) {
    bool refused = false;
    const std::string out = printed([&] {
        try {
            CHECKRESHYD();
        } catch (const Stop&) {
            refused = true;
        }
    });
    EXPECT_FALSE(refused) << out;
    EXPECT_EQ(out, "");
    // The hand-written rows stay in force after the generated ones.
    EXPECT_EQ(listOf("ALA").NH, 4);
    EXPECT_EQ(listOf("  A").NH, 21);
    // Every name of the project's file finds the atom count of its first row.
    std::istringstream in(readFile(std::string(VORTAN_FIXTURES) + "/../../vortan/reshyd.dat"));
    std::set<std::string> seen;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || !seen.insert(line.substr(0, 3)).second) continue;
        EXPECT_EQ(listOf(line.substr(0, 3)).NH, std::stoi(line.substr(3, 3))) << line;
    }
    EXPECT_GT(seen.size(), 11000u);
}

TEST(ResidueTable, FirstRowOfANameWins) {
    const std::string path = tempPath("reshyd_twice.dat");
    writeFile(path, "ALA  1| CB 3\r\nGLY  1| CA 2\nALA  2| CB 1| N  1\n  A  1| C8 1\n");
    LOADRESHYD(path);
    std::remove(path.c_str());
    struct Case { const char* res; int nh; const char* name; int h; };
    const Case cases[] = {
        {"ALA", 1, " CB ", 3}, {"GLY", 1, " CA ", 2}, {"  A", 1, " C8 ", 1}, {"LYS", 0, "", 0},
    };
    for (const Case& c : cases) {
        const RESHYDLIST l = listOf(c.res);
        ASSERT_EQ(l.NH, c.nh) << c.res;
        if (c.nh == 0) continue;
        EXPECT_EQ(std::string(l.NAMES[0], 4), c.name) << c.res;
        EXPECT_EQ(l.HCOUNT[0], c.h) << c.res;
    }
    // A table of comments only holds no type.
    writeFile(path, "# nothing\n");
    LOADRESHYD(path);
    std::remove(path.c_str());
    CHECKRESHYD();
    EXPECT_EQ(listOf("ALA").NH, 0);
    // The project's table again, for the tests after this one.
    LOADRESHYD(std::string(VORTAN_FIXTURES) + "/../../vortan/reshyd.dat");
}

// The index by name and the full check of a table take the same lines as
// rows: a line of blanks (which a model's blank residue name would find) or
// a comment is neither indexed nor checked, and a row is both.
TEST(ResidueTable, IndexAndCheckAgreeOnWhatIsARow) {
    struct Case { const char* name; std::string line; bool row; };
    const Case cases[] = {
        {"Empty", "", false},
        {"ThreeBlanks", "   ", false},
        {"ManyBlanks", "          ", false},
        {"BlanksBeforeCarriageReturn", "   \r", false},
        {"Comment", "#  A  1| C8 1", false},
        {"Row", "  A  1| C8 1", true},
        {"RowWithCarriageReturn", "  A  1| C8 1\r", true},
    };
    const std::string path = tempPath("reshyd_rows.dat");
    for (const Case& c : cases) {
        const std::string text = c.line + "\nALA  1| CB 3\n";
        const std::vector<RESHYDROW> rows = INDEXRESHYD(text.data(), text.size());
        ASSERT_EQ(rows.size(), c.row ? 2u : 1u) << c.name;
        EXPECT_EQ(std::string(rows.back().NAME, 3), "ALA") << c.name;
        if (c.row) {
            EXPECT_EQ(std::string(rows.front().NAME, 3), "  A") << c.name;
        }
        std::string line = c.line;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        EXPECT_EQ(RESHYDISROW(line.data(), line.size()), c.row) << c.name;

        writeFile(path, text);
        bool refused = false;
        const std::string out = printed([&] {
            try {
                LOADRESHYD(path);
                CHECKRESHYD();
                EXPECT_EQ(listOf("   ").NH, 0) << c.name;
                EXPECT_EQ(listOf("  A").NH, c.row ? 1 : 0) << c.name;
                EXPECT_EQ(listOf("ALA").NH, 1) << c.name;
            } catch (const Stop&) {
                refused = true;
            }
        });
        EXPECT_FALSE(refused) << c.name << out;
    }
    std::remove(path.c_str());
    // The project's table again, for the tests after this one.
    LOADRESHYD(std::string(VORTAN_FIXTURES) + "/../../vortan/reshyd.dat");
}

// The source that the build writes from the table names the table as it
// stands in the source tree, so that it is the same wherever it is built.
TEST(ResidueTable, BuiltInSourceNamesTheTableRelativeToTheTree) {
    const std::string text = readFile(VORTAN_TABLE_SOURCE);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "// Written by reshyd_index from vortan/reshyd.dat; do not edit.");
    EXPECT_EQ(text.find(VORTAN_BUILD_DIR), std::string::npos);
    EXPECT_EQ(text.find(VORTAN_SOURCE_DIR), std::string::npos);
}

// Hydrogens of each standard amino acid inside a chain, from its neutral
// formula (Gly C2H3NO ... Trp C11H10N2O), shifted by the charge the table
// gives it: Lys and Arg +1, Asp and Glu -1; the table's entries also hold
// the terminal OXT with one hydrogen.
TEST(ResidueTable, AminoAcidHydrogensMatchTheirFormulas) {
    struct Case { const char* res; int h; };
    const Case cases[] = {
        {"GLY", 3}, {"ALA", 5}, {"SER", 5}, {"PRO", 7}, {"VAL", 9},  {"THR", 7},  {"CYS", 5},
        {"LEU", 11}, {"ILE", 11}, {"ASN", 6}, {"ASP", 4}, {"GLN", 8}, {"LYS", 13}, {"GLU", 6},
        {"MET", 9}, {"HIS", 7}, {"PHE", 9}, {"ARG", 13}, {"TYR", 9}, {"TRP", 10}, {"MSE", 9},
    };
    for (const Case& c : cases) {
        RESHYDLIST l;
        HYDATA(c.res, l);
        int h = 0;
        for (int k = 0; k < l.NH; ++k)
            if (std::string(l.NAMES[k], 4) != " OXT") h += l.HCOUNT[k];
        EXPECT_EQ(h, c.h) << c.res;
    }
}

TEST(ResidueTable, MalformedTableStops) {
    struct Case { const char* name; std::string line; const char* why; };
    const Case cases[] = {
        {"NoCount", "ALA| N  1", "no atom count"},
        {"CountTooLarge", "ALA 81| N  1", "an atom count outside 1..80"},
        {"FewerEntries", "ALA  2| N  1", "fewer entries than the atom count"},
        {"MoreEntries", "ALA  1| N  1| CA 1", "more entries than the atom count"},
        {"BadDigit", "ALA  1| N  x", "a hydrogen count that is not a digit 0 to 4"},
        {"LongEntry", "ALA  2| N  11| CA 1", "an entry that is not five characters"},
        {"NotAscii", "AL\xC3\xA9  1| N  1", "a character that is not printable ASCII"},
    };
    const std::string path = tempPath("reshyd_bad.dat");
    for (const Case& c : cases) {
        writeFile(path, "# header\n\n" + c.line + "\n");
        int status = -1;
        testing::internal::CaptureStdout();
        try {
            LOADRESHYD(path);
        } catch (const Stop& s) {
            status = s.status;
        }
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 1) << c.name;
        EXPECT_NE(out.find(path + ", line 3: " + c.why), std::string::npos) << c.name << out;
    }
    std::remove(path.c_str());
    // A refused file leaves the table in force as it was.
    RESHYDLIST l;
    HYDATA("ALA", l);
    EXPECT_EQ(l.NH, 4);
}

// ------------------------------------------------------ coordinate fields

TEST(Coordinates, ImpliedDecimalsWhenNoPoint) {
    struct Case { const char* field; double value; };
    const Case cases[] = {
        {"   12345", 12.345}, {"  12.5  ", 12.5},   {"-1234567", -1234.567},
        {"       7", 0.007},  {"   -12.0", -12.0},  {"1.5E1   ", 15.0},
        {"  1 2 3 ", 0.123},  // blanks count for nothing
    };
    for (const Case& c : cases) {
        const std::string line = std::string("ATOM      1  C   ALA A   1    ") + c.field +
                                 "   1.000   2.000  1.00  0.00\n";
        const Read r = readModel(line);
        EXPECT_DOUBLE_EQ(r.M.XC, c.value) << c.field;
        EXPECT_DOUBLE_EQ(r.M.YC, 1.0);
        EXPECT_DOUBLE_EQ(r.M.ZC, 2.0);
    }
}

// ------------------------------------------------------- malformed models

// A C-alpha record with the coordinate fields as given (8 columns each).
std::string fields(const std::string& x, const std::string& y, const std::string& z) {
    return "ATOM      1  CA  ALA A   1    " + x + y + z + "\n";
}

TEST(MalformedModel, ClearMessageAndStop) {
    const std::string good = atom(" CB ", "ALA", "   1", 1, 2, 3);
    struct Case { const char* name; std::string text; const char* message; };
    const Case cases[] = {
        {"LetterInCoordinate", fields("   1.0a ", "   2.000", "   3.000"),
         "ERROR: Error reading (X,Y,Z) in string :"},
        {"CutBeforeCoordinates", good + "ATOM      2  CB  ALA A   1\n",
         "ERROR: Error reading (X,Y,Z) in string :"},
        {"CutInsideZ", good + "ATOM      2  CB  ALA A   1       1.000   2.000\n",
         "ERROR: Error reading (X,Y,Z) in string :"},
        {"NotANumber", fields("     NaN", "   2.000", "   3.000"),
         "ERROR: Error reading (X,Y,Z) in string :"},
        {"Infinite", fields("     Inf", "   2.000", "   3.000"),
         "ERROR: Error reading (X,Y,Z) in string :"},
        {"Huge", fields("  1.0E30", "   2.000", "   3.000"),
         "ERROR: Error reading (X,Y,Z) in string :"},
        {"BlankField", fields("   1.000", "        ", "   3.000"),
         "ERROR: Error reading (X,Y,Z) in string :"},
        {"Hybrid36ResidueNumber", good + atom(" CA ", "ALA", "A000", 4, 5, 6),
         "Error reading residue number in string :"},
    };
    for (const Case& c : cases) {
        const Read r = readModel(c.text, false, true);
        EXPECT_EQ(r.stopStatus, 1) << c.name;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << ":\n" << r.out;
    }
}

TEST(MalformedModel, NoAcceptedAtomIsAWrongFile) {
    for (const std::string& text :
         {std::string(), std::string("HEADER    nothing\nEND\n"),
          atom(" O  ", "HOH", "   1", 0, 0, 0) + atom(" H  ", "ALA", "   2", 0, 0, 0),
          atom(" CA ", "ALA", "   1", 0, 0, 0, 'B')}) {
        const Read r = readModel(text, false, true);
        EXPECT_EQ(r.stopStatus, 1);
        EXPECT_EQ(r.stopText, " Wrong PDB file ");
    }
}

TEST(MalformedModel, ShortAndForeignLinesAreSkipped) {
    const std::string text = std::string("A\n\nATO\nHETAT\n\xff\xfe") + '\0' + "\x01\n" +
                             atom(" CA ", "ALA", "   1", 1, 2, 3) + "\r\nREMARK \xc3\xa9\n";
    const Read r = readModel(text);
    EXPECT_EQ(r.M.NATOM, 1);
}

// A UTF-8 byte-order mark at the start of the model file is no text of its
// first line, whatever ends the lines; a file of the mark only is empty.
TEST(MalformedModel, ByteOrderMarkAtTheStartIsSkipped) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string a = atom(" CA ", "ALA", "   1", 1, 2, 3);
    const std::string b = atom(" CB ", "ALA", "   1", 2, 2, 3);
    std::string crlf = a.substr(0, a.size() - 1) + "\r\n" + b.substr(0, b.size() - 1) + "\r\n";
    const struct {
        const char* name;
        std::string text;
        int atoms;   // 0: the model stops as a wrong file
    } cases[] = {
        {"none", a + b, 2},
        {"mark", bom + a + b, 2},
        {"mark and crlf", bom + crlf, 2},
        {"mark and cr", bom + a.substr(0, a.size() - 1) + "\r" + b, 2},
        {"mark only", bom, 0},
        {"mark on the second line", a + bom + b, 1},
    };
    for (const auto& c : cases) {
        const Read r = readModel(c.text, false, c.atoms == 0);
        if (c.atoms == 0) {
            EXPECT_EQ(r.stopText, " Wrong PDB file ") << c.name;
        } else {
            EXPECT_EQ(r.M.NATOM, c.atoms) << c.name;
        }
    }
}

// -------------------------------------------------------------- selection

TEST(Selection, WatersHydrogensAndOtherLocationsAreDropped) {
    const std::string base = atom(" N  ", "ALA", "   1", 1, 0, 0) +
                             atom(" CA ", "ALA", "   1", 3, 1, 0, 'A') +
                             atom(" CB ", "ALA", "   1", 0, 4, 2);
    const Read plain = readModel(base);
    const std::string extra = atom(" O  ", "HOH", "   9", 50, 50, 50, ' ', "HETATM") +
                              atom(" O  ", "WAT", "   9", 50, 50, 50) +
                              atom(" HA ", "ALA", "   1", 50, 50, 50) +
                              atom("HB1 ", "ALA", "   1", 50, 50, 50) +
                              atom(" D  ", "ALA", "   1", 50, 50, 50) +    // deuterium
                              atom("1DB2", "ALA", "   1", 50, 50, 50) +
                              atom(" CA ", "ALA", "   1", 50, 50, 50, 'B');
    const Read r = readModel(extra + base);
    EXPECT_EQ(r.M.NATOM, 3);
    EXPECT_DOUBLE_EQ(r.M.XC, plain.M.XC);
    EXPECT_DOUBLE_EQ(r.M.YC, plain.M.YC);
    EXPECT_DOUBLE_EQ(r.M.ZC, plain.M.ZC);
    EXPECT_DOUBLE_EQ(r.M.EXTMAX, plain.M.EXTMAX);
    EXPECT_EQ(r.group, plain.group);
    EXPECT_NE(r.out.find(" Number of discarded waters"), std::string::npos);
    EXPECT_NE(r.out.find(" Number of discarded hydrogens"), std::string::npos);
    EXPECT_EQ(plain.out.find("discarded"), std::string::npos);
    // Mercury is not a hydrogen.
    const Read hg = readModel(atom("HG  ", "HG ", "   1", 0, 0, 0, ' ', "HETATM"));
    ASSERT_EQ(hg.group.size(), 1u);
    EXPECT_EQ(hg.group[0], 32);
}

TEST(Selection, OnlyTheFirstModelOfAnEnsemble) {
    const Read r = readFixture("2k39_truncated.pdb");
    EXPECT_EQ(r.M.NATOM, 78);
    EXPECT_EQ(r.group.size(), 78u);
    EXPECT_EQ(r.M.RESCNT[0], 10);
    EXPECT_NEAR(r.M.XC, 24.881038461538463, 1e-12);
    EXPECT_NEAR(r.M.YC, 31.732628205128204, 1e-12);
    EXPECT_NEAR(r.M.ZC, 24.930115384615384, 1e-12);
    EXPECT_NEAR(r.M.EXTMAX, 15.668058868830144, 1e-12);
    EXPECT_EQ(reported(r.out, "Number of discarded hydrogens"), "89");
}

// ---------------------------------------------------------------- residues

TEST(Residues, CAlphaChainIsDummyResidues) {
    std::string text;
    for (int k = 1; k <= 4; ++k) text += atom(" CA ", "GLY", std::to_string(k), 3.8 * k, 0, 0);
    text += "TER\n";
    // A ligand after the chain is an ordinary atom.
    text += atom("ZN  ", "ZN ", "  10", 0, 5, 0, ' ', "HETATM");
    const Read r = readModel(text);
    EXPECT_EQ(r.dummy, (std::vector<int>{1, 1, 1, 1, 0}));
    EXPECT_EQ(r.M.RESCNT[2], 4);
    EXPECT_EQ(r.M.RESCNT[0], 0);
    EXPECT_DOUBLE_EQ(r.M.MASS, 4 * 110.0 + double(65.38f));
    EXPECT_EQ(r.log.find("carbons"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find(" Number of zinc atoms read"), std::string::npos);
}

TEST(Residues, CAlphaChainAcrossABlockBoundary) {
    std::string text;
    for (int k = 1; k <= MAXBLOCK + 1; ++k)
        text += atom(" CA ", "ALA", std::to_string(k % 10000), k % 97, k % 89, k % 83);
    const Read r = readModel(text);
    ASSERT_EQ(r.dummy.size(), std::size_t(MAXBLOCK + 1));
    for (int d : r.dummy) EXPECT_EQ(d, 1);
    EXPECT_EQ(r.M.RESCNT[2], MAXBLOCK + 1);
}

TEST(Residues, InsertionCodeStartsANewResidue) {
    const std::string text = atom(" N  ", "ALA", " 100", 0, 0, 0) +
                             atom(" CA ", "ALA", " 100", 1, 0, 0) +
                             atom(" N  ", "GLY", " 100A", 2, 0, 0) +
                             atom(" CA ", "GLY", " 100A", 3, 0, 0) +
                             atom(" N  ", "GLY", " 100A", 4, 0, 0);
    const Read r = readModel(text);
    EXPECT_EQ(r.group, (std::vector<int>{21, 2, 21, 3, 6}));
    EXPECT_EQ(r.M.RESCNT[0], 2);
}

// A residue is its chain, number, insertion code and name together: a
// change of any of them starts a new residue, whose first N is group 21 and
// which takes its own hydrogens and is counted.
TEST(Residues, ChainNumberInsertionAndNameMakeTheResidue) {
    struct Case { const char* name; char chain; const char* res; const char* num;
                  std::vector<int> groups; int aminoAcids; };
    const Case cases[] = {
        {"SameResidue", 'A', "GLY", "   1", {21, 3, 6, 3}, 1},
        {"OtherChain", 'B', "GLY", "   1", {21, 3, 21, 3}, 2},
        {"OtherName", 'A', "ALA", "   1", {21, 3, 21, 2}, 2},
        {"OtherNumber", 'A', "GLY", "   2", {21, 3, 21, 3}, 2},
        {"OtherInsertion", 'A', "GLY", "   1B", {21, 3, 21, 3}, 2},
        {"BlankChain", ' ', "GLY", "   1", {21, 3, 21, 3}, 2},
    };
    for (const Case& c : cases) {
        const Read r = readModel(atom(" N  ", "GLY", "   1", 0, 0, 0) +
                                 atom(" CA ", "GLY", "   1", 1, 0, 0) +
                                 atom(" N  ", c.res, c.num, 5, 0, 0, ' ', "ATOM  ", c.chain) +
                                 atom(" CA ", c.res, c.num, 6, 0, 0, ' ', "ATOM  ", c.chain));
        EXPECT_EQ(r.group, c.groups) << c.name;
        EXPECT_EQ(r.M.RESCNT[0], c.aminoAcids) << c.name;
    }
}

TEST(Residues, ResidueZeroAtTheStartGetsItsHydrogens) {
    const Read r = readModel(atom(" CB ", "ALA", "   0", 0, 0, 0) +
                             atom(" CA ", "GLY", "   1", 4, 0, 0));
    EXPECT_EQ(r.group, (std::vector<int>{4, 3}));
    EXPECT_EQ(r.M.RESCNT[0], 2);
}

TEST(Residues, OneLetterNamesAreRightJustified) {
    for (const char* res : {"A  ", " A ", "  A"}) {
        const Read r = readModel(atom(" N6 ", res, "   1", 0, 0, 0) +
                                 atom(" C8 ", res, "   1", 2, 0, 0));
        EXPECT_EQ(r.group, (std::vector<int>{7, 2})) << '"' << res << '"';
        EXPECT_EQ(r.M.RESCNT[1], 1) << '"' << res << '"';
    }
    const Read da = readModel(atom(" N6 ", "DA ", "   1", 0, 0, 0) +
                              atom(" C8 ", "DA ", "   1", 2, 0, 0));
    EXPECT_EQ(da.group, (std::vector<int>{7, 2}));
    EXPECT_EQ(da.M.RESCNT[0] + da.M.RESCNT[1], 0);
}

TEST(Residues, DeoxyriboseCarbonWithoutRiboseOxygen) {
    struct Case { const char* c2; const char* o2; int naflag; int group; };
    const Case cases[] = {
        {" C2*", nullptr, 0, 3}, {" C2'", nullptr, 0, 3},
        {" C2*", " O2*", 1, 2}, {" C2'", " O2'", 1, 2}, {" C2*", " O2'", 1, 2},
    };
    for (const Case& c : cases) {
        std::string text = atom(" C1*", "  A", "   1", 0, 0, 0) +
                           atom(c.c2, "  A", "   1", 1.5, 0, 0);
        if (c.o2) text += atom(c.o2, "  A", "   1", 2, 1, 0);
        const Read r = readModel(text);
        EXPECT_EQ(r.M.NAFLAG, c.naflag) << c.c2;
        EXPECT_EQ(r.group[1], c.group) << c.c2 << ' ' << (c.o2 ? c.o2 : "");
    }
}

TEST(Residues, UnknownAtomWarning) {
    const Read r = readModel(atom(" CA ", "ALA", "   1", 0, 0, 0) +
                             atom("JJ  ", "ALA", "   1", 2, 0, 0) +
                             atom("QQ  ", "ALA", "   1", 4, 0, 0));
    EXPECT_EQ(r.M.NUNKNOWN, 2);
    EXPECT_EQ(r.group, (std::vector<int>{2, 9, 9}));
    const std::string warning =
        "Warning: unknown GROUP/ATOM   in line ATOM      1 JJ   ALA A   1\n";
    EXPECT_NE(r.log.find(warning), std::string::npos) << r.log;
    EXPECT_EQ(warning.size(), 65u);
    EXPECT_EQ(reported(r.log, "Number of oxigens read"), "2");
}

// ------------------------------------------------------ model quantities

TEST(ModelQuantities, TwoCarbonsOnTheZAxis) {
    const Read r = readModel(atom(" C  ", "XYZ", "   1", 0, 0, 5) +
                             atom(" C  ", "XYZ", "   2", 0, 0, -5));
    EXPECT_DOUBLE_EQ(r.M.EXTMAX, 5.0);
    EXPECT_DOUBLE_EQ(r.M.RMSR, 5.0);
    EXPECT_DOUBLE_EQ(r.M.RGEL, 5.0);
    EXPECT_DOUBLE_EQ(r.M.MASS, 2.0 * double(12.01f));
    const double rc = double(1.577f);
    EXPECT_DOUBLE_EQ(r.M.VEXCL, 2 * 4.1887902047863905 * (rc * rc * rc));
    EXPECT_DOUBLE_EQ(r.M.ZE, 0.0);
}

TEST(ModelQuantities, OneAtomAtItsOwnCentre) {
    const Read r = readModel(atom(" C  ", "XYZ", "   1", 7, 8, 9));
    EXPECT_EQ(r.M.RGEL, 0.0);
    EXPECT_EQ(r.M.RMSR, 0.0);
    EXPECT_EQ(r.M.XE, 0.0);
    EXPECT_EQ(r.M.YE, 0.0);
    EXPECT_EQ(r.M.ZE, 0.0);
    EXPECT_NE(r.out.find(" Center of the excess electron density:  0.000  0.000  0.000\n"),
              std::string::npos) << r.out;
}

TEST(ModelQuantities, ExcessCentreWeighsElectronsAgainstSolvent) {
    // A sulfur at +3 and an oxygen at -3 on X (centre at the origin).
    const Read r = readModel(atom(" S  ", "XYZ", "   1", 3, 0, 0) +
                             atom(" O  ", "XYZ", "   2", -3, 0, 0));
    const double vs = 4.1887902047863905 * std::pow(double(1.68f), 3);
    const double vo = 4.1887902047863905 * std::pow(double(1.30f), 3);
    const double xe = (16 * 3.0 - 8 * 3.0 - 0.334 * (vs * 3 - vo * 3)) /
                      (24.0 - 0.334 * (vs + vo));
    EXPECT_NEAR(r.M.XE, xe, 1e-12);
}

// Hen egg-white lysozyme: 129 residues, 1001 heavy atoms.  References: the
// element counts from the element column of the records, the centre, extent
// and RMS radius evaluated exactly from the coordinates, and the hydrogens
// from the formula of the reduced protein C613H959N193O185S10 less one on
// the N-terminal amine (one hydrogen in the table), plus one for each Lys
// (6) and Arg (11), less one for each Asp (7) and Glu (2).
TEST(RealModel, Lysozyme) {
    const Read r = readFixture("1hel.pdb");
    EXPECT_EQ(r.M.NATOM, 1001);
    EXPECT_EQ(r.M.RESCNT[0], 129);
    EXPECT_EQ(r.M.RESCNT[1], 0);
    EXPECT_EQ(r.M.RESCNT[2], 0);
    EXPECT_EQ(r.M.NUNKNOWN, 0);
    EXPECT_EQ(r.M.NAFLAG, 0);
    const int expected[4] = {613, 193, 185, 10};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.M.ELEMCNT[k], expected[k]) << k;
    for (int k = 4; k < NELEMCNT; ++k) EXPECT_EQ(r.M.ELEMCNT[k], 0) << k;
    const int hydrogens = 959 - 1 + 6 + 11 - 7 - 2;
    EXPECT_EQ(carriedHydrogens(r.group), hydrogens);
    EXPECT_DOUBLE_EQ(r.M.ZTOT, 6 * 613 + 7 * 193 + 8 * 185 + 16 * 10 + hydrogens);
    // Formula mass 14320.2 Da; the group masses are rounded to 0.01 Da.
    EXPECT_NEAR(r.M.MASS, 14320.2, 5.0);
    EXPECT_NEAR(r.M.XC, -0.5166693306693306, 1e-12);
    EXPECT_NEAR(r.M.YC, 20.596388611388612, 1e-12);
    EXPECT_NEAR(r.M.ZC, 19.259315684315684, 1e-12);
    EXPECT_NEAR(r.M.EXTMAX, 34.32367026375534, 1e-12);
    EXPECT_NEAR(r.M.RMSR, 13.93636030916808, 1e-12);
    // Progress: one mark per 25 atoms.
    EXPECT_NE(r.out.find(" Processing atoms   :" + std::string(40, '>') + "\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.log.find(" Geometric Center:   -0.517   20.596   19.259\n"), std::string::npos)
        << r.log;
    EXPECT_EQ(reported(r.log, "Number of sulfur atoms read"), "10");
}

// Crambin at 0.54 Å: hydrogens given as records, alternate locations A, B
// and C.  References from the element column of the records that are kept.
TEST(RealModel, CrambinWithAndWithoutExplicitHydrogens) {
    const Read r = readFixture("1ejg.pdb");
    EXPECT_EQ(r.M.NATOM, 327);
    const int expected[4] = {202, 55, 64, 6};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.M.ELEMCNT[k], expected[k]) << k;
    EXPECT_EQ(r.M.RESCNT[0], 46);
    EXPECT_EQ(reported(r.out, "Number of discarded hydrogens"), "310");

    const Read h = readFixture("1ejg.pdb", true);
    EXPECT_EQ(h.M.NATOM, 327 + 310);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(h.M.ELEMCNT[k], expected[k]) << k;
    EXPECT_EQ(h.M.ELEMCNT[NELEMCNT - 1], 310);
    EXPECT_EQ(carriedHydrogens(h.group), 0);
}

// ------------------------------------------------------- fuzzing scratch

// The PDB reader's fuzz target writes every input to one scratch file: made
// new in the temporary folder under a name no one can foresee, only for its
// owner, and removed when the process ends.
TEST(FuzzScratchFile, NewUnforeseeableOwnFileRemovedAtTheEnd) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ChildProcess child([&] {
        ::close(fds[0]);
        const std::string a = fuzzFileName("vortan_pdb_fuzz", ".pdb");
        const std::string b = fuzzFileName("vortan_pdb_fuzz", ".pdb");
        const std::string both = a + "\n" + b + "\n";
        if (::write(fds[1], both.data(), both.size()) != static_cast<ssize_t>(both.size()))
            return 3;
        struct stat st;
        for (const std::string& n : {a, b})
            if (n.empty() || ::stat(n.c_str(), &st) != 0 || st.st_size != 0 ||
                (st.st_mode & 0777) != 0600)
                return 2;
        std::exit(0);   // the normal end, as libFuzzer's
    });
    ::close(fds[1]);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
    ::close(fds[0]);
    const pid_t childPid = child.pid();
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the files were not made new, empty and private";
    std::istringstream names(got);
    std::string a, b;
    std::getline(names, a);
    std::getline(names, b);
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/";
    for (const std::string& n : {a, b}) {
        EXPECT_EQ(n.rfind(dir + "vortan_pdb_fuzz_", 0), 0u) << n;
        EXPECT_EQ(n.size(), dir.size() + std::string("vortan_pdb_fuzz_XXXXXX.pdb").size()) << n;
        EXPECT_NE(n, dir + "vortan_pdb_fuzz_" + std::to_string(childPid) + ".pdb");
        struct stat st;
        EXPECT_NE(::stat(n.c_str(), &st), 0) << n << " left behind";
        if (n.rfind(dir + "vortan_pdb_fuzz_", 0) == 0) ::unlink(n.c_str());
    }
}

}  // namespace
