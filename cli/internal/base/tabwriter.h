#pragma once
// A column aligner with elastic tab stops: cells end at a tab, each column of a block of
// consecutive lines is as wide as its widest cell plus the padding, the text after the last tab
// of a line is not part of a column. Widths count characters (UTF-8 code points).
#include <ostream>
#include <string>
#include <string_view>

namespace quelvovpn::base {

std::string alignColumns(std::string_view text, int minWidth = 0, int padding = 2,
                         char padChar = ' ');

// Collects text and writes it aligned on flush().
class TabWriter {
 public:
  explicit TabWriter(std::ostream& out, int minWidth = 0, int padding = 2)
      : out_(out), minWidth_(minWidth), padding_(padding) {}
  TabWriter& operator<<(std::string_view s) {
    buf_ += s;
    return *this;
  }
  void write(std::string_view s) { buf_ += s; }
  void flush();

 private:
  std::ostream& out_;
  int minWidth_;
  int padding_;
  std::string buf_;
};

}  // namespace quelvovpn::base
