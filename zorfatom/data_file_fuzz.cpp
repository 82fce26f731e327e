// libFuzzer target of the read-ahead of the data file: the input after its
// first byte is the text of a data file, and the byte chooses the input
// mode.  The read-ahead must end on any text, with at most one structural
// file per case and one dipole file per NMR case, every name of at most 30
// characters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver.h"
#include "lib/test_support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const int modes[] = {11, 21, 25, 31, 34, 41};
    const int IMODE = modes[data[0] % 6];
    static const std::string file = fuzzFileName("data_file_fuzz", ".dat");
    if (!writeFuzzInput(file, data + 1, size - 1)) return 0;
    const std::vector<std::string> names = zorfatom::dataFileInputs(IMODE, file);
    for (const std::string& n : names)
        if (n.size() > 30) std::abort();
    return 0;
}
