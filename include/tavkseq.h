// TavSequence: the records' growable sequence. It offers std::vector's
// interface for copyable elements, without an allocator parameter; growth
// copies the elements into new storage, and erase moves the later elements
// down by copy assignment.
#ifndef TAVKSEQ_H
#define TAVKSEQ_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "tavixres_export.h"

/// The storage of every sequence: blocks of `bytes` aligned to `alignment`
/// (a power of two). A block of 4 MiB or more, aligned to at most 2 MiB, is
/// mapped on its own on Linux, on a 2 MiB boundary, and asks the kernel for
/// transparent huge pages: filling it then takes one page fault per 2 MiB
/// instead of one per 4 KiB. It is unmapped when it is freed, so the advice
/// ends with it. Every other block comes from ::operator new, the aligned
/// form when `alignment` passes __STDCPP_DEFAULT_NEW_ALIGNMENT__.
class TavSequenceStorage {
 public:
  /// Never null; throws std::bad_alloc when no storage can be had.
  TAVIXRES_API static void* Allocate(std::size_t bytes, std::size_t alignment);
  /// Frees a block that Allocate gave for the same `bytes` and `alignment`;
  /// a null block is ignored.
  TAVIXRES_API static void Free(void* block, std::size_t bytes, std::size_t alignment) noexcept;
};

/// An ordered sequence holding its elements by value, with the interface and
/// the semantics of std::vector (no allocator parameter), one growth rule and
/// a fixed limit of MaxSize elements.
///
/// - Growth: whenever an operation needs room for more than the capacity, the
///   new capacity is the old one plus half of it, or what is needed when that
///   is more, or exactly what is needed once half more would pass MaxSize.
///   Appends one at a time give 1, 2, 3, 4, 6, 9, 13, 19, 28, ...; insert,
///   resize, assign and copy assignment grow the same way; reserve(n) takes
///   exactly n. The capacity never shrinks but by shrink_to_fit(), swap() and
///   moves; clear(), erase(), pop_back() and a shrinking resize() keep it.
/// - Limit: max_size() is MaxSize. An operation that would pass it throws
///   std::length_error("vector<T> too long") before it allocates or touches
///   anything. at() past the end throws std::out_of_range("invalid vector<T>
///   subscript").
/// - Growth copies every element into new storage and releases the old only
///   when all copies are made, so when it fails (storage refused, or a copy
///   throwing) the sequence keeps its elements, size and capacity. An argument
///   that is one of the sequence's own elements stays valid throughout:
///   push_back(s[0]), insert(p, n, s[0]) and resize(n, s[0]) are safe.
/// - Strong guarantee: every operation that grows, and every append at the
///   end with room (push_back, emplace_back, resize, insert at end()).
///   Elsewhere the guarantee is std::vector's, basic: insert and emplace with
///   room construct the new elements at the end and rotate them into place;
///   assign and copy assignment with room assign over the elements kept;
///   erase moves later elements down by assignment. When an element's copy,
///   assignment or swap throws there, the sequence stays valid and leaks
///   nothing, but which values it holds is unspecified.
/// - Storage comes from TavSequenceStorage, aligned for T.
/// - Iterators are pointers. Growth invalidates all of them; otherwise an
///   operation invalidates those at and after the first position it changes.
/// - Comparisons are element-wise: == by size and elements, < lexicographic.
template <class T, std::size_t MaxSize>
class TavSequence {
  static_assert(MaxSize > 0 && MaxSize <= SIZE_MAX / sizeof(T), "storage size must fit");

  template <class It>
  using IteratorCategory = typename std::iterator_traits<It>::iterator_category;
  template <class It>
  using RequireInputIterator =
      std::enable_if_t<std::is_convertible<IteratorCategory<It>, std::input_iterator_tag>::value>;

 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  // Construction and assignment. A constructor from a count, a copy or a
  // forward range takes exactly the room it fills (the copy: the source's
  // size); one from a single-pass range cannot count it first and appends one
  // element at a time, so it leaves the capacity of the growth rule (five
  // elements: 6). Each delegates to the default constructor, so that the
  // destructor cleans up after one that throws once it has begun to fill.

  TavSequence() noexcept = default;
  /// `n` value-initialised elements.
  explicit TavSequence(size_type n) : TavSequence() { resize(n); }
  TavSequence(size_type n, const T& value) : TavSequence() { AppendMade(n, CopiesOf(value)); }
  template <class InputIt, class = RequireInputIterator<InputIt>>
  TavSequence(InputIt first, InputIt last) : TavSequence() {
    if constexpr (IsForward<InputIt>()) {
      AppendMade(CountOf(first, last), CopiesFrom(first));
    } else {
      for (; first != last; ++first) emplace_back(*first);
    }
  }
  TavSequence(std::initializer_list<T> values) : TavSequence(values.begin(), values.end()) {}
  TavSequence(const TavSequence& other) : TavSequence(other.begin(), other.end()) {}
  TavSequence(TavSequence&& other) noexcept
      : _data(std::exchange(other._data, nullptr)),
        _size(std::exchange(other._size, 0)),
        _capacity(std::exchange(other._capacity, 0)) {}

  ~TavSequence() { Release(); }

  /// Keeps the target's storage when it has room; assigning a sequence to
  /// itself does nothing.
  TavSequence& operator=(const TavSequence& other) {
    if (this != &other) {
      const T* from = other.begin();
      AssignFrom(other._size, Reading(from));
    }
    return *this;
  }
  TavSequence& operator=(TavSequence&& other) noexcept {
    TavSequence moved(std::move(other));
    swap(moved);
    return *this;
  }
  TavSequence& operator=(std::initializer_list<T> values) {
    assign(values);
    return *this;
  }

  /// Replaces the elements with `n` copies of `value`, which must not be one
  /// of them.
  void assign(size_type n, const T& value) {
    AssignFrom(n, [&value]() -> const T& { return value; });
  }
  /// Replaces the elements with those of [first, last), which must not lie
  /// in this sequence.
  template <class InputIt, class = RequireInputIterator<InputIt>>
  void assign(InputIt first, InputIt last) {
    if constexpr (IsForward<InputIt>()) {
      AssignFrom(CountOf(first, last), Reading(first));
    } else {
      TavSequence incoming(first, last);  // gathered before anything changes
      assign(std::make_move_iterator(incoming.begin()), std::make_move_iterator(incoming.end()));
    }
  }
  void assign(std::initializer_list<T> values) { assign(values.begin(), values.end()); }

  // Element access. [], front() and back() check nothing.

  T& at(size_type i) { return _data[CheckedIndex(i)]; }
  const T& at(size_type i) const { return _data[CheckedIndex(i)]; }
  T& operator[](size_type i) noexcept { return _data[i]; }
  const T& operator[](size_type i) const noexcept { return _data[i]; }
  T& front() noexcept { return _data[0]; }
  const T& front() const noexcept { return _data[0]; }
  T& back() noexcept { return _data[_size - 1]; }
  const T& back() const noexcept { return _data[_size - 1]; }
  /// Null while the sequence has no storage.
  T* data() noexcept { return _data; }
  const T* data() const noexcept { return _data; }

  // Iterators.

  iterator begin() noexcept { return _data; }
  iterator end() noexcept { return _data + _size; }
  const_iterator begin() const noexcept { return _data; }
  const_iterator end() const noexcept { return _data + _size; }
  const_iterator cbegin() const noexcept { return _data; }
  const_iterator cend() const noexcept { return _data + _size; }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
  const_reverse_iterator crbegin() const noexcept { return rbegin(); }
  const_reverse_iterator crend() const noexcept { return rend(); }

  // Size and capacity.

  bool empty() const noexcept { return _size == 0; }
  size_type size() const noexcept { return _size; }
  static constexpr size_type max_size() noexcept { return MaxSize; }
  size_type capacity() const noexcept { return _capacity; }
  /// Grows to a capacity of exactly `n` when it is less; otherwise nothing.
  void reserve(size_type n) {
    if (n > MaxSize) TooLong();
    if (n > _capacity) Regrow(n, _size, 0, kMakeNone);
  }
  /// Gives back the room beyond the size.
  void shrink_to_fit() {
    if (_capacity == _size) return;
    if (_size == 0) {
      TavSequence().swap(*this);
    } else {
      Regrow(_size, _size, 0, kMakeNone);
    }
  }

  // Modifiers.

  /// Destroys every element; the storage stays.
  void clear() noexcept {
    Destroy(begin(), end());
    _size = 0;
  }

  /// Copies `value` before any storage is replaced, then appends the copy.
  void push_back(const T& value) {
    if (_size < _capacity) {
      ::new (static_cast<void*>(_data + _size)) T(value);
      ++_size;
    } else {
      GrowAndAppend(value);
    }
  }
  void push_back(T&& value) { emplace_back(std::move(value)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    AppendMade(1, Constructing(std::forward<Args>(args)...));
    return back();
  }
  void pop_back() noexcept {
    --_size;
    _data[_size].~T();
  }

  /// Each insert returns the position of the first element inserted, or
  /// `position` when there is none.
  iterator insert(const_iterator position, const T& value) { return insert(position, 1, value); }
  iterator insert(const_iterator position, T&& value) {
    return emplace(position, std::move(value));
  }
  iterator insert(const_iterator position, size_type n, const T& value) {
    return InsertMade(position, n, CopiesOf(value));
  }
  /// [first, last) must not lie in this sequence.
  template <class InputIt, class = RequireInputIterator<InputIt>>
  iterator insert(const_iterator position, InputIt first, InputIt last) {
    if constexpr (IsForward<InputIt>()) {
      return InsertMade(position, CountOf(first, last), CopiesFrom(first));
    } else {
      TavSequence incoming(first, last);  // gathered before anything changes
      return insert(position, std::make_move_iterator(incoming.begin()),
                    std::make_move_iterator(incoming.end()));
    }
  }
  iterator insert(const_iterator position, std::initializer_list<T> values) {
    return insert(position, values.begin(), values.end());
  }
  template <class... Args>
  iterator emplace(const_iterator position, Args&&... args) {
    return InsertMade(position, 1, Constructing(std::forward<Args>(args)...));
  }

  /// Removes [first, last): later elements move down by assignment and the
  /// surplus at the end is destroyed. Returns the position after the gap.
  iterator erase(const_iterator first, const_iterator last) {
    iterator gap = begin() + (first - begin());
    if (first == last) return gap;
    iterator newEnd = std::copy(gap + (last - first), end(), gap);
    Destroy(newEnd, end());
    _size = static_cast<size_type>(newEnd - begin());
    return gap;
  }
  iterator erase(const_iterator position) { return erase(position, position + 1); }

  /// Shrinks by destroying the last elements, or grows by value-initialised
  /// ones (or copies of `value`).
  void resize(size_type n) { Resize(n, Constructing()); }
  void resize(size_type n, const T& value) { Resize(n, CopiesOf(value)); }

  void swap(TavSequence& other) noexcept {
    std::swap(_data, other._data);
    std::swap(_size, other._size);
    std::swap(_capacity, other._capacity);
  }

 private:
  // How it is done. New elements are made by a "make": a callable that
  // constructs the next element in the raw storage it is given, called once
  // per element, in order. The operations differ only in the make they pass
  // and in where the elements go: AppendMade (after the last), InsertMade
  // (anywhere), AssignFrom (in place of all); each grows through Regrow.

  template <class It>
  static constexpr bool IsForward() {
    return std::is_convertible<IteratorCategory<It>, std::forward_iterator_tag>::value;
  }

  [[noreturn]] static void TooLong() { throw std::length_error("vector<T> too long"); }

  size_type CheckedIndex(size_type i) const {
    if (i >= _size) throw std::out_of_range("invalid vector<T> subscript");
    return i;
  }

  // The size after adding `more` elements; past the limit, the length error.
  size_type Needed(size_type more) const {
    if (more > MaxSize - _size) TooLong();
    return _size + more;
  }

  template <class ForwardIt>
  static size_type CountOf(ForwardIt first, ForwardIt last) {
    const auto n = static_cast<size_type>(std::distance(first, last));
    if (n > MaxSize) TooLong();
    return n;
  }

  // A "next" that returns the element at `it` and steps past it.
  template <class It>
  static auto Reading(It& it) {
    return [&it]() -> decltype(auto) { return *it++; };
  }

  // Makes: each element from `args`; copies of what `next()` returns in turn;
  // copies of `value`; copies of the elements from `it` on.
  template <class... Args>
  static auto Constructing(Args&&... args) {
    return
        [&args...](T* where) { ::new (static_cast<void*>(where)) T(std::forward<Args>(args)...); };
  }
  template <class Next>
  static auto Copying(Next next) {
    return [next](T* where) mutable { ::new (static_cast<void*>(where)) T(next()); };
  }
  static auto CopiesOf(const T& value) {
    return Copying([&value]() -> const T& { return value; });
  }
  template <class It>
  static auto CopiesFrom(It& it) {
    return Copying(Reading(it));
  }
  static constexpr auto kMakeNone = [](T*) {};

  static T* Allocate(size_type n) {
    return static_cast<T*>(TavSequenceStorage::Allocate(n * sizeof(T), alignof(T)));
  }
  static void Free(T* block, size_type n) noexcept {
    TavSequenceStorage::Free(block, n * sizeof(T), alignof(T));
  }

  static void Destroy(T* first, T* last) noexcept {
    for (; first != last; ++first) first->~T();
  }

  void Release() noexcept {
    Destroy(begin(), end());
    Free(_data, _capacity);
  }

  // Old capacity plus half of it, but at least `needed`; exactly `needed`
  // once adding half would pass the limit.
  static size_type GrownCapacity(size_type capacity, size_type needed) noexcept {
    if (capacity > MaxSize - capacity / 2) return needed;
    const size_type grown = capacity + capacity / 2;
    return grown < needed ? needed : grown;
  }

  // New storage being filled from its start. Until it is handed over, its
  // destructor destroys what was built and frees it, so that a failure on
  // the way leaves nothing behind.
  class Fresh {
   public:
    explicit Fresh(size_type capacity)
        : _first(Allocate(capacity)), _last(_first), _capacity(capacity) {}
    ~Fresh() {
      if (_first == nullptr) return;
      Destroy(_first, _last);
      Free(_first, _capacity);
    }
    Fresh(const Fresh&) = delete;
    Fresh& operator=(const Fresh&) = delete;

    template <class Make>
    void Build(size_type n, Make& make) {
      for (; n != 0; --n, ++_last) make(_last);
    }
    void CopyFrom(const T* first, const T* last) {
      for (; first != last; ++first, ++_last) ::new (static_cast<void*>(_last)) T(*first);
    }
    size_type Size() const noexcept { return static_cast<size_type>(_last - _first); }
    T* HandOver() noexcept { return std::exchange(_first, nullptr); }

   private:
    T* _first;
    T* _last;  // [_first, _last) are built
    size_type _capacity;
  };

  // The one way to new storage, of `capacity`: the elements before `index`
  // are copied into it, then `make` builds `n` new ones, then the rest are
  // copied. The old elements are destroyed and their storage freed only
  // when all is built, so arguments that refer to them stay valid.
  template <class Make>
  void Regrow(size_type capacity, size_type index, size_type n, Make& make) {
    Fresh fresh(capacity);
    fresh.CopyFrom(begin(), begin() + index);
    fresh.Build(n, make);
    fresh.CopyFrom(begin() + index, end());
    const size_type size = fresh.Size();
    Release();
    _data = fresh.HandOver();
    _size = size;
    _capacity = capacity;
  }

  // Constructs `n` elements after the last one; when one throws, those this
  // call made are destroyed again and the size is as it was.
  template <class Make>
  void AppendInRoom(size_type n, Make& make) {
    const size_type size = _size;
    try {
      for (; n != 0; --n, ++_size) make(_data + _size);
    } catch (...) {
      Destroy(begin() + size, end());
      _size = size;
      throw;
    }
  }

  // `n` elements made after the last one: in place when there is room.
  template <class Make>
  void AppendMade(size_type n, Make make) {
    const size_type needed = Needed(n);
    if (needed > _capacity) {
      Regrow(GrownCapacity(_capacity, needed), _size, n, make);
    } else {
      AppendInRoom(n, make);
    }
  }

  // `n` elements made at `position`: without room, in new storage between
  // the copies of the elements around them; with room, after the last
  // element, and then rotated into place.
  template <class Make>
  iterator InsertMade(const_iterator position, size_type n, Make make) {
    const auto index = static_cast<size_type>(position - cbegin());
    const size_type needed = Needed(n);
    if (needed > _capacity) {
      Regrow(GrownCapacity(_capacity, needed), index, n, make);
    } else {
      AppendInRoom(n, make);
      std::rotate(begin() + index, end() - n, end());
    }
    return begin() + index;
  }

  template <class Make>
  void Resize(size_type n, Make make) {
    if (n > MaxSize) TooLong();
    if (n <= _size) {
      Destroy(begin() + n, end());
      _size = n;
    } else {
      AppendMade(n - _size, make);
    }
  }

  // The elements become the `n` that `next()` returns in turn. With room,
  // the first are assigned over the elements there and the rest constructed,
  // or the surplus destroyed; without room, all are built in new storage
  // before the old is released.
  template <class Next>
  void AssignFrom(size_type n, Next next) {
    if (n > MaxSize) TooLong();
    auto make = Copying(next);
    if (n > _capacity) {
      TavSequence fresh;
      fresh.Regrow(GrownCapacity(_capacity, n), 0, n, make);
      swap(fresh);
      return;
    }
    const size_type kept = std::min(n, _size);
    for (size_type i = 0; i < kept; ++i) _data[i] = next();
    if (n <= _size) {
      Destroy(begin() + n, end());
      _size = n;
    } else {
      AppendInRoom(n - _size, make);
    }
  }

  void GrowAndAppend(const T& value) {
    const size_type needed = Needed(1);
    const T copy(value);  // `value` may live in the storage about to be replaced
    auto make = CopiesOf(copy);
    Regrow(GrownCapacity(_capacity, needed), _size, 1, make);
  }

  T* _data = nullptr;
  size_type _size = 0;      // _size <= _capacity <= MaxSize
  size_type _capacity = 0;  // elements of room at _data
};

template <class T, std::size_t M>
void swap(TavSequence<T, M>& a, TavSequence<T, M>& b) noexcept {
  a.swap(b);
}

template <class T, std::size_t M>
bool operator==(const TavSequence<T, M>& a, const TavSequence<T, M>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
template <class T, std::size_t M>
bool operator!=(const TavSequence<T, M>& a, const TavSequence<T, M>& b) {
  return !(a == b);
}
template <class T, std::size_t M>
bool operator<(const TavSequence<T, M>& a, const TavSequence<T, M>& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}
template <class T, std::size_t M>
bool operator>(const TavSequence<T, M>& a, const TavSequence<T, M>& b) {
  return b < a;
}
template <class T, std::size_t M>
bool operator<=(const TavSequence<T, M>& a, const TavSequence<T, M>& b) {
  return !(b < a);
}
template <class T, std::size_t M>
bool operator>=(const TavSequence<T, M>& a, const TavSequence<T, M>& b) {
  return !(a < b);
}

#endif  // TAVKSEQ_H
