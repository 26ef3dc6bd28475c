// tavixcli: the entry points of the tavix command-line tool.
//
// The tool is its command line and its commands (decode, encode, items),
// built as a static library over the records' JSON form, the walk over a
// record's items and the way bytes are shown, plus a main; fuzz targets and
// tests call the same entry points on arbitrary bytes. No entry point
// throws: every fault in a capture or a JSON document, every failure to read
// or write and running out of memory ends in one message on `err` and a
// status of 1.
//
// A capture is a file of translate-assignment records (TavXlateAssignmentData)
// written back to back on a TavStream. Messages name the place of a fault the
// same way throughout:
//
//   tavix: NAME: record #R at byte B: FIELD: what went wrong
//   tavix: NAME: record #R (line L): FIELD: what went wrong
//   tavix: NAME:LINE:COLUMN: malformed JSON: what went wrong
//   tavix: NAME: cannot read: REASON
//   tavix: NAME: record #R: out of memory
//
// where R counts records from 1 and FIELD is the member path of the record,
// e.g. resolutionData.paths[0].name (subscripts count from 0).
#ifndef TAVIXCLI_H
#define TAVIXCLI_H

#include <iosfwd>
#include <string>
#include <vector>

#include "tavixfiles.h"

namespace tavixcli {

/// Exit statuses of the tool.
enum Status : int {
  kOk = 0,
  kBadInput = 1,  ///< a malformed capture or JSON document, a failed read or write, no memory
  kUsage = 2,     ///< a usage error on the command line
};

/// How decode writes a record.
enum class DecodeForm : int {
  Text,  ///< the record's dump, shown as tavixshow.h shows bytes (one line, printable UTF-8)
  Raw,   ///< the record's dump, byte for byte
  Json,  ///< the record's JSON form
};

/// Decodes a capture record by record: one line per record on `out`. On a
/// malformed capture writes the records decoded before the fault, then one
/// message on `err` naming the input, the record's index, the byte offset
/// and the field, and returns 1; returns 0 on success. A failure to read or
/// write, or to find memory, is one message and 1 as well.
int Decode(Input& in, DecodeForm form, Output& out, std::ostream& err);

/// Encodes records given as JSON text (one object, an array of objects, or
/// JSON Lines, in the shape Decode writes), each written to `out` as it is
/// read; returns 0, or 1 with one message on `err` naming the input, the
/// JSON line and column (or the record and its line) and the field.
int Encode(Input& in, Output& out, std::ostream& err);

/// Lists the raw items of a capture, one line each: byte offset, kind, value
/// and, while the items follow the record layout, the record and field they
/// belong to. Returns 0 for a capture that decodes, else 1 with one message
/// on `err` as Decode writes it (after listing every item that could be read).
int Items(Input& in, Output& out, std::ostream& err);

/// Decode, Encode and Items on bytes in memory. Encode replaces `capture`
/// only on success.
int Decode(const std::string& name, const std::vector<unsigned char>& capture, bool json,
           std::ostream& out, std::ostream& err);
int Encode(const std::string& name, const std::string& json, std::vector<unsigned char>& capture,
           std::ostream& err);
int Items(const std::string& name, const std::vector<unsigned char>& capture, std::ostream& out,
          std::ostream& err);

/// Where the whole tool reads and writes by default.
struct Standard {
  Input& in;
  Output& out;
  std::ostream& err;
  bool outIsTerminal;  ///< which `encode` refuses to write a capture to
};

/// The whole tool: parses `argv` (as main receives it), reads files or the
/// standard input, writes files or the standard output, and returns the
/// exit status. The standard output is flushed, not closed.
int Run(int argc, const char* const* argv, const Standard& io);

/// The process: Run on descriptors 0, 1 and 2, then the standard output
/// closed and checked, as coreutils do.
int Main(int argc, const char* const* argv);

}  // namespace tavixcli

#endif  // TAVIXCLI_H
