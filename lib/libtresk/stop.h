// A program stop.
//
// Library and program routines do not end the process themselves: where the
// run has to stop they throw Stop, and main catches it once, flushes and
// closes every open file, writes "STOP " and the text on standard error when
// the stop carries a text, and exits with the status.

#ifndef LIBTRESK_STOP_H
#define LIBTRESK_STOP_H

#include <string>
#include <utility>

struct Stop {
    int status = 0;    // exit status of the process
    std::string text;  // stop text; empty for a plain stop

    Stop() = default;
    explicit Stop(int status_, std::string text_ = std::string())
        : status(status_), text(std::move(text_)) {}
};

#endif
