// Release identification of vortan, shown by the banner, the logs and the
// batch summary.

#ifndef VORTAN_RELEASE_H
#define VORTAN_RELEASE_H

namespace vortan {

constexpr const char* kReleaseNumber = "1.0";     // a digit, a point, a digit
constexpr const char* kReleaseDigits = "10";      // the same without its point
constexpr const char* kReleaseDate = "14/12/26";  // dd/mm/yy
constexpr const char* kReleaseTime = "12:00";     // hh:mm

}  // namespace vortan

#endif
