// The primary model of the atomic-structure modes: one sphere per selected
// atom of a PDB file; and the molecular weight and partial specific volume
// of the protein from the sequence records of the same file.

#ifndef ZORFATOM_PRIMARY_MODEL_H
#define ZORFATOM_PRIMARY_MODEL_H

#include <string>
#include <vector>

#include "context.h"

namespace zorfatom {

// Reads every accepted atom record of the structure channel into
// `primary` (heavy atoms of ATOM records and of HETATM records other than
// HOH), moves the model into the positive octant and forms its box.
// Only the first model of an ensemble is read (up to its ENDMDL), and of
// alternate locations only the blank and the "A" ones; hydrogens are known
// by column 14 of the atom name or, where the record has one, by the element
// field (H or D).  Stops the run (Stop{1}) when no atom is accepted or the
// capacity is exceeded.
void pdbead(Context& ctx);
// Name of the PDB-reading log of the reader's call number `call`
// ("pdblog001.txt" for the first).
std::string pdbLogName(int call);
// The same with one sphere per C-alpha atom of the ATOM records.
void pdbeadca(Context& ctx);

// One coordinate (axis 0 x, 1 y, 2 z) of an 80-column atom record: a
// free-format number in its 8 columns.  A field that is not a finite number
// ends the run as an input failure (fortio::Error) that names the
// structural file, the line and the field.
float pdbCoordinate(const Context& ctx, const std::string& rec, int line, int axis);

// One row of the residue table: code, residue mass (Da), tabulated specific
// volume (cm3/g) and the two hydration numbers (water molecules).
struct ResidueType {
    const char* name;
    float mass;
    float v;
    float hydA;
    float hydB;
};
constexpr int kResidueTypes = 22;
extern const ResidueType kResidueTable[kResidueTypes];

// The residues of the sequence records and the quantities formed from them.
struct Sequence {
    int count = 0;
    std::vector<std::string> code;   // three characters
    std::vector<char> chain;
    std::vector<int> number;         // within the chain, from 1
    std::vector<int> row;            // row of the residue table, from 1
    float M = 0.0f;
    float vbar = 0.0f;
    float hydA = 0.0f;               // g water / g protein
    float hydB = 0.0f;
    int error = 1;                   // 1: no sequence record met
};

// Reads the SEQRES records of the structure channel (rewound first) and
// forms M, v-bar and the two hydrations.  `name` is the file name shown.
void mwvbar(Context& ctx, int channel, int logchannel, const std::string& name, int capacity,
            Sequence& seq);

}  // namespace zorfatom

#endif
