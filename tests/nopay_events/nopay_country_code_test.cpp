#include "features/nopay/ui/nopay_country_code.h"

#include <gtest/gtest.h>

#include <string>

namespace quelvo {
namespace {

// A flag needs two ASCII letters; an event keeps any two characters, counted as UTF-8.
TEST(NopayCountryCode, FlagsTakeAsciiLettersEventsTakeTwoCharacters) {
  struct Case {
    std::string code;
    bool letters;
    bool chars;
  };
  const Case cases[] = {
      {"DE", true, true},       {"de", true, true},
      {"dE", true, true},       {"D1", false, true},
      {"DEU", false, false},    {"D", false, false},
      {"", false, false},       {"\u0420\u0423", false, true},  // two Cyrillic letters
      {"D\u00e9", false, true}, {"\u00e9", false, false},       // one character, two bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(npTwoLetterCode(c.code), c.letters) << c.code;
    EXPECT_EQ(npTwoCharCode(c.code), c.chars) << c.code;
  }
}

}  // namespace
}  // namespace quelvo
