#include "utils/whole_decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace quelvo {
namespace {

// Ids and ports are taken only when the whole text is the number: nothing before, after or
// beside it, and nothing the type cannot hold.
TEST(WholeDecimal, TakesOnlyATextThatIsTheNumberInFull) {
  struct Case {
    std::string_view text;
    std::optional<int> expected;
  };
  const Case cases[] = {
      {"42", 42},
      {"0", 0},
      {"007", 7},
      {"-3", -3},
      {"", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"5x", std::nullopt},
      {"4.0", std::nullopt},
      {"-", std::nullopt},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(wholeDecimal<int>(c.text), c.expected) << c.text;
}

TEST(WholeDecimal, ReadsTheWholeRangeOfAWiderType) {
  EXPECT_EQ(wholeDecimal<int64_t>("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(wholeDecimal<int64_t>("9223372036854775808"), std::nullopt);
  // A NUL inside the text ends nothing early: the text is not a number.
  EXPECT_EQ(wholeDecimal<int64_t>(std::string_view("12\0"
                                                   "3",
                                                   4)),
            std::nullopt);
}

// Ports and notice ids keep both ends of their range and nothing past them.
TEST(WholeDecimal, WithinARangeKeepsBothEnds) {
  EXPECT_EQ(wholeDecimalWithin(std::string_view("1"), 1, 65535), 1);
  EXPECT_EQ(wholeDecimalWithin(std::string_view("65535"), 1, 65535), 65535);
  EXPECT_EQ(wholeDecimalWithin(std::string_view("0"), 1, 65535), std::nullopt);
  EXPECT_EQ(wholeDecimalWithin(std::string_view("65536"), 1, 65535), std::nullopt);
  EXPECT_EQ(wholeDecimalWithin(std::string_view("8x"), 1, 65535), std::nullopt);
}

}  // namespace
}  // namespace quelvo
