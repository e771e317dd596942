/*
 * Exercises the readers that the message types build on: the optional ones return nothing for a
 * missing key or a wrong type, while the required ones throw a NopayFormatException naming the
 * key. Time values and the signed envelope are checked on top of them.
 */
#include "features/nopay/models/nopay_json.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

using nlohmann::json;

TEST(NopayJson, ReadersTakeOnlyTheirOwnType) {
  const json map = json::parse(R"({"n": 12.9, "neg": -3.7, "text": "12", "t": true,
    "tt": "true", "empty": "", "obj": {"a": 1}, "list": [{"a": 1}, 3, {"b": 2}, "x"],
    "nums": [300.9, "x", 60, false], "strs": ["a", 1, "b"]})");
  EXPECT_EQ(jInt(map, "n"), 12);
  // Fractions are cut toward zero, so -3.7 gives -3 and not -4.
  EXPECT_EQ(jInt(map, "neg"), -3);
  EXPECT_EQ(jInt(map, "text"), std::nullopt);
  EXPECT_EQ(jInt(map, "t"), std::nullopt);
  EXPECT_EQ(jBool(map, "t"), true);
  EXPECT_EQ(jBool(map, "tt"), std::nullopt);
  EXPECT_EQ(jBoolOr(map, "tt", false), false);
  EXPECT_EQ(jString(map, "empty"), "");
  EXPECT_EQ(jString(map, "n"), std::nullopt);
  EXPECT_EQ(jObject(map, "obj"), json({{"a", 1}}));
  EXPECT_EQ(jObject(map, "list"), std::nullopt);
  // Items of the wrong type are dropped and the rest kept: four entries hold two objects, and nums
  // below keeps 300.9 as 300 and 60.
  EXPECT_EQ(jObjects(map, "list").size(), 2u);
  EXPECT_TRUE(jObjects(map, "obj").empty());
  EXPECT_EQ(jInts(map, "nums"), (std::vector<int64_t>{300, 60}));
  EXPECT_EQ(jStrings(map, "strs"), (std::vector<std::string>{"a", "b"}));
  // A map that is not an object holds nothing.
  EXPECT_EQ(jInt(json::array({1}), "n"), std::nullopt);
}

TEST(NopayJson, RequiredReadersNameTheKey) {
  const json map = json::parse(R"({"empty": "", "n": "5", "list": []})");
  // Turns the thrown text into a value to compare; a read that does not throw yields "no failure"
  // and so fails the comparison.
  const auto textOf = [](auto&& read) {
    try {
      read();
    } catch (const NopayFormatException& e) {
      return e.text();
    }
    return std::string("no failure");
  };
  EXPECT_EQ(textOf([&] { jReqString(map, "empty"); }), "empty: non-empty string expected");
  EXPECT_EQ(textOf([&] { jReqInt(map, "n"); }), "n: integer expected");
  EXPECT_EQ(textOf([&] { nopayObject(map["list"], "pick"); }), "pick: object expected");
  EXPECT_STREQ(NopayFormatException("x: integer expected").what(),
               "NopayFormatException: x: integer expected");
}

TEST(NopayJson, TimesAreUtcWithThreeMillisecondDigits) {
  const json map =
      json::parse(R"({"z": "2026-03-01T10:20:30Z", "off": "2026-03-01T12:20:30.5+02:00",
    "num": 1700000000, "bad": "soon"})");
  // Stops the test here on an empty result, because the following lines dereference the optional.
  ASSERT_TRUE(jTime(map, "z"));
  EXPECT_EQ(nopayTimeString(*jTime(map, "z")), "2026-03-01T10:20:30.000Z");
  // The +02:00 offset is taken off, 12:20 becoming 10:20, and the .5 is padded to .500.
  EXPECT_EQ(nopayTimeString(*jTime(map, "off")), "2026-03-01T10:20:30.500Z");
  EXPECT_EQ(jTime(map, "num"), std::nullopt);
  EXPECT_EQ(jTime(map, "bad"), std::nullopt);
}

TEST(NopayJson, EnvelopeKeepsEveryMemberAndNeedsPayloadAndSignature) {
  const json full = json::parse(R"({"payload": "p", "signature": "s", "kid": 3, "x": [1]})");
  const NopayEnvelope envelope = NopayEnvelope::fromJson(full);
  // Compared as parsed JSON, so member order is free but the extra kid and x must survive.
  EXPECT_EQ(json::parse(envelope.toJsonString()), full);
  EXPECT_EQ(envelope.payload(), "p");
  for (const char* bad : {R"({"payload": "p", "signature": 1})", R"({"payload": "p"})", "[]"}) {
    try {
      NopayEnvelope::fromJson(json::parse(bad));
      ADD_FAILURE() << bad;
    } catch (const NopayFormatException& e) {
      // A signature of the wrong type, a missing one and a body that is no object share one
      // message.
      EXPECT_EQ(e.text(), "envelope: payload and signature") << bad;
    }
  }
}

}  // namespace
}  // namespace quelvo
