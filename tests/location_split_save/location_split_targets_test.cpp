// The target rules of composed presets: normalising, checking, telling networks apart and
// printing them, and the lines the custom preset page reads from its text.
#include <gtest/gtest.h>

#include "pages/settings/custom_preset_page.h"
#include "pages/split/location_split_page.h"

namespace quelvo::testing {
namespace {

using P = LocationSplitPage;

TEST(LocationSplitTargets, NormaliseCheckAndClassify) {
  struct Case {
    std::string typed, normal;
    bool valid, network;
    // Given for networks only; the other cases leave it empty and it isn't compared.
    std::string canonical = "";
  } cases[] = {
      {" Example.COM. ", "example.com", true, false},
      {".example.com", "example.com", true, false},
      {"*.example.com", "example.com", true, false},
      {"*.com", "*.com", true, false},
      {"*", "*", false, false},
      {"localhost", "localhost", false, false},
      {"a.*.com", "a.*.com", false, false},
      {"a_b.example.com", "a_b.example.com", false, false},
      {std::string(64, 'a') + ".com", std::string(64, 'a') + ".com", false, false},
      {std::string(63, 'a') + ".com", std::string(63, 'a') + ".com", true, false},
      {"x.com/path", "x.com/path", false, false},
      {"https://x.com", "https://x.com", false, false},
      {"-a.com", "-a.com", false, false},
      {"300.1.1.1", "300.1.1.1", true, false},
      {"1.2.3.4.5", "1.2.3.4.5", true, false},
      {"...", "", false, false},
      {"\u00a0Example.com\u2003", "example.com", true, false},
      {"203.0.113.7", "203.0.113.7", true, true, "203.0.113.7/32"},
      {"203.0.113.77/24", "203.0.113.0/24", true, true, "203.0.113.0/24"},
      {"203.0.113.77/0x18", "203.0.113.0/24", true, true, "203.0.113.0/24"},
      {"203.0.113.77/+25", "203.0.113.0/25", true, true, "203.0.113.0/25"},
      {"203.0.113.7/33", "203.0.113.7/33", false, false},
      {"203.0.113.7/-1", "203.0.113.7/-1", false, false},
      {"203.0.113.7/", "203.0.113.7/", false, false},
      {"1.2.3.4/8/9", "1.2.3.4/8/9", false, false},
      {"[2001:DB8::1]", "2001:db8::1", true, true, "2001:db8::1/128"},
      {"[2001:DB8:ffff::1]/32", "2001:db8::/32", true, true, "2001:db8::/32"},
      {"2001:db8::/129", "2001:db8::/129", false, false},
      {"::ffff:1.2.3.4", "::ffff:1.2.3.4", true, true, "::ffff:1.2.3.4/128"},
      {"10.1.2.3/7", "10.0.0.0/7", true, true, "10.0.0.0/7"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(P::normalizeTarget(k.typed), k.normal) << k.typed;
    EXPECT_EQ(P::isValidTarget(k.typed), k.valid) << k.typed;
    EXPECT_EQ(P::isNetworkTarget(k.typed), k.network) << k.typed;
    if (k.network) {
      EXPECT_EQ(P::canonicalNetwork(k.typed), k.canonical) << k.typed;
    }
  }
  // The length is checked before the pattern: 253 characters pass, 254 do not.
  const std::string label(49, 'a');
  std::string name = label;
  // 49 characters, then four rounds of a dot and 49 more: 49 + 4 * 50 = 249. Each label is well
  // below the limit of 63, so the total length alone decides the two checks that follow.
  for (int i = 0; i < 4; ++i) name += "." + label;  // 249
  EXPECT_TRUE(P::isValidTarget(name + ".com"));     // 253
  EXPECT_FALSE(P::isValidTarget(name + ".comx"));   // 254
}

TEST(LocationSplitTargets, LinesSplitAtEverySeparatorAndCountRepeatsOnce) {
  EXPECT_EQ(customPresetLines("a.com,b.com;\tc.com\n A.COM  203.0.113.9/24 203.0.113.0/24;;"),
            (std::vector<std::string>{"a.com", "b.com", "c.com", "203.0.113.0/24"}));
  // Separators alone give no empty entries.
  EXPECT_TRUE(customPresetLines(" ,; \n").empty());
  // A blank after the "/" splits the entry; the part ending in "/" stays as typed.
  EXPECT_EQ(customPresetLines("10.0.0.0/ 8"), (std::vector<std::string>{"10.0.0.0/", "8"}));
}

TEST(LocationSplitTargets, AComposedPresetSplitsNetworksFromDomains) {
  const TrafficPreset p = composedTrafficPreset(
      "custom:x", "X", {"10.0.0.0/8", "*.local", "Ex.com", "ex.com", "10.1.0.0/8", "bad_one"});
  EXPECT_EQ(p.networks, (std::vector<std::string>{"10.0.0.0/8"}));
  EXPECT_EQ(p.domains, (std::vector<std::string>{"*.local", "ex.com"}));
  // Stays 0 although one network is listed, so it must not be read as the length of networks.
  EXPECT_EQ(p.networkCount, 0);
  EXPECT_TRUE(p.names.empty());
}

}  // namespace
}  // namespace quelvo::testing
