// tavixres_json: the tokens of the JSON text, read where the scanner stands:
// strings decoded and checked (UTF-8, escapes, surrogate pairs), numbers'
// syntax and magnitude, literals, and the faults of text that is not JSON,
// in the reader's own words.
// Internal to libtavixres-json; never installed.
#ifndef TAVIXJSONTOKENS_H
#define TAVIXJSONTOKENS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tavixjsontext.h"
#include "tavixres_json.h"

namespace tavjson {

inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
/// The value of the hexadecimal digit `c`, or -1.
inline int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// A number as the scanner found it: its offsets in the text, whether it is
/// written as an integer, and, when its value is an integer however written
/// (1e2 is one), that value's magnitude, unless the number is `big`: past
/// 64 bits written as an integer, past 19 digits written otherwise.
struct Number {
  std::size_t start = 0;
  std::size_t end = 0;
  bool negative = false;
  bool integral = true;  // written as an integer
  bool integer = true;   // its value is one
  bool big = false;
  std::uint64_t magnitude = 0;
};

/// Reads the tokens of `text` at its place; every fault is thrown as a
/// TavJsonError, placed in the record being read.
class JsonTokens {
 public:
  explicit JsonTokens(JsonText& text) : _t(text) {}

  /// Refuses the byte `c` at the text's place (or the end of the text),
  /// found `context` where `expected` was.
  [[noreturn]] void Unexpected(int c, const char* context, const char* expected);
  /// Refuses the text at `offset`, on the line being read, as no JSON.
  [[noreturn]] void Syntax(std::size_t offset, const std::string& problem);
  /// The byte `c` at the text's place as a message names it: a word when it
  /// begins one (read on to its end: the text is not to be read after),
  /// else the character or the byte.
  std::string FoundAt(int c);

 protected:
  /// Throws the fault `problem` at `place`, in `field`.
  [[noreturn]] void Throw(TavJsonErrorKind kind, TextPlace place, std::string problem,
                          std::string field);
  /// The key at '"': in the text when it needs no care, which holds until
  /// the text is read on, else decoded.
  std::string_view ReadKey();
  /// The string at '"', decoded into `out`; with `whole` false, only taken
  /// and checked: `out` then holds no more than a character.
  void ReadString(std::string& out, bool whole = true);
  /// The number at the text's place, '-' or a digit: its syntax checked, its
  /// value read as its digits arrive. Of its text, what a message echoes
  /// stays until the next token is read.
  Number ScanNumber();
  /// The number just scanned as typed, clipped as a message echoes it.
  std::string NumberText(const Number& n) const;
  /// The literal `word` at the text's place.
  void Literal(const char* word);

  JsonText& _t;
  std::size_t _record = 0;      // the record being read, counted from 1
  std::size_t _recordLine = 0;  // the line it begins on
  bool _open = false;           // inside the record's object

 private:
  int NumberPeek(std::size_t start);
  template <typename Take>
  int Digits(std::size_t start, const char* context, Take take);
  void Character(std::string& out);
  void Escape(std::string& out);
  std::uint32_t Hex4(std::size_t at);
  std::string EscapeText(std::size_t n) const;
  static void AppendUtf8(std::string& out, std::uint32_t code);

  std::string _key;         // a key that needs decoding
  std::string _numberHead;  // what a message echoes of a number longer than that
};

}  // namespace tavjson

#endif  // TAVIXJSONTOKENS_H
