// SPDX-License-Identifier: BSD-2-Clause
// Reading records: the fields of each record as stresep() splits them, read
// field by field as the bytes arrive, so that a record is never held whole.
#ifndef STRESEP_SPLIT_READER_HPP
#define STRESEP_SPLIT_READER_HPP

#include <cstddef>
#include <string>
#include <string_view>

namespace stresep_split {

// Where the bytes come from.
class Source {
public:
  virtual ~Source() = default;
  // Reads up to n bytes to p: how many, 0 at the end, or -1 with errno set.
  virtual std::ptrdiff_t read(char *p, std::size_t n) = 0;
};

// A file descriptor, read as it is (EINTR retried).
class FdSource final : public Source {
public:
  explicit FdSource(int fd) : fd_(fd) {}
  std::ptrdiff_t read(char *p, std::size_t n) override;

private:
  int fd_;
};

// A string, handed out at most `chunk` bytes a read (the fuzz target cuts the
// input at random places this way).
class TextSource final : public Source {
public:
  explicit TextSource(std::string_view text, std::size_t chunk = static_cast<std::size_t>(-1))
      : text_(text), chunk_(chunk) {}
  std::ptrdiff_t read(char *p, std::size_t n) override;
  void set_chunk(std::size_t chunk) { chunk_ = chunk; }

private:
  std::string_view text_;
  std::size_t chunk_;
};

// Opens a file to read; -1, with errno set, if it cannot.
int open_input(const char *path);

// How records and fields are told apart.
struct Syntax {
  std::string delims = ","; // the delimiter bytes; none may be the escape
  char esc = '\\';          // '\0': none
  char end = '\n';          // ends a record: LF (lines) or NUL (-z)
};

// The records of a source and their fields, as stresep(record, delims, esc)
// gives them, the record being a line (an escaped LF is a byte of it, and a
// CR just before the LF that ends it is not, unless escaped) or with -z the
// bytes up to a NUL. A NUL byte ends a line's last field early: the rest of
// the line is passed over, and nul() tells.
//
// Memory: one buffer, read into in large blocks, that holds the field being
// read and what is read after it: a field that is passed over is never kept,
// and a longer field than the buffer grows it to about its own length.
class FieldReader {
public:
  // `buffer`: the bytes held to start with (0: enough for a field of 1 MiB;
  // the fuzz target takes a few, to grow the buffer often).
  FieldReader(Source &source, const Syntax &syntax, std::size_t buffer = 0);
  ~FieldReader();
  FieldReader(const FieldReader &) = delete;
  FieldReader &operator=(const FieldReader &) = delete;

  // Starts the next record (passing over what is left of this one); false at
  // the end of the input or on a read error.
  bool next_record();
  // The record's next field, its escapes removed, valid up to the next call;
  // false when the record has no field left.
  bool field(std::string_view &out);
  // Passes over up to n fields; returns how many it passed.
  std::size_t skip_fields(std::size_t n);
  // Passes over the rest of the record (after a NUL, the rest of the line):
  // then nul() and joined() are known.
  void skip_record();

  // The last field read held no byte that stops a scan (a delimiter, the
  // escape, CR, the terminator): it was read as it lies, no escape in it.
  bool plain() const { return plain_; }
  // Whether byte c stops a scan, so that a plain() field cannot hold it.
  bool stops(char c) const { return cls_[static_cast<unsigned char>(c)] != kByte; }
  // No field is left in the record.
  bool record_done() const { return done_; }
  // A field of the record ended at a delimiter: it has more than one.
  bool delimited() const { return delimited_; }
  // A NUL byte ended the line early.
  bool nul() const { return nul_; }
  // The escaped LFs of the record that were passed: lines joined to it.
  std::size_t joined() const { return joined_; }
  bool error() const { return error_; }

private:
  enum Class : unsigned char { kByte, kDelim, kEscape, kEnd, kNul, kCr };
  Class at(std::size_t i) const { return cls_[static_cast<unsigned char>(buf_[i])]; }
  std::size_t find_stop(std::size_t p) const;
  std::size_t count_delims(std::size_t &p, std::size_t n) const;
  void scan(bool keep);
  void skip_rest();
  void fill(bool keep);

  Source &source_;
  Class cls_[256] = {};
  char esc_;
  char end_byte_;
  bool lines_;    // records are lines: an unescaped CR before the LF is dropped
  bool cr_delim_; // a CR is also a delimiter
  // The bytes that stop a scan (those not kByte), when few enough to be
  // compared in lanes; 0 otherwise.
  static constexpr int kMaxStops = 8;
  // Each byte repeated in a 16-byte lane; unused lanes repeat the first.
  alignas(16) char stops_[kMaxStops][16] = {};
  int nstops_ = 0;
  alignas(16) char delims_[kMaxStops][16] = {};
  int ndelims_ = 0;
  char *buf_ = nullptr;
  std::size_t cap_ = 0;
  std::size_t pos_ = 0, end_ = 0;  // the next byte to read; the end of the data (a NUL there)
  std::size_t fstart_ = 0, w_ = 0; // the kept field: its bytes so far
  std::size_t nul_at_ = 0;         // the first NUL from here on (end_ if none), once known
  bool nul_known_ = false;
  bool eof_ = false, error_ = false;
  bool done_ = true, delimited_ = false, nul_ = false;
  bool plain_ = true;
  bool rest_ = false; // after a NUL, the rest of the line is still to be passed over
  std::size_t joined_ = 0;
};

} // namespace stresep_split

#endif
