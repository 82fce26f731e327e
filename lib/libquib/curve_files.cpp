// Experimental scattering curves: reading, writing, sorting and merging,
// angular units.

#include "libquib/curve_files.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fortio/fortio.h"
#include "libquib/dialogs.h"
#include "libtresk/channels.h"
#include "libtresk/conversion.h"
#include "libtresk/machine_constants.h"
#include "libtresk/messages.h"
#include "libtresk/string_utilities.h"
#include "libtresk/word_grammar.h"

namespace {

// Field separators of a curve file and its comment character.
constexpr std::string_view kSeparators = " ,;";
constexpr std::string_view kComment = "!";
// Longest line read.  A line that fills the whole buffer may have been cut,
// so it never counts as a data line.
constexpr std::size_t kLineLength = 4096;
// Longest field; a longer one is not read as a number.
constexpr std::size_t kFieldLength = 256;
// Message lines are cut to this many characters.
constexpr std::size_t kMessageLength = 80;

void message(const std::string& text) {
    I05MES(std::string_view(text).substr(0, std::min(text.size(), kMessageLength)));
}

std::string_view trimmed(std::string_view s) {
    return s.substr(0, static_cast<std::size_t>(TRIMLEN(s)));
}

// The relative machine precision, determined once.
double machinePrecision() {
    static const double eps = X02RMDC(2);
    return eps;
}

// Relative tolerance of the merge of points that share one s.
double mergeTolerance() {
    static const double tol = std::min(std::sqrt(machinePrecision()), 1e-4);
    return tol;
}

// The fields of the first NCH characters of LINE: their count when every
// field is a number (the first three values into V), -1 when one is not.
int numericFields(const std::string& line, int nch, double v[3]) {
    if (nch >= static_cast<int>(line.size())) return -1;  // possibly cut
    const std::string_view text(line.data(), static_cast<std::size_t>(nch));
    const int n = NFIELDS(text, kSeparators);
    thread_local std::string word(kFieldLength, ' ');
    SaveTTW save = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < n; ++k) {
        int wch = 0, ierr = 0;
        if (!R02TNW1(text, kSeparators, word, wch, save, ierr) || ierr == -2) return -1;
        int cerr = 0;  // silent: a header word is no error
        const double x = R02C2R1(std::string_view(word.data(), static_cast<std::size_t>(wch)), cerr);
        if (cerr < 0) return -1;
        if (k < 3) v[k] = x;
    }
    return n;
}

// 1 when the first non-blank character of LINE is the comment character.
bool commentOnly(std::string_view line) { return FIRSTIN(line, kComment) == 1; }

// Mean of X(0..K-1), summed in order; scaled when the plain sum overflows.
double mean(const double* x, int k) {
    double sum = 0.0;
    for (int j = 0; j < k; ++j) sum += x[j];
    if (std::isfinite(sum)) return sum / k;
    double m = 0.0;
    for (int j = 0; j < k; ++j) m += x[j] / k;
    return m;
}

// sqrt(sum X^2) / K over X(0..K-1); scaled when the plain sum overflows.
double combinedError(const double* x, int k) {
    double sum = 0.0;
    for (int j = 0; j < k; ++j) sum += x[j] * x[j];
    if (std::isfinite(sum)) return std::sqrt(sum) / k;
    double big = 0.0;
    for (int j = 0; j < k; ++j) big = std::max(big, std::fabs(x[j]));
    double scaled = 0.0;
    for (int j = 0; j < k; ++j) scaled += (x[j] / big) * (x[j] / big);
    return std::sqrt(scaled) * (big / k);
}

// Heap sort of S(1..N) ascending with K companion arrays moving along.
template <int K>
void heapSort(int N, double* s, double* const (&comp)[K]) {
    if (N < 2) return;
    // One-based element j of array a.
    auto at = [](double* a, long long j) -> double& { return a[j - 1]; };
    long long l = N / 2 + 1;
    long long r = N;
    for (;;) {
        double ts;
        double tc[K];
        if (l > 1) {
            --l;
            ts = at(s, l);
            for (int c = 0; c < K; ++c) tc[c] = at(comp[c], l);
        } else {
            ts = at(s, r);
            for (int c = 0; c < K; ++c) tc[c] = at(comp[c], r);
            at(s, r) = at(s, 1);
            for (int c = 0; c < K; ++c) at(comp[c], r) = at(comp[c], 1);
            if (--r == 1) {
                at(s, 1) = ts;
                for (int c = 0; c < K; ++c) at(comp[c], 1) = tc[c];
                return;
            }
        }
        long long i = l;
        for (long long j = 2 * i; j <= r; j = 2 * i) {
            if (j < r && at(s, j) < at(s, j + 1)) ++j;
            if (!(ts < at(s, j))) break;
            at(s, i) = at(s, j);
            for (int c = 0; c < K; ++c) at(comp[c], i) = at(comp[c], j);
            i = j;
        }
        at(s, i) = ts;
        for (int c = 0; c < K; ++c) at(comp[c], i) = tc[c];
    }
}

// A curve of no points or no columns is refused: status -3 or -4 with the
// message of routine NAME; IERR = 0 otherwise.
bool emptyCurve(const std::string& name, int npts, int ncol, int& IERR) {
    IERR = 0;
    if (npts == 0) {
        message(name + " --E- Zero number of output data lines");
        IERR = -3;
    } else if (ncol == 0) {
        message(name + " --E- Zero number of output data columns");
        IERR = -4;
    }
    return IERR != 0;
}

std::string quotedName(std::string_view fname) { return "\"" + shownName(trimmed(fname)) + "\"."; }

// Writes the curve file (status -3 .. -6 as LOADATS).
void writeCurve(int channel, std::string_view fname, const std::string& title, double* S,
                double* I, double* SIG, int MAXPTS, int& NPTS, int NCOL, int MODE, int& IERR) {
    if (emptyCurve("LOADATS", NPTS, NCOL, IERR)) return;
    // Never more points than the arrays hold, also in the sort.
    int n = std::min(NPTS, MAXPTS);
    if (MODE > 0 && n > 1) {
        SORTMER(S, I, SIG, n, NCOL, mergeTolerance(), MODE, IERR);
        NPTS = n;
    }
    const std::string name(trimmed(fname));
    fortio::Units& units = CHANNELS();
    try {
        units.open(channel, name, fortio::Status::Replace);
    } catch (const fortio::Error&) {
        message("LOADATS --E- Cannot open data file " + quotedName(fname));
        IERR = -5;
        return;
    }
    try {
        units.print(channel, "(A)", trimmed(title));
        for (int k = 0; k < n; ++k) {
            if (NCOL > 2)
                units.print(channel, "(3E15.7)", S[k], I[k], SIG[k]);
            else
                units.print(channel, "(2E15.7)", S[k], I[k]);
        }
        units.close(channel);
    } catch (const fortio::Error&) {
        // A file that could not be written is never reported as written.
        message("LOADATS --E- Error I/O with " + quotedName(fname));
        IERR = -6;
        units.tryClose(channel);
    }
}

// The reader of one curve file on one channel.
class CurveReader {
public:
    CurveReader(int channel, bool sas) : channel_(channel), sas_(sas) {}

    // The next line: 1 read (NCH its length, 0 when empty or a comment),
    // 0 end of file, -1 read error (reported by the line reader).
    int nextLine(std::string_view comments, int& nch) {
        int ierr = 0;
        I05RSL(channel_, line_, nch, comments, ierr);
        if (ierr == 1) return 0;
        if (ierr < 0) return -1;
        if (ierr == 2) nch = 0;
        ++lineNumber_;
        return 1;
    }

    // The number of the last line read (1 the first of the file, counted
    // again from the start after a rewind).
    long lineNumber() const { return lineNumber_; }
    void rewound() { lineNumber_ = 0; }

    // The lines left up to the end of the file, or -1 on a read error.
    long linesLeft() {
        long n = 0;
        for (;;) {
            int nch = 0;
            const int got = nextLine("", nch);
            if (got < 0) return -1;
            if (got == 0) return n;
            ++n;
        }
    }

    // Finds the data block: its first record (1-based) and its field count,
    // or 0 at the end of the file, -1 on a read error.
    int findBlock(long& first, int& ncol) {
        long record = 0;
        long runStart = 0;
        int runCount = 0, runFields = 0;
        for (;;) {
            int nch = 0;
            const int got = nextLine(kComment, nch);
            if (got <= 0) return got;
            ++record;
            if (nch == 0) continue;  // empty and comment lines keep the run
            double v[3];
            const int n = numericFields(line_, nch, v);
            if (n < 2) {
                runCount = 0;
                runFields = 0;
                continue;
            }
            if (n == runFields) {
                ++runCount;
            } else {
                runFields = n;
                runCount = 1;
                runStart = record;
            }
            if (runCount == 3) {
                first = runStart;
                ncol = runFields;
                return 1;
            }
        }
    }

    // Reads the LINES header records again, without comment processing,
    // and returns the title in TITLE (true when one was found); false with
    // STATUS -1 on a read error.
    bool readHeader(long lines, std::string& title, bool& found, int& status) {
        found = false;
        status = 0;
        for (long k = 0; k < lines; ++k) {
            int nch = 0;
            const int got = nextLine("", nch);
            if (got < 0) {
                status = -1;
                return false;
            }
            if (got == 0) return true;
            if (found || nch == 0 || commentOnly(line_)) continue;
            found = true;
            BLKFILL(title);
            line_.copy(title.data(), std::min(title.size(), line_.size()));
        }
        return true;
    }

    // The next point of the data block with NCOL fields: 1 a point in V
    // (after the filter), 0 the end of the file, 2 a line that ends the
    // data before it (the last line read), -1 a read error.
    int nextPoint(int ncol, double v[3]) {
        for (;;) {
            int nch = 0;
            const int got = nextLine(kComment, nch);
            if (got <= 0) return got;
            if (nch == 0) continue;
            if (numericFields(line_, nch, v) != ncol) return 2;
            if (sas_ && (v[0] < 0.0 || v[1] == 0.0 || (ncol > 2 && v[2] == 0.0))) continue;
            return 1;
        }
    }

private:
    int channel_;
    bool sas_;
    std::string line_ = std::string(kLineLength, ' ');
    long lineNumber_ = 0;
};

void readCurve(std::string_view ACTION, int CHANNEL, std::string_view FNAME, std::string& TITLE,
               double* S, double* I, double* SIG, int MAXPTS, int& NPTS, int& NCOL, int MODE,
               int& IERR, std::vector<std::string>* WARNINGS) {
    IERR = 0;
    const int wanted = NPTS == 0 ? MAXPTS : std::min(NPTS, MAXPTS);
    const bool allWanted = NPTS == 0 || NPTS > MAXPTS;
    const std::string name(trimmed(FNAME));
    fortio::Units& units = CHANNELS();
    try {
        units.open(CHANNEL, name, fortio::Status::Old);
    } catch (const fortio::Error&) {
        message("LOADATS --E- Cannot open data file " + quotedName(FNAME));
        NPTS = 0;
        NCOL = 0;
        IERR = -5;
        return;
    }
    auto readError = [&](int stored) {
        message("LOADATS --E- Error I/O with " + quotedName(FNAME));
        NPTS = stored;
        IERR = -6;
    };
    // The data are read twice, the second time from the start again after
    // a rewind, which a pipe cannot do: it is refused before anything is
    // read (a pipe without a writer would read as empty), by the same rewind.
    auto rewound = [&]() {
        try {
            units.rewind(CHANNEL);
            return true;
        } catch (const fortio::Error&) {
            message("LOADATS --E- A pipe cannot be read as a data file: " + quotedName(FNAME));
            units.close(CHANNEL);
            NPTS = 0;
            NCOL = 0;
            IERR = -5;
            return false;
        }
    };
    if (!rewound()) return;

    CurveReader reader(CHANNEL, FINDWRD("SAS", ACTION, 1, 0, "?", 1) > 0);
    long first = 0;
    int ncol = 0;
    const int found = reader.findBlock(first, ncol);
    if (found <= 0) {
        NPTS = 0;
        NCOL = 0;
        if (found == 0) {
            message(" LOADATS --E- No data lines recognized.");
            IERR = -1;
        } else {
            readError(0);
        }
        return;
    }
    NCOL = ncol;

    if (!rewound()) return;
    reader.rewound();
    bool titled = false;
    int hstatus = 0;
    if (!reader.readHeader(first - 1, TITLE, titled, hstatus)) {
        readError(0);
        return;
    }
    if (!titled) {
        BLKFILL(TITLE);
        const std::string dflt = "? Data from " + name;
        dflt.copy(TITLE.data(), std::min(TITLE.size(), dflt.size()));
    }

    // A warning line on the screen, also handed to the caller.
    const auto warn = [&](const std::string& text) {
        message(text);
        if (WARNINGS) WARNINGS->push_back(text.substr(0, kMessageLength));
    };
    int stored = 0;
    int got = 0;  // the outcome of the last point read
    double v[3];
    for (;;) {
        if (wanted > 0 && stored >= wanted) break;
        if (stored >= MAXPTS) {
            if (wanted < 0) IERR = -2;
            break;
        }
        got = reader.nextPoint(NCOL, v);
        if (got < 0) {
            readError(stored);
            return;
        }
        if (got != 1) break;
        S[stored] = v[0];
        I[stored] = v[1];
        if (NCOL > 2) SIG[stored] = v[2];
        ++stored;
    }
    // A curve has room for MAXPTS points: say so when the file holds more.
    if (allWanted && stored == MAXPTS && MAXPTS > 0) {
        got = reader.nextPoint(NCOL, v);
        if (got < 0) {
            readError(stored);
            return;
        }
        if (got == 1)
            warn("LOADATS --W- The file holds more than " + std::to_string(MAXPTS) +
                 " points; the first " + std::to_string(MAXPTS) + " are read.");
    }
    // The data end at a line before the end of the file (a comment, a
    // number that is not one, another count of fields): the rule stands,
    // and the user learns where the reading stopped and what was left.
    if (got == 2) {
        const long stop = reader.lineNumber();
        const long left = reader.linesLeft();
        if (left < 0) {
            readError(stored);
            return;
        }
        warn("LOADATS --W- Reading stopped at line " + std::to_string(stop) + "; " +
             std::to_string(left) + (left == 1 ? " line after it was" : " lines after it were") +
             " not read.");
    }
    NPTS = stored;
    units.tryClose(CHANNEL);

    if (MODE > 0 && NPTS > 1) {
        int serr = 0;
        SORTMER(S, I, SIG, NPTS, NCOL, mergeTolerance(), MODE, serr);
    }
    if (STARTSW(ACTION, "READ", 1) == 0) {
        int werr = 0;
        writeCurve(CHANNEL, FNAME, TITLE, S, I, SIG, MAXPTS, NPTS, NCOL, 0, werr);
        if (werr != 0) IERR = werr;
    }
}

}  // namespace

void LOADATS(std::string_view ACTION, int CHANNEL, std::string_view FNAME, std::string& TITLE,
             double* S, double* I, double* SIG, int MAXPTS, int& NPTS, int& NCOL, int MODE,
             int& IERR, std::vector<std::string>* WARNINGS) {
    if (STARTSW(ACTION, "WRITE", 1) == 1)
        writeCurve(CHANNEL, FNAME, TITLE, S, I, SIG, MAXPTS, NPTS, NCOL, MODE, IERR);
    else
        readCurve(ACTION, CHANNEL, FNAME, TITLE, S, I, SIG, MAXPTS, NPTS, NCOL, MODE, IERR,
                  WARNINGS);
}

void SORTMER(double* S, double* I, double* SIG, int& NPTS, int NCOL, double TOL, int MODE,
             int& IERR) {
    IERR = 0;
    if (MODE != 1 && MODE != 2) return;
    if (emptyCurve("SORTMER", NPTS, NCOL, IERR)) return;
    if (NPTS < 2) return;
    const bool errors = NCOL > 2;
    if (errors)
        HEAPSORT3(NPTS, S, I, SIG);
    else
        SORT2(NPTS, S, I);
    if (MODE != 2) return;

    const int n = NPTS;
    const double w = std::max(machinePrecision() * std::max(std::fabs(S[0]), std::fabs(S[n - 1])),
                              TOL * (S[n - 1] - S[0]));
    int out = 0;
    for (int j = 0; j < n;) {
        const double limit = S[j] + w;
        int k = j + 1;
        while (k < n && S[k] < limit) ++k;
        const int run = k - j;
        const double s = run > 1 ? mean(S + j, run) : S[j];
        const double y = run > 1 ? mean(I + j, run) : I[j];
        S[out] = s;
        I[out] = y;
        if (errors) SIG[out] = run > 1 ? combinedError(SIG + j, run) : SIG[j];
        ++out;
        j = k;
    }
    NPTS = out;
}

void SORT2(int N, double* S, double* I) {
    double* const comp[1] = {I};
    heapSort<1>(N, S, comp);
}

void HEAPSORT3(int N, double* S, double* I, double* SIG) {
    double* const comp[2] = {I, SIG};
    heapSort<2>(N, S, comp);
}

void ASKUNITS(int NPTS, double* S, double& FACTOR) {
    // The factors of 1/nm and of the default test are single-precision
    // constants widened to double.
    const double tenth = static_cast<double>(0.1f);
    const double near = static_cast<double>(0.001f);
    int answer = 0;
    for (;;) {
        answer = std::fabs(FACTOR - 0.1) < near ? 2 : 1;
        FACTOR = 1.0;
        I05MES("Angular units in the input file:");
        I05MES("4*pi*sin(theta)/lambda [1/angstrom] (1)");
        I05MES("4*pi*sin(theta)/lambda [1/nm]       (2)");
        I05MES("2 *  sin(theta)/lambda [1/angstrom] (3)");
        ASKINT("2 *  sin(theta)/lambda [1/nm]  (4)", answer);
        if (answer >= 1 && answer <= 4) break;
    }
    switch (answer) {
    case 2: FACTOR = tenth; break;
    case 3: FACTOR = 6.283185307179586; break;
    case 4: FACTOR = 0.6283185307179586; break;
    default: return;
    }
    for (int k = 0; k < NPTS; ++k) S[k] *= FACTOR;
}
