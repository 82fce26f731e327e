// Format lists: parsing, the cache of parsed formats, and the format-control
// loop of formatted output and input (repeat counts, groups, reversion, the
// end of a statement when the list is used up).

#include "fortio/detail.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace fortio {

namespace {

enum class Op : std::uint8_t {
    Text, I, F, E, D, ES, G, A,            // Text and the data edit descriptors
    X, T, TL, TR, Slash, Colon, Dollar, Scale, BN, BZ, SP, SS,
    GroupBegin, GroupEnd
};

// True for I, F, E, D, ES, G and A only, by their position in Op; adding a data descriptor outside
// that range would route it through the control switches of write and read instead.
bool isData(Op op) { return op >= Op::I && op <= Op::A; }

// One parsed item of the flat node list; a repeated data descriptor such as 3I5 is stored as three
// identical nodes, while a group keeps one GroupBegin/GroupEnd pair and its repeat count.
struct Node {
    Op op;
    int w = 0;      // field width (-1: A without width)
    int d = 0;      // decimals, or m of Iw.m
    int e = 0;      // exponent digits (0: not given)
    // Holds the column count for X, T, TL and TR, the repeat count of a GroupBegin, and the signed
    // value of a Scale node.
    int n = 0;      // count (X, T..., group repeat), scale factor
    // GroupBegin and GroupEnd store each other's index in nodes.
    int link = 0;   // matching GroupBegin / GroupEnd
    // Text nodes point into Impl::pool, so quoted and Hollerith text costs no allocation per node.
    std::uint32_t off = 0, len = 0;   // quoted text in the pool
};

// Limits that keep the edit routines' fixed buffers sufficient.
constexpr int kMaxWidth = 1000;
// Besides bounding the edit buffers, kMaxDepth sizes the Cursor's group stack: item refuses a
// group once depth + 1 exceeds it, so at most kMaxDepth levels are ever pushed.
constexpr int kMaxDecimals = 500;
constexpr int kMaxScale = 100;
constexpr int kMaxRepeat = 100000;
constexpr int kMaxDepth = 32;

}  // namespace

// Shared state of a parsed format: source is the owned text that parser views, error messages and
// cache keys refer to; pool holds all literal text; nodes is the flat program the Cursor walks.
struct Format::Impl {
    std::string source;
    std::string pool;
    std::vector<Node> nodes;
    // Index of the last top-level GroupBegin, or 0; both write and read jump here when the list
    // outlasts the format.
    std::size_t revert = 0;      // where format control goes on reversion
    bool hasData = false;
    // True when a data descriptor lies at or after revert; without one, reversion would loop
    // forever without consuming an item, so both loops throw instead.
    bool revertHasData = false;
};

namespace {

std::string descriptor(const Node& n) {
    std::string s;
    switch (n.op) {
    case Op::I: s = "I"; break;
    case Op::F: s = "F"; break;
    case Op::E: s = "E"; break;
    case Op::D: s = "D"; break;
    case Op::ES: s = "ES"; break;
    case Op::G: s = "G"; break;
    case Op::A: s = "A"; break;
    default: return "?";
    }
    if (n.op == Op::A) {
        if (n.w >= 0) s += std::to_string(n.w);
        return s;
    }
    s += std::to_string(n.w);
    if (n.op != Op::I || n.d > 0) s += "." + std::to_string(n.d);
    if (n.e > 0) s += "E" + std::to_string(n.e);
    return s;
}

// Recursive-descent parser over s_ that appends nodes to f_; i_ is the read position, and fail
// reports it as a 1-based column.
class Parser {
public:
    Parser(std::string_view text, Format::Impl& f) : s_(text), f_(f) {}

    void run() {
        skip();
        // Outer parentheses are optional.
        std::size_t end = s_.size();
        while (end > 0 && std::isspace(static_cast<unsigned char>(s_[end - 1]))) --end;
        bool wrapped = false;
        // Outer parentheses are stripped only when the first '(' matches the last ')':
        // "(I5)(F3.1)" is not wrapped and parses as two top-level groups.
        if (i_ < end && s_[i_] == '(' && s_[end - 1] == ')' && matching(i_) == end - 1) {
            wrapped = true;
            ++i_;
        }
        // When wrapped, list consumes the final ')'; otherwise list runs to the end and any stray
        // ')' fails as unbalanced.
        list(0, wrapped);
        skip();
        if (i_ < s_.size()) fail("unexpected text after the end");
        // Reversion: to the last top-level group, else to the beginning.
        f_.revert = lastTopGroup_ >= 0 ? static_cast<std::size_t>(lastTopGroup_) : 0;
        // Computes hasData and revertHasData once, so the write and read loops check them without
        // scanning.
        for (std::size_t k = 0; k < f_.nodes.size(); ++k) {
            if (isData(f_.nodes[k].op)) {
                f_.hasData = true;
                if (k >= f_.revert) f_.revertHasData = true;
            }
        }
    }

private:
    std::string_view s_;
    Format::Impl& f_;
    std::size_t i_ = 0;
    int lastTopGroup_ = -1;

    [[noreturn]] void fail(const std::string& what) const {
        throw Error("bad format '" + std::string(s_) + "': " + what + " at column " +
                    std::to_string(i_ + 1));
    }

    // Returns the index of the ')' closing the '(' at open, or npos; quoted text is skipped so
    // parentheses inside quotes do not count.
    std::size_t matching(std::size_t open) const {
        int depth = 0;
        char q = 0;
        for (std::size_t k = open; k < s_.size(); ++k) {
            char c = s_[k];
            if (q) {
                if (c == q) q = 0;   // a doubled quote reopens at once
                continue;
            }
            if (c == '\'' || c == '"') q = c;
            else if (c == '(') ++depth;
            else if (c == ')' && --depth == 0) return k;
        }
        return std::string_view::npos;
    }

    // Only blanks and tabs are skipped here, while run trims trailing whitespace of any kind with
    // isspace.
    void skip() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    }
    // Upper-cases the character so lowercase descriptors parse the same; returns '\0' at the end
    // of the text.
    char peek() {
        skip();
        return i_ < s_.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(s_[i_]))) : '\0';
    }
    bool digitNext() {
        skip();
        return i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]));
    }
    // An unsigned number; blanks between digits are ignored.
    int number(const char* what, int limit) {
        if (!digitNext()) fail(std::string("missing ") + what);
        long long v = 0;
        while (digitNext()) {
            v = v * 10 + (s_[i_] - '0');
            // The limit is checked after each digit, so v never exceeds limit * 10 + 9 and cannot
            // overflow; with limit 9, "12" fails after reading the '2'.
            if (v > limit) fail(std::string(what) + " too large");
            ++i_;
        }
        return static_cast<int>(v);
    }

    // The returned reference points into nodes and is invalidated by the next push_back, so
    // callers set their field at once.
    Node& add(Op op) {
        f_.nodes.push_back(Node{op});
        return f_.nodes.back();
    }

    void text(std::string_view t) {
        Node& n = add(Op::Text);
        n.off = static_cast<std::uint32_t>(f_.pool.size());
        n.len = static_cast<std::uint32_t>(t.size());
        f_.pool.append(t.data(), t.size());
    }

    // A doubled quote stands for one quote character: 'it''s' stores the text it's.
    void quoted() {
        char q = s_[i_++];
        std::string t;
        for (;;) {
            if (i_ >= s_.size()) fail("unterminated quoted text");
            char c = s_[i_++];
            if (c == q) {
                if (i_ < s_.size() && s_[i_] == q) { t += q; ++i_; continue; }
                break;
            }
            t += c;
        }
        text(t);
    }

    // closed is true inside parentheses, where the list must end at ')'; commas are optional
    // separators and runs of them are skipped.
    void list(int depth, bool closed) {
        for (;;) {
            char c = peek();
            if (c == '\0') {
                if (closed) fail("missing ')'");
                return;
            }
            if (c == ')') {
                if (!closed) fail("unbalanced ')'");
                ++i_;
                return;
            }
            if (c == ',') { ++i_; continue; }
            item(depth);
        }
    }

    void item(int depth) {
        char c = peek();
        int rep = -1;       // repeat count or number before a letter
        // A sign can only start a scale factor such as -2P.
        if (c == '+' || c == '-') {
            bool neg = c == '-';
            ++i_;
            int k = number("scale factor", kMaxScale);
            if (peek() != 'P') fail("a signed number must be a scale factor (kP)");
            ++i_;
            add(Op::Scale).n = neg ? -k : k;
            return;
        }
        // A number before P, X, H or '/' is a count, not a repeat, so 0 is accepted there (0X adds
        // nothing); before a group or data descriptor a 0 is rejected below.
        if (digitNext()) {
            rep = number("repeat count", kMaxRepeat);
            c = peek();
            switch (c) {
            case 'P':
                ++i_;
                if (rep > kMaxScale) fail("scale factor too large");
                add(Op::Scale).n = rep;
                return;
            case 'X':
                ++i_;
                add(Op::X).n = rep;
                return;
            case 'H': {
                ++i_;
                // Hollerith text takes exactly rep raw characters with no blank skipping, so "3H a
                // " keeps " a ".
                if (i_ + static_cast<std::size_t>(rep) > s_.size()) fail("Hollerith text runs past the end");
                text(s_.substr(i_, static_cast<std::size_t>(rep)));
                i_ += static_cast<std::size_t>(rep);
                return;
            }
            case '/':
                ++i_;
                for (int k = 0; k < rep; ++k) add(Op::Slash);
                return;
            default:
                break;
            }
            if (rep == 0) fail("repeat count 0");
        }
        c = peek();
        if (c == '(') {
            ++i_;
            if (depth + 1 > kMaxDepth) fail("groups nested too deeply");
            std::size_t b = f_.nodes.size();
            // Depth-0 groups overwrite lastTopGroup_ in order, so it ends at the last top-level
            // group, as reversion needs.
            add(Op::GroupBegin).n = rep < 0 ? 1 : rep;
            list(depth + 1, true);
            std::size_t e = f_.nodes.size();
            add(Op::GroupEnd).link = static_cast<int>(b);
            // Set by index rather than through a reference kept from add, because the nodes added
            // by the nested list may have reallocated the vector.
            f_.nodes[b].link = static_cast<int>(e);
            if (depth == 0) lastTopGroup_ = static_cast<int>(b);
            return;
        }
        if (c == '\'' || c == '"') {
            if (rep >= 0) fail("repeat count before a quoted text");
            quoted();
            return;
        }
        // A backslash is taken as a second spelling of '$'.
        if (c == '/' || c == ':' || c == '$' || c == '\\') {
            if (rep >= 0) fail("number before '" + std::string(1, c) + "'");
            ++i_;
            add(c == '/' ? Op::Slash : c == ':' ? Op::Colon : Op::Dollar);
            return;
        }
        // The letter is consumed before the switch; the default case steps back so the error
        // column points at the unknown character.
        ++i_;
        switch (c) {
        case 'I': case 'F': case 'D': case 'G': case 'A': case 'E':
            data(c, rep < 0 ? 1 : rep);
            return;
        case 'X':
            if (rep >= 0) fail("bad X");
            add(Op::X).n = 1;
            return;
        case 'T': {
            if (rep >= 0) fail("number before T");
            char k = peek();
            Op op = Op::T;
            if (k == 'L' || k == 'R') { ++i_; op = k == 'L' ? Op::TL : Op::TR; }
            int n = number("position", kMaxWidth * 100);
            // T positions are 1-based, so T0 is refused, while TL0 and TR0 are accepted as no
            // movement.
            if (op == Op::T && n < 1) fail("T0");
            add(op).n = n;
            return;
        }
        case 'B': {
            char k = peek();
            if (k != 'N' && k != 'Z') fail("unknown edit descriptor B");
            ++i_;
            add(k == 'N' ? Op::BN : Op::BZ);
            return;
        }
        case 'S': {
            // S alone and SS both select SS; only SP turns on the plus sign.
            char k = peek();
            if (k == 'P') { ++i_; add(Op::SP); return; }
            if (k == 'S') ++i_;
            add(Op::SS);
            return;
        }
        default:
            --i_;
            fail("unknown edit descriptor '" + std::string(1, s_[i_]) + "'");
        }
    }

    // Builds one node from the descriptor after its letter and pushes rep copies of it.
    void data(char c, int rep) {
        Node n{Op::I};
        switch (c) {
        case 'I': n.op = Op::I; break;
        case 'F': n.op = Op::F; break;
        case 'D': n.op = Op::D; break;
        case 'G': n.op = Op::G; break;
        case 'A': n.op = Op::A; break;
        case 'E':
            n.op = Op::E;
            if (peek() == 'S') { ++i_; n.op = Op::ES; }
            else if (peek() == 'N') fail("EN editing is not supported");
            break;
        }
        if (n.op == Op::A) {
            // A has an optional width; -1 means the item's own length on output and the target's
            // length on input.
            n.w = digitNext() ? number("width", kMaxWidth) : -1;
            if (n.w == 0) fail("A0");
        } else {
            n.w = number("width", kMaxWidth);
            if (n.op == Op::I) {
                // Iw is Iw.1 (a zero prints "0"); only Iw.0 blanks a zero.
                if (peek() == '.') { ++i_; n.d = number("minimum digits", kMaxDecimals); }
                else n.d = -1;
            } else {
                if (peek() != '.') fail("missing '.d'");
                ++i_;
                n.d = number("decimals", kMaxDecimals);
                if (n.op != Op::F && peek() == 'E') {
                    ++i_;
                    n.e = number("exponent width", 9);
                    if (n.e == 0) fail("exponent width 0");
                }
            }
            if (n.w == 0 && n.op != Op::I && n.op != Op::F) fail("width 0");
        }
        for (int k = 0; k < rep; ++k) f_.nodes.push_back(n);
    }
};

// Walks the nodes in format-control order: groups repeated, reversion on
// request.  next() returns nullptr at the final right parenthesis.
class Cursor {
public:
    explicit Cursor(const Format::Impl& f) : f_(f) {}

    // Runs until it reaches a node that is neither GroupBegin nor GroupEnd. For 2(I3) the
    // GroupBegin pushes left = 2; the first GroupEnd leaves 1 and jumps back to the I3; the second
    // pops the level. Returns nullptr past the last node.
    const Node* next() {
        const std::size_t size = f_.nodes.size();
        for (;;) {
            if (pc_ >= size) return nullptr;
            const Node& n = f_.nodes[pc_];
            if (n.op == Op::GroupBegin) {
                stack_[depth_].begin = pc_;
                stack_[depth_].left = n.n;
                ++depth_;
                ++pc_;
                continue;
            }
            if (n.op == Op::GroupEnd) {
                Level& g = stack_[depth_ - 1];
                if (--g.left > 0) {
                    pc_ = g.begin + 1;
                } else {
                    --depth_;
                    ++pc_;
                }
                continue;
            }
            ++pc_;
            return &n;
        }
    }

    // Clears the group stack; when revert is a GroupBegin, that group is entered again with its
    // full repeat count.
    void revert() {
        pc_ = f_.revert;
        depth_ = 0;
    }

private:
    struct Level {
        std::size_t begin;
        int left;
    };
    const Format::Impl& f_;
    std::size_t pc_ = 0;
    int depth_ = 0;
    Level stack_[kMaxDepth + 1];
};

const char* kindName(Item::Kind k) {
    switch (k) {
    case Item::Kind::Integer: return "an integer";
    case Item::Kind::Real: return "a real";
    default: return "a text";
    }
}

const char* kindName(Target::Kind k) {
    switch (k) {
    case Target::Kind::Int:
    case Target::Kind::Long: return "an integer";
    case Target::Kind::Float:
    case Target::Kind::Double: return "a real";
    default: return "a text";
    }
}

// Throws with the 1-based item number and the kind the descriptor needs, e.g. a text item under F.
[[noreturn]] void mismatch(const Format::Impl& f, const Node& n, std::size_t k,
                           const char* have, const char* dir) {
    const char* need = n.op == Op::I ? "an integer" : n.op == Op::A ? "a text" : "a real";
    throw Error("item " + std::to_string(k + 1) + " of the " + dir + " list is " + have +
                ", but " + descriptor(n) + " in format '" + f.source + "' needs " + need);
}

// One output record under construction at the end of `out`.
struct Record {
    std::string& out;
    // Offset in out where the current record begins; col is the 0-based column of the next field
    // and may lie past the record's end after X or T, or inside it after TL.
    std::size_t start;
    int col = 0;

    int length() const { return static_cast<int>(out.size() - start); }

    // Moves to col, padding with blanks; returns true when the next field
    // can simply be appended.
    bool atEnd() {
        // E.g. col 10 and length 7 append three blanks, after which the field can be written
        // directly.
        int len = length();
        if (col >= len) {
            out.append(static_cast<std::size_t>(col - len), ' ');
            return true;
        }
        return false;
    }
    // Overwrites characters from col and appends past the end: record "abcdef" with col 2 and "XY"
    // becomes "abXYef" with col 4.
    void place(std::string_view s) {
        std::size_t at = start + static_cast<std::size_t>(col);
        for (char c : s) {
            if (at < out.size()) out[at] = c;
            else out += c;
            ++at;
        }
        col += static_cast<int>(s.size());
    }
    void end() {
        out += '\n';
        start = out.size();
        col = 0;
    }
};

}  // namespace

// The source is stored before parsing because the parser and every error message refer to this
// owned copy.
Format::Format(std::string_view text) : impl_(std::make_unique<Impl>()) {
    impl_->source = std::string(text);
    Parser(impl_->source, *impl_).run();
}

// Defined here, where Impl is complete, since destroying the unique_ptr<Impl> needs the full type.
Format::~Format() = default;
Format::Format(Format&&) noexcept = default;
Format& Format::operator=(Format&&) noexcept = default;

const std::string& Format::source() const { return impl_->source; }

// Entries are never erased, so returned references stay valid. A format that fails to parse throws
// before insertion and is parsed again on every call.
const Format& Format::get(std::string_view text) {
    // Keys view the source text held by each Format, so a lookup does not
    // allocate.  The programs are single-threaded.
    static std::unordered_map<std::string_view, std::unique_ptr<Format>> cache;
    auto it = cache.find(text);
    if (it != cache.end()) return *it->second;
    auto f = std::make_unique<Format>(text);
    // The key views the string inside the heap-allocated Impl, which stays put when the unique_ptr
    // is moved into the map.
    std::string_view key = f->impl_->source;
    return *cache.emplace(key, std::move(f)).first->second;
}

std::string Format::write(const List& list) const {
    std::string out;
    write(list, out);
    return out;
}

void Format::write(const List& list, std::string& out) const {
    const Impl& f = *impl_;
    const std::size_t count = list.size();
    if (count > 0 && !f.hasData)
        throw Error("format '" + f.source + "' has no edit descriptor for the output list");
    // The record starts at the current end of out, so output is appended to whatever the caller's
    // buffer holds.
    Record rec{out, out.size()};
    Cursor cur(f);
    std::string scratch;
    std::size_t k = 0;
    int scale = 0;
    bool plus = false, dollar = false;
    for (;;) {
        const Node* n = cur.next();
        // At the format's end the statement finishes if all items were written; otherwise a new
        // record begins and control reverts.
        if (!n) {
            if (k >= count) break;
            if (!f.revertHasData)
                throw Error("format '" + f.source + "' has no edit descriptor to repeat for the rest of the list");
            rec.end();
            cur.revert();
            continue;
        }
        if (n->op == Op::Text || isData(n->op)) {
            // Text is still written after the items run out, up to the next data descriptor:
            // "x=",I3," y=",I3 with one item 5 gives "x=  5 y=".
            if (n->op != Op::Text && k >= count) break;
            // When col lies inside the record after TL or T, the field is formatted into scratch
            // and then overlays existing characters through place.
            bool direct = rec.atEnd();
            std::string& dst = direct ? out : scratch;
            std::size_t mark = dst.size();
            if (!direct) scratch.clear();
            if (n->op == Op::Text) {
                dst.append(f.pool, n->off, n->len);
            } else {
                const Item& it = list[k];
                switch (n->op) {
                case Op::I:
                    if (it.kind() != Item::Kind::Integer) mismatch(f, *n, k, kindName(it.kind()), "output");
                    detail::editI(dst, it.integer(), n->w, n->d, plus);
                    break;
                case Op::F:
                    if (it.kind() != Item::Kind::Real) mismatch(f, *n, k, kindName(it.kind()), "output");
                    // These layouts use a scale factor for E fields only: an F
                    // field after 1P is written at its own value.
                    detail::editF(dst, it.real(), n->w, n->d, 0, plus);
                    break;
                case Op::E:
                case Op::D:
                case Op::ES:
                    if (it.kind() != Item::Kind::Real) mismatch(f, *n, k, kindName(it.kind()), "output");
                    detail::editE(dst, it.real(), n->w, n->d, n->e, scale, n->op == Op::D ? 'D' : 'E',
                                  n->op == Op::ES, plus);
                    break;
                case Op::G:
                    if (it.kind() != Item::Kind::Real) mismatch(f, *n, k, kindName(it.kind()), "output");
                    detail::editG(dst, it.real(), it.single(), n->w, n->d, n->e, scale, plus);
                    break;
                default:   // A
                    if (it.kind() != Item::Kind::Text) mismatch(f, *n, k, kindName(it.kind()), "output");
                    detail::editA(dst, it.text(), n->w);
                    break;
                }
                ++k;
            }
            // Only the direct path advances col here; place advances it itself.
            if (direct) rec.col += static_cast<int>(out.size() - mark);
            else rec.place(scratch);
            continue;
        }
        switch (n->op) {
        case Op::X:
        case Op::TR: rec.col += n->n; break;
        // TL stops at column 0; T is 1-based, so T1 sets col 0.
        case Op::TL: rec.col = std::max(0, rec.col - n->n); break;
        case Op::T: rec.col = n->n - 1; break;
        case Op::Slash: rec.end(); break;
        case Op::Colon:
            // A colon ends the statement as soon as the list is used up, skipping any text that
            // follows it.
            if (k >= count) goto done;
            break;
        case Op::Dollar: dollar = true; break;
        case Op::Scale: scale = n->n; break;
        case Op::SP: plus = true; break;
        case Op::SS: plus = false; break;
        default: break;   // BN, BZ: input only
        }
    }
done:
    // With '$' the final record is left without its newline so later output continues on it.
    if (!dollar) out += '\n';
}

// --------------------------------------------------------------- input

namespace {

std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

void readTargets(const Format::Impl& f, Format::RecordSource& src, const Target* t, std::size_t count);

}  // namespace

void Format::read(RecordSource& src, std::initializer_list<Target> targets) const {
    readTargets(*impl_, src, targets.begin(), targets.size());
}

void Format::read(RecordSource& src, const std::vector<Target>& targets) const {
    readTargets(*impl_, src, targets.data(), targets.size());
}

namespace {

void readTargets(const Format::Impl& f, Format::RecordSource& src, const Target* t, std::size_t count) {
    if (count > 0 && !f.hasData)
        throw Error("format '" + f.source + "' has no edit descriptor for the input list");
    // The first record is always read, and taken counts the records consumed so error messages can
    // locate the failing one.
    std::string rec = src.next();
    long long taken = 1;
    std::size_t col = 0;
    Cursor cur(f);
    std::size_t k = 0;
    int scale = 0;
    bool bz = false;
    std::string field;
    for (;;) {
        const Node* n = cur.next();
        if (!n) {
            if (k >= count) break;
            if (!f.revertHasData)
                throw Error("format '" + f.source + "' has no edit descriptor to repeat for the rest of the list");
            rec = src.next();
            ++taken;
            col = 0;
            cur.revert();
            continue;
        }
        switch (n->op) {
        case Op::Text:
            // Thrown only when format control reaches the text, so a format whose text lies after
            // the last used descriptor still reads.
            throw Error("format '" + f.source + "' has a quoted text, which input cannot use");
        case Op::X:
        case Op::TR: col += static_cast<std::size_t>(n->n); continue;
        case Op::TL: col = col > static_cast<std::size_t>(n->n) ? col - static_cast<std::size_t>(n->n) : 0; continue;
        case Op::T: col = static_cast<std::size_t>(n->n - 1); continue;
        case Op::Slash:
            rec = src.next();
            ++taken;
            col = 0;
            continue;
        case Op::Colon:
            if (k >= count) goto done;
            continue;
        case Op::Scale: scale = n->n; continue;
        case Op::BN: bz = false; continue;
        case Op::BZ: bz = true; continue;
        case Op::Dollar:
        case Op::SP:
        case Op::SS: continue;
        default: break;
        }
        // A data edit descriptor.
        if (k >= count) break;
        const Target& tg = t[k];
        int w = n->w;
        if (n->op == Op::A && w < 0) w = static_cast<int>(tg.length());
        if (w == 0 && n->op != Op::A)
            throw Error(descriptor(*n) + " in format '" + f.source + "' cannot be used for input");
        // The field: w columns from col, cut at the record's end.  A short
        // record is blank-padded, but the padding is no part of the field:
        // BZ does not turn it into zeros, and A takes its rightmost
        // characters from what the record holds.
        field.clear();
        // The field is cut at the record's end: record "12" read with I5 from column 0 gives "12",
        // not "12   ".
        if (col < rec.size())
            field.assign(rec, col, std::min(rec.size() - col, static_cast<std::size_t>(w)));
        // col advances by the full width even for a short record, so later fields there read as
        // empty.
        col += static_cast<std::size_t>(w);
        auto bad = [&](const char* what) {
            throw Error(std::string(what) + " '" + trimmed(field) + "' in item " + std::to_string(k + 1) +
                        " (" + descriptor(*n) + ") of formatted input" + detail::location(src, taken));
        };
        if (n->op == Op::A) {
            if (tg.kind() != Target::Kind::Text) mismatch(f, *n, k, kindName(tg.kind()), "input");
            std::size_t len = tg.length();
            // A longer field keeps its rightmost characters: A5 reading "HELLO" into a length-3
            // target stores "LLO".
            if (field.size() >= len) tg.setText(std::string_view(field).substr(field.size() - len));
            else tg.setText(field);
            ++k;
            continue;
        }
        // Numeric field: blanks count for nothing (BN) or, after the first
        // other character, as zeros (BZ): leading blanks are never digits.
        std::string num;
        num.reserve(field.size());
        // E.g. field " 1 2 " gives "12" under BN and "1020" under BZ; the leading blank is dropped
        // in both cases.
        for (char c : field) {
            if (c != ' ') num += c;
            else if (bz && !num.empty()) num += '0';
        }
        if (n->op == Op::I) {
            if (tg.kind() != Target::Kind::Int && tg.kind() != Target::Kind::Long)
                mismatch(f, *n, k, kindName(tg.kind()), "input");
            long long v = 0;
            // An all-blank field leaves num empty, which parseInteger accepts as 0.
            detail::Conv c = detail::parseInteger(num, v);
            if (c == detail::Conv::Bad) bad("bad integer");
            if (c == detail::Conv::Range) bad("integer out of range");
            // setInteger's Error, for a value too large for the target, becomes the same
            // out-of-range message as a parse overflow.
            try {
                tg.setInteger(v);
            } catch (const Error&) {
                bad("integer out of range");
            }
        } else {
            if (tg.kind() != Target::Kind::Float && tg.kind() != Target::Kind::Double)
                mismatch(f, *n, k, kindName(tg.kind()), "input");
            // d supplies implied decimals when the field has no point: F5.2 reading "123" yields
            // the text "123e-2", which is 1.23; the scale factor applies only without an exponent.
            detail::Conv c = detail::parseReal(num, n->d, scale, tg);
            if (c == detail::Conv::Bad) bad("bad real number");
            if (c == detail::Conv::Range) bad("real number out of range");
        }
        ++k;
    }
done:
    return;
}

}  // namespace

// Reads from an in-memory list of records through VectorSource.
void Format::read(const std::vector<std::string>& records,
                  std::initializer_list<Target> targets) const {
    detail::VectorSource src(records);
    read(src, targets);
}

}  // namespace fortio
