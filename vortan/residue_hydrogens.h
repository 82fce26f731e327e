// The residue hydrogen table: for each residue type, the heavy atoms that
// carry hydrogens and how many.  Atoms that a residue's entry does not list
// get no implicit hydrogens.
//
// The table is the data file "reshyd.dat" of the project, compiled into the
// program: hand-written rows first, then the rows that vortan/make_reshyd.py
// generates from a monomer library.  Another table can be read from a file
// (LOADRESHYD(PATH)).  Its lines:
//
//   # comment                      (also blank lines)
//   ALA  4| N  1| CA 1| CB 3| OXT1
//
// columns 1-3 the residue name, right-justified ("  A", " DA", "ALA");
// then the atom count and, after each "|", one entry of five characters: the
// atom name as in PDB columns 13-16 and one digit, the number of hydrogens
// bonded to that atom (0 to 4).  The first entry of a name wins.
//
// The rows are found by name through an index sorted by name (written at
// build time for the built-in table, formed when a table is read from a
// file); the line of a residue type is parsed when the type is first asked
// for, so that start-up does not pay for the thousands of types a model
// does not use.

#ifndef VORTAN_RESIDUE_HYDROGENS_H
#define VORTAN_RESIDUE_HYDROGENS_H

#include <string>
#include <string_view>

constexpr int MAXRESATOMS = 80;     // entries of one residue type
constexpr int MAXRESTYPES = 16384;  // residue types (lines) of a table

// The hydrogen list of one residue type.
struct RESHYDLIST {
    int NH = 0;                        // listed atoms, 0 when none
    char NAMES[MAXRESATOMS][4];        // atom names, columns 13-16 form
    int HCOUNT[MAXRESATOMS];           // hydrogens bonded to each
};

// Reads the table from PATH, replacing any table read before.  A file that
// cannot be read or a malformed line: Stop (status 1) after a message on
// standard output naming the file and the line.
void LOADRESHYD(const std::string& PATH);

// Takes the built-in table unless a table was read already.
void LOADRESHYD();

// Parses every line of the table in force (the built-in one unless another
// was read); a malformed line stops as LOADRESHYD(PATH) does.
void CHECKRESHYD();

// The list of the first residue type named RESNAME (three characters,
// right-justified); NH = 0 when the name is not in the table.  Takes the
// built-in table on first use.  A malformed line of the type asked for
// stops as LOADRESHYD(PATH) does.
void HYDATA(std::string_view RESNAME, RESHYDLIST& LIST);

#endif
