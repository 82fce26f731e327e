// The system-information record of the suite library.

#include "libtresk/sysinf.h"

#include <algorithm>
#include <iterator>

// Built on the first call, so it holds the header's defaults before start-up writes to it.
SysInfRecord& SYSINF() {
    static SysInfRecord record;
    return record;
}

void storeSystemValues(SysInfRecord& R) {
    // A default-built record supplies the values; the help-file path and the unset integers of R
    // are left untouched.
    const SysInfRecord values;
    R.inputChannel = values.inputChannel;
    R.outputChannel = values.outputChannel;
    std::copy(std::begin(values.ints1), std::end(values.ints1), std::begin(R.ints1));
    std::copy(std::begin(values.ints2), std::end(values.ints2), std::begin(R.ints2));
    R.title = values.title;
    R.osName = values.osName;
    R.fileSystem = values.fileSystem;
    R.machine = values.machine;
}
