// List-directed ("free-format") output and input.
//
// The output layout is the programs' own rule, not gfortran's list-directed
// layout, so its expected strings are written by hand from the rule: a
// record starts with one blank; an integer is a blank and its digits; a
// real is a blank, a blank or a minus, and its magnitude to 9 significant
// digits without trailing zeros, fixed unless below 1E-4 or at least 1E9,
// the point always present; a text as it stands; an item that would reach
// column 80 starts a new record.

#include "fortio/fortio.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ListOut {
    const char* name;
    fortio::List list;
    const char* expected;
};
void PrintTo(const ListOut& c, std::ostream* os) { *os << c.name; }

// Texts for the column-80 cases (List items view their texts, so these
// live as long as the table).
const std::string x66(66, 'x'), x67(67, 'x'), x70(70, 'x'), y90(90, 'y');
const std::string fits = " " + x66 + "  1.23456789\n";
const std::string reaches = " " + x67 + "\n  1.23456789\n";
const std::string wrapsText = " " + x70 + "\n abcdefghij\n";
const std::string longText = " " + y90 + "\n";

class FortioListOutput : public ::testing::TestWithParam<ListOut> {};

TEST_P(FortioListOutput, FollowsTheRule) {
    EXPECT_EQ(fortio::listWrite(GetParam().list), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, FortioListOutput,
    ::testing::Values(
        ListOut{"integer", fortio::List(5), " 5\n"},
        ListOut{"negative integer", fortio::List(-42), " -42\n"},
        ListOut{"two integers", fortio::List(1, 22), " 1 22\n"},
        ListOut{"whole real", fortio::List(2.0), "  2.\n"},
        ListOut{"zero", fortio::List(0.0), "  0.\n"},
        ListOut{"negative zero", fortio::List(-0.0), "  0.\n"},
        ListOut{"negative real", fortio::List(-2.5), " -2.5\n"},
        ListOut{"fraction", fortio::List(0.5), "  0.5\n"},
        ListOut{"nine digits", fortio::List(3.14159265358979), "  3.14159265\n"},
        ListOut{"third", fortio::List(1.0 / 3.0), "  0.333333333\n"},
        ListOut{"float keeps its binary value", fortio::List(0.1f), "  0.100000001\n"},
        ListOut{"float", fortio::List(2.5f), "  2.5\n"},
        ListOut{"smallest fixed", fortio::List(0.0001), "  0.0001\n"},
        ListOut{"below 1E-4", fortio::List(1.5e-5), "  1.5E-05\n"},
        ListOut{"below 1E-4, one digit", fortio::List(1e-5), "  1.E-05\n"},
        ListOut{"below 1E-4 after rounding", fortio::List(9.99999999e-5), "  9.99999999E-05\n"},
        ListOut{"largest fixed", fortio::List(123456789.0), "  123456789.\n"},
        ListOut{"rounds within fixed", fortio::List(999999999.4), "  999999999.\n"},
        ListOut{"rounds up to 1E9", fortio::List(999999999.6), "  1.E+09\n"},
        ListOut{"1E9", fortio::List(-1.25e9), " -1.25E+09\n"},
        ListOut{"three-digit exponent", fortio::List(1.5e100), "  1.5E+100\n"},
        ListOut{"tiny", fortio::List(1e-300), "  1.E-300\n"},
        ListOut{"text", fortio::List("abc"), " abc\n"},
        ListOut{"text with a blank", fortio::List(" text"), "  text\n"},
        ListOut{"text and integer", fortio::List("NSIGM=", 5), " NSIGM= 5\n"},
        ListOut{"mixed", fortio::List("Shell with N=", 120, "   sigma=", 1.5f), " Shell with N= 120   sigma=  1.5\n"},
        ListOut{"number then text", fortio::List(5, "abc"), " 5abc\n"},
        ListOut{"empty", fortio::List(), "\n"},
        // 67 characters with the record's blank, then an item of 12: it would
        // end in column 79 and stays; one more character and it would reach
        // column 80 and starts a new record.
        ListOut{"fits before column 80", fortio::List(x66, 1.23456789), fits.c_str()},
        ListOut{"reaches column 80", fortio::List(x67, 1.23456789), reaches.c_str()},
        ListOut{"text wraps with a blank", fortio::List(x70, "abcdefghij"), wrapsText.c_str()},
        ListOut{"long text stays whole", fortio::List(y90), longText.c_str()}));

TEST(FortioListOutputWrap, SevenRealsWrapAfterSix) {
    std::vector<double> v(8, 1.23456789);
    // 6 items of 12 characters: 72 columns; the 7th would end in column 84.
    std::string one;
    for (int k = 0; k < 6; ++k) one += "  1.23456789";
    EXPECT_EQ(fortio::listFormat(fortio::items(v)), one + "\n  1.23456789  1.23456789\n");
}

// ------------------------------------------------------------------ input

class Records : public fortio::Format::RecordSource {
public:
    explicit Records(std::vector<std::string> r) : r_(std::move(r)) {}
    std::string next() override {
        if (k_ >= r_.size()) throw fortio::EndOfFile("end of file (record " + std::to_string(k_ + 1) + ")");
        return r_[k_++];
    }
    std::size_t taken() const { return k_; }

private:
    std::vector<std::string> r_;
    std::size_t k_ = 0;
};

TEST(FortioListInput, ValuesAcrossRecords) {
    Records src({"", "   ", "1  2.5", "\tabc, 7 rest is skipped", "8"});
    int i = 0, j = 0;
    double x = 0;
    std::string s;
    fortio::listRead(src, {i, x, fortio::text(s, 5), j});
    EXPECT_EQ(i, 1);
    EXPECT_EQ(x, 2.5);
    EXPECT_EQ(s, "abc  ");
    EXPECT_EQ(j, 7);
    fortio::listRead(src, {i});   // the rest of the last record was skipped
    EXPECT_EQ(i, 8);
}

TEST(FortioListInput, OneNumberPerRecordWithComment) {
    Records src({"  2.0   ! AER", "-1, NSIGMA"});
    float aer = 0;
    int nsigma = 0;
    fortio::listRead(src, {aer});
    fortio::listRead(src, {nsigma});
    EXPECT_EQ(aer, 2.0f);
    EXPECT_EQ(nsigma, -1);
}

TEST(FortioListInput, SlashNullsAndRepeats) {
    int a = -1, b = -1, c = -1;
    Records slash({"1 / 2 3"});
    fortio::listRead(slash, {a, b, c});
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, -1);

    a = b = c = -1;
    Records nulls({",2,,"});
    fortio::listRead(nulls, {a, b, c});
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, -1);

    double x[4] = {0, 0, 0, 9};
    Records rep({"3*1.5 2*"});
    fortio::listRead(rep, {x[0], x[1], x[2], x[3]});
    EXPECT_EQ(x[0], 1.5);
    EXPECT_EQ(x[2], 1.5);
    EXPECT_EQ(x[3], 9);   // null value keeps it

    std::string s1, s2, s3;
    Records quoted({"'it''s' \"a, b\" 2*'x", "y'"});
    fortio::listRead(quoted, {fortio::text(s1, 6), fortio::text(s2, 4), fortio::text(s3, 2)});
    EXPECT_EQ(s1, "it's  ");
    EXPECT_EQ(s2, "a, b");
    EXPECT_EQ(s3, "xy");
}

TEST(FortioListInput, NumberForms) {
    double v[6];
    Records src({"1.5D3 1.5+3 -1 .5 1e-5 1.5E-3"});
    fortio::listRead(src, {v[0], v[1], v[2], v[3], v[4], v[5]});
    EXPECT_EQ(v[0], 1500.0);
    EXPECT_EQ(v[1], 1500.0);
    EXPECT_EQ(v[2], -1.0);
    EXPECT_EQ(v[3], 0.5);
    EXPECT_EQ(v[4], 1e-5);
    EXPECT_EQ(v[5], 1.5e-3);
    float f = 0;
    Records flt({"0.1"});
    fortio::listRead(flt, {f});
    EXPECT_EQ(f, 0.1f);
    long l = 0;
    Records lng({"-9000000000"});
    fortio::listRead(lng, {l});
    EXPECT_EQ(l, -9000000000L);
}

TEST(FortioListInput, RuntimeLengthListAndTextRecords) {
    std::vector<float> x(5, -1.0f);
    std::vector<fortio::Target> t(x.begin(), x.end());
    Records src({"1 2", "3 4 5 6"});
    fortio::listRead(src, t);
    EXPECT_EQ(x, (std::vector<float>{1, 2, 3, 4, 5}));

    // READ(text,*) on one field of a PDB line.
    const std::string line = "ATOM      1  N   LYS A   1       3.294  10.164  10.266  1.00 11.18           N";
    double y = 0;
    fortio::listRead({line.substr(38, 8)}, {y});
    EXPECT_EQ(y, 10.164);
    EXPECT_THROW(fortio::listRead({"  "}, {y}), fortio::EndOfFile);
}

TEST(FortioListInput, ZeroTargetsSkipARecord) {
    Records src({"skip me", "4"});
    fortio::listRead(src, {});
    int i = 0;
    fortio::listRead(src, {i});
    EXPECT_EQ(i, 4);
}

struct BadList {
    const char* record;
    bool integer;
    const char* message;
};
void PrintTo(const BadList& c, std::ostream* os) { *os << c.record; }

class FortioListInputErrors : public ::testing::TestWithParam<BadList> {};

TEST_P(FortioListInputErrors, Throw) {
    const BadList& c = GetParam();
    Records src({"7", c.record});
    int i = 0;
    double x = 0;
    try {
        if (c.integer) fortio::listRead(src, {i, i});
        else fortio::listRead(src, {x, x});
        FAIL() << "no error";
    } catch (const fortio::EndOfFile&) {
        FAIL() << "end of file";
    } catch (const fortio::Error& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FortioListInputErrors,
    ::testing::Values(
        BadList{"abc", false, "bad real number 'abc' in item 2 of list input (record 2)"},
        BadList{"1.5.2", false, "bad real number '1.5.2' in item 2 of list input (record 2)"},
        BadList{"NaN", false, "bad real number 'NaN' in item 2 of list input (record 2)"},
        BadList{"Infinity", false, "bad real number 'Infinity' in item 2 of list input (record 2)"},
        BadList{"1e999", false, "real number out of range '1e999' in item 2 of list input (record 2)"},
        BadList{"'2.0'", false, "bad real number '2.0' in item 2 of list input (record 2)"},
        BadList{"1.5", true, "bad integer '1.5' in item 2 of list input (record 2)"},
        BadList{"x", true, "bad integer 'x' in item 2 of list input (record 2)"},
        BadList{"3000000000", true, "integer out of range '3000000000' in item 2 of list input (record 2)"},
        BadList{"0*5", true, "bad repeat count '0*' in item 2 of list input (record 2)"},
        // A sign or point without a digit is no number in list input
        // (gfortran refuses them too).
        BadList{"-", false, "bad real number '-' in item 2 of list input (record 2)"},
        BadList{"+", false, "bad real number '+' in item 2 of list input (record 2)"},
        BadList{".", false, "bad real number '.' in item 2 of list input (record 2)"},
        BadList{"-.E5", false, "bad real number '-.E5' in item 2 of list input (record 2)"},
        BadList{"E5", false, "bad real number 'E5' in item 2 of list input (record 2)"}),
    // A row is named by the kind of number read and its record, each sign
    // in the record spelt out: real_minus_point_E5, integer_0_star_5.
    [](const ::testing::TestParamInfo<BadList>& i) {
        std::string name = i.param.integer ? "integer" : "real";
        std::string word;
        for (const char* c = i.param.record; *c != '\0'; ++c) {
            const char* sign = *c == '-'    ? "minus"
                               : *c == '+'  ? "plus"
                               : *c == '.'  ? "point"
                               : *c == '*'  ? "star"
                               : *c == '\'' ? "quote"
                                            : nullptr;
            if (sign == nullptr) {
                word += *c;
                continue;
            }
            if (!word.empty()) name += "_" + word;
            word.clear();
            name += std::string("_") + sign;
        }
        return word.empty() ? name : name + "_" + word;
    });

TEST(FortioListInput, QuotedTextEndsTheValue) {
    // gfortran refuses a value that goes on after its closing quote.
    for (const char* rec : {"'ab'c d", "2*'ab'c", "\"ab\"c d", "'a''b'c d"}) {
        Records src({rec});
        std::string a = "init", b = "init";
        try {
            fortio::listRead(src, {fortio::text(a, 4), fortio::text(b, 4)});
            ADD_FAILURE() << "no error for " << rec;
        } catch (const fortio::EndOfFile&) {
            ADD_FAILURE() << "end of file for " << rec;
        } catch (const fortio::Error& e) {
            EXPECT_NE(std::string(e.what()).find("bad quoted text"), std::string::npos) << e.what();
        }
    }
    Records ok({"'ab',c 'd'/"});
    std::string a, b, c;
    fortio::listRead(ok, {fortio::text(a, 2), fortio::text(b, 2), fortio::text(c, 2)});
    EXPECT_EQ(a + b + c, "abc d ");
}

TEST(FortioListInput, EndOfFile) {
    Records src({"1", ""});
    int i = 0, j = 0;
    EXPECT_THROW(fortio::listRead(src, {i, j}), fortio::EndOfFile);
    EXPECT_EQ(i, 1);
}

}  // namespace
