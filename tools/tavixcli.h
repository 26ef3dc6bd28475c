// tavixcli: the entry points of the tavix command-line tool.
//
// The tool is this small library plus a main; fuzz targets and tests call the
// same entry points on arbitrary bytes. No entry point throws for bad input:
// every fault in a capture or a JSON document ends in one message on `err`
// and a status of 1.
//
// A capture is a file of translate-assignment records (TavXlateAssignmentData)
// written back to back on a TavStream. Messages name the place of a fault the
// same way throughout:
//
//   tavix: NAME: record #R at byte B: FIELD: what went wrong
//   tavix: NAME:LINE:COLUMN: malformed JSON: what went wrong
//
// where R counts records from 1 and FIELD is the member path of the record,
// e.g. resolutionData.paths[0].name (subscripts count from 0).
#ifndef TAVIXCLI_H
#define TAVIXCLI_H

#include <iosfwd>
#include <string>
#include <vector>

namespace tavixcli {

/// Exit statuses of the tool.
enum Status : int {
  kOk = 0,
  kBadInput = 1,  ///< a malformed capture or JSON document, an unreadable file
  kUsage = 2,     ///< a usage error on the command line
};

/// Decodes a capture: one line per record on `out` (the record's dump, or one
/// JSON object per line when `json`). On a malformed capture prints the
/// records decoded before the fault, then one message on `err` naming the
/// file, the record's index, the byte offset and the field, and returns 1;
/// returns 0 on success.
int Decode(const std::string& name, const std::vector<unsigned char>& capture, bool json,
           std::ostream& out, std::ostream& err);

/// Parses records from JSON text (one object, an array of objects, or JSON
/// Lines, in the shape Decode writes) into `capture`; returns 0, or 1 with one
/// message on `err` naming the file, the JSON line and column (or record
/// index) and the field. `capture` is replaced only on success.
int Encode(const std::string& name, const std::string& json, std::vector<unsigned char>& capture,
           std::ostream& err);

/// Lists the raw items of a capture, one line each: byte offset, kind, value
/// and, while the items follow the record layout, the record and field they
/// belong to. Returns 0 for a capture that decodes, else 1 with one message
/// on `err` as Decode writes it (after listing every item that could be read).
int Items(const std::string& name, const std::vector<unsigned char>& capture, std::ostream& out,
          std::ostream& err);

/// The whole tool: parses `argv` (as main receives it), reads files or `in`,
/// writes to `out` and `err`, and returns the exit status. `outIsTerminal`
/// tells whether `out` is a terminal, which `encode` refuses to write a
/// capture to.
int Run(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err,
        bool outIsTerminal);

}  // namespace tavixcli

#endif  // TAVIXCLI_H
