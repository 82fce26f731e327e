// Plot driver for gnuplot: scripts, data files, the gnuplot run.

#include "libgr/gnuplot/gnuplot_driver.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "fortio/fortio.h"
#include "libplon/process.h"
#include "libquib/system_services.h"
#include "libtresk/channels.h"
#include "libtresk/string_utilities.h"
#include "libtresk/sysinf.h"

namespace {

constexpr int kScreen = 90;   // screen script
constexpr int kData = 91;     // data file of one curve
constexpr int kPrinter = 92;  // printer script
constexpr int kPlot = 93;     // the plot command
constexpr int kOutput = 6;    // standard output

const std::string kScreenScript = "wqgnucmd.tmp";
const std::string kPrinterScript = "wqgnupri.tmp";
const std::string kPlotFile = "wqgnuplo.tmp";
const std::string kCaptureFile = "gnu-capture";  // the printer script's output

constexpr std::size_t kScreenTermLength = 10;
constexpr std::size_t kPrinterTermLength = 20;
constexpr std::size_t kStyleLength = 11;
constexpr std::size_t kTitleLength = 256;
constexpr std::size_t kLabelLength = 20;
constexpr int kMaxCurves = 999;  // NNN has three digits

// State of the plot being built.
struct PlotState {
    int curves = 0;                   // curve counter
    std::vector<std::string> files;   // work files this plot created
};

PlotState& plot() {
    static PlotState state;
    return state;
}

std::string_view trimmed(std::string_view s) {
    return s.substr(0, static_cast<std::size_t>(TRIMLEN(s)));
}

// S without leading and trailing blanks.
std::string_view stripped(std::string_view s) {
    int first = 0, last = 0;
    STRBND(s, first, last);
    if (first == 0) return {};
    return s.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
}

// TEXT cut or blank-padded to N characters.
std::string field(std::string_view text, std::size_t n) {
    std::string f(text.substr(0, std::min(text.size(), n)));
    f.resize(n, ' ');
    return f;
}

// TEXT as a single-quoted gnuplot string: gnuplot runs no backquoted
// command and expands no macro there, and a quote inside is doubled.  A
// line end or other control character would end the script line; it
// becomes a blank.
std::string quoted(std::string_view text) {
    std::string q = "'";
    for (const char c : text) {
        if (c == '\'')
            q += "''";
        else if (static_cast<unsigned char>(c) < 32 || c == 127)
            q += ' ';
        else
            q += c;
    }
    q += '\'';
    return q;
}

bool isUnix() { return trimmed(SYSINF().osName) == "UNIX"; }

// One line of standard output.
void say(std::string_view text) { CHANNELS().print(kOutput, "(A)", text); }

// The plot goes on whatever happens to its files: output errors are
// dropped.
template <class F>
void quietly(F&& f) {
    try {
        f();
    } catch (const fortio::Error&) {
    }
}

// Writes one line of text to both scripts.
void toBoth(std::string_view line) {
    quietly([&] {
        CHANNELS().print(kScreen, "(A)", line);
        CHANNELS().print(kPrinter, "(A)", line);
    });
}

// Opens a work file on UNIT; remembers it for removal.  An entry of that
// name left in the directory (perhaps a symbolic or hard link to a user's
// file) is unlinked first and the file is then created anew, exclusively:
// a link is never written through.
bool openWork(int unit, const std::string& name) {
    (void)plon::remove_file(name);
    try {
        CHANNELS().open(unit, name, fortio::Status::New);
    } catch (const fortio::Error&) {
        return false;
    }
    std::vector<std::string>& files = plot().files;
    if (std::find(files.begin(), files.end(), name) == files.end()) files.push_back(name);
    return true;
}

void closeQuietly(int unit) {
    quietly([&] { CHANNELS().close(unit); });
}

// The lines that both scripts share after their terminal lines.
void writeCommonHead(int unit, const std::string& stamp) {
    fortio::Units& u = CHANNELS();
    u.print(unit, "(A)", "set noxzeroaxis");
    u.print(unit, "(A)", "set noyzeroaxis");
    // Without the time stamp (gnuplot 5 knows no "set notime").
    u.print(unit, "(A)", "unset timestamp");
    u.print(unit, "(A)", "set zero 1e-20");
    u.print(unit, "(A)", "set pointsize 0.75");
    u.print(unit, "(A)", "set bar small");
    u.print(unit, "('set label 1 \" ',A,'\" at screen 0.01,0.98 left' )", stamp);
}

}  // namespace

std::string& gnuplotProgram() {
    static std::string program = "gnuplot";
    return program;
}

void OPENGR(std::string_view SCREEN, std::string_view PRINTER) {
    storeSystemValues(SYSINF());
    const std::string_view screenWord = trimmed(SCREEN);
    const bool sizeWord = screenWord == "FULL" || screenWord == "HALF" || screenWord == "QUART" ||
                          screenWord == "THRQUART";
    const std::string screen = field(
        !screenWord.empty() && !sizeWord ? screenWord : (isUnix() ? "x11" : "windows"),
        kScreenTermLength);
    const std::string_view printerWord = trimmed(PRINTER);
    const bool positionWord = printerWord == "UPLEFT" || printerWord == "UPRIGHT" ||
                              printerWord == "DNLEFT" || printerWord == "DNRIGHT" ||
                              printerWord == "CENTER" || printerWord == "UPCENTER" ||
                              printerWord == "DNCENTER";
    const std::string printer = field(
        !printerWord.empty() && !positionWord ? printerWord : "postscript", kPrinterTermLength);

    plot() = PlotState();
    std::string stamp(24, ' ');
    DATETIME(stamp);

    fortio::Units& u = CHANNELS();
    const std::string failed = " OPENGR --E-: Error opening GNUPLOT command file";
    if (!openWork(kScreen, kScreenScript)) {
        say(failed);
        return;
    }
    quietly([&] {
        u.print(kScreen, "(A)", "reset");
        u.print(kScreen, "('set term ',A)", screen);
        writeCommonHead(kScreen, stamp);
        if (!isUnix())
            u.print(kScreen, "(A)",
                    "set label \"Close window to continue\" at screen 0.99,0.98 right");
    });
    if (!openWork(kPrinter, kPrinterScript)) {
        say(failed);
        return;
    }
    quietly([&] {
        u.print(kPrinter, "(A)", "reset");
        u.print(kPrinter, "('set term ',A)", printer);
        u.print(kPrinter, "(A)", "set output \"" + kCaptureFile + "\"");
        writeCommonHead(kPrinter, stamp);
    });
}

void REGLIM(double X1, double Y1, double X2, double Y2, int FRAME, double XMIN, double XMAX,
            double YMIN, double YMAX) {
    const double dx = std::fabs(XMAX) * 1e-6;
    const double ylo = YMIN - std::fabs(YMIN) * 1e-6;
    const double yhi = YMAX + std::fabs(YMAX) * 1e-6;
    for (const int unit : {kScreen, kPrinter}) {
        quietly([&] {
            fortio::Units& u = CHANNELS();
            u.print(unit, "('set xrange [ ', E14.7, ' : ', E14.7, ' ]')", XMIN - dx, XMAX + dx);
            u.print(unit, "('set yrange [ ', E14.7, ' : ', E14.7, ' ]')", ylo, yhi);
            u.print(unit, "('set size ', F8.5,' , ', F8.5 )", X1 + X2, Y1 + Y2);
        });
    }
    if (FRAME > 0) {
        toBoth("set border");
        return;
    }
    for (const int unit : {kScreen, kPrinter}) {
        quietly([&] {
            fortio::Units& u = CHANNELS();
            u.print(unit, "(A)", "set border 3");
            u.print(unit, "(A)", "set xtics nomirror");
            u.print(unit, "(A)", "set ytics nomirror");
        });
    }
    if (FRAME == -1) toBoth("set nokey");
}

void GTITLE(std::string_view TITLE, int FLAG) {
    std::string_view title = stripped(TITLE);
    title = title.substr(0, std::min(title.size(), kTitleLength));
    if (FLAG > 0)
        toBoth("set title " + quoted(title));
    else
        toBoth("set label " + quoted(title) + " at screen 0.01,0.01");
}

void AXES(std::string_view XLABEL, double XVAL1, double XVAL2, int XGRID, std::string_view YLABEL,
          double YVAL, int YGRID) {
    (void)XVAL1;
    (void)XVAL2;
    (void)YVAL;
    const std::string xlabel = field(XLABEL, kLabelLength);
    const std::string ylabel = field(YLABEL, kLabelLength);
    // The x label sits lower right: gnuplot 5 wants the word "offset".
    toBoth("set xlabel " + quoted(stripped(xlabel)) + " offset 15,0.5");
    toBoth("set ylabel " + quoted(stripped(ylabel)));
    toBoth(XGRID > 0 || YGRID > 0 ? "set grid" : "set nogrid");
}

void CURSTY(int LINESTYLE, int MARKSTYLE) {
    GRNOP1(LINESTYLE);
    GRNOP2(MARKSTYLE);
}

void GRNOP1(int) {}
void GRNOP2(int) {}
void GRNOP3() {}

void CURVE(int N, const double* X, const double* Y, std::string_view MARK, int STYLE) {
    PlotState& p = plot();
    if (p.curves >= kMaxCurves) {
        say(" CURVE  --E-: Too many curves for one plot");
        return;
    }
    ++p.curves;
    const std::string nnn = fortio::format("(I3.3)", p.curves).substr(0, 3);
    const std::string name = "wqgnu" + nnn + ".tmp";
    fortio::Units& u = CHANNELS();
    if (!openWork(kData, name)) {
        say(" CURVE  --E-: Error opening GNUPLOT data file ");
        return;
    }
    quietly([&] {
        for (int k = 0; k < N; ++k) u.print(kData, "(1X,1PE25.16E3,1X,1PE25.16E3)", X[k], Y[k]);
    });
    closeQuietly(kData);

    const char* style = STYLE == 0                         ? "lines"
                        : STYLE > 0                        ? "linespoints"
                        : (!MARK.empty() && MARK[0] == '.') ? "dots"
                                                           : "points";
    if (p.curves == 1 && !openWork(kPlot, kPlotFile)) {
        say(" CURER  --E-: Error opening GNUPLOT command file");
        return;
    }
    const std::string clause = std::string(p.curves == 1 ? "plot" : ",") + " \"" + name +
                               "\" title \"" + nnn + "\" with " + field(style, kStyleLength) +
                               "\\";
    quietly([&] { u.print(kPlot, "(A)", clause); });
}

void ENDGR() {
    storeSystemValues(SYSINF());
    fortio::Units& u = CHANNELS();
    quietly([&] { u.print(kPlot, "(A)", ""); });
    closeQuietly(kPlot);
    const std::string load = "load \"" + kPlotFile + "\"";
    quietly([&] {
        u.print(kScreen, "(A)", load);
        if (isUnix()) {
            u.print(kScreen, "(A)", "");
            u.print(kScreen, "(A)", "pause -1 \"Press CR to continue\"");
        }
    });
    closeQuietly(kScreen);
    quietly([&] { u.print(kPrinter, "(A)", load); });
    closeQuietly(kPrinter);

    PlotState& p = plot();
    // gnuplot gets the scripts that exist; with no curve there is no plot.
    std::vector<std::string> argv{gnuplotProgram()};
    for (const std::string& script : {kScreenScript, kPrinterScript})
        if (std::find(p.files.begin(), p.files.end(), script) != p.files.end())
            argv.push_back(script);
    if (p.curves > 0 && argv.size() > 1) {
        // gnuplot writes the printer output through whatever entry has the
        // capture name: a link there is removed, not its target.  An earlier
        // capture goes only once the run is committed to finish: a screen
        // whose reader has gone ends the run before the removal, never
        // between it and gnuplot's new capture.
        struct stat earlier;
        if (::lstat(kCaptureFile.c_str(), &earlier) == 0) u.commitToFinish();
        (void)plon::remove_file(kCaptureFile);
        // run_program flushes every output stream before gnuplot starts.
        if (!plon::run_program(argv).ok()) say(" ERROR running Gnuplot");
    }
    for (const std::string& name : p.files) (void)plon::remove_file(name);
    p = PlotState();
}

std::string GRTYPE() { return "GP"; }
