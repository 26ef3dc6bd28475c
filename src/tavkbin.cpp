// TavBinary: sharing, release and the invariant probe.
#include "tavkbin.h"

#include "tavkcheck.h"

namespace {
constexpr char kFile[] = "src/tavkbin";
}  // namespace

TavBinary::TavBinary() : _pRep(nullptr) {}

TavBinary::TavBinary(const TavBinary& other) : _pRep(other._pRep) {
  if (_pRep != nullptr) ++_pRep->_refCount;
  Probe();
}

TavBinary::~TavBinary() { Release(); }

TavBinary& TavBinary::operator=(const TavBinary& other) {
  if (this != &other) {
    // The old Rep goes first; when both share it, `other` keeps it alive.
    Release();
    _pRep = other._pRep;
    if (_pRep != nullptr) ++_pRep->_refCount;
  }
  Probe();
  return *this;
}

unsigned long TavBinary::Length() const { return _pRep == nullptr ? 0 : _pRep->_len; }

bool TavBinary::IsNull() const { return _pRep == nullptr; }

const void* TavBinary::Data() const {
  TAVK_CHECK(tavkRequire, kFile, !IsNull());
  return _pRep->_pData;
}

const char* TavBinary::_assert_invariant() const {
  if (_pRep == nullptr || _pRep->_len <= _pRep->_allocLen) return nullptr;
  return "_pRep==0 || _pRep->_len <= _pRep->_allocLen";
}

void TavBinary::Release() {
  if (_pRep == nullptr) return;
  if (--_pRep->_refCount == 0) Rep::Deallocate(_pRep);
  Probe();
}

namespace {

// A probe's report is cold code out of line: a probe that finds nothing costs
// its comparison and no more.
[[gnu::cold, gnu::noinline]] void ReportBroken(const char* broken) {
  tavkInvariant(broken, kFile, __LINE__);
}

}  // namespace

void TavBinary::Probe() const {
  if (const char* broken = _assert_invariant()) ReportBroken(broken);
}
