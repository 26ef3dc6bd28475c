// tavixres_json: the translate-assignment record's JSON form.
//
// A record is one object with the members of TavXlateAssignmentData in
// declaration order; its `strings` never travel and have no field:
//
//   {"resolutionData":{"qType":26,"paths":[{"name":"dept","systemGroup":"sys1",
//    "type":10,"link":2,"closureType":1,"memberID":7}],"lowerLevel":-1,
//    "upperLevel":-1,"lowerLevelMember":0,"upperLevelMember":0},
//    "activityKey":{"fullName":"approve","atid":{"oid":"<32 hex digits>","number":0},
//    "block":0,"biid":{"oid1":"<32 hex digits>","oid2":"<32 hex digits>"},"kind":1}}
//
// Strings are bytes: null is the null string and "" the empty one; bytes that
// are well-formed UTF-8 are a JSON string (a zero byte is \u0000), any others
// {"hex":"<two lower-case hexadecimal digits per byte>"}, and so are those
// that hold a noncharacter (U+FDD0 to U+FDEF, U+FFFE and U+FFFF of every
// plane), so that what is written is I-JSON (RFC 7493). Reading, a JSON
// string may hold noncharacters. Numbers are exact
// integers in their member's range; OIDs are 32 hexadecimal digits, the 16
// bytes in order. Reading, every field must be there, once; unknown and
// repeated fields, values out of range and nesting that no record has are
// refused where they begin, with a TavJsonError.
//
// What is written reads back member by member equal, byte for byte in every
// string. Nothing here keeps state between calls; a reader or a writer
// belongs to one thread at a time.
#ifndef TAVIXRES_JSON_H
#define TAVIXRES_JSON_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tavixass.h"

#if defined(__GNUC__) || defined(__clang__)
#define TAVIXRES_JSON_API __attribute__((visibility("default")))
#else
#define TAVIXRES_JSON_API
#endif

/// What kind of fault a TavJsonError is.
enum class TavJsonErrorKind : std::uint32_t {
  Syntax,     ///< not JSON at all: malformed text, a zero byte, a misplaced byte order mark
  Type,       ///< JSON, but a value of another kind or form than its field's
  Range,      ///< an integer-valued number outside its field's range
  Missing,    ///< a field that is not there
  Unknown,    ///< a key that no field of its object has
  Duplicate,  ///< a field given twice
  Limit,      ///< more paths or longer strings than a record holds
};

/// The facts of one fault, from which TavJsonError makes its message.
struct TavJsonFault {
  TavJsonErrorKind kind = TavJsonErrorKind::Syntax;
  std::string problem;         ///< what is wrong, without the place and the field
  std::size_t line = 0;        ///< of the fault, counted from 1
  std::size_t column = 0;      ///< of the fault, counted from 1, in bytes
  std::string field;           ///< the member path, empty when the fault is in no field
  std::size_t record = 0;      ///< counted from 1; 0 when the fault is in no record
  std::size_t recordLine = 0;  ///< the line the record begins on
};

/// A JSON text that is not a record's, or not JSON at all.
///
/// what() is the message without the name of the text, always beginning
/// with the place of the fault: for malformed JSON
/// "LINE:COLUMN: malformed JSON: WHAT", for a fault in a record
/// "LINE:COLUMN: record #R (line L): FIELD: PROBLEM" (without "FIELD: "
/// when the fault is in no field), records counting from 1 and L being the
/// line the record begins on. Message(name) puts a text's name and a colon
/// in front, as a message about a file names it:
/// "in.jsonl:3:19: record #2 (line 2): resolutionData.qType: -1 is out of
/// range (0 to 4294967295)". Numbers, keys and strings are echoed as they
/// are typed, clipped to 64 characters and shown as tavix shows bytes.
class TAVIXRES_JSON_API TavJsonError : public std::runtime_error {
 public:
  /// The error of `fault`, its message made from it.
  explicit TavJsonError(const TavJsonFault& fault);
  /// The error with the message `what` as it is; its Kind() is Syntax when
  /// `syntax`, else Type.
  [[deprecated("use TavJsonError(const TavJsonFault&)")]] TavJsonError(
      const std::string& what, std::size_t line, std::size_t column, std::string field,
      std::size_t record, bool syntax);
  TavJsonError(const TavJsonError&) = default;
  TavJsonError& operator=(const TavJsonError&) = default;
  ~TavJsonError() override;

  /// The line and the column of the fault, counted from 1 (columns in bytes).
  std::size_t Line() const noexcept { return _line; }
  std::size_t Column() const noexcept { return _column; }
  /// The member path of the fault, "resolutionData.paths[0].memberID"; empty
  /// when the fault is not inside a field.
  const std::string& Field() const noexcept { return *_field; }
  /// The record the fault is in, counted from 1: every fault inside its
  /// object, malformed JSON too, and a value that is no object where a
  /// record goes; 0 when the fault is in no record (before one begins,
  /// between records, after an array).
  std::size_t Record() const noexcept { return _record; }
  /// What kind of fault it is.
  TavJsonErrorKind Kind() const noexcept;
  /// Whether the text is not JSON (rather than JSON that is no record):
  /// Kind() == TavJsonErrorKind::Syntax.
  bool IsSyntax() const noexcept { return _syntax; }
  /// "NAME:" and what().
  std::string Message(const std::string& name) const;

 private:
  std::size_t _line;
  std::size_t _column;
  std::shared_ptr<const std::string> _field;  // shared: a copy never throws; holds the kind
  std::size_t _record;
  bool _syntax;
};

/// The JSON text of `record`: one line, without a line end.
TAVIXRES_JSON_API std::string TavJsonText(const TavXlateAssignmentData& record);
/// Appends the JSON text of `record` to `text`. Should an allocation fail
/// (std::bad_alloc, let through), `text` is left as it was.
TAVIXRES_JSON_API void TavJsonAppend(std::string& text, const TavXlateAssignmentData& record);

/// The record whose JSON text is `text`: exactly one object, blanks around it
/// allowed, a UTF-8 byte order mark before it too. Throws TavJsonError, or
/// std::bad_alloc. A pointer and a length are read as std::string_view(p, n).
TAVIXRES_JSON_API TavXlateAssignmentData TavJsonParse(std::string_view text);
/// The same, into `record`, all of whose members it sets and whose `strings`
/// it empties, reusing the room its paths have. After a TavJsonError or
/// std::bad_alloc, `record` is a valid record of which some members may
/// already be the failed text's.
TAVIXRES_JSON_API void TavJsonParse(std::string_view text, TavXlateAssignmentData& record);
/// TavJsonParse(text), under its former name.
[[deprecated("use TavJsonParse")]] TAVIXRES_JSON_API TavXlateAssignmentData
TavJsonRecord(const std::string& text);

/// Reads records one at a time from JSON Lines (one object a line, blank
/// lines allowed; an object may also run over several lines) or from one
/// array of objects, whichever the text begins with; a UTF-8 byte order
/// mark may open the text, and nothing else may hold one outside a string.
/// Memory follows the largest record, not the text. The text ends where the
/// stream's buffer (or the memory read) does: what follows the records on
/// their line, a zero byte, or anything after the array is refused. An
/// exception the stream's buffer throws passes through, and so does
/// std::bad_alloc.
///
/// The reader reads the stream's buffer, never through the stream, and
/// hands a record out as soon as its closing brace has arrived. It takes
/// what the buffer has ready (in_avail), and when there is nothing, what
/// one underflow brings: it waits for the input only while it has no byte
/// to read, never for a fixed amount. It takes at most 64 KiB at a time,
/// ahead of the record it hands out; what it has taken is gone from the
/// buffer, so that the stream is not to be read otherwise while it is in
/// use, nor after it where it stopped. At the end of the text it sets the
/// stream's eofbit (which throws std::ios_base::failure when the stream's
/// exceptions ask for it); it changes the stream's state in no other way.
class TAVIXRES_JSON_API TavJsonReader {
 public:
  /// Reads `in`, which must be good: a stream that is not (one that failed
  /// to open, is bad, has no buffer, or is at its end) is refused with
  /// std::invalid_argument, which says which.
  explicit TavJsonReader(std::istream& in);
  /// Reads `text` in place, which must outlive the reader.
  explicit TavJsonReader(std::string_view text);
  ~TavJsonReader();
  TavJsonReader(const TavJsonReader&) = delete;
  TavJsonReader& operator=(const TavJsonReader&) = delete;
  /// A reader moved from has no text: Next returns false, Count 0.
  TavJsonReader(TavJsonReader&& other) noexcept;
  TavJsonReader& operator=(TavJsonReader&& other) noexcept;

  /// Reads the next record into `record` (all of whose members it sets,
  /// whose `strings` it empties, and whose paths' room it reuses); false at
  /// the end of the text. Throws TavJsonError, or an exception let through
  /// (the buffer's, std::bad_alloc); after either the reader only throws it
  /// again, and `record` is a valid record of which some members may
  /// already be the failed record's.
  bool Next(TavXlateAssignmentData& record);
  /// The records read so far.
  std::size_t Count() const noexcept;

 private:
  class Impl;
  std::unique_ptr<Impl> _impl;
};

/// Writes records as JSON Lines: each record's text and a line end.
class TAVIXRES_JSON_API TavJsonWriter {
 public:
  explicit TavJsonWriter(std::ostream& out) : _out(out) {}
  /// Writes one record and its line end, in pieces of a few KiB, so that
  /// no long string is held whole; the stream's state tells of a failure.
  void Write(const TavXlateAssignmentData& record);
  /// Writes the record that `wire` holds at its position, as Write writes it
  /// once read, but read item by item and never held: memory follows its
  /// largest string, not its paths. A read that fails throws as the record's
  /// extraction does; a level item outside 16 bits, which the extraction
  /// would cut to them, throws std::out_of_range ("resolutionData.lowerLevel:
  /// the level 65537 does not fit in 16 bits"). After either, part of the
  /// line may have been written.
  void Write(TavStream& wire);

 private:
  std::ostream& _out;
  std::string _room;  // a piece of the line being written, kept for its room
};

#endif  // TAVIXRES_JSON_H
