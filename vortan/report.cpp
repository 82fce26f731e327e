/*
 * Sends the program's notices to the summary file, standard output and the model's log, and keeps
 * the summary's records flowing to disk. appendBoth opens the summary for appending, writes
 * through writeBoth and ends in summaryClosed, which flushes through summaryRecordsWritten before
 * closing. A failed open or flush is told on the screen alone, so the run goes on. Two string
 * helpers trim and pad text for these lines.
 */
#include "report.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file_names.h"
#include "libtresk/string_utilities.h"

namespace vortan {

// The summary unit is written only while open, so after a failed open in appendBoth the text
// reaches the screen alone.
void writeBoth(Context& ctx, std::string_view text) {
    if (ctx.units.isOpen(kSummary)) ctx.units.printList(kSummary, text);
    ctx.units.printList(kScreen, text);
}

namespace {

// The line that tells why the summary did not take records (E).
void tellSummaryLoss(Context& ctx, const fortio::Error& e) {
    ctx.units.printList(kScreen, std::string(" Error -- Records could not be added to ") + kSummaryFile +
                                     ": " + shownName(e.text()));
}

}  // namespace

void appendBoth(Context& ctx, std::string_view text) {
    try {
        ctx.units.openAppending(kSummary, kSummaryFile);
    } catch (const fortio::Error& e) {
        tellSummaryLoss(ctx, e);
    }
    writeBoth(ctx, text);
    summaryClosed(ctx);
}

bool summaryRecordsWritten(Context& ctx) {
    bool written = true;
    try {
        ctx.units.flush(kSummary);
    } catch (const fortio::Error& e) {
        tellSummaryLoss(ctx, e);
        ctx.units.reported(e);
        written = false;
    }
    // WHY is an errno value from the unit: EWOULDBLOCK gets the warning about another process's
    // lock, any other non-zero value gets its strerror text, and 0 prints nothing.
    if (const int why = ctx.units.appendedWithoutLock(kSummary); why == EWOULDBLOCK)
        ctx.units.printList(kScreen, std::string(" Warning -- Another process holds the lock of ") +
                                         kSummaryFile + " too long; its records are appended without it");
    else if (why != 0)
        ctx.units.printList(kScreen, std::string(" Warning -- The lock of ") + kSummaryFile +
                                         " cannot be taken (" + std::strerror(why) +
                                         "); its records are appended without it");
    return written;
}

bool summaryClosed(Context& ctx) {
    const bool written = summaryRecordsWritten(ctx);
    ctx.units.close(kSummary);  // holds nothing more; a loss told above is not told again
    return written;
}

void logLine(Context& ctx, std::string_view text) { ctx.units.print(kLog, "(A)", text); }

void logOutputFilesHeading(Context& ctx) {
    logLine(ctx, "  ");
    logLine(ctx, " ----------------  Output files  ------------------");
    logLine(ctx, "  ");
}

void reportSaved(Context& ctx, bool saved, std::string_view label, const std::string& name) {
    if (saved) {
        const std::string line = std::string(label) + "saved to file ";
        // The screen shows the name as shownName gives it; the log keeps the name as passed.
        ctx.units.printList(kScreen, line + shownName(name));
        logLine(ctx, " " + line + name);
    } else {
        const char* fmt = "(' Warning: error saving data to the file ', A)";
        ctx.units.print(kScreen, fmt, shownName(name));
        ctx.units.print(kLog, fmt, name);
    }
}

std::string trimmed(std::string_view s) {
    return std::string(s.substr(0, static_cast<std::size_t>(TRIMLEN(s))));
}

std::string padded(std::string_view s, std::size_t n) {
    // For example, padded("ab", 4) gives "ab  " and padded("abcdef", 3) gives "abc".
    std::string t(s.substr(0, std::min(s.size(), n)));
    t.resize(n, ' ');
    return t;
}

}  // namespace vortan
