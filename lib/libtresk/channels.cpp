// The channel table of the process.

#include "libtresk/channels.h"

fortio::Units& CHANNELS() {
    static fortio::Units units;
    return units;
}
