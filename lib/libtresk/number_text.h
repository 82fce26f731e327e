// Numbers inside message lines: the characters that the conversion reports
// as used, without the blank padding of its work text.

#ifndef LIBTRESK_NUMBER_TEXT_H
#define LIBTRESK_NUMBER_TEXT_H

#include <algorithm>
#include <string>

#include "libtresk/conversion.h"

// X by R02R2C2 with NI integer and NF fraction digits in precision KIND
// (1 single, 2 double) and format code 1.
inline std::string numberText(double X, int NI, int NF, int KIND) {
    int nch = 0;
    int st = 0;
    const std::string t = R02R2C2(X, NI, NF, nch, KIND, 1, st);
    return t.substr(0, static_cast<std::size_t>(std::max(nch, 0)));
}

// N by R02I2C2.
inline std::string integerText(int N) {
    int nch = 0;
    int st = 0;
    const std::string t = R02I2C2(N, nch, st);
    return t.substr(0, static_cast<std::size_t>(std::max(nch, 0)));
}

#endif
