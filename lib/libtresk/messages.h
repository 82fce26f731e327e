// Message lines and line input/output of the suite library.
//
// Every diagnostic of the library is a message line on standard output: the
// routine's name, one to three dashes, a severity tag ("E-" or "W-") and the
// text, e.g. "R02GEL ---E- Unmatched boundaries:".  The lines are written
// through C stdio (stdout), so that they interleave correctly with the
// formatted output of the Fortran-compatible I/O module.
//
// Input/output statuses (IOS) are the system error numbers of the failed
// operation (EIO when the system gave none); 0 means success.
//
// The line reader and writer work on the channels of the process table
// (libtresk/channels.h).  The writer replaces a channel of 0 or less, 5 or 6
// by the output channel of the system-information record (libtresk/sysinf.h).

#ifndef LIBTRESK_MESSAGES_H
#define LIBTRESK_MESSAGES_H

#include <string>
#include <string_view>

// Writes one blank followed by MSG without its trailing blanks as one line of
// standard output; the line holds at most 256 characters (the blank and the
// first 255 characters of MSG).  An all-blank MSG writes an empty line.  A
// failed write is reported by IOERRMSG with the name "I05MES".
void I05MES(std::string_view MSG);

// As I05MES with the line cut to 80 characters; write failures are ignored.
void I05MES2(std::string_view MSG);

// The standard message line for the input/output status IOS, through
// I05MES2: NAME, a blank, dashes up to column 9 and, from column 10 (or
// right after the name and a blank when the name is longer), "-E- ", the
// error text of IOS and ".", e.g. "I05RSL ---E- Error code: {5}.".
void IOERRMSG(std::string_view NAME, int IOS);

// TXT = the error text of IOS, "Error code: {<IOS>}", cut or blank-padded;
// N = its length without trailing blanks.
void ERRCODESTR(int IOS, std::string& TXT, int& N);

// Reads one line from channel UNIT into LINE (cut when longer, blank-padded
// when shorter); NCH = its length without trailing blanks.  When COMMENTS is
// not blank, the line is blanked from its first character that belongs to
// COMMENTS (compared without regard to case) on.
//   IERR  0  a line was read (NCH 0 for a blank line)
//         1  end of file (LINE blank, NCH 0)
//         2  the line is a comment only (NCH 0)
//        -1  read error, also a line longer than fortio's limit of 1 MiB
//            (reported with IOERRMSG "I05RSL" and a line "I05RSL --E- " with
//            the reason; LINE blank, NCH 0)
//        -2  LINE of length 0
// A channel number below 1 prints "I05RSL --E- Zero or negative input
// channel number!" and stops the program (Stop, status 1).
void I05RSL(int UNIT, std::string& LINE, int& NCH, std::string_view COMMENTS, int& IERR);

// Writes one blank followed by LINE without trailing blanks as one record on
// channel UNIT (0 or less, 5 and 6: the output channel of SYSINF); a LINE of
// length 0 writes nothing.  IOS = the write status.
void I05WSL(int UNIT, std::string_view LINE, int& IOS);

// Writes TEXT without trailing blanks to standard output without ending the
// line and flushes standard output (progress marks).  With TERMTYPE "VAX"
// a "+" carriage-control character goes before the text.  A blank TEXT
// writes nothing.
void TYNOCR(std::string_view TEXT, std::string_view TERMTYPE);

#endif
