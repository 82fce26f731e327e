// Error and notice lines of vortan that go "to both": first to the batch
// summary file (when it is open), then to standard output, each as a
// free-format line (one blank before the text).

#ifndef VORTAN_REPORT_H
#define VORTAN_REPORT_H

#include <string>
#include <string_view>

#include "context.h"

namespace vortan {

// TEXT as a free-format line on the summary file (when open) and on
// standard output.
void writeBoth(Context& ctx, std::string_view text);

// TEXT appended to "vortan_summary.txt" while the file is closed (multi-data
// mode, between the runs that append to it), then on standard output.  When
// the summary cannot take it, a further line on standard output says so.
void appendBoth(Context& ctx, std::string_view text);

// The summary records held so far reach the file, in one locked append (the
// header with the first), so that a run ended by a signal keeps them; false
// when they could not be written: the part of them that went is taken back,
// and a line on standard output says why (the run goes on).  A lock that
// another process held too long is told once on standard output.
bool summaryRecordsWritten(Context& ctx);

// The summary file closed once its held records are written as
// summaryRecordsWritten writes them; false when they could not be.
bool summaryClosed(Context& ctx);

// TEXT as a line of the model's log (format "(A)").
void logLine(Context& ctx, std::string_view text);

// The heading of the log's section that lists the output files.
void logOutputFilesHeading(Context& ctx);

// The outcome of writing output file NAME: when SAVED, "<LABEL>saved to file
// NAME" on the screen and on the log; otherwise a warning that the data could
// not be saved, on both.  LABEL is padded to the column of "saved".
void reportSaved(Context& ctx, bool saved, std::string_view label, const std::string& name);

// S without its trailing blanks.
std::string trimmed(std::string_view s);

// S cut or blank-padded to N characters.
std::string padded(std::string_view s, std::size_t n);

}  // namespace vortan

#endif
