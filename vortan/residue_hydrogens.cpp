#include "residue_hydrogens.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "libtresk/messages.h"
#include "libtresk/stop.h"

namespace {

// The project's table, "reshyd.dat", compiled into the program.
const char kBuiltInTable[] =
#include "reshyd_table.inc"
    ;

// Slots of the index: a power of two, at least twice the residue types.
constexpr std::uint32_t kSlots = 2 * MAXRESTYPES;
static_assert((kSlots & (kSlots - 1)) == 0, "a power of two");

// One residue type: its line of the table, parsed when first asked for.
struct Row {
    const char* TEXT;
    std::uint32_t LEN;
    std::uint32_t LINE;   // 1-based line number in the table
    int LIST = -1;        // its parsed list in Table::lists, -1 before
};

// A table: its text, one row per distinct residue name (the first line of a
// name) and the index of the rows by name.
struct Table {
    std::string SOURCE;
    std::string OWNED;   // the text of a table read from a file
    const char* TEXT = nullptr;
    std::size_t SIZE = 0;
    std::vector<Row> rows;
    std::vector<std::int32_t> slots;   // row of a name, -1 for none
    std::vector<RESHYDLIST> lists;
};

std::unique_ptr<Table>& table() {
    static std::unique_ptr<Table> t;
    return t;
}

std::uint32_t keyOf(const char* name) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[2]));
}

// The slot of NAME: the one that holds its row, or the empty one where it
// would go.
std::uint32_t slotOf(const Table& t, const char* name) {
    const std::uint32_t key = keyOf(name);
    std::uint32_t s = (key * 2654435761u) >> 16 & (kSlots - 1);
    while (t.slots[s] >= 0 && keyOf(t.rows[t.slots[s]].TEXT) != key) s = (s + 1) & (kSlots - 1);
    return s;
}

[[noreturn]] void refuse(const std::string& source, long lineNo, const std::string& why) {
    I05MES(" Residue hydrogen table " + source + ", line " + std::to_string(lineNo) + ": " + why);
    throw Stop(1);
}

// Parses one table line into LIST; returns an empty text or the reason why
// the line is malformed.
std::string parseLine(const std::string& line, RESHYDLIST& LIST) {
    if (line.size() < 3) return "no residue name";
    for (std::size_t k = 0; k < line.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(line[k]);
        if (c < 32 || c > 126) return "a character that is not printable ASCII";
    }
    const std::size_t bar = line.find('|');
    const std::string head = line.substr(3, bar == std::string::npos ? std::string::npos : bar - 3);
    std::size_t used = 0;
    int n = -1;
    try {
        n = std::stoi(head, &used);
    } catch (...) {
        return "no atom count";
    }
    if (head.find_first_not_of(' ', used) != std::string::npos) return "no atom count";
    if (n < 1 || n > MAXRESATOMS) return "an atom count outside 1.." + std::to_string(MAXRESATOMS);
    LIST.NH = n;
    std::size_t pos = bar;
    for (int k = 0; k < n; ++k) {
        if (pos == std::string::npos || pos + 6 > line.size())
            return "fewer entries than the atom count";
        const char* e = line.data() + pos + 1;
        if (e[4] < '0' || e[4] > '4') return "a hydrogen count that is not a digit 0 to 4";
        std::memcpy(LIST.NAMES[k], e, 4);
        LIST.HCOUNT[k] = e[4] - '0';
        pos += 6;
        if (pos < line.size() && line[pos] != '|') return "an entry that is not five characters";
    }
    if (pos < line.size() && line.find_first_not_of(' ', pos) != std::string::npos)
        return "more entries than the atom count";
    return {};
}

// Indexes the table text of T: one row per residue name, the first line of
// a name; comment and blank lines are passed over.  A line without a name
// or too many lines stop with a message naming T.SOURCE.  When CHECK is
// set, every line is also parsed and a malformed one stops.
void indexTable(Table& t, bool check) {
    t.rows.clear();
    t.slots.assign(kSlots, -1);
    const char* p = t.TEXT;
    const char* end = t.TEXT + t.SIZE;
    std::uint32_t lineNo = 0;
    int types = 0;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* stop = nl ? nl : end;
        std::size_t len = static_cast<std::size_t>(stop - p);
        const char* line = p;
        p = nl ? nl + 1 : end;
        ++lineNo;
        if (len > 0 && line[len - 1] == '\r') --len;
        if (len == 0 || line[0] == '#') continue;
        bool blank = true;
        for (std::size_t k = 0; k < len && blank; ++k) blank = line[k] == ' ';
        if (blank) continue;
        if (types == MAXRESTYPES)
            refuse(t.SOURCE, lineNo, "more than " + std::to_string(MAXRESTYPES) + " residue types");
        ++types;
        if (check || len < 3) {
            RESHYDLIST list;
            const std::string why = parseLine(std::string(line, len), list);
            if (!why.empty()) refuse(t.SOURCE, lineNo, why);
        }
        const std::uint32_t s = slotOf(t, line);
        if (t.slots[s] >= 0) continue;   // the first line of a name wins
        t.slots[s] = static_cast<std::int32_t>(t.rows.size());
        t.rows.push_back(Row{line, static_cast<std::uint32_t>(len), lineNo});
    }
}

}  // namespace

void LOADRESHYD(const std::string& PATH) {
    std::ifstream in(PATH, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    if (!in.is_open() || in.bad()) {
        I05MES(" Residue hydrogen table " + PATH + " cannot be read");
        throw Stop(1);
    }
    auto t = std::make_unique<Table>();
    t->SOURCE = PATH;
    t->OWNED = text.str();
    t->TEXT = t->OWNED.data();
    t->SIZE = t->OWNED.size();
    indexTable(*t, true);
    table() = std::move(t);
}

void LOADRESHYD() {
    if (table()) return;
    auto t = std::make_unique<Table>();
    t->SOURCE = "reshyd.dat";
    t->TEXT = kBuiltInTable;
    t->SIZE = sizeof kBuiltInTable - 1;
    indexTable(*t, false);
    table() = std::move(t);
}

void CHECKRESHYD() {
    LOADRESHYD();
    Table& t = *table();
    indexTable(t, true);
    t.lists.clear();
}

void HYDATA(std::string_view RESNAME, RESHYDLIST& LIST) {
    LOADRESHYD();
    Table& t = *table();
    char name[3] = {' ', ' ', ' '};
    std::memcpy(name, RESNAME.data(), RESNAME.size() < 3 ? RESNAME.size() : 3);
    const std::int32_t r = t.slots[slotOf(t, name)];
    if (r < 0) {
        LIST.NH = 0;
        return;
    }
    Row& row = t.rows[static_cast<std::size_t>(r)];
    if (row.LIST < 0) {
        RESHYDLIST parsed{};
        const std::string why = parseLine(std::string(row.TEXT, row.LEN), parsed);
        if (!why.empty()) refuse(t.SOURCE, row.LINE, why);
        row.LIST = static_cast<int>(t.lists.size());
        t.lists.push_back(parsed);
    }
    LIST = t.lists[static_cast<std::size_t>(row.LIST)];
}
