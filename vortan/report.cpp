#include "report.h"

#include <algorithm>

#include "file_names.h"
#include "libtresk/string_utilities.h"

namespace vortan {

void writeBoth(Context& ctx, std::string_view text) {
    if (ctx.units.isOpen(kSummary)) ctx.units.printList(kSummary, text);
    ctx.units.printList(kScreen, text);
}

void appendBoth(Context& ctx, std::string_view text) {
    ctx.units.openAppending(kSummary, kSummaryFile);
    writeBoth(ctx, text);
    ctx.units.close(kSummary);
}

void logLine(Context& ctx, std::string_view text) { ctx.units.print(kLog, "(A)", text); }

void logOutputFilesHeading(Context& ctx) {
    logLine(ctx, "  ");
    logLine(ctx, " ----------------  Output files  ------------------");
    logLine(ctx, "  ");
}

void reportSaved(Context& ctx, bool saved, std::string_view label, const std::string& name) {
    if (saved) {
        const std::string line = std::string(label) + "saved to file " + name;
        ctx.units.printList(kScreen, line);
        logLine(ctx, " " + line);
    } else {
        const char* fmt = "(' Warning: error saving data to the file ', A)";
        ctx.units.print(kScreen, fmt, name);
        ctx.units.print(kLog, fmt, name);
    }
}

std::string trimmed(std::string_view s) {
    return std::string(s.substr(0, static_cast<std::size_t>(TRIMLEN(s))));
}

std::string padded(std::string_view s, std::size_t n) {
    std::string t(s.substr(0, std::min(s.size(), n)));
    t.resize(n, ' ');
    return t;
}

}  // namespace vortan
