// TavSequence: the records' growable sequence of values.
#ifndef TAVKSEQ_H
#define TAVKSEQ_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

/// An ordered sequence holding its elements by value, with the growth rule
/// and the size limit of the records' wire form.
///
/// - Growth: a full sequence grows to its capacity plus half of it, at least
///   to what is needed, and exactly to what is needed once half more would
///   pass MaxSize: 1, 2, 3, 4, 6, 9, 13, 19, 28, ...
/// - Limit: an append past MaxSize throws std::length_error("vector<T> too
///   long") before anything is allocated or touched.
/// - push_back copies its argument before storage is replaced, so appending
///   one of the sequence's own elements is safe; when growth fails (storage
///   refused, or a copy throwing) the sequence keeps its elements, size and
///   capacity.
/// - clear() and erase() keep the storage; erase() moves later elements down
///   by assignment.
template <class T, std::size_t MaxSize>
class TavSequence {
  static_assert(MaxSize > 0 && MaxSize <= SIZE_MAX / sizeof(T), "storage size must fit");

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

  TavSequence() noexcept = default;

  TavSequence(const TavSequence& other) {
    if (other._size == 0) return;
    T* storage = Allocate(other._size);
    _size = CopyInto(storage, other.begin(), other.end());
    _data = storage;
    _capacity = other._size;
  }

  TavSequence(TavSequence&& other) noexcept
      : _data(std::exchange(other._data, nullptr)),
        _size(std::exchange(other._size, 0)),
        _capacity(std::exchange(other._capacity, 0)) {}

  /// Copies element by element; on failure the target is unchanged.
  TavSequence& operator=(const TavSequence& other) {
    if (this != &other) {
      TavSequence copy(other);
      swap(copy);
    }
    return *this;
  }

  TavSequence& operator=(TavSequence&& other) noexcept {
    TavSequence moved(std::move(other));
    swap(moved);
    return *this;
  }

  ~TavSequence() {
    Destroy(begin(), end());
    ::operator delete(static_cast<void*>(_data));
  }

  void swap(TavSequence& other) noexcept {
    std::swap(_data, other._data);
    std::swap(_size, other._size);
    std::swap(_capacity, other._capacity);
  }

  void push_back(const T& value) {
    if (_size < _capacity) {
      ::new (static_cast<void*>(_data + _size)) T(value);
      ++_size;
    } else {
      GrowAndAppend(value);
    }
  }

  /// Destroys every element; the storage stays.
  void clear() noexcept {
    Destroy(begin(), end());
    _size = 0;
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

  void pop_back() noexcept {
    --_size;
    _data[_size].~T();
  }

  size_type size() const noexcept { return _size; }
  size_type capacity() const noexcept { return _capacity; }
  static constexpr size_type max_size() noexcept { return MaxSize; }
  bool empty() const noexcept { return _size == 0; }

  T& operator[](size_type i) noexcept { return _data[i]; }
  const T& operator[](size_type i) const noexcept { return _data[i]; }
  T& front() noexcept { return _data[0]; }
  const T& front() const noexcept { return _data[0]; }
  T& back() noexcept { return _data[_size - 1]; }
  const T& back() const noexcept { return _data[_size - 1]; }
  T* data() noexcept { return _data; }
  const T* data() const noexcept { return _data; }

  iterator begin() noexcept { return _data; }
  iterator end() noexcept { return _data + _size; }
  const_iterator begin() const noexcept { return _data; }
  const_iterator end() const noexcept { return _data + _size; }
  const_iterator cbegin() const noexcept { return _data; }
  const_iterator cend() const noexcept { return _data + _size; }

 private:
  static T* Allocate(size_type n) { return static_cast<T*>(::operator new(n * sizeof(T))); }

  static void Destroy(T* first, T* last) noexcept {
    for (; first != last; ++first) first->~T();
  }

  // Copy-constructs [first, last) into raw storage at `to`. On an exception
  // the copies made so far are destroyed.
  static size_type CopyInto(T* to, const T* first, const T* last) {
    T* out = to;
    try {
      for (; first != last; ++first, ++out) ::new (static_cast<void*>(out)) T(*first);
    } catch (...) {
      Destroy(to, out);
      ::operator delete(static_cast<void*>(to));
      throw;
    }
    return static_cast<size_type>(out - to);
  }

  // Old capacity plus half of it, but at least `needed`; exactly `needed`
  // once adding half would pass the limit.
  static size_type GrownCapacity(size_type capacity, size_type needed) noexcept {
    if (capacity > MaxSize - capacity / 2) return needed;
    const size_type grown = capacity + capacity / 2;
    return grown < needed ? needed : grown;
  }

  void GrowAndAppend(const T& value) {
    if (_size == MaxSize) throw std::length_error("vector<T> too long");
    const T copy(value);  // `value` may live in the storage about to be replaced
    const size_type capacity = GrownCapacity(_capacity, _size + 1);
    T* fresh = Allocate(capacity);
    CopyInto(fresh, begin(), end());  // frees `fresh` itself when a copy throws
    try {
      ::new (static_cast<void*>(fresh + _size)) T(copy);
    } catch (...) {
      Destroy(fresh, fresh + _size);
      ::operator delete(static_cast<void*>(fresh));
      throw;
    }
    Destroy(begin(), end());
    ::operator delete(static_cast<void*>(_data));
    _data = fresh;
    ++_size;
    _capacity = capacity;
  }

  T* _data = nullptr;
  size_type _size = 0;      // _size <= _capacity <= MaxSize
  size_type _capacity = 0;  // elements of room at _data
};

#endif  // TAVKSEQ_H
