#include "libgr/gnuplot/gnuplot_driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "libquib/system_services.h"
#include "libtresk/channels.h"
#include "test_support/child_process.h"
#include "test_support/clock.h"
#include "test_support/files.h"
#include "test_support/work_dir.h"
#include "test_support/printed.h"

namespace {

// The stamp of the clock below.
const std::string kStampLabel = "set label 1 \"   05-Mar-2009   14:07:09\" at screen 0.01,0.98 left";

std::string head(const std::string& terminal) {
    return "set term " + terminal + "\n";
}

const std::string kCommonHead =
    "set noxzeroaxis\nset noyzeroaxis\nunset timestamp\nset zero 1e-20\nset pointsize 0.75\n"
    "set bar small\n" + kStampLabel + "\n";

// Each test runs in its own working directory with a fixed clock and a
// stand-in for gnuplot that keeps copies of the files it was given.
class Plot : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = std::make_unique<WorkDir>("plot");
        dir_ = work_->path();
        systemHooks().localTime = [] { return clockAt(2009, 3, 5, 14, 7, 9); };
        saved_ = gnuplotProgram();
        gnuplotProgram() = stub("exit 0");
    }
    void TearDown() override {
        gnuplotProgram() = saved_;
        systemHooks().localTime = nullptr;
        for (int unit : {90, 91, 92, 93}) CHANNELS().close(unit);
        work_.reset();
    }

    // An executable stand-in for gnuplot: it records its arguments and the
    // work files in "seen/", says "child" on standard output and ends with
    // the command LAST.
    std::string stub(const std::string& last) {
        const std::string name = dir_ + "/stub" + std::to_string(++stubs_) + ".sh";
        std::ofstream(name) << "#!/bin/sh\nmkdir -p seen\nprintf '%s\\n' \"$@\" > seen/argv\n"
                               "cp wqgnu*.tmp seen/\necho child\n"
                            << last << "\n";
        ::chmod(name.c_str(), 0755);
        return name;
    }

    std::unique_ptr<WorkDir> work_;
    std::string dir_, saved_;
    int stubs_ = 0;
};

// A whole plot as vortan draws it: the scripts, the plot command, the data
// files, the argument vector, and no work file left afterwards.
TEST_F(Plot, WholePlot) {
    std::ofstream("wqgnu_keep.tmp") << "not ours\n";
    const double x1[2] = {0.1, 0.2}, y1[2] = {-2.5e-5, 3.0};
    const double x2[1] = {0.5}, y2[1] = {1.0};
    const std::string out = printed([&] {
        OPENGR("HALF", "CENTER");
        REGLIM(0.05, 0.05, 0.9, 0.9, 0, 0.0, 0.5, 1e-3, 200.0);
        GTITLE("  lyso `rm -rf x`'s fit @m \"q\"  ", 1);
        GTITLE("caption", 0);
        AXES("  s, 1/A                 cut", 0.0, 0.0, 0, "log I", 0.0, 0);
        CURSTY(1, 2);
        CURVE(2, x1, y1, " ", 0);
        CURSTY(1, 2);
        CURVE(1, x2, y2, "+", -1);
        CURVE(1, x2, y2, ".", -1);
        CURVE(0, x2, y2, ".", 3);
        GRNOP3();
        ENDGR();
    });
    EXPECT_EQ(out, "child\n");

    const std::string body =
        "set xrange [ -0.5000000E-06 :  0.5000005E+00 ]\n"
        "set yrange [  0.9999990E-03 :  0.2000002E+03 ]\n"
        "set size  0.95000 ,  0.95000\n"
        "set border 3\nset xtics nomirror\nset ytics nomirror\n"
        "set title 'lyso `rm -rf x`''s fit @m \"q\"'\n"
        "set label 'caption' at screen 0.01,0.01\n"
        "set xlabel 's, 1/A' offset 15,0.5\n"
        "set ylabel 'log I'\n"
        "set nogrid\n"
        "load \"wqgnuplo.tmp\"\n";
    EXPECT_EQ(readFile("seen/wqgnucmd.tmp"), "reset\n" + head("x11       ") + kCommonHead + body +
                                                 "\npause -1 \"Press CR to continue\"\n");
    EXPECT_EQ(readFile("seen/wqgnupri.tmp"), "reset\n" + head("postscript          ") +
                                                 "set output \"gnu-capture\"\n" + kCommonHead +
                                                 body);
    EXPECT_EQ(readFile("seen/wqgnuplo.tmp"),
              "plot \"wqgnu001.tmp\" title \"001\" with lines      \\\n"
              ", \"wqgnu002.tmp\" title \"002\" with points     \\\n"
              ", \"wqgnu003.tmp\" title \"003\" with dots       \\\n"
              ", \"wqgnu004.tmp\" title \"004\" with linespoints\\\n"
              "\n");
    // gfortran: WRITE(*,'(1X,1PE25.16E3,1X,1PE25.16E3)')
    EXPECT_EQ(readFile("seen/wqgnu001.tmp"),
              "   1.0000000000000001E-001  -2.5000000000000001E-005\n"
              "   2.0000000000000001E-001   3.0000000000000000E+000\n");
    EXPECT_EQ(readFile("seen/wqgnu004.tmp"), "");
    EXPECT_EQ(readFile("seen/argv"), "wqgnucmd.tmp\nwqgnupri.tmp\n");

    for (const char* f : {"wqgnucmd.tmp", "wqgnupri.tmp", "wqgnuplo.tmp", "wqgnu001.tmp",
                          "wqgnu002.tmp", "wqgnu003.tmp", "wqgnu004.tmp"})
        EXPECT_FALSE(pathExists(f)) << f;
    EXPECT_TRUE(pathExists("wqgnu_keep.tmp"));
}

TEST_F(Plot, Terminals) {
    struct Case {
        std::string screen, printer, screenTerm, printerTerm;
    };
    const std::vector<Case> cases = {
        {"HALF", "CENTER", "x11", "postscript"},
        {"FULL", "UPLEFT", "x11", "postscript"},
        {"QUART   ", "DNCENTER  ", "x11", "postscript"},
        {"THRQUART", "UPRIGHT", "x11", "postscript"},
        {"", "   ", "x11", "postscript"},
        {"png", "svg", "png", "svg"},
        {"half", "center", "half", "center"},  // the words are compared exactly
        {"pngcairo-long-name", "postscript color enhanced solid", "pngcairo-l",
         "postscript color enh"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.screen);
        OPENGR(k.screen, k.printer);
        CHANNELS().close(90);
        CHANNELS().close(92);
        const std::string cmd = readFile("wqgnucmd.tmp");
        const std::string pri = readFile("wqgnupri.tmp");
        EXPECT_EQ(cmd.substr(0, cmd.find('\n', 6) + 1),
                  "reset\n" + head(k.screenTerm + std::string(10 - k.screenTerm.size(), ' ')));
        EXPECT_EQ(pri.substr(0, pri.find('\n', 6) + 1),
                  "reset\n" + head(k.printerTerm + std::string(20 - k.printerTerm.size(), ' ')));
    }
}

TEST_F(Plot, FrameAndGrid) {
    struct Case {
        int frame, xgrid, ygrid;
        std::string tail;
    };
    const std::vector<Case> cases = {
        {1, 1, 0, "set border\nset xlabel '' offset 15,0.5\nset ylabel ''\nset grid\n"},
        {0, 0, 2,
         "set border 3\nset xtics nomirror\nset ytics nomirror\nset xlabel '' offset 15,0.5\n"
         "set ylabel ''\nset grid\n"},
        {-1, 0, 0,
         "set border 3\nset xtics nomirror\nset ytics nomirror\nset nokey\n"
         "set xlabel '' offset 15,0.5\nset ylabel ''\nset nogrid\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        OPENGR("", "");
        REGLIM(0.0, 0.0, 1.0, 1.0, k.frame, -1.0, 1.0, -2.0, 2.0);
        AXES("", 0.0, 0.0, k.xgrid, "", 0.0, k.ygrid);
        CHANNELS().close(90);
        CHANNELS().close(92);
        for (const char* f : {"wqgnucmd.tmp", "wqgnupri.tmp"}) {
            const std::string s = readFile(f);
            const std::size_t at = s.find("set size");
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(s.substr(s.find('\n', at) + 1), k.tail) << f;
        }
    }
}

// A gnuplot that fails, that is missing, or that a signal ends: the program
// is told and goes on, and the work files are gone.
TEST_F(Plot, GnuplotFailsOrIsMissing) {
    const std::vector<std::string> programs = {stub("exit 3"), stub("kill -9 $$"),
                                               dir_ + "/no-such-gnuplot", "no-such-gnuplot-xyz"};
    const double x[1] = {1.0}, y[1] = {2.0};
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        gnuplotProgram() = program;
        const std::string out = printed([&] {
            OPENGR("", "");
            CURVE(1, x, y, "", 0);
            ENDGR();
        });
        EXPECT_NE(out.find(" ERROR running Gnuplot\n"), std::string::npos) << out;
        for (const char* f : {"wqgnucmd.tmp", "wqgnupri.tmp", "wqgnuplo.tmp", "wqgnu001.tmp"})
            EXPECT_FALSE(pathExists(f)) << f;
    }
}

// Output written before the plot reaches standard output before gnuplot's.
TEST_F(Plot, OutputFlushedBeforeGnuplot) {
    const double x[1] = {1.0}, y[1] = {2.0};
    const std::string out = printed([&] {
        CHANNELS().print(6, "(A)", "before");
        std::fputs("stdio\n", stdout);
        OPENGR("", "");
        CURVE(1, x, y, "", 0);
        ENDGR();
    });
    EXPECT_EQ(out, "before\nstdio\nchild\n");
}

// No curve: nothing to draw, gnuplot is not started, the scripts are gone.
TEST_F(Plot, NoCurve) {
    const std::string out = printed([] {
        OPENGR("", "");
        ENDGR();
    });
    EXPECT_EQ(out, "");
    EXPECT_FALSE(pathExists("seen"));
    EXPECT_FALSE(pathExists("wqgnucmd.tmp"));
    EXPECT_FALSE(pathExists("wqgnupri.tmp"));
}

// Work files that cannot be created: reported, and the plot goes on.
TEST_F(Plot, WorkFilesCannotBeOpened) {
    ::mkdir("wqgnucmd.tmp", 0755);
    ::mkdir("wqgnu001.tmp", 0755);
    const double x[1] = {1.0}, y[1] = {2.0};
    const std::string out = printed([&] {
        OPENGR("", "");
        CURVE(1, x, y, "", 0);
        ENDGR();
    });
    EXPECT_EQ(out, " OPENGR --E-: Error opening GNUPLOT command file\n"
                   " CURVE  --E-: Error opening GNUPLOT data file \n");
    // the directories in the way are not ours to remove
    EXPECT_TRUE(pathExists("wqgnucmd.tmp"));
    EXPECT_TRUE(pathExists("wqgnu001.tmp"));
}

// Entries in the way under the names of the work files and of the capture
// file, symbolic or hard links to a user's file, are replaced: the user's
// file keeps its contents, gnuplot gets fresh files and the capture is a
// file of its own.
TEST_F(Plot, LinksInTheWayAreNotWrittenThrough) {
    const std::string kept = "ATOM      1  N   LYS A   1\n";
    std::ofstream("user.pdb") << kept;
    ASSERT_EQ(::symlink("user.pdb", "wqgnucmd.tmp"), 0);
    ASSERT_EQ(::symlink("user.pdb", "wqgnupri.tmp"), 0);
    ASSERT_EQ(::link("user.pdb", "wqgnuplo.tmp"), 0);
    ASSERT_EQ(::symlink("user.pdb", "wqgnu001.tmp"), 0);
    ASSERT_EQ(::link("user.pdb", "wqgnu002.tmp"), 0);
    ASSERT_EQ(::symlink("user.pdb", "gnu-capture"), 0);
    gnuplotProgram() = stub("echo capture > gnu-capture");
    const double x[1] = {1.0}, y[1] = {2.0};
    const std::string out = printed([&] {
        OPENGR("", "");
        CURVE(1, x, y, "", 0);
        CURVE(1, x, y, "", 0);
        ENDGR();
    });
    EXPECT_EQ(out, "child\n");
    EXPECT_EQ(readFile("user.pdb"), kept);
    EXPECT_EQ(readFile("seen/wqgnu001.tmp"), readFile("seen/wqgnu002.tmp"));
    EXPECT_NE(readFile("seen/wqgnucmd.tmp").find("load \"wqgnuplo.tmp\""), std::string::npos);
    for (const char* f : {"wqgnucmd.tmp", "wqgnupri.tmp", "wqgnuplo.tmp", "wqgnu001.tmp", "wqgnu002.tmp"})
        EXPECT_FALSE(pathExists(f)) << f;
    struct stat st;
    ASSERT_EQ(::lstat("gnu-capture", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readFile("gnu-capture"), "capture\n");
}

// A screen whose reader has gone, with a line still to show when the plot
// starts: the run ends before an earlier capture is removed, not between
// its removal and gnuplot's new one.
TEST_F(Plot, ADeadScreenKeepsTheEarlierCapture) {
    std::ofstream("gnu-capture") << "earlier\n";
    gnuplotProgram() = stub("echo capture > gnu-capture");
    std::fflush(nullptr);
    ChildProcess run([&] {
        int screen[2];
        if (::pipe(screen) != 0 || ::signal(SIGPIPE, SIG_DFL) == SIG_ERR || ::dup2(screen[1], 1) != 1) return 2;
        ::close(screen[0]);
        ::close(screen[1]);
        const double x[1] = {1.0}, y[1] = {2.0};
        CHANNELS().print(6, "(A)", " the fit");
        OPENGR("", "");
        CURVE(1, x, y, "", 0);
        ENDGR();
        return 0;
    });
    const int status = run.wait(60);
    ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << "ended with status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_EQ(readFile("gnu-capture"), "earlier\n");
}

TEST(PlotCode, IsGP) { EXPECT_EQ(GRTYPE(), "GP"); }

// The real gnuplot, without a display: the screen terminal fails, the
// PostScript capture still holds both curves.
TEST_F(Plot, RealGnuplotWritesCapture) {
    gnuplotProgram() = "gnuplot";
    if (std::system("gnuplot --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no gnuplot";
    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display != nullptr ? display : "";
    ::unsetenv("DISPLAY");
    // "pause -1" reads standard input: give it none.  gnuplot's complaint
    // about the display goes nowhere.
    const int savedIn = ::dup(0);
    const int savedErr = ::dup(2);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 2);
    ::close(null);
    const double x[3] = {0.1, 0.2, 0.3}, y1[3] = {3.0, 2.0, 1.0}, y2[3] = {2.5, 2.0, 1.5};
    printed([&] {
        OPENGR("HALF", "CENTER");
        REGLIM(0.05, 0.05, 0.9, 0.9, 0, 0.0, 0.3, 1.0, 3.0);
        GTITLE("fit of lyso.dat", 1);
        AXES("s", 0.0, 0.0, 0, "I", 0.0, 0);
        CURVE(3, x, y1, "+", -1);
        CURVE(3, x, y2, " ", 0);
        ENDGR();
    });
    ::dup2(savedIn, 0);
    ::dup2(savedErr, 2);
    ::close(savedIn);
    ::close(savedErr);
    if (display != nullptr) ::setenv("DISPLAY", savedDisplay.c_str(), 1);
    const std::string ps = readFile("gnu-capture");
    ASSERT_EQ(ps.rfind("%!PS", 0), 0u) << ps.substr(0, 100);
    EXPECT_NE(ps.find("(001)"), std::string::npos);
    EXPECT_NE(ps.find("(002)"), std::string::npos);
    EXPECT_NE(ps.find("(fit of lyso.dat)"), std::string::npos);
    EXPECT_FALSE(pathExists("wqgnucmd.tmp"));
}

}  // namespace
