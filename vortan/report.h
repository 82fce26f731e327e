// Error and notice lines of vortan that go "to both": first to the batch
// summary file (when it is open), then to standard output, each as a
// free-format line (one blank before the text).

#ifndef VORTAN_REPORT_H
#define VORTAN_REPORT_H

#include <string_view>

#include "context.h"

namespace vortan {

// TEXT as a free-format line on the summary file (when open) and on
// standard output.
void writeBoth(Context& ctx, std::string_view text);

// TEXT appended to "vortan_summary.txt" while the file is closed (multi-data
// mode, between the runs that append to it), then on standard output.
void appendBoth(Context& ctx, std::string_view text);

}  // namespace vortan

#endif
