// The pair fallback's pure rules: which entry goes in front of the exit, and which failure texts
// count as tunnel failures with which short reason.
#include <gtest/gtest.h>

#include "models/free_vpn_capabilities.h"
#include "services/free_vpn/free_pair_fallback.h"

namespace quelvo {
namespace {

using Ids = std::vector<int64_t>;

// Builds one listed city. An empty label falls back to the code, and an empty code leaves cityCode
// unset instead of storing "", so such a city can only be matched by its label or its country.
FreeVpnLocation freePairCity(int64_t id, const std::string& country, const std::string& code,
                             const std::string& label = "", bool available = true) {
  FreeVpnLocation l;
  l.cityId = id;
  l.countryCode = country;
  l.label = label.empty() ? code : label;
  l.available = available;
  if (!code.empty()) l.cityCode = code;
  return l;
}

TEST(FreePairRules, TheEntryIsChosenAmongDomesticCitiesThenListedCodesAbroad) {
  const auto exit = freePairCity(12, "NL", "ams1");
  // The exit stands first but is abroad, so 20 is the first domestic city. City 22 is unavailable
  // and 31 plays the entry that has already failed.
  const std::vector<FreeVpnLocation> ru = {
      exit, freePairCity(20, "RU", "mow1"), freePairCity(21, "RU", "led1"),
      freePairCity(22, "RU", "ovb1", "", false), freePairCity(31, "RU", "kaz1")};
  FreeVpnCapabilities led;
  led.recommendedEntryCityId = 21;
  FreeVpnCapabilities current;
  current.recommendedEntryCityId = 31;  // the entry that failed

  // Istanbul is listed before Dubai, yet the case below expects 41: the order of preference comes
  // from the rule and not from the order of this list.
  const auto ir = std::vector<FreeVpnLocation>{exit, freePairCity(40, "TR", "ist", "Istanbul"),
                                               freePairCity(41, "AE", "dxb1", "Dubai")};
  // Dubai's country without a city code: 51 can win only through its country, ahead of the
  // Japanese city listed before it.
  const auto irOther = std::vector<FreeVpnLocation>{exit, freePairCity(50, "JP", "tyo"),
                                                    freePairCity(51, "AE", "", "Abu Dhabi")};
  // Neither the country nor a code helps here. City 60 is found because its label begins with
  // "IST", although the country is GB.
  const auto byLabel =
      std::vector<FreeVpnLocation>{exit, freePairCity(60, "GB", "", "IST-2 Istanbul")};

  // The route is what was tried, with the exit last, and the pair is what to try next; nullopt
  // means no fallback. With {12} the first domestic city 20 is taken, but with {31, 12} the
  // expected entry is 21 although 20 is listed earlier, so replacing a failed entry does not
  // follow the list order. Recommending the failed 31 changes nothing. A route of three cities
  // gets no pair.
  struct Case {
    const char* name;
    const FreeVpnCapabilities* caps;
    Ids route;
    const char* country;
    std::vector<FreeVpnLocation> locations;
    std::optional<Ids> pair;
  } cases[] = {
      {"recommended domestic entry", &led, {12}, "RU", ru, Ids{21, 12}},
      {"first domestic entry", nullptr, {12}, "RU", ru, Ids{20, 12}},
      {"re-planning takes the row", nullptr, {31, 12}, "RU", ru, Ids{21, 12}},
      {"re-planning skips the failed entry", &current, {31, 12}, "RU", ru, Ids{21, 12}},
      {"re-planning with a recommendation", &led, {31, 12}, "RU", ru, Ids{21, 12}},
      {"IR abroad by the row", nullptr, {12}, "IR", ir, Ids{41, 12}},
      {"IR in a listed country", nullptr, {12}, "IR", irOther, Ids{51, 12}},
      {"IR by a label's beginning", nullptr, {12}, "IR", byLabel, Ids{60, 12}},
      {"RU has no further countries", nullptr, {12}, "RU", irOther, std::nullopt},
      {"an exit at home", nullptr, {20}, "RU", ru, std::nullopt},
      {"an exit not listed", nullptr, {99}, "RU", ru, std::nullopt},
      {"another home country", nullptr, {12}, "DE", ru, std::nullopt},
      {"three cities", nullptr, {20, 21, 12}, "RU", ru, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FreePairFallback::pairFor(c.caps, c.route, c.country, c.locations), c.pair) << c.name;
}

// The short reason and the tunnel verdict are separate answers: "free_error:carrier_timeout" has
// the reason "timeout" and ROUTES_NOT_APPLIED has one of its own, yet neither counts as a tunnel
// failure. Codes match in either case and inside longer texts, but only as whole words, so
// "node_unreachablex" is "other". An empty and an absent text are "other" too.
TEST(FreePairRules, TunnelFailuresAndTheirReasons) {
  struct Case {
    std::optional<std::string> text;
    const char* reason;
    bool tunnel;
  } cases[] = {
      {"free_error:carrier_timeout", "timeout", false},
      {"carrier failure: socket", "carrier_socket", true},
      {"KESTRIX_START_TIMEOUT after 20 s", "start_timeout", true},
      {"CONNECT.node_unreachable: x", "node_unreachable", true},
      {"connect.Node_Unreachable", "node_unreachable", true},
      {"error:kestrix_carrier", "carrier", true},
      {"NODE_UNREACHABLE (42)", "node_unreachable", true},
      {"ROUTES_NOT_APPLIED", "routes_not_applied", false},
      {"node_unreachablex", "other", false},
      {"something else", "other", false},
      {"", "other", false},
      {std::nullopt, "other", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FreePairFallback::reasonCode(c.text), c.reason) << c.text.value_or("<none>");
    EXPECT_EQ(FreePairFallback::isTunnelFailure(c.text), c.tunnel) << c.text.value_or("<none>");
  }
}

}  // namespace
}  // namespace quelvo
