// SPDX-License-Identifier: BSD-2-Clause
// Pages of memory with inaccessible pages around them, so that a read or a
// write one byte out of bounds faults at once.
#ifndef STRESEP_TESTS_GUARDED_PAGES_HPP
#define STRESEP_TESTS_GUARDED_PAGES_HPP

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

class GuardedPages {
public:
  // `count` read-write pages, with an inaccessible page before and after.
  explicit GuardedPages(std::size_t count)
      : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))), count_(count) {
    void *map = mmap(nullptr, (count_ + 2) * page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
      std::abort();
    base_ = static_cast<char *>(map);
    protect(0, count_, PROT_READ | PROT_WRITE);
  }
  GuardedPages(const GuardedPages &) = delete;
  GuardedPages &operator=(const GuardedPages &) = delete;
  ~GuardedPages() { munmap(base_, (count_ + 2) * page_); }

  std::size_t page_size() const { return page_; }
  // First byte of accessible page i; page(count) is the guard page after.
  char *page(std::size_t i) const { return base_ + (i + 1) * page_; }
  // Sets the protection of `n` accessible pages from page i.
  void protect(std::size_t i, std::size_t n, int prot) {
    if (mprotect(page(i), n * page_, prot) != 0)
      std::abort();
  }

  // Copies s and its NUL so that the NUL is the last accessible byte.
  char *place_before_guard(std::string_view s) {
    char *at = page(count_) - s.size() - 1;
    std::memcpy(at, s.data(), s.size());
    at[s.size()] = '\0';
    return at;
  }

  // Makes the last accessible page read-only, where it reads as zeros, and
  // copies s right before it: the page's first byte is the terminator, and
  // writing it faults. Needs at least two pages.
  char *place_before_read_only_page(std::string_view s) {
    protect(count_ - 1, 1, PROT_READ);
    char *at = page(count_ - 1) - s.size();
    std::memcpy(at, s.data(), s.size());
    return at;
  }

private:
  std::size_t page_;
  std::size_t count_;
  char *base_;
};

#endif
