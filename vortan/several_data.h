// The run of several data files ("vortan m1.pdb m2.pdb a.dat b.dat", or a
// data word with a wildcard) computes nothing itself: it starts this
// program again, once on the models and then once per data file, one
// child at a time.
//
//   The run      sorts the file words into models and data files, refuses
//                alone each name that a child's command line would not read
//                back as that one file, deletes the models' own earlier save
//                files (stem, two digits, ".sav"), starts the children and
//                writes nothing but the summary's header and error lines.
//   Model run    "vortan <keywords> <models> /kp Y": computes each model
//                once and keeps its outputs; it names every save file that
//                it writes in a report file (vortan-saves-XXXXXX in the
//                temporary folder) that the run made and reads back.
//   Fitting run  "vortan <fit keywords> <save files> <data file>", one per
//                data file: fits the save files that the model run reported
//                (and the save files given as models) to its data file.
//
// Each child appends its own records to vortan_summary.txt, in one piece
// under that file's lock.  The folder's lock (flock of ".") guards the
// earlier save files: a run deletes them only under the exclusive lock,
// when no other such run is under way here, and holds the shared lock from
// then to its last fit, so that no later run deletes the save files that
// its fits are about to read.  No lock is waited for more than a few
// seconds, and the screen is flushed before each wait.  Names and keyword
// values reach the children as words that their command line reads back
// as those names and values (childArgument, childKeywords).

#ifndef VORTAN_SEVERAL_DATA_H
#define VORTAN_SEVERAL_DATA_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "context.h"
#include "libplon/process.h"

namespace vortan {

// ------------------------------------ from the command line (driver.cpp)

constexpr std::size_t kCommandLineLength = 1024;
constexpr std::size_t kWordSlots = 32;    // keywords, values and file words
constexpr std::size_t kWordLength = 255;  // characters of each

// The words of a command line after splitting, without trailing blanks.
struct CommandWords {
    std::vector<std::string> keys;
    std::vector<std::string> values;
    std::vector<std::string> files;
};

// A keyword of a child run and its value as this run read it ("" when it
// has none).
struct ChildKeyword {
    std::string key;
    std::string value;
};

// The keywords of the two commands that multi-data mode runs.
struct ChildWords {
    std::vector<ChildKeyword> model;  // each keyword as typed and its value
    std::vector<ChildKeyword> fit;    // the keywords that the fitting runs need
};

std::string upper(std::string_view s);

bool hasWildcard(std::string_view w);

// The system's text of a failed listing or deletion, as the shell would
// have shown it: the name (escaped) and the reason.
std::string failureText(const plon::Status& st);

// That text as a message; the run goes on.
void reportFailure(const plon::Status& st);

// Stops the run, before anything is computed, for the model word W whose
// extension is not one that the run takes (RIGHT_EXTENSION false), or that
// names no file when it must (MUST_EXIST; a word with a wildcard is listed
// instead).
void refuseModelWord(Context& ctx, const std::string& w, bool rightExtension, bool mustExist);

// The words of the command-line text LINE; IERR -1 when it splits.
CommandWords splitWords(const Context& ctx, const std::string& line, int& ierr);

// The words that a shell passes for WORD: the matches of a wildcard word;
// the word itself when it has no wildcard or matches nothing.
std::vector<std::string> expandWord(const std::string& word);

// True when the file word W names data files: its file name (not a folder
// on its way) holds ".dat", in any case.
bool namesDataFiles(const std::string& w);

// ------------------------------------------------ the run (several_data.cpp)

// A run of several data files: the data files are listed, the models'
// earlier save files deleted, the models computed once by a model run of
// this program, their save files collected and each data file fitted from
// them by a fitting run.  NAMED are the files that the command line names
// (none of them is deleted).
[[noreturn]] void multiData(Context& ctx, const CommandWords& words, const ChildWords& child,
                            const std::vector<std::string>& named);

}  // namespace vortan

#endif
