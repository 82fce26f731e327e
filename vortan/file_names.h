// File names of vortan: the fixed names of the batch files, extensions,
// the output stem of a model and the save files that belong to a stem.

#ifndef VORTAN_FILE_NAMES_H
#define VORTAN_FILE_NAMES_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vortan {

constexpr const char* kSummaryFile = "vortan_summary.txt";

// True when NAME names an existing file (or directory).
bool fileExists(const std::string& name);

// True when any directory entry is at NAME: a file, a folder or a symbolic
// link, whether it leads anywhere or not.
bool entryExists(const std::string& name);

// The message that refuses NAME because no file name of a run can hold it
// (a tab, a line end or another control character: the joined command line
// and the message lines cannot carry it), "" when it can be taken.  The
// name is shown with such characters escaped (\t, \n, \xNN).
std::string nameCannotBeTaken(std::string_view name);


// The text after the last "." of WORD's file name (the whole file name when
// it has none), in upper case; a folder on its way is no part of it.
std::string upperExtension(std::string_view word);

// The stem of a model's output names: the name element of INPUTNAME (no
// directory, nothing from its first "." on) without a leading "pdb" or
// "PDB".  Every output file of the model is the stem, a two-digit serial
// and an extension, in the working directory.  No stem (nullopt) when the
// file specification cannot take the name whole (a name element longer
// than its 128 characters, after its own message): a cut stem would name
// another model's files; nor when the name has nothing before its
// extension but blanks and the prefix (".pdb", "   .pdb", "pdb.pdb",
// "PDB.ent"): its outputs would have no name of their own; nor when the
// name holds a tab, a line end or another control character
// (nameCannotBeTaken).  Model runs, restarts from a save file (from the
// model name stored in it) and the fits of several data files all name their
// outputs by this one rule.
std::optional<std::string> outputStem(std::string_view inputName);

// The names among NAMES that are STEM, two digits and ".sav".
std::vector<std::string> savesOfStem(const std::vector<std::string>& names, const std::string& stem);

// The save files of STEM in the working directory: STEM, two digits and
// ".sav", in `ls` order.
std::vector<std::string> ownSaveFiles(const std::string& stem);

}  // namespace vortan

#endif
