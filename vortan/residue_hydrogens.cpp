#include "residue_hydrogens.h"

#include <cstring>
#include <fstream>
#include <istream>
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

struct ResidueType {
    char NAME[3];
    RESHYDLIST LIST;
};

// The table of the process, in file order.
std::vector<ResidueType>& table() {
    static std::vector<ResidueType> t;
    return t;
}
bool& loaded() {
    static bool l = false;
    return l;
}

[[noreturn]] void refuse(const std::string& path, long lineNo, const std::string& why) {
    I05MES(" Residue hydrogen table " + path + ", line " + std::to_string(lineNo) + ": " + why);
    throw Stop(1);
}

// Parses one table line into R; returns an empty text or the reason why the
// line is malformed.
std::string parseLine(const std::string& line, ResidueType& R) {
    if (line.size() < 3) return "no residue name";
    for (std::size_t k = 0; k < line.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(line[k]);
        if (c < 32 || c > 126) return "a character that is not printable ASCII";
    }
    std::memcpy(R.NAME, line.data(), 3);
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
    R.LIST.NH = n;
    std::size_t pos = bar;
    for (int k = 0; k < n; ++k) {
        if (pos == std::string::npos || pos + 6 > line.size())
            return "fewer entries than the atom count";
        const char* e = line.data() + pos + 1;
        if (e[4] < '0' || e[4] > '4') return "a hydrogen count that is not a digit 0 to 4";
        std::memcpy(R.LIST.NAMES[k], e, 4);
        R.LIST.HCOUNT[k] = e[4] - '0';
        pos += 6;
        if (pos < line.size() && line[pos] != '|') return "an entry that is not five characters";
    }
    if (pos < line.size() && line.find_first_not_of(' ', pos) != std::string::npos)
        return "more entries than the atom count";
    return {};
}

// Parses the whole table from IN, read from SOURCE, and makes it the table of
// the process; a malformed line stops with a message naming SOURCE.
void parseTable(std::istream& in, const std::string& SOURCE) {
    std::vector<ResidueType> t;
    std::string line;
    long lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(' ') == std::string::npos || line[0] == '#') continue;
        if (static_cast<int>(t.size()) == MAXRESTYPES)
            refuse(SOURCE, lineNo, "more than " + std::to_string(MAXRESTYPES) + " residue types");
        ResidueType R{};
        const std::string why = parseLine(line, R);
        if (!why.empty()) refuse(SOURCE, lineNo, why);
        t.push_back(R);
    }
    if (in.bad()) {
        I05MES(" Residue hydrogen table " + SOURCE + " cannot be read");
        throw Stop(1);
    }
    table() = std::move(t);
    loaded() = true;
}

}  // namespace

void LOADRESHYD(const std::string& PATH) {
    std::ifstream in(PATH);
    if (!in) {
        I05MES(" Residue hydrogen table " + PATH + " cannot be read");
        throw Stop(1);
    }
    parseTable(in, PATH);
}

void LOADRESHYD() {
    if (loaded()) return;
    std::istringstream in(kBuiltInTable);
    parseTable(in, "reshyd.dat");
}

void HYDATA(std::string_view RESNAME, RESHYDLIST& LIST) {
    LOADRESHYD();
    char name[3] = {' ', ' ', ' '};
    std::memcpy(name, RESNAME.data(), RESNAME.size() < 3 ? RESNAME.size() : 3);
    for (const ResidueType& R : table()) {
        if (std::memcmp(R.NAME, name, 3) == 0) {
            LIST = R.LIST;
            return;
        }
    }
    LIST.NH = 0;
}
