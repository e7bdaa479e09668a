// SPDX-License-Identifier: BSD-2-Clause
// records - writes records that stresep-split reads back whole: its
// arguments as the fields of one record, or with none a small table. Each
// field is escaped for stresep-split's defaults (delimiter ",", escape "\"),
// newlines and CRs within it too; the fields are joined by commas and each
// record ends with LF.
//
//   $ records Ada 'London, UK' $'two\nlines' | stresep-split --json
//   ["Ada","London, UK","two\u000alines"]
#include <stresep.hpp>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Appends the fields as one record to out. No field here holds a NUL, the one
// byte that no record can hold (append() would return false).
void append_record(std::string &out, const std::vector<std::string_view> &fields) {
  static constexpr auto escaper = stresep_escaper::for_records(",", '\\');
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0)
      out += ',';
    escaper.append(out, fields[i]);
  }
  out += '\n';
}

} // namespace

int main(int argc, char **argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY); // LF as it is, not CRLF
#endif
  std::string out;
  if (argc > 1) {
    append_record(out, std::vector<std::string_view>(argv + 1, argv + argc));
  } else {
    append_record(out, {"name", "city", "note"});
    append_record(out, {"Ada", "London, UK", "two\nlines"});
    append_record(out, {"Bob", "C:\\Users\\bob", "ends in a CR\r"});
    append_record(out, {"Chlo\xC3\xA9", "", "a CRLF\r\ninside"});
  }
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    std::perror("records");
    return 1;
  }
  return 0;
}
