// Tests that write density maps and voxel images byte by byte: SPIDER,
// MRC and PIXBIT files, and the density grid they hold.

#ifndef ZORFATOM_MAP_FILES_FOR_TESTS_H
#define ZORFATOM_MAP_FILES_FOR_TESTS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zorfatom {

inline void putWord(std::string& b, std::uint32_t w, bool big = false) {
    for (int k = 0; k < 4; ++k) b += static_cast<char>((w >> (8 * (big ? 3 - k : k))) & 0xFF);
}
inline void putFloat(std::string& b, float v, bool big = false) {
    std::uint32_t w;
    std::memcpy(&w, &v, 4);
    putWord(b, w, big);
}
inline void putInt(std::string& b, std::int32_t v, bool big = false) {
    putWord(b, static_cast<std::uint32_t>(v), big);
}

// A density grid: columns fastest, then rows, then slices; indices from 1.
struct Grid {
    int nc, nr, ns;
    std::vector<float> v;
    Grid(int c, int r, int s) : nc(c), nr(r), ns(s), v(static_cast<std::size_t>(c) * r * s, 0.0f) {}
    float& at(int c, int r, int s) {
        return v[static_cast<std::size_t>(c - 1) + static_cast<std::size_t>(nc) * ((r - 1) + static_cast<std::size_t>(nr) * (s - 1))];
    }
};

// SPIDER: a header of `headerBytes` bytes with NSLICE (word 1), NROW (2),
// NSAM (12) and the header length (22) as reals, then the densities.
inline std::string spiderFile(const Grid& g, int headerBytes, float word22) {
    std::string b;
    std::vector<float> words(static_cast<std::size_t>(headerBytes / 4), 0.0f);
    words[0] = static_cast<float>(g.ns);
    words[1] = static_cast<float>(g.nr);
    words[4] = 3.0f;   // IFORM: a volume
    words[11] = static_cast<float>(g.nc);
    words[21] = word22;
    for (float w : words) putFloat(b, w);
    for (float v : g.v) putFloat(b, v);
    return b;
}

// MRC: the 1024-byte header (NX, NY, NZ, MODE, ..., NSYMBT at word 24,
// machine stamp at byte 213), the extended header, then the densities.
struct MrcHeader {
    int mode = 2;
    std::int32_t nsymbt = 0;
    bool big = false;
    bool stamp = true;
};
inline std::string mrcFile(const Grid& g, const MrcHeader& h, float extendedValue = 9.0f) {
    std::string b;
    const std::int32_t ints[4] = {g.nc, g.nr, g.ns, h.mode};
    for (std::int32_t v : ints) putInt(b, v, h.big);
    while (b.size() < 92) putInt(b, 0, h.big);
    putInt(b, h.nsymbt, h.big);
    while (b.size() < 1024) b += '\0';
    if (h.stamp) {
        b[212] = h.big ? 0x11 : 0x44;
        b[213] = h.big ? 0x11 : 0x44;
    }
    for (int k = 0; k < h.nsymbt / 4; ++k) putFloat(b, extendedValue, h.big);
    for (float v : g.v) putFloat(b, v, h.big);
    return b;
}

// One unformatted sequential record: its length before and after it.
inline void putRecord(std::string& b, const std::string& bytes) {
    putInt(b, static_cast<std::int32_t>(bytes.size()));
    b += bytes;
    putInt(b, static_cast<std::int32_t>(bytes.size()));
}
inline std::string pixbitFile(float xmax, float ymax, float zmax, float spacing,
                       const std::vector<unsigned char>& bytes) {
    std::string first, b;
    for (float v : {xmax, ymax, zmax, spacing}) putFloat(first, v);
    putRecord(b, first);
    for (unsigned char c : bytes) putRecord(b, std::string(1, static_cast<char>(c)));
    return b;
}

}  // namespace zorfatom

#endif
