// stresep.hpp - the tokens of a string as a C++ range, split in place by
// stresep() as the loop advances.
//
//   char line[] = "alpha,be\\,ta,,gamma";
//   for (char *token : stresep_tokens(line, ",", '\\'))
//     std::puts(token);         // "alpha", "be,ta", "", "gamma"
//
// The range is a thin, allocation-free wrapper over the cursor that stresep()
// takes: each step is one call, with the same results and edits to the buffer
// (see stresep.h). It is a single-pass input range: begin() takes the first
// token, so call it once. After an early exit from the loop, rest() is the
// part of the string not yet split. The string and delimiter set must outlive
// the loop.
#ifndef STRESEP_HPP
#define STRESEP_HPP

#include <stresep.h>

#include <cstddef>
#include <iterator>

class stresep_tokens {
public:
  // Splits `string`, a writable NUL-terminated string (or null, for no
  // tokens), at the bytes of `delim`, with `esc` as the escape (0 for none).
  constexpr stresep_tokens(char *string, const char *delim, int esc = 0) noexcept
      : cursor_(string), delim_(delim), esc_(esc) {}

  class iterator {
  public:
    using iterator_concept = std::input_iterator_tag;
    using value_type = char *;
    using difference_type = std::ptrdiff_t;

    constexpr iterator() noexcept = default;

    // The current token, NUL-terminated in place.
    constexpr char *operator*() const noexcept { return range_->token_; }
    iterator &operator++() noexcept {
      range_->next();
      return *this;
    }
    void operator++(int) noexcept { ++*this; }

    friend constexpr bool operator==(const iterator &it, std::default_sentinel_t) noexcept {
      return it.done();
    }

  private:
    friend class stresep_tokens;
    constexpr explicit iterator(stresep_tokens *range) noexcept : range_(range) {}
    constexpr bool done() const noexcept { return range_->token_ == nullptr; }

    stresep_tokens *range_ = nullptr;
  };

  iterator begin() noexcept {
    next();
    return iterator(this);
  }
  constexpr std::default_sentinel_t end() const noexcept { return {}; }

  // What is left to split: the cursor, null once the string is used up.
  constexpr char *rest() const noexcept { return cursor_; }

private:
  void next() noexcept { token_ = _stresep(&cursor_, delim_, esc_); }

  char *cursor_;
  const char *delim_;
  int esc_;
  char *token_ = nullptr;
};

#endif // STRESEP_HPP
