// Command-line options of zorfatom: one option per field of the settings.

#include "options.h"

#include <cerrno>
#include <limits>
#include <cmath>
#include <cstdlib>

namespace zorfatom {

namespace {

// Largest count of sweeps or blocks: the results file prints them in four
// columns.
constexpr int kMaxCount = 9999;
// Highest extrapolation degree: the fits have at most 11 coefficients.
constexpr int kMaxDegree = 10;

struct ModeName {
    const char* name;
    int IMODE;
};
constexpr ModeName kModes[] = {
    {"beads", 11}, {"atoms", 21}, {"nmr", 25}, {"map", 31}, {"voxels", 34}, {"subunits", 41},
};

// Accepts only a sign or digit first, so " 5", which strtol would skip past, is refused. A lone
// "-" converts nothing and leaves end on the '-' itself, so it is refused too.
bool parseInt(const std::string& text, int& value) {
    if (text.empty() || !(text[0] == '-' || text[0] == '+' || (text[0] >= '0' && text[0] <= '9')))
        return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // errno catches long overflow and *end catches trailing text such as "5x". The explicit bounds
    // matter where long is wider than int: "3000000000" fits a 64-bit long but is refused here.
    // value is written only on success.
    if (errno != 0 || *end != '\0' || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    value = static_cast<int>(v);
    return true;
}

// Only a leading blank or tab is refused here, since strtof would skip it. The isfinite test
// refuses "inf" and "nan", which strtof accepts.
bool parseReal(const std::string& text, float& value) {
    if (text.empty() || text[0] == ' ' || text[0] == '\t') return false;
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// A word is tried first, then a number. The number must also be one of the table's six codes, so
// "22" parses as an int but is refused. IMODE is left untouched on refusal.
bool parseMode(const std::string& text, int& IMODE) {
    for (const ModeName& m : kModes) {
        if (text == m.name) {
            IMODE = m.IMODE;
            return true;
        }
    }
    int v = 0;
    if (!parseInt(text, v)) return false;
    for (const ModeName& m : kModes) {
        if (v == m.IMODE) {
            IMODE = v;
            return true;
        }
    }
    return false;
}

// Each kind picks the check and the range that apply uses for a value.
enum class Kind { Flag, Mode, Treatment, Degree, Factor, Sweeps, Count, Tolerance };

struct Option {
    const char* name;
    Kind kind;
};

// Every name here must also be matched in intField (int kinds) or realField (Factor, Tolerance),
// because apply writes through the returned pointer without a null check.
constexpr Option kOptions[] = {
    {"--mode", Kind::Mode},
    {"--treatment", Kind::Treatment},
    {"--internal", Kind::Flag},
    {"--advanced", Kind::Flag},
    {"--degree", Kind::Degree},
    {"--volume-rg", Kind::Flag},
    {"--volume-rotation", Kind::Flag},
    {"--volume-viscosity", Kind::Flag},
    {"--trace", Kind::Flag},
    {"--factor-dt", Kind::Factor},
    {"--factor-dr", Kind::Factor},
    {"--factor-eta", Kind::Factor},
    {"--sweeps", Kind::Sweeps},
    {"--max-blocks", Kind::Count},
    {"--tolerance", Kind::Tolerance},
};

// The field of the settings that an option sets.
int* intField(Settings& s, const std::string& name) {
    if (name == "--mode") return &s.modezorfa.IMODE;
    if (name == "--treatment") return &s.modezorfa.IND;
    if (name == "--internal") return &s.modepub;
    if (name == "--advanced") return &s.modeadvan;
    if (name == "--degree") return &s.modeorder;
    if (name == "--volume-rg") return &s.ivolcorr.IVOLG;
    if (name == "--volume-rotation") return &s.ivolcorr.IVOLR;
    if (name == "--volume-viscosity") return &s.ivolcorr.IVOLV;
    if (name == "--trace") return &s.ivolcorr.IP;
    if (name == "--sweeps") return &s.iter.sweeps;
    if (name == "--max-blocks") return &s.iter.maxblocks;
    return nullptr;
}

float* realField(Settings& s, const std::string& name) {
    if (name == "--factor-dt") return &s.dobsumfacs.FACTORT;
    if (name == "--factor-dr") return &s.dobsumfacs.FACTORR;
    if (name == "--factor-eta") return &s.dobsumfacs.FACTORV;
    if (name == "--tolerance") return &s.iter.tolerance;
    return nullptr;
}

// Stores the value of one option; false with `why` (what the value must be)
// when it is refused.
bool apply(const Option& opt, const std::string& value, Settings& s, std::string& why) {
    // Values are parsed into these locals and stored only after every check passes, so a refused
    // value leaves the settings as they were.
    int i = 0;
    float x = 0.0f;
    switch (opt.kind) {
        case Kind::Flag:
            *intField(s, opt.name) = 1;
            return true;
        case Kind::Mode:
            // why is set before the test and read by the caller only when apply returns false.
            why = "beads, atoms, nmr, map, voxels, subunits, or 11, 21, 25, 31, 34, 41";
            return parseMode(value, *intField(s, opt.name));
        case Kind::Treatment:
            why = "0, 1, 2, 3, 4 or 9";
            // Codes 5 to 8 parse as integers but are refused, as is any code above 9.
            if (!parseInt(value, i) || !(i == 0 || i == 1 || i == 2 || i == 3 || i == 4 || i == 9))
                return false;
            *intField(s, opt.name) = i;
            return true;
        case Kind::Degree:
            why = "an integer from 1 to " + std::to_string(kMaxDegree);
            if (!parseInt(value, i) || i < 1 || i > kMaxDegree) return false;
            *intField(s, opt.name) = i;
            return true;
        case Kind::Sweeps:
        case Kind::Count: {
            // Blocks without sweeps would repeat their start vectors and
            // look converged after two blocks, whatever the forces are; no
            // block at all fails every case that iterates.
            why = "an integer from 1 to " + std::to_string(kMaxCount);
            // Sweeps and Count share this one range: "0" and "10000" are both refused.
            if (!parseInt(value, i) || i < 1 || i > kMaxCount) return false;
            *intField(s, opt.name) = i;
            return true;
        }
        case Kind::Factor:
            // A zero factor would divide the results by zero.
            why = "a number other than 0 (negative: derived during the run)";
            // Negative factors pass because they ask for derivation during the run. "-0" compares
            // equal to 0.0f and is refused like "0".
            if (!parseReal(value, x) || x == 0.0f) return false;
            *realField(s, opt.name) = x;
            return true;
        case Kind::Tolerance:
            why = "a number of at least 0";
            // Zero passes this check.
            if (!parseReal(value, x) || x < 0.0f) return false;
            *realField(s, opt.name) = x;
            return true;
    }
    // Reached only for a kind the switch does not list.
    return false;
}

}  // namespace

// These values match the defaults named in usageText. Iter{} takes whatever defaults Iter's own
// definition gives.
Settings defaultSettings() {
    Settings s;
    s.modezorfa.IMODE = 21;
    s.modezorfa.IND = 1;
    s.modepub = 0;
    s.modeadvan = 0;
    s.modeorder = 1;
    s.ivolcorr = Ivolcorr{0, 0, 0, 0};
    s.dobsumfacs = Dobsumfacs{1.0f, 1.0f, 1.0f};
    s.iter = Iter{};
    return s;
}

OptionsOutcome parseOptions(const std::vector<std::string>& args, Settings& settings,
                            std::string& message) {
    // All options are applied to a local copy, so the caller's settings change only when the
    // result is Run; Help and Refused leave them untouched. A repeated option overwrites the
    // earlier one.
    Settings s = defaultSettings();
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        // Help ends parsing at once, but only if no earlier argument was refused: "-x -h" gives
        // Refused, not Help.
        if (arg == "-h" || arg == "--help") return OptionsOutcome::Help;
        // This test routes the short forms. "foo" and "-" give "unexpected argument". "-x" and
        // "--" give "unknown option".
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            message = arg.size() > 1 && arg[0] == '-' ? "unknown option '" + arg + "'"
                                                      : "unexpected argument '" + arg + "'";
            return OptionsOutcome::Refused;
        }
        // Without '=', eq is npos and substr keeps the whole argument as the name.
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const Option* opt = nullptr;
        // The loop has no break. With the table's distinct names, the last match is the only one.
        for (const Option& o : kOptions)
            if (name == o.name) opt = &o;
        if (!opt) {
            message = "unknown option '" + name + "'";
            return OptionsOutcome::Refused;
        }
        std::string value;
        // A flag given a value, as in "--trace=1", is refused rather than ignored.
        if (opt->kind == Kind::Flag) {
            if (eq != std::string::npos) {
                message = "option '" + name + "' takes no value";
                return OptionsOutcome::Refused;
            }
        } else if (eq != std::string::npos) {
            // "--mode=" gives an empty value, which every parser refuses.
            value = arg.substr(eq + 1);
        } else if (k + 1 < args.size()) {
            // The next argument is taken as the value even when it looks like an option. "--mode
            // --trace" tries "--trace" as a mode and is refused.
            value = args[++k];
        } else {
            message = "option '" + name + "' needs a value";
            return OptionsOutcome::Refused;
        }
        std::string why;
        if (!apply(*opt, value, s, why)) {
            // For example, "--degree 12" gives "option '--degree': '12' is not an integer from 1
            // to 10".
            message = "option '" + name + "': '" + value + "' is not " + why;
            return OptionsOutcome::Refused;
        }
    }
    // The copy is stored only after every argument has been applied.
    settings = s;
    return OptionsOutcome::Run;
}

// The defaults and ranges printed here are plain text and must be kept in step with
// defaultSettings, Iter and the constants above by hand.
std::string usageText() {
    return "Usage: zorfatom [OPTION]...\n"
           "Hydrodynamic properties of the cases of the data file of the chosen mode,\n"
           "read from the working directory.  Without options: atomic structures\n"
           "(zorfatom.dat), Rotne-Prager-Yamakawa interaction solved by inversion.\n"
           "\n"
           "  --mode NAME|NUMBER    input mode and its data file (default atoms):\n"
           "                          beads 11 (zorfa.dat), atoms 21 (zorfatom.dat),\n"
           "                          nmr 25 (zorfarel.dat), map 31 (zorfamap.dat),\n"
           "                          voxels 34 (zorfavox.dat), subunits 41 (zorfaell.dat)\n"
           "  --treatment N         hydrodynamic interaction (default 1): 0 Oseen,\n"
           "                          1 Rotne-Prager-Yamakawa, 9 none (both solved by\n"
           "                          inversion), 2 and 3 double-sum approximation,\n"
           "                          4 iterative method\n"
           "  --internal            internal working mode: named log, extrapolation\n"
           "                          report and working files, extra output\n"
           "  --advanced            advanced working mode: settings echoed per case\n"
           "  --degree N            degree of the extrapolation to zero minibead\n"
           "                          radius, 1 to 10 (default 1)\n"
           "  --volume-rg           volume correction of the radius of gyration\n"
           "  --volume-rotation     volume correction of the rotational friction\n"
           "  --volume-viscosity    volume correction of the intrinsic viscosity\n"
           "  --trace               extra prints of the hydrodynamic calculation\n"
           "  --factor-dt X         double-sum correction factors of translation,\n"
           "  --factor-dr X           rotation and viscosity (default 1.0 each;\n"
           "  --factor-eta X          negative: derived during the run; not 0)\n"
           "  --sweeps N            iterative method: Gauss-Seidel sweeps per block,\n"
           "                          1 to 9999 (default 5)\n"
           "  --max-blocks N        iterative method: most blocks, 1 to 9999\n"
           "                          (default 200)\n"
           "  --tolerance X         iterative method: relative change below which\n"
           "                          the results have converged (default 1.0E-4)\n"
           "  -h, --help            this text\n"
           "\n"
           "An option's value may also follow an equals sign (--mode=beads).\n"
           "Exit status: 0 normal end, 1 error stop, refused option or a case\n"
           "without results, 2 input or output failure.\n";
}

}  // namespace zorfatom
