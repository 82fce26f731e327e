// Tests that read the unformatted files of a run (the file for VEMTAK):
// their records and the reals they hold, read here independently of the
// program's own reader.

#ifndef ZORFATOM_UNFORMATTED_FOR_TESTS_H
#define ZORFATOM_UNFORMATTED_FOR_TESTS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zorfatom {

// The records of an unformatted sequential file (4-byte little-endian
// length markers before and after each); a framing fault fails the test.
inline std::vector<std::string> records(const std::string& bytes) {
    std::vector<std::string> out;
    std::size_t p = 0;
    auto len = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
        return v;
    };
    while (p + 4 <= bytes.size()) {
        const std::uint32_t n = len(p);
        if (p + 8 + n > bytes.size() || len(p + 4 + n) != n) {
            ADD_FAILURE() << "bad record framing at byte " << p;
            break;
        }
        out.push_back(bytes.substr(p + 4, n));
        p += 8 + n;
    }
    EXPECT_EQ(p, bytes.size());
    return out;
}

// The real of a record of one 4-byte real.
inline float floatOf(const std::string& rec) {
    EXPECT_EQ(rec.size(), 4u);
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(rec[k]);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

}  // namespace zorfatom

#endif
