// The input files that the data file names for all its cases, read ahead
// once per run, so that no output of a case replaces the input of a later
// one.

#include <string>
#include <sys/stat.h>
#include <vector>

#include "driver.h"
#include "text.h"

namespace zorfatom {

namespace {

// The data file read a second time, beside the run's own reading.
constexpr int kReadAhead = 45;

// Reads the records of one case after its structural-file name, as the
// steps of the mode read them, and adds the user dipole file of the NMR
// mode to `names`.  False when the case's records stop the run (the case
// driver then reports what it finds).
bool passCaseRecords(fortio::Units& u, int IMODE, std::vector<std::string>& names) {
    float real = 0.0f;
    int whole = 0;
    if (IMODE == 21 || IMODE == 25) u.readList(kReadAhead, {real});   // AER
    if (IMODE == 31) {
        u.readList(kReadAhead, {real});    // THRESOLD
        u.readList(kReadAhead, {real});    // SPACING
        int ITYPEMIC = 0;
        u.readList(kReadAhead, {ITYPEMIC});
        if (ITYPEMIC < 1 || ITYPEMIC > 4) return false;
        if (ITYPEMIC == 4)
            for (int k = 0; k < 3; ++k) u.readList(kReadAhead, {whole});
    }
    if (IMODE != 11) {
        int NSIGMA = 0;
        u.readList(kReadAhead, {NSIGMA});
        if (NSIGMA >= 2) {
            u.readList(kReadAhead, {real});   // SIGMAMIN
            u.readList(kReadAhead, {real});   // SIGMAMAX
        } else if (NSIGMA != -1) {
            return false;
        }
    }
    u.read(kReadAhead, "(F8.4)", {real});   // T
    u.read(kReadAhead, "(F8.4)", {real});   // eta
    if (IMODE == 25) {
        int IFLAG = 0;
        u.read(kReadAhead, "(I1)", {IFLAG});
        if (IFLAG == 9) {
            std::string file;
            u.read(kReadAhead, "(A30)", {fortio::text(file, 30)});
            names.push_back(trimBlanks(file));
        }
        for (int k = 0; k < 3; ++k) u.read(kReadAhead, "(G11.0)", {real});
        int NTES = 0;
        u.read(kReadAhead, "(I1)", {NTES});
        for (int k = 0; k < NTES; ++k) u.read(kReadAhead, "(G11.0)", {real});
        return true;
    }
    for (int k = 0; k < 3; ++k) u.readList(kReadAhead, {real});   // M, v-bar, rho
    int NQ = 0, NDIST = 0;
    u.read(kReadAhead, "(I7)", {NQ});
    if (NQ > 0) u.read(kReadAhead, "(G10.3)", {real});
    u.read(kReadAhead, "(I7)", {NDIST});
    if (NDIST > 0) u.read(kReadAhead, "(G10.3)", {real});
    u.read(kReadAhead, "(I7)", {whole});     // NTRIALS
    u.readList(kReadAhead, {whole});         // IDIF
    return true;
}

}  // namespace

std::vector<std::string> dataFileInputs(int IMODE, const std::string& datafile) {
    std::vector<std::string> names;
    // Only a file can be read twice: a pipe would lose what the read-ahead
    // takes from it.
    struct stat st;
    if (::stat(datafile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return names;
    fortio::Units u;
    try {
        u.open(kReadAhead, datafile, fortio::Status::Old);
        for (;;) {
            std::string title, jobname, strfile;
            u.read(kReadAhead, "(A20)", {fortio::text(title, 20)});
            if (!title.empty() && title[0] == '*') break;
            u.read(kReadAhead, "(A30)", {fortio::text(jobname, 30)});
            u.read(kReadAhead, "(A30)", {fortio::text(strfile, 30)});
            names.push_back(trimBlanks(strfile));
            if (!passCaseRecords(u, IMODE, names)) break;
        }
    } catch (const fortio::Error&) {
        // A record that does not read stops the run when the case reaches
        // it, with its message; the names before it are known.
    }
    u.tryClose(kReadAhead);
    return names;
}

}  // namespace zorfatom
