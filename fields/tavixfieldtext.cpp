// tavixres_field_text: the texts messages make of the records' fields.
#include "tavixfieldtext.h"

#include <charconv>
#include <cstring>
#include <string>

namespace tavixfields {

std::string TooMany(const Field& sequence, std::uint64_t count) {
  if (FitsCount(sequence, count)) return {};
  return "more than " + std::to_string(sequence.most) + " " + sequence.name;
}

std::string TooLong(std::uint64_t length) {
  if (FitsString(length)) return {};
  return "a string of " + std::to_string(length) + " bytes, longer than a string can be (" +
         std::to_string(kStringMost) + " bytes)";
}

std::string TooWide(std::int64_t level) {
  if (FitsLevel(level)) return {};
  return "the level " + std::to_string(level) + " does not fit in 16 bits";
}

std::string FieldPath::Text(const std::string* key) const {
  std::string text;
  AppendText(text, key);
  return text;
}

void FieldPath::AppendText(std::string& to, const std::string* key) const {
  // Made on the stack and appended at once: a piece too long for the room
  // goes on its own.
  char text[128];
  std::size_t n = 0;
  // Kept apart from n, which a flush sets back to 0 though text has gone out; a piece of length 0
  // leaves it true, so no "." follows.
  bool empty = true;  // of the path so far
  auto put = [&](const char* p, std::size_t length) {
    empty = empty && length == 0;
    // n never exceeds the array's size, so the subtraction cannot wrap: at n = 120 a piece of 8
    // bytes still fits, and one of 9 flushes first.
    if (length > sizeof text - n) {
      to.append(text, n);
      n = 0;
      if (length > sizeof text) return static_cast<void>(to.append(p, length));
    }
    std::memcpy(text + n, p, length);
    n += length;
  };
  for (std::size_t i = 0; i < _depth; ++i) {
    const Step& step = _steps[i];
    if (!empty) put(".", 1);
    put(step.field->name, std::strlen(step.field->name));
    if (step.element != kNone) {
      char digits[24] = {'['};
      // A 64-bit index has at most 20 digits, so to_chars cannot run out of room, and the byte
      // held back from it takes the ']'.
      char* const end = std::to_chars(digits + 1, digits + sizeof digits - 1, step.element).ptr;
      *end = ']';
      put(digits, static_cast<std::size_t>(end + 1 - digits));
    }
    if (step.count) put(" (count)", 8);
  }
  if (key != nullptr) {
    if (!empty) put(".", 1);
    // Taken by size, so a zero byte within the key is kept.
    put(key->data(), key->size());
  }
  // Appends what is left since the last flush, which may be nothing.
  to.append(text, n);
}

}  // namespace tavixfields
