// libFuzzer target of the curve reader: the input is the text of a curve
// file.  Its first byte chooses the action, the wanted count and the
// capacity, so that the filter, the capacity limits and the write-back are
// all reached.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fortio/fortio.h"
#include "lib/test_support/fuzz_input.h"
#include "libquib/curve_files.h"
#include "libtresk/stop.h"

namespace {

const std::string& workFile() {
    static const std::string name = fuzzFileName("curve_fuzz", ".dat");
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader's messages are not what is being tested.
    silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned choice = data[0];
    if (!writeFuzzInput(workFile(), data + 1, size - 1)) return 0;

    static const char* const actions[] = {"READ SAS", "read", "REREAD", "READ sas"};
    const int capacity = (choice & 4) != 0 ? 2048 : 7;
    const int wantedChoices[] = {0, 3, -1, 5000};
    std::vector<double> s(static_cast<std::size_t>(capacity)), y(s.size()), e(s.size());
    std::string title(256, ' ');
    int npts = wantedChoices[(choice >> 3) & 3];
    int ncol = 0, ierr = 0;
    const int mode = static_cast<int>((choice >> 5) & 3);
    try {
        LOADATS(actions[choice & 3], 2, workFile(), title, s.data(), y.data(), e.data(), capacity,
                npts, ncol, mode, ierr);
    } catch (const Stop&) {
    } catch (const fortio::Error&) {
    }
    if (ierr != 0) return 0;
    const bool sas = (choice & 3) == 0 || (choice & 3) == 3;
    if (npts < 0 || npts > capacity || ncol < 2) __builtin_trap();
    for (int k = 0; k < npts; ++k) {
        if ((mode == 1 || mode == 2) && k > 0 && s[k] < s[k - 1]) __builtin_trap();
        if (sas && s[k] < 0.0) __builtin_trap();
    }
    return 0;
}
