// A stream's buffer that hands over a text `n` bytes an underflow, its get
// area holding no more: a reader over it meets every boundary a slow source
// can give it. Header-only, and relying on nothing but the standard library,
// for the tests and the fuzz targets alike.
#ifndef TAVTEST_PIECES_H
#define TAVTEST_PIECES_H

#include <algorithm>
#include <cstddef>
#include <streambuf>
#include <string>
#include <utility>

namespace tavtest {

class PieceBuffer : public std::streambuf {
 public:
  PieceBuffer(std::string text, std::size_t n) : _text(std::move(text)), _n(n) {}

 protected:
  int_type underflow() override {
    if (_next == _text.size()) return traits_type::eof();
    char* p = &_text[_next];
    const std::size_t n = std::min(_n, _text.size() - _next);
    _next += n;
    setg(p, p, p + n);
    return traits_type::to_int_type(*p);
  }

 private:
  std::string _text;
  std::size_t _n;
  std::size_t _next = 0;
};

}  // namespace tavtest

#endif  // TAVTEST_PIECES_H
