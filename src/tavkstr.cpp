// TavString: assignment from text, appends, concatenation, comparison.
#include "tavkstr.h"

#include <cstring>
#include <functional>
#include <ostream>

#include "tavkcheck.h"

namespace {

constexpr char kFile[] = "src/tavkstr";

// Whether `p` points into the bytes of `rep`, whose release or growth would
// then pull the text from under the operation that reads it.
bool PointsInto(const TavBinary::Rep* rep, const char* p) {
  if (rep == nullptr) return false;
  const std::less_equal<const char*> le;
  return le(rep->_pData, p) && !le(rep->_pData + rep->_allocLen, p);
}

}  // namespace

TavString::TavString() = default;

TavString::TavString(const TavString& other) = default;

// The base destructor releases: releasing here as well would lower the count twice.
TavString::~TavString() = default;

TavString& TavString::operator=(const TavString& other) {
  TavBinary::operator=(other);
  return *this;
}

TavString& TavString::operator=(const char* psz) {
  if (psz == nullptr) {
    SetNull();
    return *this;
  }
  // The new Rep is filled before the old one is released: `psz` may point
  // into the old bytes, and a failed allocation leaves the string as it was.
  const std::size_t n = std::strlen(psz);
  Rep* fresh = Rep::Allocate(n + 1, n);
  std::memcpy(fresh->_pData, psz, n);
  fresh->_pData[n] = '\0';
  Release();
  _pRep = fresh;
  return *this;
}

unsigned long TavString::Length() const {
  TAVK_CHECK(tavkRequire, kFile, !IsNull());
  return _pRep->_len;
}

const char* TavString::C_str() const {
  TAVK_CHECK(tavkRequire, kFile, !IsNull());
  return _pRep->_pData;
}

char* TavString::Data() {
  TAVK_CHECK(tavkRequire, kFile, !IsNull());
  return static_cast<char*>(TavBinary::Data());
}

const char* TavString::Data() const {
  TAVK_CHECK(tavkRequire, kFile, !IsNull());
  return _pRep->_pData;
}

TavString& TavString::operator|=(const TavString& rhs) {
  TAVK_CHECK(tavkRequire, kFile, !IsNull() && !rhs.IsNull());
  if (rhs.Length() == 0) return *this;
  if (Length() == 0) return *this = rhs;
  if (&rhs == this) {
    // Appending to itself: a second holder keeps the old text while Reserve
    // gives this string bytes of its own.
    const TavString text(rhs);
    return *this |= text;
  }
  const unsigned long old = Length();
  const unsigned long n = old + rhs.Length();
  Reserve(n);
  std::memcpy(Data() + old, rhs.Data(), rhs.Length() + 1);  // the terminator in the same copy
  _pRep->_len = static_cast<std::uint32_t>(n);
  return *this;
}

TavString& TavString::operator|=(const char* psz) {
  TAVK_CHECK(tavkRequire, kFile, !IsNull() && psz != 0);
  const std::size_t k = std::strlen(psz);
  if (k == 0) return *this;
  if (Length() == 0) return *this = psz;
  // When `psz` points into our own bytes, this holder keeps them alive while
  // Reserve moves the string.
  TavString keep;
  if (PointsInto(_pRep, psz)) keep = *this;
  const unsigned long old = Length();
  const unsigned long n = old + k;
  Reserve(n);
  std::memcpy(Data() + old, psz, k + 1);
  _pRep->_len = static_cast<std::uint32_t>(n);
  return *this;
}

bool operator==(const TavString& lhs, const TavString& rhs) {
  if (lhs.IsNull() || rhs.IsNull()) return lhs.IsNull() && rhs.IsNull();
  return std::strcmp(lhs.C_str(), rhs.C_str()) == 0;
}

bool operator<(const TavString& lhs, const TavString& rhs) {
  if (rhs.IsNull()) return false;
  if (lhs.IsNull()) return true;
  // strcmp compares the bytes as unsigned char.
  return std::strcmp(lhs.C_str(), rhs.C_str()) < 0;
}

TavString operator|(const TavString& lhs, const TavString& rhs) {
  TAVK_CHECK(tavkRequire, kFile, !lhs.IsNull() && !rhs.IsNull());
  TavString result(lhs);
  result |= rhs;
  return result;
}

TavString operator|(const TavString& lhs, const char* psz) {
  TAVK_CHECK(tavkRequire, kFile, !lhs.IsNull() && psz != 0);
  TavString result(lhs);
  result |= psz;
  return result;
}

std::ostream& operator<<(std::ostream& os, const TavString& s) {
  return s.IsNull() ? os << "<null>" : os << s.C_str();
}
