// tavixres_field_description: the fields of the translate-assignment record
// and of the records inside it, described once, as data that code walks.
//
// Each field has its name, the form it travels in and the member that holds
// it; the members of an object are listed in the order of the wire form,
// which the JSON form follows. The JSON library's writer and reader and the
// tool's walk over a capture's items go by this description, and so do the
// names of fields in their messages. The records' own stream operators are
// written by hand; a test walks this description over the items they write.
//
// Header only and never installed: it describes the library's records for
// the JSON library and the tool, and is no part of the library's interface.
//
// The records are at the end: kPathFields, kResolutionDataFields,
// kActivityKeyFields (with kAtidFields and kBiidFields) and kRecordFields,
// the translate-assignment record's, whose `strings` never travel and so
// have no field.
#ifndef TAVIXFIELDS_H
#define TAVIXFIELDS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "tavixass.h"
#include "tavkstrm.h"

namespace tavixfields {

/// Bytes of an identifier (an OID) in the record.
inline constexpr std::size_t kOidSize = 16;
// An OID is exactly its 16 bytes, copied as they are.
static_assert(sizeof(TavOID) == kOidSize && std::is_trivially_copyable<TavOID>::value,
              "an OID is its bytes");

/// How a field travels: its item on the wire and its value in JSON.
enum class Form : std::uint8_t {
  Unsigned,  ///< a number item, 0 to 4294967295 (an unsigned 32-bit member)
  Signed,    ///< a number item, -2147483648 to 2147483647 (a 32-bit member or enumeration)
  Level,     ///< a number item that must fit in 16 bits, -32768 to 32767 (a 16-bit member)
  String,    ///< a string or null-string item; JSON null, a string or {"hex": ...}
  Oid,       ///< a 16-byte block item; 32 hexadecimal digits
  Object,    ///< its members, in order
  Sequence,  ///< a count (a number item), then that many objects of its members
};

/// One field of a record. An object is handed to the accessors as a pointer
/// to the object whose member the field is (the record, an Object's value
/// or a Sequence's element), of the type the field was made for.
struct Field {
  const char* name;
  Form form;
  /// The name as a JSON text's key, after a comma: `,"name":`, made from
  /// the name (a member's name, which JSON takes as it is); `keyLength`
  /// bytes.
  char key[24] = {};
  std::size_t keyLength = 0;
  const Field* members = nullptr;  ///< of an Object, or of a Sequence's elements
  std::size_t count = 0;           ///< how many members
  /// The member within `object`; the record itself for the root.
  void* (*at)(void* object) = nullptr;
  /// Of a number: the member's value in `object`, and storing one, in the
  /// form's range, there.
  std::int64_t (*get)(const void* object) = nullptr;
  void (*set)(void* object, std::int64_t value) = nullptr;
  /// Of a Sequence: the most elements it holds, how many it holds, its
  /// element `index`, and a new default element appended at its end.
  std::uint64_t most = 0;
  std::size_t (*size)(const void* sequence) = nullptr;
  void* (*element)(void* sequence, std::size_t index) = nullptr;
  void* (*append)(void* sequence) = nullptr;
  /// Reads the member from a stream: a leaf through the stream operator of
  /// its type, an Object whose type has stream operators of its own through
  /// them; of a Sequence, one element. Null where the members are read one
  /// by one.
  void (*extract)(TavStream& s, void* member) = nullptr;

  /// The member within `object`, only to be read.
  const void* At(const void* object) const { return at(const_cast<void*>(object)); }
  void* At(void* object) const { return at(object); }
};

/// Sets a String field's member `s` to exactly the `size` bytes at `bytes`,
/// zero bytes among them included; a zero byte must follow them, as one
/// follows a std::string's. Throws what the string's assignment throws,
/// and then `s` is as it was.
inline void SetBytes(TavString& s, const char* bytes, std::size_t size) {
  if (std::memchr(bytes, '\0', size) == nullptr) {
    s = bytes;
    return;
  }
  // A string is assigned a zero-terminated text: a text of the bytes' length
  // without their zeros goes in, and the zeros are put back over it. The
  // filler is made before `s` is touched, and the assignment either takes
  // or leaves `s` as it was.
  std::string filler(bytes, size);
  std::replace(filler.begin(), filler.end(), '\0', 'x');
  s = filler.c_str();
  std::memcpy(static_cast<TavBinary&>(s).Data(), bytes, size);
}

namespace detail {

// `field` named `name`, its key made.
constexpr Field Named(const char* name, Form form) {
  Field f{name, form};
  std::size_t n = 0;
  f.key[n++] = ',';
  f.key[n++] = '"';
  for (const char* c = name; *c != '\0'; ++c) {
    if (n + 3 > sizeof f.key) throw "a field's name is longer than its key's room";
    f.key[n++] = *c;
  }
  f.key[n++] = '"';
  f.key[n++] = ':';
  f.keyLength = n;
  return f;
}

template <class Class, auto Member>
using MemberType = std::remove_reference_t<decltype(std::declval<Class&>().*Member)>;

template <class Class, auto Member>
void* At(void* object) {
  return &(static_cast<Class*>(object)->*Member);
}

template <class T>
void* Itself(void* object) {
  return static_cast<T*>(object);
}

// A value in the range of the member's form, so it fits the member.
template <class T>
void Store(T& member, std::int64_t value) {
  if constexpr (std::is_enum<T>::value) {
    member = static_cast<T>(static_cast<std::underlying_type_t<T>>(value));
  } else {
    member = static_cast<T>(value);
  }
}

template <class Class, auto Member>
std::int64_t Get(const void* object) {
  return static_cast<std::int64_t>(static_cast<const Class*>(object)->*Member);
}

template <class Class, auto Member>
void Set(void* object, std::int64_t value) {
  Store(static_cast<Class*>(object)->*Member, value);
}

// The library's own extraction of a T.
template <class T>
void Extract(TavStream& s, void* member) {
  s >> *static_cast<T*>(member);
}

// A 32-bit signed member: its item read as a long, which holds it
// sign-extended.
template <class T>
void ExtractSigned(TavStream& s, void* member) {
  long value = 0;
  s >> value;
  Store(*static_cast<T*>(member), value);
}

template <class Seq>
std::size_t Size(const void* sequence) {
  return static_cast<const Seq*>(sequence)->size();
}

template <class Seq>
void* Element(void* sequence, std::size_t index) {
  return &(*static_cast<Seq*>(sequence))[index];
}

template <class Seq>
void* Append(void* sequence) {
  return &static_cast<Seq*>(sequence)->emplace_back();
}

// Whether a T has an extraction operator of the library's own.
template <class T, class = void>
struct Extractable : std::false_type {};
template <class T>
struct Extractable<T, std::void_t<decltype(std::declval<TavStream&>() >> std::declval<T&>())>>
    : std::true_type {};

template <class T>
constexpr void (*ExtractOf())(TavStream&, void*) {
  if constexpr (Extractable<T>::value) {
    return &Extract<T>;
  } else {
    return nullptr;
  }
}

template <class T>
constexpr bool IsSigned32() {
  if constexpr (std::is_enum<T>::value) {
    return std::is_same<std::underlying_type_t<T>, std::int32_t>::value;
  } else {
    return std::is_same<T, std::int32_t>::value;
  }
}

// A number member named `name` of `form`: reached, read and set through
// `Member`, extracted by `extract`.
template <class Class, auto Member>
constexpr Field Number(const char* name, Form form, void (*extract)(TavStream&, void*)) {
  Field f = Named(name, form);
  f.at = &At<Class, Member>;
  f.get = &Get<Class, Member>;
  f.set = &Set<Class, Member>;
  f.extract = extract;
  return f;
}

}  // namespace detail

/// A string member (TavString).
template <class Class, auto Member>
constexpr Field String(const char* name) {
  using T = detail::MemberType<Class, Member>;
  static_assert(std::is_same<T, TavString>::value, "a String field is a TavString");
  Field f = detail::Named(name, Form::String);
  f.at = &detail::At<Class, Member>;
  f.extract = &detail::Extract<T>;
  return f;
}

/// An identifier member (TavOID).
template <class Class, auto Member>
constexpr Field Oid(const char* name) {
  using T = detail::MemberType<Class, Member>;
  static_assert(std::is_same<T, TavOID>::value, "an Oid field is a TavOID");
  Field f = detail::Named(name, Form::Oid);
  f.at = &detail::At<Class, Member>;
  f.extract = &detail::Extract<T>;
  return f;
}

/// An unsigned 32-bit member, its bits unchanged on the wire.
template <class Class, auto Member>
constexpr Field Unsigned(const char* name) {
  using T = detail::MemberType<Class, Member>;
  static_assert(std::is_same<T, std::uint32_t>::value, "an Unsigned field is 32 bits unsigned");
  return detail::Number<Class, Member>(name, Form::Unsigned, &detail::Extract<T>);
}

/// A signed 32-bit member or a 32-bit enumeration, its bits unchanged on
/// the wire.
template <class Class, auto Member>
constexpr Field Signed(const char* name) {
  using T = detail::MemberType<Class, Member>;
  static_assert(detail::IsSigned32<T>(), "a Signed field is 32 bits signed");
  return detail::Number<Class, Member>(name, Form::Signed, &detail::ExtractSigned<T>);
}

/// A 16-bit level, sign-widened to 32 bits on the wire. Its `extract`
/// narrows the item to 16 bits, as the record's own extraction does; a
/// reader that must not lose bits (the JSON writer) reads the whole item.
template <class Class, auto Member>
constexpr Field Level(const char* name) {
  using T = detail::MemberType<Class, Member>;
  static_assert(std::is_same<T, std::int16_t>::value, "a Level field is 16 bits signed");
  return detail::Number<Class, Member>(name, Form::Level, &detail::Extract<T>);
}

/// A member that is an object of `members`.
template <class Class, auto Member, std::size_t N>
constexpr Field Object(const char* name, const Field (&members)[N]) {
  using T = detail::MemberType<Class, Member>;
  Field f = detail::Named(name, Form::Object);
  f.members = members;
  f.count = N;
  f.at = &detail::At<Class, Member>;
  f.extract = detail::ExtractOf<T>();
  return f;
}

/// A member that is a sequence of objects of `members`.
template <class Class, auto Member, std::size_t N>
constexpr Field Sequence(const char* name, const Field (&members)[N]) {
  using Seq = detail::MemberType<Class, Member>;
  Field f = detail::Named(name, Form::Sequence);
  f.members = members;
  f.count = N;
  f.at = &detail::At<Class, Member>;
  f.most = Seq::max_size();
  f.size = &detail::Size<Seq>;
  f.element = &detail::Element<Seq>;
  f.append = &detail::Append<Seq>;
  f.extract = detail::ExtractOf<typename Seq::value_type>();
  return f;
}

/// A record itself: an Object with no name whose members are its fields.
template <class T, std::size_t N>
constexpr Field Root(const Field (&members)[N]) {
  Field f{"", Form::Object};
  f.members = members;
  f.count = N;
  f.at = &detail::Itself<T>;
  return f;
}

// --- the records -------------------------------------------------------------

inline constexpr Field kPathFields[] = {
    String<TavPath, &TavPath::name>("name"),
    String<TavPath, &TavPath::systemGroup>("systemGroup"),
    Signed<TavPath, &TavPath::type>("type"),
    Signed<TavPath, &TavPath::link>("link"),
    Signed<TavPath, &TavPath::closureType>("closureType"),
    Unsigned<TavPath, &TavPath::memberID>("memberID"),
};

inline constexpr Field kResolutionDataFields[] = {
    Unsigned<TavResolutionData, &TavResolutionData::qType>("qType"),
    Sequence<TavResolutionData, &TavResolutionData::paths>("paths", kPathFields),
    Level<TavResolutionData, &TavResolutionData::lowerLevel>("lowerLevel"),
    Level<TavResolutionData, &TavResolutionData::upperLevel>("upperLevel"),
    Unsigned<TavResolutionData, &TavResolutionData::lowerLevelMember>("lowerLevelMember"),
    Unsigned<TavResolutionData, &TavResolutionData::upperLevelMember>("upperLevelMember"),
};

inline constexpr Field kAtidFields[] = {
    Oid<TavATID, &TavATID::oid>("oid"),
    Signed<TavATID, &TavATID::number>("number"),
};

inline constexpr Field kBiidFields[] = {
    Oid<TavBIID, &TavBIID::oid1>("oid1"),
    Oid<TavBIID, &TavBIID::oid2>("oid2"),
};

inline constexpr Field kActivityKeyFields[] = {
    String<TavActivityKey, &TavActivityKey::fullName>("fullName"),
    Object<TavActivityKey, &TavActivityKey::atid>("atid", kAtidFields),
    Signed<TavActivityKey, &TavActivityKey::block>("block"),
    Object<TavActivityKey, &TavActivityKey::biid>("biid", kBiidFields),
    Signed<TavActivityKey, &TavActivityKey::kind>("kind"),
};

inline constexpr Field kRecordFields[] = {
    Object<TavXlateAssignmentData, &TavXlateAssignmentData::resolutionData>("resolutionData",
                                                                            kResolutionDataFields),
    Object<TavXlateAssignmentData, &TavXlateAssignmentData::activityKey>("activityKey",
                                                                         kActivityKeyFields),
};

/// Each record with a wire form of its own, as an object of its fields.
inline constexpr Field kPath = Root<TavPath>(kPathFields);
inline constexpr Field kActivityKey = Root<TavActivityKey>(kActivityKeyFields);
inline constexpr Field kRecord = Root<TavXlateAssignmentData>(kRecordFields);

/// The translate-assignment record, the object a capture and a JSON text hold.
inline const Field& RecordField() { return kRecord; }

/// Calls `visit` with each string member of `object`, an object of `field`,
/// in wire order.
template <class Visit>
void EachString(const Field& field, void* object, Visit&& visit) {
  for (std::size_t i = 0; i < field.count; ++i) {
    const Field& member = field.members[i];
    void* m = member.At(object);
    switch (member.form) {
      case Form::String:
        visit(*static_cast<TavString*>(m));
        break;
      case Form::Object:
        EachString(member, m, visit);
        break;
      case Form::Sequence:
        for (std::size_t e = 0; e < member.size(m); ++e)
          EachString(member, member.element(m, e), visit);
        break;
      default:
        break;
    }
  }
}

}  // namespace tavixfields

#endif  // TAVIXFIELDS_H
