// tavixres_json: the error of a text that is not a record's, its message
// made from the facts of the fault.
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "tavixres_json.h"

static_assert(std::is_nothrow_copy_constructible<TavJsonError>::value,
              "an error is copied as it is thrown");

namespace {

// The kind rides with the field's text, in the deleter of the one shared
// copy of it: the error's layout is the one its users were built with.
struct FieldDeleter {
  TavJsonErrorKind kind;
  void operator()(const std::string* field) const { delete field; }
};

// Should the shared pointer's count fail to be made, it deletes the text.
std::shared_ptr<const std::string> FieldOf(std::string field, TavJsonErrorKind kind) {
  return std::shared_ptr<const std::string>(new std::string(std::move(field)), FieldDeleter{kind});
}

// "LINE:COLUMN: " and what the fault is.
std::string MessageOf(const TavJsonFault& f) {
  std::string what = std::to_string(f.line) + ":" + std::to_string(f.column) + ": ";
  if (f.kind == TavJsonErrorKind::Syntax) return what + "malformed JSON: " + f.problem;
  what += "record #" + std::to_string(f.record) + " (line " + std::to_string(f.recordLine) + "): ";
  if (!f.field.empty()) what += f.field + ": ";
  return what + f.problem;
}

}  // namespace

TavJsonError::TavJsonError(const TavJsonFault& fault)
    : std::runtime_error(MessageOf(fault)),
      _line(fault.line),
      _column(fault.column),
      _field(FieldOf(fault.field, fault.kind)),
      _record(fault.record),
      _syntax(fault.kind == TavJsonErrorKind::Syntax) {}

TavJsonError::TavJsonError(const std::string& what, std::size_t line, std::size_t column,
                           std::string field, std::size_t record, bool syntax)
    : std::runtime_error(what),
      _line(line),
      _column(column),
      _field(FieldOf(std::move(field), syntax ? TavJsonErrorKind::Syntax : TavJsonErrorKind::Type)),
      _record(record),
      _syntax(syntax) {}

TavJsonError::~TavJsonError() = default;

TavJsonErrorKind TavJsonError::Kind() const noexcept {
  const auto* deleter = std::get_deleter<FieldDeleter>(_field);
  if (deleter != nullptr) return deleter->kind;
  return _syntax ? TavJsonErrorKind::Syntax : TavJsonErrorKind::Type;
}

std::string TavJsonError::Message(const std::string& name) const { return name + ":" + what(); }
