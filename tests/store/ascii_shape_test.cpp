// The shape checks of territories, digests and ids: length, character class and case.
#include "utils/ascii_shape.h"

#include <gtest/gtest.h>

#include <string>

namespace quelvo {
namespace {

// The count is the length asked for, not the length of the text, so a row can pair the two
// wrongly: "0a9" with 4 has good characters and still fails.
struct ShapeCase {
  std::string text;
  size_t count;
  bool upperLetters;
  bool lowerHex;
};

TEST(AsciiShape, LettersAndDigestsHoldTheirLengthAndCase) {
  const ShapeCase cases[] = {
      {"DE", 2, true, false},    {"DEU", 2, false, false}, {"De", 2, false, false},
      {"D1", 2, false, false},   {"0a9f", 4, false, true}, {"0A9F", 4, false, false},
      {"0a9g", 4, false, false}, {"0a9", 4, false, false}, {"ab", 2, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isUpperLetters(c.text, c.count), c.upperLetters) << c.text;
    EXPECT_EQ(isLowerHex(c.text, c.count), c.lowerHex) << c.text;
  }
}

// Digits in either case pass here, unlike in isLowerHex, which refuses "0A9F".
TEST(AsciiShape, UuidTextNeedsItsHyphensInPlace) {
  EXPECT_TRUE(isUuidText("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
  EXPECT_TRUE(isUuidText("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
  EXPECT_FALSE(isUuidText("3f2504e04f8911d39a0c0305e82c3301"));
  // Still 36 characters with four hyphens, but one has moved to the end, so checking the length
  // and counting hyphens would not catch it.
  EXPECT_FALSE(isUuidText("3f2504e0-4f8911d3-9a0c-0305e82c3301-"));
  EXPECT_FALSE(isUuidText("3g2504e0-4f89-11d3-9a0c-0305e82c3301"));
  // A final line break makes 37 characters; a pattern whose end tolerates one would let it
  // through.
  EXPECT_FALSE(isUuidText("3f2504e0-4f89-11d3-9a0c-0305e82c3301\n"));
}

}  // namespace
}  // namespace quelvo
