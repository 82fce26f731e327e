// The channel table of the process.
//
// Files are read and written by channel (unit) number, as the programs'
// layouts describe them: channel 5 is standard input, 6 standard output and
// 0 standard error until a file is opened on them; every other number names
// the file that the calling routine opened on it.  All routines of the
// library and of vortan use this one table, so a file opened by a caller is
// the file that a library writer reaches through the same number.

#ifndef LIBTRESK_CHANNELS_H
#define LIBTRESK_CHANNELS_H

#include "fortio/fortio.h"

// The table of the process (one instance, created on first use; its files
// are closed when the process ends normally).
fortio::Units& CHANNELS();

#endif
