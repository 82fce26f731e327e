#include "file_names.h"

#include <sys/stat.h>

#include "libplon/process.h"
#include "libtresk/file_specifications.h"
#include "libtresk/string_utilities.h"
#include "libtresk/sysinf.h"

namespace vortan {

bool fileExists(const std::string& name) {
    struct stat st;
    return !name.empty() && ::stat(name.c_str(), &st) == 0;
}

bool entryExists(const std::string& name) {
    struct stat st;
    return !name.empty() && ::lstat(name.c_str(), &st) == 0;
}

std::string nameCannotBeTaken(std::string_view name) {
    if (!holdsControl(name)) return std::string();
    return " Error -- The name " + shownName(name) +
           " cannot be taken: it holds a tab, a line end or another control character";
}

std::string upperExtension(std::string_view word) {
    // A folder on the file's way has no part in its extension.
    const std::size_t slash = word.find_last_of('/');
    if (slash != std::string_view::npos) word.remove_prefix(slash + 1);
    const std::size_t dot = word.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? word : word.substr(dot + 1);
    std::string up(ext.size(), ' ');
    UPCASE(ext, up);
    return up;
}

std::optional<std::string> outputStem(std::string_view inputName) {
    // The directory is no part of the stem: it is left out before the name
    // is parsed as a file specification, whose fields hold 128 characters,
    // so that a model in a folder of a long path keeps its name.
    const std::size_t slash = inputName.find_last_of('/');
    if (slash != std::string_view::npos) inputName.remove_prefix(slash + 1);
    // The parsing takes a blank as the end of a name ("a b.pdb" would give
    // the stem "b", another model's), so the blanks inside the name are
    // carried through it as a character that no name holds.
    constexpr char kBlankMark = '\x1f';
    const std::size_t first = inputName.find_first_not_of(' ');
    const std::size_t last = inputName.find_last_not_of(' ');
    std::string spec(inputName);
    if (first != std::string_view::npos) {
        for (std::size_t k = first; k < last; ++k)
            if (spec[k] == ' ') spec[k] = kBlankMark;
    }
    // A tab or a line end would end the name inside the parsed file name
    // (giving another model's stem) and cannot be written in the message
    // lines: no stem (nameCannotBeTaken says why).
    if (!nameCannotBeTaken(inputName).empty()) return std::nullopt;
    int nch = 0;
    int ierr = 0;
    std::string name = R02FSE(spec, "NAME", SYSINF().fileSystem, nch, ierr, 255);
    // A name that the parsing cut, or could not take, gives no stem.
    if (ierr != 0) return std::nullopt;
    name.resize(static_cast<std::size_t>(nch));
    if (name.compare(0, 3, "pdb") == 0 || name.compare(0, 3, "PDB") == 0) name.erase(0, 3);
    // Nothing before the extension but the prefix and blanks ("pdb.pdb",
    // "PDB.ent", ".pdb"): no name of the model's own.
    if (name.find_first_not_of(std::string(" ") + kBlankMark) == std::string::npos)
        return std::nullopt;
    for (char& c : name)
        if (c == kBlankMark) c = ' ';
    return name;
}

std::vector<std::string> savesOfStem(const std::vector<std::string>& names, const std::string& stem) {
    // The stem is compared as text, so wildcard characters in it match
    // only themselves.
    std::vector<std::string> own;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (const std::string& f : names) {
        if (f.size() == stem.size() + 6 && f.compare(0, stem.size(), stem) == 0 &&
            digit(f[stem.size()]) && digit(f[stem.size() + 1]) &&
            f.compare(stem.size() + 2, 4, ".sav") == 0)
            own.push_back(f);
    }
    return own;
}

std::vector<std::string> ownSaveFiles(const std::string& stem) {
    // Every save file of the directory, then those of the stem.
    std::vector<std::string> all;
    plon::match_files(!stem.empty() && stem[0] == '.' ? ".*.sav" : "*.sav", all);
    return savesOfStem(all, stem);
}

}  // namespace vortan
