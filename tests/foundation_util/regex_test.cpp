/*
 * Checks the regex wrapper: compile errors returned as values, groups and offsets, replacement,
 * invalid UTF-8 and copying. Most tests compile a pattern and run it on a short text; compile()
 * returns a result that has to be unwrapped before use.
 */
#include "foundation/regex.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

TEST(Regex, CompileErrorsAreValues) {
  auto bad = Regex::compile("(unclosed");
  ASSERT_FALSE(bad);
  EXPECT_FALSE(bad.error().message.empty());
  // The explicit length carries the NUL into the pattern, which is refused rather than cut to "a".
  EXPECT_FALSE(Regex::compile(std::string_view("a\0b", 3)));
}

TEST(Regex, MatchesWithGroupsOffsetsAndNames) {
  auto re = Regex::compile(R"((?<key>\w+)=(\d+)?)").value();
  const auto all = re.matchAll("a=1 b= c=33");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].text(), "a=1");
  EXPECT_EQ(all[0].group(2), "1");
  // Only matched() tells a group that took no part from one that matched nothing, since the text
  // of both is empty.
  EXPECT_FALSE(all[1].matched(2));  // an optional group that took no part
  EXPECT_EQ(all[1].group(2), "");
  EXPECT_EQ(all[2].group(1), "c");
  EXPECT_EQ(all[2].start(), 7u);
  // Offsets count from the start of the whole text and the end is one past the last character:
  // "c=33" covers 7 to 10.
  EXPECT_EQ(all[2].end(), 11u);
  EXPECT_EQ(re.groupNumber("key"), 1u);
  EXPECT_EQ(re.groupNumber("nope"), std::nullopt);
  EXPECT_FALSE(re.match("no pairs"));
  EXPECT_TRUE(Regex::compile("^abc$", {.caseless = true})->matches("ABC"));
  EXPECT_TRUE(Regex::compile("^b$", {.multiline = true})->matches("a\nb\nc"));
}

TEST(Regex, ReplacesLiterallyOrThroughAFunction) {
  auto digits = Regex::compile(R"(\d+)").value();
  EXPECT_EQ(digits.replace("a1b22c", "<n>"), "a<n>b<n>c");
  EXPECT_EQ(digits.replace("a1", "\\0$1"), "a\\0$1");  // no back references in literal text
  // The function runs once for each match and its result goes in: "1" has length 1 and "22" has
  // length 2.
  EXPECT_EQ(
      digits.replace("a1b22", [](const RegexMatch& m) { return std::to_string(m.text().size()); }),
      "a1b2");
  // The pattern matches emptily before a, before b and at the end, hence three dashes. Without a
  // forced step after an empty match the loop would never end.
  EXPECT_EQ(Regex::compile("x*")->replace("ab", "-"), "-a-b-");  // empty matches advance
  EXPECT_EQ(Regex::compile(Regex::escape("a.b(c)"))->replace("xa.b(c)y", "!"), "x!y");
}

// One bad byte makes the whole text unmatchable, even where the word itself is intact. Raw mode
// works on bytes and carries the bad one through a replacement unchanged.
TEST(Regex, InvalidUtf8IsNoMatchUnlessRaw) {
  const std::string broken = "pass \xff word";
  EXPECT_FALSE(Regex::compile("word")->matches(broken));
  EXPECT_TRUE(Regex::compile("word", {.raw = true})->matches(broken));
  EXPECT_EQ(Regex::compile("word", {.raw = true})->replace(broken, "x"), "pass \xff x");
}

TEST(Regex, CopiesShareTheCompiledPattern) {
  auto a = Regex::compile("z").value();
  Regex b = a;
  Regex c = std::move(a);
  EXPECT_TRUE(b.matches("z"));
  EXPECT_TRUE(c.matches("z"));
}

}  // namespace
}  // namespace quelvo
