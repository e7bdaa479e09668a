// SPDX-License-Identifier: BSD-2-Clause
// Pages of memory with inaccessible pages around them, so that a read or a
// write one byte out of bounds faults at once. POSIX: mmap and mprotect;
// Windows: VirtualAlloc and VirtualProtect.
#ifndef STRESEP_TESTS_GUARDED_PAGES_HPP
#define STRESEP_TESTS_GUARDED_PAGES_HPP

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

// The system's calls, each aborting on failure.
namespace guarded_pages_system {

enum class Access { none, read, read_write };

#if defined(_WIN32)
inline std::size_t page_size() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}
inline char *map_inaccessible(std::size_t size) {
  void *map = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
  if (map == nullptr)
    std::abort();
  return static_cast<char *>(map);
}
inline void unmap(char *at, std::size_t) {
  VirtualFree(at, 0, MEM_RELEASE);
}
inline void protect(char *at, std::size_t size, Access access) {
  const DWORD modes[] = {PAGE_NOACCESS, PAGE_READONLY, PAGE_READWRITE};
  DWORD old;
  if (!VirtualProtect(at, size, modes[static_cast<int>(access)], &old))
    std::abort();
}
#else
inline std::size_t page_size() {
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}
inline char *map_inaccessible(std::size_t size) {
  void *map = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED)
    std::abort();
  return static_cast<char *>(map);
}
inline void unmap(char *at, std::size_t size) {
  munmap(at, size);
}
inline void protect(char *at, std::size_t size, Access access) {
  const int modes[] = {PROT_NONE, PROT_READ, PROT_READ | PROT_WRITE};
  if (mprotect(at, size, modes[static_cast<int>(access)]) != 0)
    std::abort();
}
#endif

} // namespace guarded_pages_system

class GuardedPages {
public:
  using Access = guarded_pages_system::Access;

  // `count` read-write pages, with an inaccessible page before and after.
  explicit GuardedPages(std::size_t count)
      : page_(guarded_pages_system::page_size()), count_(count),
        base_(guarded_pages_system::map_inaccessible((count_ + 2) * page_)) {
    protect(0, count_, Access::read_write);
  }
  GuardedPages(const GuardedPages &) = delete;
  GuardedPages &operator=(const GuardedPages &) = delete;
  ~GuardedPages() { guarded_pages_system::unmap(base_, (count_ + 2) * page_); }

  std::size_t page_size() const { return page_; }
  // First byte of accessible page i; page(count) is the guard page after.
  char *page(std::size_t i) const { return base_ + (i + 1) * page_; }
  // Sets the protection of `n` accessible pages from page i.
  void protect(std::size_t i, std::size_t n, Access access) {
    guarded_pages_system::protect(page(i), n * page_, access);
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
    protect(count_ - 1, 1, Access::read);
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
