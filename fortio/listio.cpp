// List-directed ("free-format") output and input.

#include "fortio/detail.h"

#include <charconv>

namespace fortio {

// ------------------------------------------------------------------ output

namespace {
// Example: with 75 characters already in the record, a 5-character piece would reach column 80 and
// so starts a new record.
constexpr std::size_t kListLine = 80;   // an item reaching this column wraps
}

// Each item is rendered into `piece` and then appended to `out`. `start` marks where the current
// record begins in `out`, so text already in `out` before the call does not count toward the line
// width. The call always ends with a line end, so an empty list writes a lone "\n".
void listWrite(const List& list, std::string& out) {
    std::size_t start = out.size();
    // num[0] is the blank that separates an integer from what precedes it; to_chars writes the
    // digits from num + 1 on.
    char num[48];
    // One buffer serves every real item; `piece` views it only until the append below, before the
    // next item clears it.
    std::string real;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const Item& it = list[k];
        std::string_view piece;
        bool text = false;
        switch (it.kind()) {
        case Item::Kind::Integer: {
            num[0] = ' ';
            auto r = std::to_chars(num + 1, num + sizeof num, it.integer());
            // The piece runs from the blank through the last digit: 42 gives " 42", 3 characters.
            piece = std::string_view(num, static_cast<std::size_t>(r.ptr - num));
            break;
        }
        case Item::Kind::Real:
            real.clear();
            detail::listReal(real, it.real());
            piece = real;
            break;
        case Item::Kind::Text:
            piece = it.text();
            text = true;
            break;
        }
        // The column that the current record has reached.
        std::size_t recpos = out.size() - start;
        // An empty record never wraps, so an item that is longer than the line is still written,
        // alone on its record. Example: recpos 75 with " 12345" (6) gives 81 and wraps; recpos 0
        // with a 90-character text does not.
        if (recpos > 0 && recpos + piece.size() >= kListLine) {
            out += '\n';
            start = out.size();
            recpos = 0;
        }
        // A text carries no blank of its own: one is added only at the start of a record, and in
        // mid-record the text follows the previous piece directly.
        if (text && recpos == 0) out += ' ';
        out.append(piece.data(), piece.size());
    }
    out += '\n';
}

std::string listWrite(const List& list) {
    std::string out;
    listWrite(list, out);
    return out;
}

// ------------------------------------------------------------------- input

namespace {

// A tab counts as a blank.
bool blank(char c) { return c == ' ' || c == '\t'; }

// True when the value has a digit before its exponent.
bool mantissaDigit(std::string_view v) {
    std::size_t i = 0;
    // An optional sign, then digits and points up to the first other character: "-.5" and "3E2"
    // give true, ".E3" and "-" give false.
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    for (; i < v.size() && ((v[i] >= '0' && v[i] <= '9') || v[i] == '.'); ++i)
        if (v[i] != '.') return true;
    return false;
}
// These characters end an unquoted value; a '/' also ends the whole input (see run).
bool separator(char c) { return blank(c) || c == ',' || c == '/'; }

// Fills n_ targets from the records of src_, reading further records only as values are needed; k_
// is the index of the next target to fill.
class ListReader {
public:
    ListReader(Format::RecordSource& src, const Target* t, std::size_t n)
        : src_(src), t_(t), n_(n) {}

    // The first record is read even when there are no targets, so a READ with an empty list still
    // uses up one record. The blank-skipping loop below ends only on a non-blank character, or
    // when src_.next() throws at the end of input (UnitSource throws EndOfFile).
    void run() {
        rec_ = src_.next();
        taken_ = 1;
        if (n_ == 0) return;
        bool afterValue = false;   // a value was read, its separator not yet seen
        while (k_ < n_) {
            // Skip blanks; the end of a record counts as a blank.
            for (;;) {
                while (pos_ < rec_.size() && blank(rec_[pos_])) ++pos_;
                if (pos_ < rec_.size()) break;
                nextRecord();
            }
            char c = rec_[pos_];
            if (c == ',') {
                ++pos_;
                // Example: "1,,3" leaves the second target as it was. After a value, the comma
                // only closes that value.
                if (!afterValue) ++k_;   // null value: the target keeps its value
                afterValue = false;
                continue;
            }
            // A slash ends the input; the targets not yet reached keep their values.
            if (c == '/') return;
            // Optional repeat count r*.
            long long r = 1;
            bool null = false;
            std::size_t p = pos_;
            while (p < rec_.size() && rec_[p] >= '0' && rec_[p] <= '9') ++p;
            // A repeat count is digits followed directly by '*': "3*7" stores 7 in three targets.
            if (p > pos_ && p < rec_.size() && rec_[p] == '*') {
                r = 0;
                for (std::size_t q = pos_; q < p; ++q)
                    if (r < 1000000000) r = r * 10 + (rec_[q] - '0');
                if (r == 0) {
                    // token_ holds "0*" (or "00*" and so on) for the message.
                    token_.assign(rec_, pos_, p + 1 - pos_);
                    fail("bad repeat count");
                }
                pos_ = p + 1;
                // "3*" followed by a separator, or at the end of the record, is three null values:
                // three targets are skipped.
                null = pos_ >= rec_.size() || separator(rec_[pos_]);
            }
            bool quoted = false;
            if (!null) {
                c = rec_[pos_];
                if (c == '\'' || c == '"') {
                    quoted = true;
                    quotedText(c);
                    // A closing quote ends the value: "'ab'c" is no value.
                    if (pos_ < rec_.size() && !separator(rec_[pos_])) fail("bad quoted text");
                } else {
                    std::size_t b = pos_;
                    while (pos_ < rec_.size() && !separator(rec_[pos_])) ++pos_;
                    // An unquoted value runs to the next separator or the end of the record. It
                    // may feed a text target unquoted.
                    token_.assign(rec_, b, pos_ - b);
                }
            }
            // This is set for a null repeat too, so a comma that follows "3*" closes it and is not
            // taken as a fourth null value.
            afterValue = true;
            for (long long j = 0; j < r && k_ < n_; ++j, ++k_)
                if (!null) assign(quoted);
        }
        // The rest of the record is skipped.
    }

private:
    Format::RecordSource& src_;
    const Target* t_;
    std::size_t n_;
    // The item number used in error messages is k_ + 1.
    std::size_t k_ = 0;
    std::string rec_;
    std::size_t pos_ = 0;
    // The records fetched so far, for the location named by fail().
    long long taken_ = 0;
    // The current value's text; fail() quotes it.
    std::string token_;

    // What happens at the end of input is up to src_.next().
    void nextRecord() {
        rec_ = src_.next();
        ++taken_;
        pos_ = 0;
    }

    // A text in quotes or apostrophes, a doubled quote standing for one; it
    // may go on in the next record.
    void quotedText(char q) {
        token_.clear();
        ++pos_;
        for (;;) {
            if (pos_ >= rec_.size()) {
                // The record end inside quotes adds no character: 'ab at the end of one record and
                // cd' on the next give "abcd".
                nextRecord();
                continue;
            }
            char c = rec_[pos_++];
            if (c == q) {
                // Example: 'it''s' gives it's. A quote at the very end of a record closes the
                // text; it does not pair with one in the next record.
                if (pos_ < rec_.size() && rec_[pos_] == q) {
                    token_ += q;
                    ++pos_;
                    continue;
                }
                return;
            }
            token_ += c;
        }
    }

    [[noreturn]] void fail(const char* what) const {
        throw Error(std::string(what) + " '" + token_ + "' in item " + std::to_string(k_ + 1) +
                    " of list input" + detail::location(src_, taken_));
    }

    // A quoted value is refused for numeric targets; a text target takes a quoted or an unquoted
    // token alike.
    void assign(bool quoted) {
        const Target& t = t_[k_];
        switch (t.kind()) {
        case Target::Kind::Int:
        case Target::Kind::Long: {
            long long v = 0;
            if (quoted) fail("bad integer");
            detail::Conv c = detail::parseInteger(token_, v);
            if (c == detail::Conv::Bad) fail("bad integer");
            if (c == detail::Conv::Range) fail("integer out of range");
            // parseInteger works in long long; setInteger then refuses a value that does not fit
            // an Int or Long target, and that refusal is reported with the same message.
            try {
                t.setInteger(v);
            } catch (const Error&) {
                fail("integer out of range");
            }
            break;
        }
        case Target::Kind::Float:
        case Target::Kind::Double: {
            // A sign or point without a digit ("-", ".", "E5") is no number
            // here, although a formatted field reads it as zero.
            if (quoted || !mantissaDigit(token_)) fail("bad real number");
            detail::Conv c = detail::parseReal(token_, 0, 0, t);
            if (c == detail::Conv::Bad) fail("bad real number");
            if (c == detail::Conv::Range) fail("real number out of range");
            break;
        }
        case Target::Kind::Text:
            t.setText(token_);
            break;
        }
    }
};

}  // namespace

void listRead(Format::RecordSource& src, std::initializer_list<Target> targets) {
    // The initializer list lives until the end of the full expression, which covers the whole of
    // run().
    ListReader(src, targets.begin(), targets.size()).run();
}

void listRead(Format::RecordSource& src, const std::vector<Target>& targets) {
    ListReader(src, targets.data(), targets.size()).run();
}

void listRead(const std::vector<std::string>& records, std::initializer_list<Target> targets) {
    // Reads from a given list of records.
    detail::VectorSource src(records);
    ListReader(src, targets.begin(), targets.size()).run();
}

}  // namespace fortio
