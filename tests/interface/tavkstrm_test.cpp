// The adapters of TavStream against any kernel: which readers exist. The
// items each adapter makes and reads are in tavkstrm_standin_test.cpp.
#include "tavkstrm.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace {

template <class T, class = void>
struct Extractable : std::false_type {};
template <class T>
struct Extractable<T, std::void_t<decltype(std::declval<TavStream&>() >> std::declval<T&>())>>
    : std::true_type {};

template <class T, class = void>
struct GettableMember : std::false_type {};
template <class T>
struct GettableMember<T, std::void_t<decltype(std::declval<TavStream&>().Get(std::declval<T&>()))>>
    : std::true_type {};

TEST(StreamScalarAdapters, ThereIsNoExtractionIntoInt) {
  static_assert(!Extractable<int>::value, "no operator>>(TavStream&, int&)");
  static_assert(!GettableMember<int>::value, "no TavStream::Get(int&)");
  static_assert(Extractable<short>::value && Extractable<long>::value &&
                    Extractable<unsigned int>::value && Extractable<unsigned long>::value &&
                    Extractable<TavActImplKind::Type>::value && Extractable<TavString>::value,
                "the readers that exist");
  static_assert(GettableMember<short>::value && GettableMember<unsigned int>::value &&
                    GettableMember<unsigned long>::value,
                "the member readers that exist");
}

}  // namespace
