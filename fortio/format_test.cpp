// Formatted output and input against gfortran's run time (golden rows in
// fortio/golden/format_golden.inc), plus the error paths.

#include "fortio/fortio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One value of a golden row: an integer, a double, a float (gfortran printed
// a REAL(4)) or a text; kBad marks an input that gfortran refused.
struct Val {
    // The tag k says which of i, d, f or t holds the value; the factories below set only that
    // member and leave the others zero or null, and kBad carries no value at all.
    enum Kind { Int, Dbl, Flt, Txt, Bad } k;
    long long i;
    double d;
    float f;
    const char* t;
};
Val I(long long v) { return {Val::Int, v, 0, 0, nullptr}; }
Val D(double v) { return {Val::Dbl, 0, v, 0, nullptr}; }
Val S(float v) { return {Val::Flt, 0, 0, v, nullptr}; }
Val T(const char* v) { return {Val::Txt, 0, 0, 0, v}; }
const Val kBad{Val::Bad, 0, 0, 0, nullptr};

// A Flt value is added as a float, so its Item is marked single and G editing judges its F/E
// bounds in REAL(4) precision, as gfortran did when it printed that row.
fortio::List toList(const std::vector<Val>& v) {
    fortio::List l;
    for (const Val& x : v) {
        switch (x.k) {
        case Val::Int: l.add(x.i); break;
        case Val::Dbl: l.add(x.d); break;
        case Val::Flt: l.add(x.f); break;
        default: l.add(x.t); break;
        }
    }
    return l;
}

struct OutCase {
    const char* fmt;
    std::vector<Val> items;
    const char* expected;
};
// Test names: the format and its values, which make each row unique.
void PrintTo(const Val& v, std::ostream* os) {
    // %.17g gives enough digits to tell any two doubles apart, and %.9g any two floats, so two
    // rows never print alike; the trailing f marks a float row in the test name.
    char buf[40];
    switch (v.k) {
    case Val::Int: *os << v.i; break;
    case Val::Dbl: std::snprintf(buf, sizeof buf, "%.17g", v.d); *os << buf; break;
    case Val::Flt: std::snprintf(buf, sizeof buf, "%.9gf", static_cast<double>(v.f)); *os << buf; break;
    case Val::Txt: *os << "'" << v.t << "'"; break;
    case Val::Bad: *os << "error"; break;
    }
}
void PrintTo(const OutCase& c, std::ostream* os) {
    *os << c.fmt;
    for (const Val& v : c.items) {
        *os << ' ';
        PrintTo(v, os);
    }
}

struct InCase {
    const char* fmt;
    const char* field;
    Val expected;
};
void PrintTo(const InCase& c, std::ostream* os) {
    *os << c.fmt << " '" << c.field << "' -> ";
    PrintTo(c.expected, os);
}

// The same file is included twice; the macro defined around each include selects which section of
// rows expands into each initializer.
const std::vector<OutCase> kGoldenOutput = {
#define FORTIO_GOLDEN_OUTPUT
#include "fortio/golden/format_golden.inc"
#undef FORTIO_GOLDEN_OUTPUT
};

const std::vector<InCase> kGoldenInput = {
#define FORTIO_GOLDEN_INPUT
#include "fortio/golden/format_golden.inc"
#undef FORTIO_GOLDEN_INPUT
};

class FortioGoldenOutput : public ::testing::TestWithParam<OutCase> {};

TEST_P(FortioGoldenOutput, MatchesGfortran) {
    const OutCase& c = GetParam();
    // A fresh Format is built for each row rather than taken from the cache, and the whole result
    // is compared, trailing '\n' included.
    EXPECT_EQ(fortio::Format(c.fmt).write(toList(c.items)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Gfortran, FortioGoldenOutput, ::testing::ValuesIn(kGoldenOutput));

// The layouts use a scale factor for E fields only: an F field after 1P (or
// after reversion with 1P in force) keeps its own value, where a Fortran run
// time would multiply it by 10**k.  The E fields still carry the factor.
const std::vector<OutCase> kScaleEOnly = {
    {"(1P,F8.3)", {D(1.5)}, "   1.500\n"},
    {"(1P,F8.3,E12.4,G12.4,0P,F8.3)", {D(1.5), D(1.5), D(1.5), D(1.5)},
     "   1.500  1.5000E+00   1.500       1.500\n"},
    {"(F8.3,1PE10.2)", {D(1.5), D(2.5), D(3.5), D(4.5)}, "   1.500  2.50E+00\n   3.500  4.50E+00\n"},
    {"(5X,I3,\" values of h, up to\",1P,E10.3,/,5X,I3,\" values of r, up to\",F7.1)",
     {I(101), D(2.5e7), I(100), D(85.25)},
     "     101 values of h, up to 2.500E+07\n     100 values of r, up to   85.2\n"},
    {"(-2P,F8.1)", {D(1234.5)}, "  1234.5\n"},
};

// These rows run under the golden-output fixture, but their expected text is written here because
// it departs from a Fortran run time on F fields after kP.
INSTANTIATE_TEST_SUITE_P(ScaleEOnly, FortioGoldenOutput, ::testing::ValuesIn(kScaleEOnly));

class FortioGoldenInput : public ::testing::TestWithParam<InCase> {};

// The comparison is bytewise, so -0.0 and 0.0 count as different and a NaN matches the same NaN,
// where EXPECT_EQ would treat both cases the other way.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_P(FortioGoldenInput, MatchesGfortran) {
    const InCase& c = GetParam();
    const fortio::Format f(c.fmt);
    const std::vector<std::string> rec{c.field};
    switch (c.expected.k) {
    case Val::Dbl: {
        // The sentinel -7777 stays in x if the read stores nothing, so a missed store shows up as
        // a mismatch.
        double x = -7777;
        f.read(rec, {x});
        EXPECT_TRUE(sameBits(x, c.expected.d)) << x << " != " << c.expected.d;
        break;
    }
    case Val::Flt: {
        float x = -7777;
        f.read(rec, {x});
        EXPECT_TRUE(sameBits(x, c.expected.f)) << x << " != " << c.expected.f;
        break;
    }
    case Val::Int: {
        int x = -7777;
        f.read(rec, {x});
        EXPECT_EQ(x, c.expected.i);
        break;
    }
    case Val::Txt: {
        std::string s = "?";
        // A text target of length 5 is cut or blank-padded to five characters, so an expected text
        // matches only when it has exactly that length.
        f.read(rec, {fortio::text(s, 5)});
        EXPECT_EQ(s, c.expected.t);
        break;
    }
    case Val::Bad: {
        // For a refused input, the format text picks the target: a format containing 'I' reads
        // into an int and every other format into a double.
        if (std::strchr(c.fmt, 'I')) {
            int x = -7777;
            EXPECT_THROW(f.read(rec, {x}), fortio::Error);
        } else {
            double x = -7777;
            EXPECT_THROW(f.read(rec, {x}), fortio::Error);
        }
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Gfortran, FortioGoldenInput, ::testing::ValuesIn(kGoldenInput));

// ---------------------------------------------------------------- output

TEST(FortioFormatOutput, CallShapes) {
    std::vector<float> v{1.5f, 2.5f};
    // The size_t count takes one of the unsigned Item constructors, and items(v) expands into two
    // float items, which 2F6.2 consumes in turn.
    EXPECT_EQ(fortio::format("(1X,I5,2F6.2)", std::size_t(3), fortio::items(v)), "     3  1.50  2.50\n");
    EXPECT_EQ(fortio::format("1X, i5, f6.2", 3, 1.5), "     3  1.50\n");   // no outer parentheses, lower case
    EXPECT_EQ(fortio::format("(A,$)", "prompt: "), "prompt: ");
    // 1H+ is a one-character Hollerith text, and $ drops the record's line end.
    EXPECT_EQ(fortio::format("( 1H+, A, $ )", ">"), "+>");
    EXPECT_EQ(fortio::format("(F 9 . 4)", 1.0), "   1.0000\n");   // blanks in a format count for nothing
    std::string s("abc");
    // A5 on the three-character "abc" puts two blanks before it, while plain A writes "de" at its
    // own length.
    EXPECT_EQ(fortio::format("(A5,A)", s, std::string_view("de")), "  abcde\n");
}

TEST(FortioFormatOutput, AppendsToBuffer) {
    std::string out = "x";
    // write appends to out and keeps the leading "x"; both calls get the same cached format.
    fortio::Format::get("(I2)").write(fortio::List(7), out);
    fortio::Format::get("(I2)").write(fortio::List(8), out);
    EXPECT_EQ(out, "x 7\n 8\n");
}

TEST(FortioFormatOutput, CacheParsesOnce) {
    const fortio::Format& a = fortio::Format::get("(1X,I5)");
    std::string text = "(1X,I5)";
    const fortio::Format& b = fortio::Format::get(text);
    // The same address shows that the cache looks up the text by its contents, not by the storage
    // the caller passes.
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.source(), "(1X,I5)");
}

struct BadOutput {
    const char* fmt;
    fortio::List list;
    const char* message;   // part of the message
};
void PrintTo(const BadOutput& c, std::ostream* os) { *os << c.fmt; }

class FortioFormatOutputErrors : public ::testing::TestWithParam<BadOutput> {};

TEST_P(FortioFormatOutputErrors, Throw) {
    const BadOutput& c = GetParam();
    try {
        // The Format is built inside the try, so parse errors such as a missing ')' are caught the
        // same way as errors raised during writing.
        fortio::Format(c.fmt).write(c.list);
        FAIL() << "no error for " << c.fmt;
    } catch (const fortio::Error& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
}

// The E scale-factor rows follow the rule -d < k < d+2: for E10.0 (d=0) k=0 fails -0 < 0, and for
// E10.1 (d=1) k=3 fails 3 < 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, FortioFormatOutputErrors,
    ::testing::Values(
        BadOutput{"(F8.3)", fortio::List(5), "item 1 of the output list is an integer, but F8.3"},
        BadOutput{"(I5,I5)", fortio::List(5, 2.0), "item 2 of the output list is a real, but I5"},
        BadOutput{"(G10.3)", fortio::List(5), "needs a real"},
        BadOutput{"(E10.3)", fortio::List("x"), "is a text"},
        BadOutput{"(A)", fortio::List(1.0), "needs a text"},
        BadOutput{"(E10.0)", fortio::List(1.0), "scale factor 0P is out of range for E10.0"},
        BadOutput{"(3P,E10.1)", fortio::List(1.0), "out of range"},
        BadOutput{"('no data')", fortio::List(1), "has no edit descriptor"},
        BadOutput{"(I3,('x'))", fortio::List(1, 2), "no edit descriptor to repeat"},
        BadOutput{"(I5", fortio::List(1), "missing ')'"},
        BadOutput{"(F8)", fortio::List(1.0), "missing '.d'"},
        BadOutput{"(Q5)", fortio::List(1), "unknown edit descriptor"},
        BadOutput{"('abc)", fortio::List(), "unterminated"},
        BadOutput{"(I5))", fortio::List(1), "unbalanced"},
        BadOutput{"(0(I5))", fortio::List(1), "repeat count 0"},
        BadOutput{"(2'ab')", fortio::List(), "repeat count before a quoted text"}));

// ----------------------------------------------------------------- input

TEST(FortioFormatInput, RecordsSlashReversionAndPositioning) {
    double a = 0, b = 0, c = 0;
    // 2F5.1 takes 1.0 and 2.0 from the first record; reversion then starts a new record, so "9.9"
    // is never read and c comes from "  3.0".
    fortio::Format("(2F5.1)").read({"  1.0  2.0  9.9", "  3.0"}, {a, b, c});
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(b, 2.0);
    EXPECT_EQ(c, 3.0);   // reversion takes the next record

    int i = 0, j = 0;
    fortio::Format("(I3,/,I3)").read({"  1 99", "  2"}, {i, j});
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, 2);

    // 3X skips "123", I2 reads "45", then T1 moves back to column 1 and I3 reads "123".
    fortio::Format("(3X,I2,T1,I3)").read({"12345"}, {i, j});
    EXPECT_EQ(i, 45);
    EXPECT_EQ(j, 123);

    // A short record is padded with blanks: the missing field is zero.
    double x = 5, y = 5;
    // " 1.5" is padded to eight blanks-filled columns; its explicit point overrides d=4, and the
    // second field is all blanks, which reads as zero.
    fortio::Format("(F8.4,F8.4)").read({" 1.5"}, {x, y});
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, 0.0);

    // Input stops at the first data edit descriptor without a target.
    std::string title;
    fortio::Format("(A20)").read({"Lysozyme     case   with a comment"}, {fortio::text(title, 20)});
    EXPECT_EQ(title, "Lysozyme     case   ");
}

// Records from a vector, as a unit would hand them over.
class Records : public fortio::Format::RecordSource {
public:
    // Records hand out each string once, in order, then throw EndOfFile as a unit does at its end;
    // k_ is the index of the next record.
    explicit Records(std::vector<std::string> r) : r_(std::move(r)) {}
    std::string next() override {
        if (k_ >= r_.size()) throw fortio::EndOfFile("end of records");
        return r_[k_++];
    }

private:
    std::vector<std::string> r_;
    std::size_t k_ = 0;
};

TEST(FortioFormatInput, RuntimeLengthList) {
    std::vector<double> v(12, 0.0);
    // Each Target refers to an element of v, so v must not reallocate while t is in use.
    std::vector<fortio::Target> t(v.begin(), v.end());
    std::string first, second;
    // Values 1 through 10 go into the first record and 11 and 12 into the second; each k*1.5 is
    // exact in binary with three decimals or fewer (k=7 writes "   10.500"), so the exact
    // EXPECT_EQ holds.
    for (int k = 1; k <= 12; ++k) (k <= 10 ? first : second) += fortio::format("(F9.3,$)", k * 1.5);
    Records src({first, second});
    fortio::Format::get("(10F9.3)").read(src, t);   // ten per record, reversion for the rest
    for (int k = 1; k <= 12; ++k) EXPECT_EQ(v[k - 1], k * 1.5);
}

TEST(FortioFormatInput, ZorfatomDataRecords) {
    // T and eta in F8.4: "-1" without a point is -0.0001, not the marker -1.
    double t = 0;
    // With no point, the four implied decimals apply to "-1" once the blanks are ignored, giving
    // -0.0001; that value is inexact in binary, hence EXPECT_DOUBLE_EQ, and the text beyond column
    // 8 is never read.
    fortio::Format::get("(F8.4)").read({"-1      ! temperature"}, {t});
    EXPECT_DOUBLE_EQ(t, -0.0001);
    float eta = 0;
    fortio::Format::get("(F8.4)").read({"-1.     ! viscosity"}, {eta});
    EXPECT_EQ(eta, -1.0f);
    int nq = 0;
    fortio::Format::get("(I7)").read({"    101 points"}, {nq});
    EXPECT_EQ(nq, 101);
    float hmax = 0;
    fortio::Format::get("(G10.3)").read({"  3.5E7"}, {hmax});
    EXPECT_EQ(hmax, 3.5e7f);
    int flag = 0;
    // I1 reads only column 1, so the file name that follows is never seen.
    fortio::Format::get("(I1)").read({"9dipoles.txt"}, {flag});
    EXPECT_EQ(flag, 9);
}

class ThrowingSource : public fortio::Format::RecordSource {
public:
    explicit ThrowingSource(std::vector<std::string> r) : r_(std::move(r)) {}
    std::string next() override {
        // Unlike Records, this source supplies where(), and k_ is then the count of records handed
        // out, so after "1x" it reports "record 2", as the message at 339 expects.
        if (k_ >= r_.size()) throw fortio::EndOfFile("end of file on unit 4 (file 'z.dat', record 3)");
        return r_[k_++];
    }
    std::string where() const override { return "unit 4, file 'z.dat', record " + std::to_string(k_); }

private:
    std::vector<std::string> r_;
    std::size_t k_ = 0;
};

TEST(FortioFormatInput, Errors) {
    double x = 0;
    int i = 0;
    std::string s;
    try {
        fortio::Format("(F8.4)").read({"  abc"}, {x});
        FAIL();
    } catch (const fortio::EndOfFile&) {
        FAIL() << "not an end of file";
    } catch (const fortio::Error& e) {
        // With no where() from the source, the message gives the statement's own record count,
        // "(record 1)".
        EXPECT_STREQ(e.what(), "bad real number 'abc' in item 1 (F8.4) of formatted input (record 1)");
    }
    ThrowingSource src({"12", "1x"});
    try {
        fortio::Format("(I5,/,I5)").read(src, {i, i});
        FAIL();
    } catch (const fortio::Error& e) {
        EXPECT_STREQ(e.what(), "bad integer '1x' in item 2 (I5) of formatted input (unit 4, file 'z.dat', record 2)");
    }
    ThrowingSource eof({"12"});
    // I5 reads "12", and the "/" then asks for a second record that does not exist.
    EXPECT_THROW(fortio::Format("(I5,/,I5)").read(eof, {i, i}), fortio::EndOfFile);
    EXPECT_THROW(fortio::Format("(I5)").read({}, {i}), fortio::EndOfFile);
    // 3000000000 exceeds the largest 32-bit int, 2147483647, so setInteger throws.
    EXPECT_THROW(fortio::Format("(I12)").read({"3000000000"}, {i}), fortio::Error);   // does not fit an int
    EXPECT_THROW(fortio::Format("(F8.3)").read({"1"}, {i}), fortio::Error);           // kind mismatch
    EXPECT_THROW(fortio::Format("(I5)").read({"1"}, {x}), fortio::Error);
    EXPECT_THROW(fortio::Format("(A5)").read({"1"}, {x}), fortio::Error);
    EXPECT_THROW(fortio::Format("(I5)").read({"1"}, {fortio::text(s, 3)}), fortio::Error);
    EXPECT_THROW(fortio::Format("('x',I5)").read({"1"}, {i}), fortio::Error);         // text in an input format
    // Values that gfortran would accept as Infinity or NaN are refused.
    EXPECT_THROW(fortio::Format("(F8.4)").read({"NaN"}, {x}), fortio::Error);
    EXPECT_THROW(fortio::Format("(F8.4)").read({"Inf"}, {x}), fortio::Error);
    // 1e400 overflows a double and 1e50 overflows a float, whose largest value is about 3.4e38, so
    // setRealText refuses both.
    EXPECT_THROW(fortio::Format("(F10.4)").read({"1e400"}, {x}), fortio::Error);
    float f = 0;
    EXPECT_THROW(fortio::Format("(F10.4)").read({"1e50"}, {f}), fortio::Error);
}

}  // namespace
