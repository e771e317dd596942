/*
 * Checks base64 encoding and decoding for the standard and URL-safe alphabets and for required,
 * optional and forbidden padding. Decoding is strict: a text is either the one proper spelling
 * under the chosen rules or gives nullopt, and a table of cases holds one reason for refusal after
 * another.
 */
#include "foundation/base64.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

using A = Base64Alphabet;
using P = Base64Padding;

TEST(Base64, EncodesBothAlphabetsWithAndWithoutPadding) {
  EXPECT_EQ(base64Encode(""), "");
  EXPECT_EQ(base64Encode("f"), "Zg==");
  EXPECT_EQ(base64Encode("fo"), "Zm8=");
  EXPECT_EQ(base64Encode("foo"), "Zm9v");
  EXPECT_EQ(base64Encode("foob", A::standard, false), "Zm9vYg");
  // These three bytes split into the six-bit values 62, 63, 62, 63, the two places where the
  // alphabets differ.
  EXPECT_EQ(base64Encode("\xfb\xff\xbf"), "+/+/");
  EXPECT_EQ(base64Encode("\xfb\xff\xbf", A::urlSafe), "-_-_");
  // 256 bytes are 85 groups of three and one byte over, so the round trips also cover a short
  // final group, with padding and without.
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }();
  EXPECT_EQ(base64Decode(base64Encode(all)), all);
  EXPECT_EQ(base64Decode(base64Encode(all, A::urlSafe, false), A::urlSafe, P::forbidden), all);
}

struct DecodeCase {
  const char* text;
  A alphabet;
  P padding;
  // nullopt means refused, which is distinct from an empty string, the valid result for empty
  // text.
  std::optional<std::string> expected;
};

TEST(Base64, DecodesStrictly) {
  const DecodeCase cases[] = {
      {"", A::standard, P::required, ""},
      {"Zm9vYmFy", A::standard, P::required, "foobar"},
      {"Zm9vYg==", A::standard, P::required, "foob"},
      {"Zm9vYmE=", A::standard, P::required, "fooba"},
      // padding modes
      {"Zm9vYg", A::standard, P::required, std::nullopt},
      {"Zm9vYg", A::standard, P::optional, "foob"},
      {"Zm9vYg==", A::standard, P::optional, "foob"},
      {"Zm9vYg=", A::standard, P::optional, std::nullopt},  // partial padding
      {"Zm9vYg==", A::standard, P::forbidden, std::nullopt},
      {"Zm9vYg", A::standard, P::forbidden, "foob"},
      {"Zm9v====", A::standard, P::required, std::nullopt},  // padding where none is due
      {"=", A::standard, P::optional, std::nullopt},
      {"Z", A::standard, P::optional, std::nullopt},  // one character holds no byte
      {"Zm9vY", A::standard, P::optional, std::nullopt},
      // stray characters
      {"Zm9v\n", A::standard, P::required, std::nullopt},
      {"Zm 9v", A::standard, P::required, std::nullopt},
      {"Zm=9v", A::standard, P::required, std::nullopt},
      {"Zm9v*A==", A::standard, P::required, std::nullopt},
      // alphabets do not mix
      {"+/+/", A::standard, P::required, "\xfb\xff\xbf"},
      {"-_-_", A::urlSafe, P::required, "\xfb\xff\xbf"},
      {"-_-_", A::standard, P::required, std::nullopt},
      {"+/+/", A::urlSafe, P::required, std::nullopt},
      // non-zero unused bits: a second spelling of the same bytes
      {"Zh==", A::standard, P::required, std::nullopt},
      {"Zm9=", A::standard, P::required, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64Decode(c.text, c.alphabet, c.padding), c.expected) << "text: " << c.text;
  }
  // An embedded NUL byte is a stray character too (not cut off by a C string).
  EXPECT_EQ(base64Decode(std::string_view("Zm9v\0AAA", 8)), std::nullopt);
}

}  // namespace
}  // namespace quelvo
