// The pause prompt.

#include "libplon/pause.h"

#include <string>

#include "libtresk/channels.h"
#include "libtresk/stop.h"
#include "libtresk/string_utilities.h"

namespace {

void pauseWith(const std::string& first) {
    fortio::Units& units = CHANNELS();
    units.printList(6, first);
    units.printList(6, "To resume execution, type go.  Other input will terminate the job.");

    // An empty item (",", "/") leaves the answer blank: go on.
    std::string answer = "  ";
    // The item is read into a two-character text, so "gone" answers as "go".
    units.readList(5, {fortio::text(answer, 2)});
    if (answer == "  " || answer == "go") return;
    // Any other answer, "GO" included, ends the program with exit status 1.
    throw Stop(1);
}

}  // namespace

void PAUSE() { pauseWith("PAUSE"); }

void PAUSE(std::string_view MESSAGE) {
    // Only the first TRIMLEN(MESSAGE) characters are printed, which drops a message's trailing
    // blanks.
    pauseWith("PAUSE " + std::string(MESSAGE.substr(0, static_cast<std::size_t>(TRIMLEN(MESSAGE)))));
}
