/*
 * Checks the lenient JSON readers, the date parser, the depth-bounded parse and the ISO writer,
 * mostly through tables of input and expected result. The loops print the input on failure, so a
 * broken row names itself. Dates are compared as milliseconds since the epoch: texts with a zone
 * against fixed numbers, texts without one against GLib's reading of the same wall time, so those
 * rows hold in whatever zone the machine runs. Optional results are asserted before they are
 * dereferenced.
 */
#include "foundation/json_util.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quelvo {
namespace {

using nlohmann::json;
using std::chrono::system_clock;

// A whole double loses its fraction (3.0 gives "3"), null gives empty text, and arrays and objects
// give their compact dump. The last row is the largest unsigned 64-bit number; a detour through
// int64_t or double would change its digits.
TEST(JsonReaders, TextForm) {
  const std::pair<json, std::string> cases[] = {
      {"as is", "as is"},
      {"", ""},
      {42, "42"},
      {-7, "-7"},
      {3.0, "3"},
      {3.5, "3.5"},
      {-0.25, "-0.25"},
      {true, "true"},
      {false, "false"},
      {nullptr, ""},
      {json::array({1, "a"}), R"([1,"a"])"},
      {json{{"k", 1}}, R"({"k":1})"},
      {18446744073709551615ULL, "18446744073709551615"},
  };
  // The dump keeps the quotes of a string, so a failure on the text "42" can be told from one on
  // the number 42.
  for (const auto& [value, expected] : cases) EXPECT_EQ(jsonText(value), expected) << value.dump();
}

// Reads each value in three ways of differing strictness. The text "3.9" is a number, not an
// integer, and truncates to 3; "1e3" is likewise no integer although its value is whole. Twenty
// nines read as the double 1e20, but both whole readings come back empty rather than clamped to
// the end of int64_t.
TEST(JsonReaders, NumbersIntegersAndTruncation) {
  struct Case {
    json value;
    std::optional<double> number;
    std::optional<int64_t> integer;
    std::optional<int64_t> truncated;
  };
  const Case cases[] = {
      {12, 12.0, 12, 12},
      {3.9, 3.9, std::nullopt, 3},
      {-3.9, -3.9, std::nullopt, -3},
      {3.0, 3.0, std::nullopt, 3},  // a fractional JSON number is not an integer, even when whole
      {"12", 12.0, 12, 12},
      {" 12 ", 12.0, 12, 12},
      {"-5", -5.0, -5, -5},
      {"3.9", 3.9, std::nullopt, 3},
      {"1e3", 1000.0, std::nullopt, 1000},
      {"12abc", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt, std::nullopt},
      {"99999999999999999999", 1e20, std::nullopt, std::nullopt},  // beyond 64 bits
      {1e300, 1e300, std::nullopt, std::nullopt},
      {true, std::nullopt, std::nullopt, std::nullopt},
      {nullptr, std::nullopt, std::nullopt, std::nullopt},
      {json::array({1}), std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // An empty optional equals only another empty one, so these checks also tell "no value" from a
    // value of zero.
    EXPECT_EQ(jsonNumber(c.value), c.number) << c.value.dump();
    EXPECT_EQ(jsonInteger(c.value), c.integer) << c.value.dump();
    EXPECT_EQ(jsonTruncated(c.value), c.truncated) << c.value.dump();
  }
}

// Accepts the JSON booleans, the integers 0 and 1, and the exact lower-case texts of these. Other
// input gives no value instead of a guess: 2 is not taken as true, and 1.0 is refused because it
// is a floating-point number.
TEST(JsonReaders, Booleans) {
  const std::pair<json, std::optional<bool>> cases[] = {
      {true, true},
      {false, false},
      {1, true},
      {0, false},
      {"true", true},
      {"1", true},
      {"false", false},
      {"0", false},
      {2, std::nullopt},
      {"yes", std::nullopt},
      {"TRUE", std::nullopt},
      {1.0, std::nullopt},
      {nullptr, std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(jsonBool(value), expected) << value.dump();
}

// The lookup returns a pointer, null both for a missing key and for a value that is not an object,
// so callers need no type check first.
TEST(JsonReaders, MemberOfObjectsOnly) {
  const json object = {{"a", 1}};
  // Must stop the test on null, because the next line dereferences the same result.
  ASSERT_NE(jsonMember(object, "a"), nullptr);
  EXPECT_EQ(*jsonMember(object, "a"), 1);
  EXPECT_EQ(jsonMember(object, "b"), nullptr);
  EXPECT_EQ(jsonMember(json::array({1}), "a"), nullptr);
  EXPECT_EQ(jsonMember(json("a"), "a"), nullptr);
}

// The cast drops whatever is finer than a millisecond, so a fraction of .123456789 compares as
// 123.
int64_t unixMillis(system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// The expected instant of a local wall time, by GLib's own reckoning of the zone.
int64_t localMillis(int y, int mo, int d, int h, int mi, int s) {
  // GLib returns null for an impossible date, so pass real ones only. The result is a reference
  // owned here and released below.
  GDateTime* dt = g_date_time_new_local(y, mo, d, h, mi, s);
  // GLib counts whole seconds; the factor brings them to the milliseconds that unixMillis()
  // returns.
  const int64_t out = g_date_time_to_unix(dt) * 1000;
  g_date_time_unref(dt);
  return out;
}

// Many spellings of one instant. An offset is subtracted from the written time: 13:20:30+03:00 is
// 10:20:30 UTC, and 00:20:30+14:00 on 2 May falls back to 10:20:30 on 1 May. Missing seconds count
// as zero, which puts 10:20Z 30000 ms before kBase.
TEST(LenientDates, ZonedForms) {
  // 2024-05-01T10:20:30Z
  constexpr int64_t kBase = 1714558830000;
  const std::pair<const char*, int64_t> cases[] = {
      {"2024-05-01T10:20:30Z", kBase},         {"2024-05-01t10:20:30z", kBase},
      {"2024-05-01 10:20:30Z", kBase},         {"2024-05-01T10:20:30.123Z", kBase + 123},
      {"2024-05-01T10:20:30,5Z", kBase + 500}, {"2024-05-01T10:20:30.123456789Z", kBase + 123},
      {"2024-05-01T13:20:30+03:00", kBase},    {"2024-05-01T13:20:30+0300", kBase},
      {"2024-05-01T13:20:30+03", kBase},       {"2024-05-01T05:50:30-04:30", kBase},
      {"2024-05-01 13:20:30 +03:00", kBase},   {"20240501T102030Z", kBase},
      {"2024-05-01T10:20Z", kBase - 30000},    {"  2024-05-01T10:20:30Z  ", kBase},
      {"2024-05-02T00:20:30+14:00", kBase},
  };
  for (const auto& [text, millis] : cases) {
    const auto date = parseLenientDate(text);
    // Ends the test at the first unreadable text, since the checks below dereference the result.
    ASSERT_TRUE(date) << text;
    EXPECT_TRUE(date->hasZone) << text;
    EXPECT_FALSE(date->forever) << text;
    EXPECT_EQ(unixMillis(date->time), millis) << text;
  }
}

// The parts left out of a time count as zero, so "2024-05-01T10" is ten o'clock sharp and a bare
// date is local midnight. The expected values are computed while the test runs, in the same zone
// the parser uses.
TEST(LenientDates, WithoutZoneIsLocalTime) {
  const std::pair<const char*, int64_t> cases[] = {
      {"2024-05-01T10:20:30", localMillis(2024, 5, 1, 10, 20, 30)},
      {"2024-05-01 10:20:30", localMillis(2024, 5, 1, 10, 20, 30)},
      {"2024-05-01 10:20", localMillis(2024, 5, 1, 10, 20, 0)},
      {"2024-05-01T10", localMillis(2024, 5, 1, 10, 0, 0)},
      {"2024-05-01", localMillis(2024, 5, 1, 0, 0, 0)},
      {"20240501", localMillis(2024, 5, 1, 0, 0, 0)},
      {"2024-02-29", localMillis(2024, 2, 29, 0, 0, 0)},
  };
  for (const auto& [text, millis] : cases) {
    const auto date = parseLenientDate(text);
    ASSERT_TRUE(date) << text;
    EXPECT_FALSE(date->hasZone) << text;
    EXPECT_EQ(unixMillis(date->time), millis) << text;
  }
}

// Marks the limits of the leniency. Dashes and colons are used throughout or not at all
// ("2024-0501" fails), fields keep their full width ("2024-5-1" fails), days must exist in their
// month (29 February 2023 does not), and hour 24 is refused. One space may part date and time, two
// may not.
TEST(LenientDates, RejectsWhatIsNotADate) {
  for (const char* text : {"",
                           "   ",
                           "tomorrow",
                           "2024",
                           "2024-05",
                           "2024-5-1",
                           "2024-05-01T",
                           "2024-05-01X10:00",
                           "2024-13-01",
                           "2024-00-10",
                           "2023-02-29",
                           "2024-04-31",
                           "2024-05-01T24:00:00",
                           "2024-05-01T10:60",
                           "2024-05-01T10:20:61",
                           "2024-05-01T10:20:30.Z",
                           "2024-05-01T10:20:30+3",
                           "2024-05-01T10:20:30+25:00",
                           "2024-05-01T10:20:30Zjunk",
                           "2024-0501",
                           "0000-01-01",
                           "2024-05-01T10:2030",
                           "2024-05-01  10:20"}) {
    EXPECT_FALSE(parseLenientDate(text)) << text;
  }
}

// Reaching 2100 either as written or in UTC is enough to set the flag. The zoneless 2100-01-01 is
// therefore forever in whatever zone the test runs.
TEST(LenientDates, YearTwentyOneHundredMeansForever) {
  const std::pair<const char*, bool> cases[] = {
      {"2099-12-31T12:00:00Z", false},
      {"2100-01-01T00:00:00Z", true},
      {"2100-01-01", true},
      {"9999-12-31 23:59:59", true},
      {"2099-12-31T22:00:00-05:00", true},  // already 2100 in UTC
      {"2100-01-01T01:00:00+05:00", true},  // still 2099 in UTC, but 2100 as written
  };
  for (const auto& [text, forever] : cases) {
    const auto date = parseLenientDate(text);
    ASSERT_TRUE(date) << text;
    EXPECT_EQ(date->forever, forever) << text;
  }
  // Far dates stay in order instead of overflowing the clock.
  const auto y2100 = parseLenientDate("2100-01-01T00:00:00Z");
  // The clock ends in the year 2262, so this date is held at the clock's last point, while 2100
  // still fits and keeps its exact time.
  const auto y9999 = parseLenientDate("9999-12-31T23:59:59Z");
  ASSERT_TRUE(y2100 && y9999);
  EXPECT_GT(y9999->time, y2100->time);
  EXPECT_EQ(y9999->time, system_clock::time_point::max());
}

// A number is read through its text, so 20240501 becomes the compact date form. Null and "" have
// empty text, and "true" is no date.
TEST(LenientDates, FromJsonValues) {
  EXPECT_TRUE(jsonDate(json("2024-05-01T10:20:30Z")));
  EXPECT_TRUE(jsonDate(json(20240501)));  // its text form
  EXPECT_FALSE(jsonDate(json("")));
  EXPECT_FALSE(jsonDate(json(nullptr)));
  EXPECT_FALSE(jsonDate(json(true)));
  EXPECT_FALSE(jsonDate(json::object()));
}

TEST(BoundedParse, RefusesNestingBeyondTheLimitWhateverHidesIt) {
  // Builds n arrays, one inside the other, all of them closed. The text is valid JSON at any
  // depth, so a refusal can only come from the limit.
  const auto levels = [](size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_FALSE(parseJsonBounded(levels(kJsonMaxDepth)).is_discarded());
  std::string error;
  // One level past the limit is already refused, while the line above shows that the limit itself
  // is allowed.
  EXPECT_TRUE(parseJsonBounded(levels(kJsonMaxDepth + 1), &error).is_discarded());
  EXPECT_EQ(error, kJsonTooDeep);
  // Deep enough to exhaust the stack of a recursive reader; the ordered variant has to refuse it
  // with the same error text.
  EXPECT_TRUE(parseOrderedJsonBounded(levels(200000), &error).is_discarded());
  EXPECT_EQ(error, kJsonTooDeep);
  EXPECT_TRUE(parseJsonBounded(R"({"a":)" + std::string(100, '{') + "}").is_discarded());
  // Brackets in strings (escaped quotes included) and in comments are not nesting.
  const std::string quoted = R"([""[[[[)" + std::string(100, '[') + R"("])";
  EXPECT_EQ(parseJsonBounded(quoted).size(), 1u);
  // The quote inside the comment must not open a string, and the brackets in both comments must
  // not count, which leaves a depth of 1.
  EXPECT_FALSE(jsonTextNestedDeeperThan("/* \" [ */ [] // [[[[\n", 2));
  // If the quote in the comment did open a string, it would hide the three real brackets and the
  // answer would be false.
  EXPECT_TRUE(jsonTextNestedDeeperThan("/* \" */ [[[", 2));
  // A syntax error says what the parser says.
  EXPECT_TRUE(parseJsonBounded("{oops", &error).is_discarded());
  EXPECT_NE(error.find("parse error"), std::string::npos);
  // The parser stops at a NUL: anything after one refuses the text, so it never reads as its
  // prefix; a lone NUL at the end is the end of the text.
  using namespace std::string_literals;
  // The s suffix builds each string with its full length; a plain literal would be cut at its
  // first NUL. A single NUL at the very end passes, while two of them, one inside a string or one
  // at the start are refused.
  const struct {
    std::string text;
    bool refused;
  } nuls[] = {{"{}\0"s, false},        {"{}\0{}"s, true},     {"{}\0\0"s, true},
              {"[1]\0garbage"s, true}, {"[\"a\0b\"]"s, true}, {"\0{}"s, true}};
  for (const auto& c : nuls) {
    // An accepted text must leave the error empty, so what the previous row wrote is cleared
    // first.
    error.clear();
    // Prints the size rather than the text, which holds NUL characters.
    EXPECT_EQ(parseJsonBounded(c.text, &error).is_discarded(), c.refused) << c.text.size();
    EXPECT_EQ(parseOrderedJsonBounded(c.text).is_discarded(), c.refused) << c.text.size();
    EXPECT_EQ(error, c.refused ? "content after a NUL character" : "");
  }
  // Parsed values are measured without recursion.
  const auto parsed = json::parse(levels(100000));
  EXPECT_TRUE(jsonNestedDeeperThan(parsed));
  // A value that is too deep is replaced by null.
  EXPECT_TRUE(withinJsonDepth(parsed).is_null());
  EXPECT_FALSE(jsonNestedDeeperThan(json::parse(levels(kJsonMaxDepth))));
  // A scalar has no nesting, so it does not exceed even a limit of zero.
  EXPECT_FALSE(jsonNestedDeeperThan(json(1), 0));
}

TEST(IsoUtc, WritesMillisecondsAndZ) {
  using std::chrono::milliseconds;
  EXPECT_EQ(isoUtc(system_clock::time_point(milliseconds(1714558830123))),
            "2024-05-01T10:20:30.123Z");
  EXPECT_EQ(isoUtc(system_clock::time_point(milliseconds(0))), "1970-01-01T00:00:00.000Z");
  // Times before 1970 round down to the earlier second: -1 ms is second -1 plus 999 ms, not second
  // 0 with a negative fraction.
  EXPECT_EQ(isoUtc(system_clock::time_point(milliseconds(-1))), "1969-12-31T23:59:59.999Z");
  // One fraction digit means tenths, so .5 is 500 ms. Adding the hour of the offset carries the
  // time over the leap day into 1 March.
  const auto parsed = parseLenientDate("2024-02-29T23:59:59.5-01:00");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(isoUtc(parsed->time), "2024-03-01T00:59:59.500Z");
}

}  // namespace
}  // namespace quelvo
