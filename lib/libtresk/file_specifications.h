// File specifications: splitting a path into its fields and composing file
// names, for four kinds of file system.
//
// A specification (at most 256 characters) has six fields, in this fixed
// order:
//   1 NODE  2 DEVICE  3 DIRECTORY  4 FILE NAME  5 EXTENSION  6 OTHER
// Which of them a file system fills, and how it separates them:
//   FAT, FAT32  "C:\DOS\FILE.EXT"      device ":", directory "\", blank
//   UNIX        "models/lyso.pdb"      directory "/", blank
//   VMS         "NODE::DISK:[DIR.SUB]FILE.EXT;3"
//               node "::", device ":", directory in [] or <>,
//               extension after ".", other (the version) after ";", blank
// The largest length of each field (Z03FSLEN), in characters:
//                      FAT  FAT32  UNIX, VMS and any other kind
//   NODE      (NO)       0      0    256
//   DEVICE    (DEV)      1      1    256
//   DIRECTORY (DIR)    256    256    256
//   FILE NAME (NA)       8    256    256
//   EXTENSION (EX)       3    256    256
//   OTHER     (OT)       0      0    256
//   any other field      0      0      0
//
// The file-system identifier is a text compared by prefix, either case
// ("unix", "VMS", "FAT32"); FAT32 is tested before FAT.  Only the parse of
// R02PFS insists on "FAT" in upper case (so "FAT32" parses as FAT, with the
// FAT32 limits).  In this system the identifier is always the file-system
// kind of SYSINF, "UNIX".
//
// Texts are fixed-length and blank-padded; trailing blanks never count.  A
// text that a routine fills is a std::string& whose size() is its declared
// length.  Every diagnostic is a message line written through I05MES (at
// most 80 characters of text; continuation lines begin with 13 blanks).
//
// Status convention: 0 success, a positive value a warning with a usable
// result, a negative value an error.  No failure stops the program.

#ifndef LIBTRESK_FILE_SPECIFICATIONS_H
#define LIBTRESK_FILE_SPECIFICATIONS_H

#include <array>
#include <string>
#include <string_view>

// Indices of the six fields in the array of R02PFS.
enum FileSpecField { FS_NODE = 0, FS_DEVICE, FS_DIRECTORY, FS_NAME, FS_EXTENSION, FS_OTHER };

// Splits SPEC into FIELDS (each element's size() is its declared length;
// all blanked first).  Leading and trailing blanks of SPEC are dropped.
//   IERR  0  done
//         2  blank specification (no message)
//         1  a value was cut to its field's limit (warning lines printed)
//        -1  a field given twice, or a FAT name with more than one dot
//        -2  a field after one that follows it in the fixed order
//        -3  unmatched brackets (VMS)
//        -4  any other failure of the word scanner or of the name split
//        -5  a value longer than its element of FIELDS
//        -6  a specification longer than 256 characters
//       -10  unknown file system
// Errors -1 to -5 print "R02PFS ---E- <text> in" and the specification
// between double quotes; the fields filled before the failure keep their
// values.  The directory components of FAT are cut to 8.3 names; on UNIX
// a leading "/" does not appear in DIRECTORY ("/" alone gives "/"), and "~"
// and ".." are directory components; an extension longer than its element
// is cut to it without a status.
void R02PFS(std::string_view SPEC, std::array<std::string, 6>& FIELDS, std::string_view FSYS,
            int& IERR);

// One field of SPEC, parsed by R02PFS into fields of 128 characters, cut or
// blank-padded to LEN characters; NCH = its length without trailing blanks.
// ELEMENT names the field (whole text, either case): "NODE", "DEVICE",
// "DIRECTORY", "NAME", "EXTENSION" or "OTHER".  IERR is the status of
// R02PFS (the field is returned whatever it is), or -11 for an unknown
// ELEMENT ("R02FSE ---E- Wrong element identifier: "<ELEMENT>"." and a
// blank result).
std::string R02FSE(std::string_view SPEC, std::string_view ELEMENT, std::string_view FSYS, int& NCH,
                   int& IERR, int LEN = 128);

// Splits the file name FNAME at its first dot into NAME and EXT (both
// blanked first).  FAT, FAT32 and VMS allow one dot; on UNIX the extension
// is everything after the first dot ("a.tar.gz": "a" and "tar.gz").
//   IERR  0  done
//         1  FAT or FAT32 name or extension cut to the file system's limit
//            (four-line warning for each)
//        -1  more than one dot (FAT, FAT32, VMS)
//        -5  the name or the extension longer than NAME or EXT (they hold
//            the value cut to their length)
//        -9  a device or directory character in FNAME ("\" or ":" on FAT,
//            "[", "]" or ":" on VMS, "/" on UNIX)
//       -10  unknown file system
void R02PFN(std::string_view FNAME, std::string& NAME, std::string& EXT, std::string_view FSYS,
            int& IERR);

// Composes FNAME = NAME "." EXT (NAME alone when EXT is blank, "." EXT when
// NAME is blank), each first cut to the file system's limit.
//   IERR  0  done
//         1  NAME or EXT cut to its limit
//        -5  the result longer than FNAME (which holds it cut)
//        -9  a device or directory character in NAME (FNAME blank)
//       -10  unknown file system (composed with the limits of 256)
// At most one message is printed, for the last condition met.
void R02CFN(std::string& FNAME, std::string_view NAME, std::string_view EXT, std::string_view FSYS,
            int& IERR);

// The largest length of the field FIELD (identified by the prefixes NO, DEV,
// DIR, NA, EX, OT, either case) on the file system FSYS; see the table
// above.  IERR = 0, or -10 with a warning line for an unknown file system
// (then the limits of UNIX apply).
int Z03FSLEN(std::string_view FSYS, std::string_view FIELD, int& IERR);

#endif
