/*
 * Lines up tab-separated text in columns. alignColumns cuts the text into lines of cells, and a
 * Formatter then finds runs of neighbouring lines that share a column, recursing one column deeper
 * for each run and padding cells once their widths are known. The last cell of a line belongs to
 * no column and sets no width. run moves the output out, so a Formatter serves one run, and
 * endsWithNewline_ must be set before it.
 */
#include "internal/base/tabwriter.h"

#include <vector>

namespace quelvovpn::base {
namespace {

struct Cell {
  std::string text;
  int width = 0;
};
using Line = std::vector<Cell>;

// Counts the bytes that are not UTF-8 continuations, so a two-byte character adds one to the
// width.
int runeCount(std::string_view s) {
  int n = 0;
  for (const char c : s) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

class Formatter {
 public:
  Formatter(std::vector<Line> lines, int minWidth, int padding, char padChar)
      : lines_(std::move(lines)), minWidth_(minWidth), padding_(padding), padChar_(padChar) {}

  std::string run() {
    format(0, static_cast<int>(lines_.size()));
    return std::move(out_);
  }

 private:
  void writeLines(int from, int to) {
    for (int i = from; i < to; ++i) {
      const Line& line = lines_[i];
      for (std::size_t j = 0; j < line.size(); ++j) {
        const Cell& c = line[j];
        out_ += c.text;
        // widths_ covers only the columns of the enclosing blocks; cells past it, including the
        // last cell of a line, get no padding.
        if (j < widths_.size())
          out_.append(static_cast<std::size_t>(std::max(0, widths_[j] - c.width)), padChar_);
      }
      // The last line gets a line break only if the text had one.
      if (i + 1 < static_cast<int>(lines_.size()) || endsWithNewline_) out_ += '\n';
    }
  }

  // On entry widths_ holds the widths of the columns to the left, valid for all lines from line0
  // up to but not including line1; its size is the column handled now.
  void format(int line0, int line1) {
    const std::size_t column = widths_.size();
    for (int current = line0; current < line1; ++current) {
      if (column + 1 >= lines_[current].size()) continue;
      // A cell in this column starts a block: print the lines before it, then size the block.
      writeLines(line0, current);
      line0 = current;
      int width = minWidth_;
      for (; current < line1; ++current) {
        const Line& line = lines_[current];
        // A line without this column ends the block, so tables separated by a line without tabs
        // get their widths independently.
        if (column + 1 >= line.size()) break;
        // For "a\tb" above "ccc\td" with padding 2 and minimum width 0, the width is max(1 + 2, 3
        // + 2) = 5, so "a" gets four pad characters and "ccc" two.
        width = std::max(width, line[column].width + padding_);
      }
      widths_.push_back(width);
      format(line0, current);
      // The width applies to this block only and must go before the next block is measured.
      widths_.pop_back();
      line0 = current;
      --current;  // the loop's ++ moves on to the line that ended the block
    }
    // Writes the lines left after the last block; with no block at all, that is the whole range.
    writeLines(line0, line1);
  }

 public:
  bool endsWithNewline_ = false;

 private:
  std::vector<Line> lines_;
  int minWidth_;
  int padding_;
  char padChar_;
  std::vector<int> widths_;
  std::string out_;
};

}  // namespace

std::string alignColumns(std::string_view text, int minWidth, int padding, char padChar) {
  std::vector<Line> lines;
  bool endsWithNewline = !text.empty() && text.back() == '\n';
  // The final line break is removed so it does not produce an extra empty line. A text of just
  // "\n" still yields one empty line, while an empty text returns early.
  if (endsWithNewline) text.remove_suffix(1);
  if (text.empty() && !endsWithNewline) return "";
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      std::string_view raw = text.substr(start, i - start);
      Line line;
      std::size_t cs = 0;
      for (std::size_t k = 0; k <= raw.size(); ++k) {
        // The end of the line closes a cell too, so a trailing tab yields an empty last cell and
        // makes the cell before it part of a column.
        if (k == raw.size() || raw[k] == '\t') {
          Cell c{std::string(raw.substr(cs, k - cs)), 0};
          c.width = runeCount(c.text);
          line.push_back(std::move(c));
          cs = k + 1;
        }
      }
      lines.push_back(std::move(line));
      start = i + 1;
    }
  }
  Formatter f(std::move(lines), minWidth, padding, padChar);
  f.endsWithNewline_ = endsWithNewline;
  return f.run();
}

void TabWriter::flush() {
  out_ << alignColumns(buf_, minWidth_, padding_);
  // Without the clear, rows already written would appear again. Columns therefore line up only
  // among rows of the same flush.
  buf_.clear();
}

}  // namespace quelvovpn::base
