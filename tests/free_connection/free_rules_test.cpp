// The free connection's pure rules as tables: the decision on the running session, the same
// configuration, the allocated route, the device identity and the save reply's policy.
#include <gtest/gtest.h>

#include "foundation/base64.h"
#include "services/free_vpn/free_vpn_connection.h"

namespace quelvo {
namespace {

using json = nlohmann::json;
using C = FreeVpnConnection;

// The rules are called directly as static functions on JSON values, with the current time passed
// in, so neither the engine nor a backend takes part. In the table below, an active, unexpired
// session with the same route, country and rules is refreshed under its id. A status that cannot
// be read, or a paused session, gives busy. An absent, ended, expired, reserved or differently
// configured session leads to a new one. The later tests cover the comparison behind that choice
// and the checks on what the server and the device supply.
TEST(FreeConnectionRules, TheRunningSessionDecidesBetweenNewRefreshAndBusy) {
  const WallTime now = std::chrono::sys_days{std::chrono::year{2030} / 1 / 1};
  const std::string id = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
  const auto status = [&](json patch) {
    json s = {{"session_id", id},
              {"state", "active"},
              {"expires_at", "2030-01-02T00:00:00Z"},
              {"config",
               {{"domestic_country_code", "RU"},
                {"city_ids", {3, 7}},
                {"split_rules", {{{"a", 1}, {"b", 2}}}}}}};
    // A merge patch deletes a key whose value is null and replaces arrays whole: {"expires_at",
    // nullptr} yields a session without an expiry, and {"city_ids", {7, 3}} changes the route but
    // keeps the country and the rules.
    s.merge_patch(patch);
    return json{{"session", s}};
  };
  // The same rule as in the status with its keys swapped, so a refresh also shows that key order
  // is ignored.
  const json rules = json::array({{{"b", 2}, {"a", 1}}});
  const std::pair<json, FreeAllocationDecision> cases[] = {
      {json::object(), {"busy", {}}},
      {{{"session", nullptr}}, {"session", {}}},
      {{{"session", "x"}}, {"busy", {}}},
      {status({{"state", "ended"}, {"expires_at", nullptr}}), {"session", {}}},
      {status({{"expires_at", "soon"}}), {"busy", {}}},
      {status({{"state", "paused"}}), {"busy", {}}},
      {status(json::object()), {"refresh", id}},
      {status({{"expires_at", "2029-12-31T00:00:00Z"}}), {"session", {}}},
      {status({{"state", "reserved"}}), {"session", {}}},
      {status({{"config", {{"city_ids", {7, 3}}}}}), {"session", {}}},
      {status({{"config", {{"domestic_country_code", "KZ"}}}}), {"session", {}}},
      {status({{"session_id", "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"}}), {"session", {}}},
  };
  // City order counts: {7, 3} is another route than {3, 7}. An expiry of 2029-12-31 lies one day
  // before now and no longer holds, while the unreadable "soon" gives busy instead of being taken
  // as expired.
  for (const auto& [s, expected] : cases) {
    EXPECT_EQ(C::allocationDecision(s, {3, 7}, "RU", rules, now), expected) << s.dump();
  }
  // Absent rules count as an empty list.
  EXPECT_EQ(C::allocationDecision(status({{"config", {{"split_rules", nullptr}}}}), {3, 7}, "RU",
                                  json::array(), now),
            (FreeAllocationDecision{"refresh", id}));
}

TEST(FreeConnectionRules, SameConfigurationIgnoresKeyOrderOnly) {
  EXPECT_TRUE(C::_sameConfiguration(json::parse(R"({"a":1,"b":[1,2]})"),
                                    json::parse(R"({"b":[1,2],"a":1})")));
  // Array order matters, unlike key order, and so does the type: the number 1 is not the text "1".
  EXPECT_FALSE(C::_sameConfiguration(json({1, 2}), json({2, 1})));
  EXPECT_FALSE(C::_sameConfiguration(json({1}), json({"1"})));
}

TEST(FreeConnectionRules, TheAllocatedRoutePrefersASignedRouteTheServerAgreesWith) {
  const json signed49 = {
      {"free_policy", {{"selected_city_ids", {4, 9}}, {"default_exit_city_id", 9}}}};
  // With no route in the reply the signed {4, 9} is used, not the requested {2, 9}.
  EXPECT_EQ(C::resolveAllocatedCityIds(json::object(), signed49, {2, 9}), (C::CityIds{4, 9}));
  EXPECT_EQ(C::resolveAllocatedCityIds({{"city_ids", {4, 9}}}, signed49, {2, 9}),
            (C::CityIds{4, 9}));
  // On a disagreement the reply wins: {5, 9} replaces the signed {4, 9}.
  EXPECT_EQ(C::resolveAllocatedCityIds({{"city_ids", {5, 9}}}, signed49, {2, 9}),
            (C::CityIds{5, 9}));
  // Without a signed policy the reply's nested route, then its single city, is read; the requested
  // route is the last resort.
  EXPECT_EQ(C::resolveAllocatedCityIds({{"config", {{"city_ids", {6}}}}}, json::object(), {2, 9}),
            (C::CityIds{6}));
  EXPECT_EQ(C::resolveAllocatedCityIds({{"city_id", 8}}, json::object(), {2, 9}), (C::CityIds{8}));
  EXPECT_EQ(C::resolveAllocatedCityIds(json::object(), json::object(), {2, 9}), (C::CityIds{2, 9}));
}

TEST(FreeConnectionRules, TheDeviceIdentityIsAPublicEd25519LineOnly) {
  const std::string key(32, 'k');
  // The explicit length 19 is needed because the literal contains zero bytes: 4 for the first
  // length, 11 for the name, 4 for the second length. With the 32 key bytes the blob is 51 bytes
  // long.
  const std::string wire = std::string("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19) + key;
  const std::string good = "ssh-ed25519 " + base64Encode(wire);
  const auto with = [&](json patch) {
    json d = {{"key_id", "device-1"}, {"public_key", good}};
    // Assigned key by key because merge_patch would drop a null, and the private_key case needs
    // the key to be present with a null value.
    for (const auto& [k, v] : patch.items()) d[k] = v;  // null stays a present key
    return C::validPublicIdentity(d);
  };
  EXPECT_TRUE(with(json::object()));
  EXPECT_TRUE(with({{"public_key", "  " + good + "\n"}}));
  EXPECT_FALSE(with({{"key_id", ""}}));
  // The key id may hold at most 128 characters: 129 fails, 128 passes.
  EXPECT_FALSE(with({{"key_id", std::string(129, 'x')}}));
  EXPECT_TRUE(with({{"key_id", std::string(128, 'x')}}));
  EXPECT_FALSE(with({{"seed", "x"}}));
  // The mere presence of a private field is enough for a refusal, even when it is null.
  EXPECT_FALSE(with({{"private_key", nullptr}}));
  EXPECT_FALSE(with({{"public_key", "ssh-rsa " + base64Encode(wire)}}));
  // Cutting the blob to 50 bytes takes one byte off the key, so it no longer matches its declared
  // length of 32.
  EXPECT_FALSE(with({{"public_key", "ssh-ed25519 " + base64Encode(wire.substr(0, 50))}}));
  EXPECT_FALSE(with({{"public_key", "ssh-ed25519 " + base64Encode(wire) + " comment"}}));
  EXPECT_FALSE(with({{"public_key", "ssh-ed25519 not*base64"}}));
  // Surrounding blanks are accepted above, but 512 of them make the text too long, so padding
  // counts towards the limit.
  EXPECT_FALSE(with({{"public_key", good + std::string(512, ' ')}}));
}

TEST(FreeConnectionRules, TheSaveReplysPolicyCountsOnlyForTheSameCountry) {
  const json reply = {{"domestic_profile",
                       {{"country_code", "RU"}, {"rules_version", "v2"}, {"domains", {"ya.ru"}}}}};
  const auto p = C::serverDomesticPolicy(reply, "RU");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->version, "v2");
  // The policy is for RU, so asking for KZ gives none rather than another country's domains.
  EXPECT_FALSE(C::serverDomesticPolicy(reply, "KZ"));
  EXPECT_FALSE(C::serverDomesticPolicy(json::object(), "RU"));
  EXPECT_FALSE(C::serverDomesticPolicy({{"domestic_profile", {{"rules_version", ""}}}}, "RU"));
}

}  // namespace
}  // namespace quelvo
