#include "report.h"

#include "file_names.h"

namespace vortan {

void writeBoth(Context& ctx, std::string_view text) {
    if (ctx.units.isOpen(kSummary)) ctx.units.printList(kSummary, text);
    ctx.units.printList(kScreen, text);
}

void appendBoth(Context& ctx, std::string_view text) {
    ctx.units.open(kSummary, kSummaryFile, fortio::Status::Unknown, fortio::Form::Formatted,
                   fortio::Position::Append);
    writeBoth(ctx, text);
    ctx.units.close(kSummary);
}

}  // namespace vortan
