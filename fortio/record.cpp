// Input targets and the byte layout of unformatted records
// (little-endian IEEE numbers, whatever the host's byte order).

#include "fortio/detail.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace fortio {

// ----------------------------------------------------------------- targets

void Target::setInteger(long long v) const {
    switch (kind_) {
    case Kind::Int:
        // The check comes before narrowing: 3000000000 is refused for an Int target rather than
        // wrapped.
        if (v < INT_MIN || v > INT_MAX)
            throw Error("integer " + std::to_string(v) + " does not fit a 4-byte integer");
        *static_cast<int*>(p_) = static_cast<int>(v);
        break;
    case Kind::Long:
        if (v < LONG_MIN || v > LONG_MAX)
            throw Error("integer " + std::to_string(v) + " does not fit a long integer");
        *static_cast<long*>(p_) = static_cast<long>(v);
        break;
    // A float holds integers exactly only up to 2^24: 16777217 is stored as 16777216.
    case Kind::Float: *static_cast<float*>(p_) = static_cast<float>(v); break;
    case Kind::Double: *static_cast<double*>(p_) = static_cast<double>(v); break;
    case Kind::Text: throw Error("an integer value cannot be stored in a text variable");
    }
}

// Only real targets take a real value; a Float target gets the value rounded to float precision.
void Target::setReal(double v) const {
    switch (kind_) {
    case Kind::Float: *static_cast<float*>(p_) = static_cast<float>(v); break;
    case Kind::Double: *static_cast<double*>(p_) = v; break;
    default: throw Error("a real value cannot be stored in an integer or text variable");
    }
}

// Returns false on overflow (strtof or strtod give infinity) and leaves the target unchanged; a
// value too small for the type is still stored.
bool Target::setRealText(const char* decimal) const {
    // The text has no decimal point (digits and an exponent), so the
    // locale's decimal separator does not matter.
    switch (kind_) {
    case Kind::Float: {
        float v = std::strtof(decimal, nullptr);
        if (std::isinf(v)) return false;
        *static_cast<float*>(p_) = v;
        return true;
    }
    case Kind::Double: {
        double v = std::strtod(decimal, nullptr);
        if (std::isinf(v)) return false;
        *static_cast<double*>(p_) = v;
        return true;
    }
    default: throw Error("a real value cannot be stored in an integer or text variable");
    }
}

// The text is cut to len_ or padded with blanks to len_: with len_ 5, "ab" gives "ab   " and
// "abcdefg" gives "abcde".
void Target::setText(std::string_view v) const {
    if (kind_ != Kind::Text) throw Error("a text cannot be stored in a numeric variable");
    std::string& s = *static_cast<std::string*>(p_);
    if (v.size() >= len_) {
        s.assign(v.data(), len_);
    } else {
        s.assign(v.data(), v.size());
        s.append(len_ - v.size(), ' ');
    }
}

// ----------------------------------------------------- unformatted records

namespace {

// The n low bytes of v, least significant first, built by shifts, so the layout does not depend on
// the host: 0x01020304 with n 4 gives 04 03 02 01.
void putLE(std::vector<unsigned char>& b, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// The inverse of putLE: byte i supplies bits 8i to 8i+7.
std::uint64_t getLE(const unsigned char* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

}  // namespace

RecordWriter& RecordWriter::put(std::int32_t v) {
    // The unsigned cast keeps the two's-complement bits: -1 is written as FF FF FF FF.
    putLE(b_, static_cast<std::uint32_t>(v), 4);
    return *this;
}

RecordWriter& RecordWriter::put(float v) {
    std::uint32_t u;
    // memcpy takes the float's bit pattern without aliasing it; the pattern is then written
    // little-endian like an integer.
    std::memcpy(&u, &v, 4);
    putLE(b_, u, 4);
    return *this;
}

RecordWriter& RecordWriter::put(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    putLE(b_, u, 8);
    return *this;
}

RecordWriter& RecordWriter::put(const float* v, std::size_t n) {
    // One reservation for all n values instead of growth inside the loop.
    b_.reserve(b_.size() + 4 * n);
    for (std::size_t k = 0; k < n; ++k) put(v[k]);
    return *this;
}

RecordWriter& RecordWriter::put(const double* v, std::size_t n) {
    b_.reserve(b_.size() + 8 * n);
    for (std::size_t k = 0; k < n; ++k) put(v[k]);
    return *this;
}

RecordWriter& RecordWriter::putText(std::string_view s, std::size_t len) {
    // Exactly len bytes are written: "abcdef" with len 4 gives "abcd", and "ab" gives "ab" and two
    // blanks.
    std::size_t n = s.size() < len ? s.size() : len;
    b_.insert(b_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    b_.insert(b_.end(), len - n, static_cast<unsigned char>(' '));
    return *this;
}

RecordReader::RecordReader(std::vector<unsigned char> bytes) : b_(std::move(bytes)) {}

namespace {
// The position is reported counting from 1.
[[noreturn]] void shortRecord(std::size_t want, std::size_t pos, std::size_t size) {
    throw Error("unformatted record too short: " + std::to_string(want) + " bytes wanted at byte " +
                std::to_string(pos + 1) + " of a record of " + std::to_string(size) + " bytes");
}
}  // namespace

std::int32_t RecordReader::getInt32() {
    // The check comes before any read, and pos_ is unchanged on failure. Example: 4 bytes wanted
    // at position 4 of a 6-byte record give "4 bytes wanted at byte 5 of a record of 6 bytes".
    if (remaining() < 4) shortRecord(4, pos_, b_.size());
    auto v = static_cast<std::uint32_t>(getLE(b_.data() + pos_, 4));
    pos_ += 4;
    // Values above INT32_MAX come back negative, which restores what put(std::int32_t) wrote.
    return static_cast<std::int32_t>(v);
}

float RecordReader::getFloat() {
    if (remaining() < 4) shortRecord(4, pos_, b_.size());
    auto u = static_cast<std::uint32_t>(getLE(b_.data() + pos_, 4));
    pos_ += 4;
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

double RecordReader::getDouble() {
    if (remaining() < 8) shortRecord(8, pos_, b_.size());
    std::uint64_t u = getLE(b_.data() + pos_, 8);
    pos_ += 8;
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

std::string RecordReader::getText(std::size_t len) {
    if (remaining() < len) shortRecord(len, pos_, b_.size());
    // The bytes come back as stored, with any blank padding from putText kept.
    std::string s(reinterpret_cast<const char*>(b_.data() + pos_), len);
    pos_ += len;
    return s;
}

}  // namespace fortio
