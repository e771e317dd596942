// QR codes drawn in the terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/termqr/render.h"

namespace quelvovpn::test {
namespace {

// Text after the last line feed is not returned, but it fails the expectation inside, so a
// renderer that forgets the final line feed is noticed by every test that uses this helper. An
// empty string gives no lines and passes.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(s.substr(start, nl - start));
  EXPECT_EQ(start, s.size()) << "every line ends with a line feed";
  return out;
}

TEST(TermQR, LevelMPicksTheSmallestSymbolWithAQuietZone) {
  // Level M holds 14 bytes in the 21-module symbol; a 15th byte needs the 25-module one.
  const struct {
    std::string text;
    std::size_t modules;
  } cases[] = {{std::string(14, 'a'), 21}, {std::string(15, 'a'), 25}};
  for (const auto& c : cases) {
    const auto text = lines(*termqr::Render(c.text, termqr::Style::Text));
    // Four quiet modules on each side add 8: 21 becomes 29 lines and 25 becomes 33. It is an
    // assertion that stops the test because text[4] is read below.
    ASSERT_EQ(text.size(), c.modules + 8);
    EXPECT_EQ(text.front(), std::string(2 * (c.modules + 8), ' '));  // quiet zone
    EXPECT_EQ(text[4].substr(0, 8), "        ");
    EXPECT_EQ(text[4].substr(8, 14), "##############");  // the finder pattern's top edge

    const auto full = lines(*termqr::Render(c.text, termqr::Style::FullBlocks));
    // substr counts bytes. The quiet zone is 8 one-byte blanks, and each block character takes
    // three bytes in UTF-8, so 6 bytes are one dark module.
    EXPECT_EQ(full[4].substr(8, 6), "\u2588\u2588");
  }
}

TEST(TermQR, HalfBlocksPairTheRowsAndLeaveTheLastOneUpperOnly) {
  const auto half = lines(*termqr::Render("https://q.t/x", termqr::Style::HalfBlocks));
  const auto text = lines(*termqr::Render("https://q.t/x", termqr::Style::Text));
  ASSERT_EQ(text.size(), 29u);  // 21 modules and the quiet zone
  ASSERT_EQ(half.size(), 15u);
  for (std::size_t row = 0; row < half.size(); ++row) {
    std::string expected;
    for (std::size_t col = 0; col < 29; ++col) {
      const bool up = text[2 * row].substr(2 * col, 2) == "##";
      const bool down = 2 * row + 1 < text.size() && text[2 * row + 1].substr(2 * col, 2) == "##";
      expected += up && down ? "\u2588" : up ? "\u2580" : down ? "\u2584" : " ";
    }
    EXPECT_EQ(half[row], expected) << "line " << row;
  }
}

TEST(TermQR, TextTooLongForAnySymbolIsAnError) {
  // Even the largest QR symbol holds fewer than 3000 bytes, so 5000 must come back as an error and
  // not as a cut code.
  EXPECT_FALSE(termqr::Render(std::string(5000, 'x'), termqr::Style::HalfBlocks).ok());
}

}  // namespace
}  // namespace quelvovpn::test
