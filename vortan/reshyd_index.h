// The index by name of a residue hydrogen table text (residue_hydrogens.h):
// shared by the program, for a table read from a file, and by the build
// tool reshyd_index, which writes the index of the built-in table into the
// program so that start-up never reads the whole table.

#ifndef VORTAN_RESHYD_INDEX_H
#define VORTAN_RESHYD_INDEX_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// One residue type of a table: its name and where its line stands.
struct RESHYDROW {
    char NAME[3];
    std::uint32_t OFFSET;   // first character of the line in the text
    std::uint32_t LENGTH;   // characters of the line, without its end
    std::uint32_t LINE;     // 1-based line number
};

inline bool RESHYDBEFORE(const RESHYDROW& a, const RESHYDROW& b) {
    const int c = std::memcmp(a.NAME, b.NAME, 3);
    return c < 0 || (c == 0 && a.LINE < b.LINE);
}

// Whether the table line LINE (LEN characters, without its end and any
// carriage return before it) is a row: every line but a comment (a "#" in
// column 1) and a line that is empty or of blanks alone.  The index and the
// full check of a table both pass over the lines that are not rows.
inline bool RESHYDISROW(const char* LINE, std::size_t LEN) {
    if (LEN == 0 || LINE[0] == '#') return false;
    for (std::size_t k = 0; k < LEN; ++k)
        if (LINE[k] != ' ') return true;
    return false;
}

// The rows of the table TEXT (SIZE characters), sorted by name, only the
// first line of each name; the lines that are not rows (RESHYDISROW) are
// passed over, and so is a row of fewer than three characters (which a
// full check refuses).  A carriage return before a line end is not part of
// the line.
inline std::vector<RESHYDROW> INDEXRESHYD(const char* TEXT, std::size_t SIZE) {
    std::vector<RESHYDROW> rows;
    std::uint32_t lineNo = 0;
    for (std::size_t p = 0; p < SIZE;) {
        const void* nl = std::memchr(TEXT + p, '\n', SIZE - p);
        const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - TEXT) : SIZE;
        std::size_t len = end - p;
        const char* line = TEXT + p;
        const std::size_t at = p;
        p = end + 1;
        ++lineNo;
        if (len > 0 && line[len - 1] == '\r') --len;
        if (!RESHYDISROW(line, len) || len < 3) continue;
        RESHYDROW r;
        std::memcpy(r.NAME, line, 3);
        r.OFFSET = static_cast<std::uint32_t>(at);
        r.LENGTH = static_cast<std::uint32_t>(len);
        r.LINE = lineNo;
        rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end(), RESHYDBEFORE);
    rows.erase(std::unique(rows.begin(), rows.end(),
                           [](const RESHYDROW& a, const RESHYDROW& b) {
                               return std::memcmp(a.NAME, b.NAME, 3) == 0;
                           }),
               rows.end());
    return rows;
}

#endif
