// The reduced split records against the configurations both clients put on the wire (the
// fixtures the desktop's record tests read too).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kestrix/core/split/config.h"
#include "quelvo_build_paths.h"

namespace split = kestrix::core::split;
using split::Json;

namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QUELVO_SOURCE_DIR) + "/tests/fixtures/split/" + name);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << name;
  return text.str();
}

}  // namespace

TEST(SplitWireFixtures, TheDesktopsConfigurationSurvivesSplitOff) {
  const Json desktop = Json::parse(fixture("desktop_saved.json"));
  auto c = split::Decode(desktop, split::UnknownKeys::Keep);
  EXPECT_EQ(c.EntryServiceID, "1485");
  EXPECT_EQ(c.Presets.at(1).Networks.size(), 2u);
  c.EntryServiceID.clear();      // what "split off" changes
  Json back = split::Encode(c);  // not const: a missing key reads as null, not an assertion
  EXPECT_EQ(back["entry_service_id"], "");
  EXPECT_EQ(back["app_presets"].dump(), desktop["app_presets"].dump());
  EXPECT_EQ(back["app_destinations"].dump(), desktop["app_destinations"].dump());
  EXPECT_EQ(back["rules"], desktop["rules"]);
  EXPECT_EQ(back["others"], "1487");
  // A file to apply holds only the reduced keys: the desktop's form is not one.
  EXPECT_THROW(split::Decode(desktop, split::UnknownKeys::Refuse), split::DecodeError);
}

TEST(SplitWireFixtures, ABackendReplyKeepsWhatTheReducedFormDoesNotKnow) {
  const Json reply = Json::parse(fixture("backend_reply.json"));
  const auto c = split::Decode(reply, split::UnknownKeys::Keep);
  EXPECT_EQ(c.Presets.at(0).Countries, std::vector<std::string>{"RU"});
  EXPECT_EQ(c.Presets.at(0).Names.at("ru"), "Россия");
  Json back = split::Encode(c);  // not const: a missing key reads as null, not an assertion
  for (const char* key : {"others_explicit", "app_destinations", "app_presets", "updated_at"}) {
    EXPECT_EQ(back[key], reply[key]) << key;
  }
  EXPECT_EQ(back["presets"][0]["network_count"], 9120);
  EXPECT_EQ(back["rules"][0]["priority"], 1);
}

TEST(SplitWireFixtures, TheCommandLinesOwnTextComesBackByteForByte) {
  const std::string text = fixture("cli_written.json");
  EXPECT_EQ(
      split::Encode(split::Decode(Json::parse(text), split::UnknownKeys::Refuse)).dump() + "\n",
      text);
}
