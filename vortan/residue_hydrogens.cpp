#include "residue_hydrogens.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "libtresk/messages.h"
#include "libtresk/shown_names.h"
#include "libtresk/stop.h"
#include "reshyd_index.h"

namespace {

// The project's table, "reshyd.dat", and its index by name, compiled into
// the program (written at build time by reshyd_index).
#include "reshyd_table.inc"

// A table: its text, its rows sorted by name (the first line of each name)
// and the lists of the types parsed so far.
struct Table {
    std::string SOURCE;
    std::string OWNED;   // the text of a table read from a file
    const char* TEXT = nullptr;
    std::size_t SIZE = 0;
    std::vector<RESHYDROW> OWNEDROWS;   // the rows of a table read from a file
    const RESHYDROW* ROWS = nullptr;
    std::size_t NROWS = 0;
    std::unordered_map<std::size_t, RESHYDLIST> lists;   // by row
};

std::unique_ptr<Table>& table() {
    static std::unique_ptr<Table> t;
    return t;
}

[[noreturn]] void refuse(const std::string& source, long lineNo, const std::string& why) {
    I05MES(" Residue hydrogen table " + shownName(source) + ", line " + std::to_string(lineNo) + ": " + why);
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

// Parses every line of the table TEXT (SIZE characters); a malformed line,
// or more than MAXRESTYPES residue types, stops with a message naming
// SOURCE and the line.
void checkTable(const char* TEXT, std::size_t SIZE, const std::string& SOURCE) {
    std::istringstream in(std::string(TEXT, SIZE));
    std::string line;
    long lineNo = 0;
    int types = 0;
    RESHYDLIST list;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!RESHYDISROW(line.data(), line.size())) continue;
        if (types == MAXRESTYPES)
            refuse(SOURCE, lineNo, "more than " + std::to_string(MAXRESTYPES) + " residue types");
        ++types;
        const std::string why = parseLine(line, list);
        if (!why.empty()) refuse(SOURCE, lineNo, why);
    }
}

}  // namespace

void LOADRESHYD(const std::string& PATH) {
    std::ifstream in(PATH, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    if (!in.is_open() || in.bad()) {
        I05MES(" Residue hydrogen table " + shownName(PATH) + " cannot be read");
        throw Stop(1);
    }
    auto t = std::make_unique<Table>();
    t->SOURCE = PATH;
    t->OWNED = text.str();
    checkTable(t->OWNED.data(), t->OWNED.size(), PATH);
    t->TEXT = t->OWNED.data();
    t->SIZE = t->OWNED.size();
    t->OWNEDROWS = INDEXRESHYD(t->TEXT, t->SIZE);
    t->ROWS = t->OWNEDROWS.data();
    t->NROWS = t->OWNEDROWS.size();
    table() = std::move(t);
}

void LOADRESHYD() {
    if (table()) return;
    auto t = std::make_unique<Table>();
    t->SOURCE = "reshyd.dat";
    t->TEXT = kBuiltInTable;
    t->SIZE = sizeof kBuiltInTable - 1;
    t->ROWS = kBuiltInIndex;
    t->NROWS = sizeof kBuiltInIndex / sizeof kBuiltInIndex[0] - 1;   // without the closing row
    table() = std::move(t);
}

void CHECKRESHYD() {
    LOADRESHYD();
    const Table& t = *table();
    checkTable(t.TEXT, t.SIZE, t.SOURCE);
}

void HYDATA(std::string_view RESNAME, RESHYDLIST& LIST) {
    LOADRESHYD();
    Table& t = *table();
    RESHYDROW key{{' ', ' ', ' '}, 0, 0, 0};
    std::memcpy(key.NAME, RESNAME.data(), RESNAME.size() < 3 ? RESNAME.size() : 3);
    const RESHYDROW* end = t.ROWS + t.NROWS;
    const RESHYDROW* row = std::lower_bound(t.ROWS, end, key, RESHYDBEFORE);
    if (row == end || std::memcmp(row->NAME, key.NAME, 3) != 0) {
        LIST.NH = 0;
        return;
    }
    const std::size_t r = static_cast<std::size_t>(row - t.ROWS);
    auto cached = t.lists.find(r);
    if (cached == t.lists.end()) {
        RESHYDLIST parsed{};
        const std::string why = parseLine(std::string(t.TEXT + row->OFFSET, row->LENGTH), parsed);
        if (!why.empty()) refuse(t.SOURCE, row->LINE, why);
        cached = t.lists.emplace(r, parsed).first;
    }
    LIST = cached->second;
}
