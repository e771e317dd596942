#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "channels/method_codec.h"
#include "channels/standard_codec.h"

namespace quelvo {
namespace {

const StandardMessageCodec& codec() { return StandardMessageCodec::instance(); }

struct RoundTrip {
  const char* name;
  EncodableValue value;
};

TEST(StandardCodec, EveryValueTypeSurvivesARoundTrip) {
  const std::string longText(70000, 'x');  // the four-byte size form
  const std::string midText(300, 'y');     // the two-byte size form
  const RoundTrip cases[] = {
      {"null", EncodableValue()},
      {"true", true},
      {"false", false},
      {"int32 min", std::numeric_limits<int32_t>::min()},
      {"int32 max", std::numeric_limits<int32_t>::max()},
      {"int64 min", std::numeric_limits<int64_t>::min()},
      {"int64 small", int64_t{5}},
      {"double", 3.25},
      {"double infinity", std::numeric_limits<double>::infinity()},
      {"empty string", std::string()},
      {"utf-8 string", "Привет, 世界"},
      {"string 300", midText},
      {"string 70000", longText},
      {"bytes", std::vector<uint8_t>{0, 1, 255}},
      {"int32 list", std::vector<int32_t>{-1, 0, 7}},
      {"int64 list", std::vector<int64_t>{std::numeric_limits<int64_t>::max(), -2}},
      {"float32 list", std::vector<float>{1.5f, -0.25f}},
      {"float64 list", std::vector<double>{0.1, 1e300}},
      {"empty list", EncodableList{}},
      {"mixed list", EncodableList{1, "a", EncodableValue(), 2.5, EncodableList{true}}},
      {"map", EncodableMap{{"k", 1}, {2, EncodableList{"v"}}, {EncodableValue(), false}}},
      {"nested map", EncodableMap{{"outer", EncodableMap{{"inner", std::vector<uint8_t>{9}}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(codec().decode(codec().encode(c.value)), c.value) << describe(c.value);
  }
  // The width of an integer is kept: 5 as 64 bits stays 64 bits.
  EXPECT_TRUE(codec().decode(codec().encode(int64_t{5})).is<int64_t>());
  const auto nan = codec().decode(codec().encode(std::nan("")));
  ASSERT_TRUE(nan.is<double>());
  EXPECT_TRUE(std::isnan(*nan.getIf<double>()));
}

// A NaN key compares with the others in one total order: no entry is lost or merged, and the
// decoded map equals the one sent.
TEST(StandardCodec, MapsKeyedByNaNAndSignedZerosKeepEveryEntry) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const EncodableMap map{{nan, 1}, {1.0, 2}, {-0.0, 3}, {0.0, 4}, {-nan, 5}, {-1.0, 6}};
  EXPECT_EQ(map.size(), 6u);
  const auto back = codec().decode(codec().encode(map));
  ASSERT_TRUE(back.is<EncodableMap>());
  EXPECT_EQ(back.getIf<EncodableMap>()->size(), 6u);
  EXPECT_EQ(back, EncodableValue(map));
  const EncodableMap lists{{std::vector<double>{nan}, 1},
                           {std::vector<double>{2.0}, 2},
                           {std::vector<float>{std::numeric_limits<float>::quiet_NaN()}, 3},
                           {std::vector<float>{1.0F}, 4}};
  EXPECT_EQ(lists.size(), 4u);
  EXPECT_EQ(codec().decode(codec().encode(lists)), EncodableValue(lists));
}

// Equal keys nested as deep as the codec allows compare in one pass (through `<` alone each
// level would ask twice, doubling the work per level): a message repeating such a key decodes at
// once into one entry.
TEST(StandardCodec, RepeatedDeeplyNestedKeysDecodeIntoOneEntry) {
  for (const bool asMap : {false, true}) {
    SCOPED_TRACE(asMap ? "maps" : "lists");
    EncodableValue key = 1;
    for (int i = 0; i < 120; ++i) {
      key = asMap ? EncodableValue(EncodableMap{{key, 0}}) : EncodableValue(EncodableList{key});
    }
    // A list of key, 0, key, 0 re-typed as a map of two entries.
    Bytes bytes = codec().encode(EncodableList{key, 0, key, 0});
    ASSERT_EQ(bytes[0], 12);
    ASSERT_EQ(bytes[1], 4);
    bytes[0] = 13;
    bytes[1] = 2;
    const auto back = codec().decode(bytes);
    ASSERT_TRUE(back.is<EncodableMap>());
    EXPECT_EQ(back, EncodableValue(EncodableMap{{key, 0}}));
    EXPECT_FALSE(key < key);
  }
}

// Doubles and typed lists are padded to their element size, counted from the message start.
TEST(StandardCodec, AlignsPayloadsFromTheStartOfTheMessage) {
  const Bytes list = codec().encode(EncodableList{1.0});
  // list type, size 1, double type, 5 bytes of padding, then 8 bytes at offset 8.
  ASSERT_EQ(list.size(), 16u);
  EXPECT_EQ(list[0], 12);
  EXPECT_EQ(list[1], 1);
  EXPECT_EQ(list[2], 6);
  for (int i = 3; i < 8; ++i) EXPECT_EQ(list[i], 0);
  const Bytes ints = codec().encode(std::vector<int32_t>{1});
  EXPECT_EQ(ints, (Bytes{9, 1, 0, 0, 1, 0, 0, 0}));
}

TEST(StandardCodec, SizesUseOneThreeOrFiveBytes) {
  EXPECT_EQ(codec().encode(std::string(253, 'a'))[1], 253);
  const Bytes mid = codec().encode(std::string(254, 'a'));
  EXPECT_EQ((Bytes{mid[1], mid[2], mid[3]}), (Bytes{254, 254, 0}));
  const Bytes big = codec().encode(std::string(0x10000, 'a'));
  EXPECT_EQ((Bytes{big[1], big[2], big[3], big[4], big[5]}), (Bytes{255, 0, 0, 1, 0}));
}

TEST(StandardCodec, RefusesMalformedMessages) {
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"unknown type", {99}},
      {"truncated int32", {3, 1, 2}},
      {"string longer than message", {7, 5, 'a'}},
      {"list of 200 items in 3 bytes", {12, 200, 0}},
      {"int64 list claiming 2^32 items", {10, 255, 255, 255, 255, 255}},
      {"map missing its value", {13, 1, 0}},
      {"bytes after the value", {0, 0}},
      {"large integer", {5, 2, '1', '0'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(codec().decode(c.bytes), CodecError);
  }
  Bytes deep(100000, 12);  // lists nested a hundred thousand deep
  for (size_t i = 1; i < deep.size(); i += 2) deep[i] = 1;
  EXPECT_THROW(codec().decode(deep), CodecError);
}

TEST(StandardMethodCodec, EncodesACommandLineCallByteForByte) {
  const Bytes bytes = StandardMethodCodec::instance().encodeMethodCall(
      {"command-line", EncodableList{"a", "--quelvo-login"}});
  const Bytes golden = {
      7,  12, 'c', 'o', 'm', 'm', 'a', 'n', 'd', '-', 'l', 'i', 'n', 'e',  // "command-line"
      12, 2,                                                               // list of 2
      7,  1,  'a',                                                         // "a"
      7,  14, '-', '-', 'q', 'u', 'e', 'l', 'v', 'o', '-', 'l', 'o', 'g', 'i', 'n',
  };
  EXPECT_EQ(bytes, golden);
  const MethodCall call = StandardMethodCodec::instance().decodeMethodCall(golden);
  EXPECT_EQ(call.method, "command-line");
  EXPECT_EQ(stringsOf(call.arguments), (std::vector<std::string>{"a", "--quelvo-login"}));
}

TEST(StandardMethodCodec, EnvelopesCarrySuccessErrorAndNotImplemented) {
  const auto& m = StandardMethodCodec::instance();
  EXPECT_EQ(m.encodeSuccessEnvelope(true), (Bytes{0, 1}));
  EXPECT_EQ(m.encodeErrorEnvelope("unavailable", "", {}),
            (Bytes{1, 7, 11, 'u', 'n', 'a', 'v', 'a', 'i', 'l', 'a', 'b', 'l', 'e', 0, 0}));

  const MethodResult results[] = {
      MethodResult::success(EncodableMap{{"x", 1}}),
      MethodResult::error("keyring_error", "locked", EncodableList{1, 2}),
      MethodResult::error("unavailable"),
      MethodResult::notImplemented(),
  };
  for (const auto& r : results) {
    const MethodResult back = m.decodeEnvelope(m.encodeResult(r));
    EXPECT_EQ(back.kind(), r.kind());
    EXPECT_EQ(back.value(), r.value());
    EXPECT_EQ(back.error().code, r.error().code);
    EXPECT_EQ(back.error().message, r.error().message);
    EXPECT_EQ(back.error().details, r.error().details);
  }
  // A trailing stack trace is accepted and dropped.
  Bytes withTrace = m.encodeErrorEnvelope("e", "m", {});
  withTrace.insert(withTrace.end(), {7, 2, 's', 't'});
  EXPECT_EQ(m.decodeEnvelope(withTrace).error().code, "e");

  for (const Bytes& bad : {Bytes{2}, Bytes{0}, Bytes{1, 3, 1, 0, 0, 0, 0, 0}, Bytes{0, 0, 0}}) {
    EXPECT_THROW(m.decodeEnvelope(bad), CodecError);
  }
  EXPECT_THROW(m.decodeMethodCall(Bytes{3, 1, 0, 0, 0}), CodecError);  // name is not a string
}

}  // namespace
}  // namespace quelvo
