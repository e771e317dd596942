// The reduced split configuration and the value patterns of a configuration.
#include <gtest/gtest.h>

#include "kestrix/core/split/config.h"
#include "kestrix/core/split/patterns.h"

namespace split = kestrix::core::split;
using split::Json;

// Pins how split configurations are recognised, decoded from JSON and encoded again. The pattern
// tests call plain string predicates; the record tests parse JSON, pass it to Decode with a policy
// for unknown keys, and often hand the result to Encode. Keep carries unfamiliar keys through to
// the output, while Refuse turns them into a DecodeError. Output and error messages are compared
// as exact text, so key order and wording are part of what is checked.
TEST(SplitPatterns, IdsAndDomains) {
  struct Case {
    const char* value;
    bool numeric, custom, domain, wildcard;
  };
  // The flags stand in the order numeric, custom, domain, wildcard, and no value matches more than
  // one pattern. Rows with four false flags are near misses: "0123" has a leading zero,
  // "1234567890123456789" has 19 digits where 18 pass, "Example.com" has a capital and "localhost"
  // has no dot.
  const Case cases[] = {
      {"1485", true, false, false, false},
      {"0123", false, false, false, false},
      {"123456789012345678", true, false, false, false},
      {"1234567890123456789", false, false, false, false},
      {"custom:ru_banks_marketplaces_direct", false, true, false, false},
      {"custom:", false, false, false, false},
      {"custom:a.b", false, false, false, false},
      {"example.com", false, false, true, false},
      {"a-b.c0", false, false, true, false},
      {"Example.com", false, false, false, false},
      {"-a.com", false, false, false, false},
      {"a-.com", false, false, false, false},
      {"localhost", false, false, false, false},
      {"a..com", false, false, false, false},
      {"*.local", false, false, false, true},
      {"*.a.b", false, false, false, true},
      {"*.", false, false, false, false},
      {"**.a", false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split::IsNumericID(c.value), c.numeric) << c.value;
    EXPECT_EQ(split::IsCustomPresetID(c.value), c.custom) << c.value;
    EXPECT_EQ(split::IsDomain(c.value), c.domain) << c.value;
    EXPECT_EQ(split::IsWildcardDomain(c.value), c.wildcard) << c.value;
  }
  // The part after "custom:" may have up to 64 characters; the prefix does not count towards that.
  EXPECT_TRUE(split::IsCustomPresetID("custom:" + std::string(64, 'x')));
  EXPECT_FALSE(split::IsCustomPresetID("custom:" + std::string(65, 'x')));
  // A single domain label may have 63 characters, the DNS limit, and one more is refused.
  EXPECT_TRUE(split::IsDomain(std::string(63, 'a') + ".com"));
  EXPECT_FALSE(split::IsDomain(std::string(64, 'a') + ".com"));
}

// Unknown keys are kept by copying; a value nested deeper than any record is refused first.
TEST(SplitRecords, ValuesNestedTooDeeplyAreRefusedBeforeAnyCopy) {
  // A hundred arrays inside each other. The value is tried at the top level and inside a preset,
  // because unknown keys are kept at both levels.
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  for (const std::string& text :
       {R"({"extra":)" + deep + "}", R"({"presets":[{"id":"custom:a","x":)" + deep + "}]}"}) {
    try {
      split::Decode(Json::parse(text), split::UnknownKeys::Keep);
      // Reached only when Decode returns normally. The text is cut to 40 characters to keep the
      // brackets out of the report.
      ADD_FAILURE() << text.substr(0, 40);
    } catch (const split::DecodeError& e) {
      EXPECT_STREQ(e.what(), "nested too deeply");
    }
  }
  // Seven containers deep, counting the outer object: ordinary nesting in an unknown key must
  // still pass.
  EXPECT_NO_THROW(
      split::Decode(Json::parse(R"({"extra":[[[[{"a":[1]}]]]]})"), split::UnknownKeys::Keep));
}

TEST(SplitRecords, WrittenInTheReducedOrder) {
  // Missing keys are no error even under Refuse: they take zero values, and empty lists are
  // written as [] rather than left out.
  EXPECT_EQ(split::Encode(split::Decode(Json::object(), split::UnknownKeys::Refuse)).dump(),
            R"({"revision":0,"entry_service_id":"","presets":[],"rules":[],"others":""})");
  // The input keys are shuffled on purpose, so the output order can only come from Encode. For
  // example, "others" comes first here and last in the result, and "names" moves ahead of "id".
  const auto c = split::Decode(
      Json::parse(R"({"others":"direct","rules":[{"destination":"1485","preset_id":"country:RU"}],
      "presets":[{"domains":["a.ru"],"id":"country:RU","name":"Russia","names":{"ru":"Россия"},"countries":["RU"]}],
      "entry_service_id":"77","revision":9})"),
      split::UnknownKeys::Refuse);
  EXPECT_EQ(
      split::Encode(c).dump(),
      R"({"revision":9,"entry_service_id":"77","presets":[{"names":{"ru":"Россия"},"id":"country:RU","name":"Russia",)"
      R"("countries":["RU"],"domains":["a.ru"]}],"rules":[{"preset_id":"country:RU","destination":"1485"}],"others":"direct"})");
}

TEST(SplitRecords, ReadFromTheBackendTheyKeepWhatTheyDoNotKnow) {
  // The app_ keys and the preset's network_count are the ones the record has no field for. They
  // have to come back unchanged next to the fields it does know.
  const Json backend = Json::parse(R"({"revision":3,"entry_service_id":"77","others":"direct",
      "presets":[{"id":"p","name":"P","network_count":12}],"rules":[],
      "app_destinations":["1485"],"app_presets":[{"id":"app:1","name":"Browsers","packages":["/usr/bin/firefox"],"destination":"vpn","labels":{}}]})");
  auto c = split::Decode(backend, split::UnknownKeys::Keep);
  c.EntryServiceID.clear();  // what "split off" changes
  const Json back = split::Encode(c);
  // A cleared id is still written, as an empty string, so the key does not vanish from what is
  // sent back.
  EXPECT_EQ(back["entry_service_id"], "");
  EXPECT_EQ(back["app_destinations"], backend["app_destinations"]);
  EXPECT_EQ(back["app_presets"], backend["app_presets"]);
  EXPECT_EQ(back["presets"][0]["network_count"], 12);
  EXPECT_EQ(back["revision"], 3);
}

TEST(SplitRecords, StrictReadingRefusesUnknownKeysAndWrongTypes) {
  // Each pair holds an input and its full message. An unknown key is reported by its name alone,
  // at whatever level it stands, while a wrong type names the record and, where there is one, the
  // field. 1.5 is a number but still fails, because revision takes whole numbers.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"revision":1,"extra":true})", "unknown field \"extra\""},
      {R"({"presets":[{"id":"p","network_count":1}]})", "unknown field \"network_count\""},
      {R"({"rules":[{"preset_id":"p","destination":"direct","why":1}]})", "unknown field \"why\""},
      {R"({"revision":"1"})", "cannot unmarshal string into field Config.revision of type int64"},
      {R"({"revision":1.5})", "cannot unmarshal number into field Config.revision of type int64"},
      {R"({"presets":[3]})", "cannot unmarshal number into a value of type Preset"},
      {R"({"presets":[{"domains":"a.ru"}]})",
       "cannot unmarshal string into field Preset.domains of type []string"},
      {R"([])", "cannot unmarshal array into a value of type Config"},
  };
  for (const auto& [text, want] : cases) {
    try {
      split::Decode(Json::parse(text), split::UnknownKeys::Refuse);
      ADD_FAILURE() << text << " was accepted";
    } catch (const split::DecodeError& e) {
      // Comparing the whole message also proves that the input was refused for the expected
      // reason.
      EXPECT_EQ(std::string(e.what()), want) << text;
    }
  }
}
