// Internals of the Fortran-compatible I/O module shared by its source files.
// Not part of the public interface.

#ifndef FORTIO_DETAIL_H
#define FORTIO_DETAIL_H

#include "fortio/fortio.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace fortio::detail {

// ------------------------------------------------------------ output edits
//
// Each function appends exactly one field to `out`: w characters, or the
// minimal width when w is 0 (I0, F0.d).  A value that does not fit gives w
// asterisks.  `plus` asks for a "+" before positive values (SP).

void editI(std::string& out, long long v, int w, int m, bool plus);
void editF(std::string& out, double x, int w, int d, int scale, bool plus);
// E, D and ES editing: `letter` is 'E' or 'D'; e is the exponent width
// (0 when the descriptor has none); `es` selects ES (scale ignored).
// Throws Error when the scale factor is out of range for the field.
void editE(std::string& out, double x, int w, int d, int e, int scale,
           char letter, bool es, bool plus);
// G editing; `single` marks a single-precision item, whose F/E bounds are
// computed in float.
void editG(std::string& out, double x, bool single, int w, int d, int e, int scale,
           bool plus);
void editA(std::string& out, std::string_view s, int w);   // w < 0: A

// Free-format layout of one real: blank, blank or minus, the magnitude to 9
// significant digits, trailing zeros dropped, point always present.
void listReal(std::string& out, double x);

// ------------------------------------------------------------- input edits

// Result of converting one input field or list value.
enum class Conv { Ok, Bad, Range };

// Integer field: optional sign and digits; blanks already removed.  An empty
// text is 0.
Conv parseInteger(std::string_view s, long long& v);

// Real field in any Fortran input form ("1.5", "15" with implied decimals,
// "1.5E3", "1.5D3", "1.5+3", ".5", "-.").  `implied` is the number of
// implied decimals of a field without a point; `scale` the scale factor
// (applies only without an exponent).  The value is stored through
// Target::setRealText so that single-precision targets are rounded once.
Conv parseReal(std::string_view s, int implied, int scale, const Target& t);

// Records given by the caller, for READ from text.
class VectorSource : public Format::RecordSource {
public:
    explicit VectorSource(const std::vector<std::string>& r) : r_(r) {}
    std::string next() override {
        if (k_ >= r_.size())
            throw EndOfFile("end of input: no record " + std::to_string(k_ + 1));
        return r_[k_++];
    }

private:
    const std::vector<std::string>& r_;
    std::size_t k_ = 0;
};

// Builds " (unit 4, file 'x', record 7)" style context: `where` as given
// by the record source, or "record N" of the statement when it is empty.
std::string location(const Format::RecordSource& src, long long recordsTaken);

}  // namespace fortio::detail

#endif
