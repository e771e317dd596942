// The Happ subscription link: its reading rules, and its three calls against the fake backend.
#include "models/happ_sub_link.h"

#include <nlohmann/json.hpp>

#include "records/account_calls_fixture.h"
#include "services/my_api/happ_link_api.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using json = nlohmann::json;

// Each row gives only the fields it is about, so whatever else its check reads shows the default
// for an absent field.
TEST(HappSubLinkRecord, ReadingRules) {
  struct Row {
    const char* name;
    json data;
    std::function<void(const HappSubLink&)> check;
  };
  const Row rows[] = {
      {"no deeplink",
       {{"happ_url", " https://sub.example/s/a "}},
       [](const HappSubLink& l) {
         EXPECT_EQ(l.happUrl, "https://sub.example/s/a");
         // Without happ_deeplink in the answer, the deeplink is built from happ_url after its
         // blanks are cut, so the spaces around the input do not reach it.
         EXPECT_EQ(l.happDeeplink, "happ://add/https://sub.example/s/a");
       }},
      {"neither link", json::object(),
       [](const HappSubLink& l) {
         EXPECT_EQ(l.happUrl, "");
         EXPECT_EQ(l.happDeeplink, "");
         // An absent version reads as 1, while the absent limit reads as 0.
         EXPECT_EQ(l.tokenVersion, 1);
         EXPECT_EQ(l.hwidLimit, 0);
         EXPECT_EQ(l.routesSummary, std::nullopt);
         EXPECT_EQ(l.upgradeCheckoutUrl, std::nullopt);
       }},
      {"devices counted",
       {{"devices", json::array({{{"id", 1}}, "junk", {{"id", "2"}}, 3})}},
       [](const HappSubLink& l) {
         // Of the four entries, the text "junk" and the number 3 are not objects and are dropped.
         // The id "2" is text but still reads as 2.
         ASSERT_EQ(l.devices.size(), 2u);
         EXPECT_EQ(l.devices[1].id, 2);
         // hwid_used is absent here, so it is the number of devices kept, 2, and not the 4 entries
         // sent.
         EXPECT_EQ(l.hwidUsed, 2);
       }},
      {"numbers from text",
       {{"hwid_used", "3"}, {"hwid_limit", "abc"}, {"token_version", 4.7}, {"service_id", 17}},
       [](const HappSubLink& l) {
         EXPECT_EQ(l.hwidUsed, 3);
         // Text that holds no number falls back to 0 instead of failing the whole link.
         EXPECT_EQ(l.hwidLimit, 0);
         // A fraction is cut, not rounded: 4.7 gives 4.
         EXPECT_EQ(l.tokenVersion, 4);
         EXPECT_EQ(l.serviceId, "17");
       }},
      {"flags only for true",
       {{"multi_route_x2", "true"}, {"can_upgrade_x2", 1}},
       [](const HappSubLink& l) {
         // The text "true" and the number 1 both leave a flag off; the next row shows that the
         // JSON value true turns it on.
         EXPECT_FALSE(l.multiRouteX2);
         EXPECT_FALSE(l.canUpgradeX2);
       }},
      {"flag true",
       {{"multi_route_x2", true}},
       [](const HappSubLink& l) { EXPECT_TRUE(l.multiRouteX2); }},
      {"routes summary",
       {{"routes_summary", {{"entry_cities", {" MOW ", ""}}, {"exit_countries", {"nl", "de"}}}}},
       [](const HappSubLink& l) {
         ASSERT_TRUE(l.routesSummary);
         // Cities are trimmed and lowered, and the blank entry is dropped, so two entries leave
         // one. Countries go to upper case and keep their order.
         EXPECT_EQ(l.routesSummary->entryCities, std::vector<std::string>{"mow"});
         EXPECT_EQ(l.routesSummary->exitCountries, (std::vector<std::string>{"NL", "DE"}));
         // One entry city and two exit countries give 2, not the 3 of a sum. The next row has no
         // entry cities, and its three exits still give 3 instead of 0.
         EXPECT_EQ(l.routesSummary->totalRoutes, 2);
       }},
      {"exits alone",
       {{"routes_summary", {{"entry_cities", nullptr}, {"exit_countries", {"nl", "de", "us"}}}}},
       [](const HappSubLink& l) { EXPECT_EQ(l.routesSummary->totalRoutes, 3); }},
      {"blank checkout",
       {{"upgrade_checkout_url", "   "}},
       [](const HappSubLink& l) { EXPECT_EQ(l.upgradeCheckoutUrl, std::nullopt); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.check(HappSubLink::fromJson(row.data));
  }
  // A null list reads as empty in the table above, but a text where a list belongs throws. One
  // wrong summary therefore fails the whole link, unlike a wrong device entry, which is skipped.
  EXPECT_THROW(HappSubLink::fromJson({{"routes_summary", {{"entry_cities", "mow"}}}}),
               std::invalid_argument);
}

TEST(HappSubLinkRecord, DevicesAndWriters) {
  // With neither model nor system name the title falls back to the id, and a version alone makes
  // no system label.
  const auto bare = HappHwidDevice::fromJson({{"id", 7}, {"os_version", "14"}});
  EXPECT_EQ(bare.displayTitle(), "Device #7");
  EXPECT_EQ(bare.osLabel(), "");
  EXPECT_EQ(bare.lastSeenAt, std::nullopt);
  // Without a model the system name becomes the title. A date that cannot be read leaves
  // lastSeenAt empty and does not throw.
  const auto phone = HappHwidDevice::fromJson(
      {{"id", 8}, {"device_os", "Android"}, {"os_version", "14"}, {"last_seen_at", "no date"}});
  EXPECT_EQ(phone.displayTitle(), "Android");
  EXPECT_EQ(phone.osLabel(), "Android 14");
  EXPECT_EQ(phone.lastSeenAt, std::nullopt);

  // Has a model, an empty version and a time with an offset, so the writer below has to handle all
  // three.
  const json seen = {{"id", 9},
                     {"device_os", "iOS"},
                     {"os_version", ""},
                     {"device_model", "iPhone"},
                     {"last_seen_at", "2026-12-18T09:30:00+03:00"}};
  const auto device = HappHwidDevice::fromJson(seen);
  EXPECT_EQ(device.displayTitle(), "iPhone");
  json written = seen;
  // The writer gives UTC with milliseconds: 09:30 at +03:00 becomes 06:30.000Z.
  written["last_seen_at"] = "2026-12-18T06:30:00.000Z";
  // Comparing whole objects also shows that the empty os_version is written back and that no extra
  // key appears.
  EXPECT_EQ(device.toJson(), written);
  EXPECT_EQ(HappHwidDevice::fromJson(device.toJson()), device);
  // An absent time is left out of the output, not written as null.
  EXPECT_FALSE(bare.toJson().contains("last_seen_at"));

  // Only the exits are given, yet the writer puts out all three keys, with an empty array for the
  // cities and the worked-out total.
  const auto summary = HappRoutesSummary::fromJson({{"exit_countries", {"nl"}}});
  EXPECT_EQ(
      summary.toJson(),
      (json{{"entry_cities", json::array()}, {"exit_countries", {"NL"}}, {"total_routes", 1}}));

  const auto link = HappSubLink::fromJson({{"happ_url", "u"}, {"devices", {seen}}});
  // An empty device list and a zero count are taken as new values, not as "keep the old ones"; the
  // deeplink is not passed and stays.
  const auto copy = link.copyWith({}, 0);
  EXPECT_TRUE(copy.devices.empty());
  EXPECT_EQ(copy.hwidUsed, 0);
  EXPECT_EQ(copy.happDeeplink, link.happDeeplink);
}

// Carries two devices and no hwid_used, so a used count of 2 can only come from counting them.
const json kLink = {{"service_id", "7"},
                    {"token", "tok-1"},
                    {"happ_url", "https://sub.example/s/tok-1"},
                    {"devices", json::array({{{"id", 1}}, {{"id", 2}}})}};

using HappSubLinkCallsTest = AccountCallsTest;

TEST_F(HappSubLinkCallsTest, ReadsTheLinkOnTheServicesPath) {
  // The pattern matches whatever id is sent, so the path check below is what proves the id. The
  // odd "status" word does not stop a 200 with data from succeeding.
  backend->on("GET", "/services/{id}/sub-link",
              FakeResponse::json(200, {{"status", "whatever"}, {"data", kLink}}));
  auto reading = HappLinkApi::getServiceHappLink("7");
  const auto got = await(reading);
  ASSERT_TRUE(got.isSuccess()) << got.message()->describe();
  EXPECT_EQ(got.value()->hwidUsed, 2);
  const auto sent = backend->requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].rawPath, "/api/services/7/sub-link");
  EXPECT_EQ(sent[0].bearer(), kTokenA);
}

TEST_F(HappSubLinkCallsTest, FailuresOfTheRead) {
  struct Row {
    const char* name;
    FakeResponse reply;
    std::optional<std::string> code;
    std::string key;      // a translated message
    std::string literal;  // else the reply's own text
    // Whether the failure lands in appErrors. The three paid-only answers do not; the other four
    // rows do.
    bool recorded;
  };
  // The same code must be found in a 403 body, inside plain text and even under a 202, and each
  // time gives the paywall title.
  const json paid = {{"error", "sub_link_paid_only"}};
  // A 200 without data is a failure that takes its code and text from the answer. In the last row
  // the reading error becomes a failed result whose text names the wrong field, so it does not
  // escape as an exception.
  const Row rows[] = {
      {"403 coded", FakeResponse::json(403, paid), "sub_link_paid_only", "happ_free_paywall_title",
       "", false},
      {"403 in the text", FakeResponse::text(403, "no: sub_link_paid_only"), "sub_link_paid_only",
       "happ_free_paywall_title", "", false},
      {"202 coded", FakeResponse::json(202, paid), "sub_link_paid_only", "happ_free_paywall_title",
       "", false},
      {"200 without data", FakeResponse::json(200, {{"message", "later"}, {"code", "busy"}}),
       "busy", "", "later", true},
      {"403 other", FakeResponse::refusal(403, "denied", "forbidden"), "forbidden", "", "denied",
       true},
      {"500 bare", FakeResponse::text(500, ""), std::nullopt, "", "", true},
      {"bad summary",
       FakeResponse::success({{"happ_url", "u"}, {"routes_summary", {{"exit_countries", 3}}}}),
       std::nullopt, "", "routes_summary.exit_countries", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // appErrors collects across calls, so it is emptied to let each row expect exactly 0 or 1.
    appErrors.clear();
    backend->on("GET", "/services/7/sub-link", row.reply);
    auto reading = HappLinkApi::getServiceHappLink("7");
    const auto got = await(reading);
    ASSERT_FALSE(got.isSuccess());
    EXPECT_EQ(got.code(), row.code);
    // The bare 500 row has neither key nor literal, so only its missing code and its record are
    // checked.
    if (!row.key.empty()) {
      EXPECT_EQ(got.message()->key, row.key);
    }
    if (!row.literal.empty()) {
      EXPECT_EQ(got.message()->literal, row.literal);
    }
    EXPECT_EQ(appErrors.size(), row.recorded ? 1u : 0u);
  }
}

TEST_F(HappSubLinkCallsTest, RotateWithoutANewLinkReadsItAgain) {
  // The rotation succeeds but its data is empty, so the client has to fetch the link with a second
  // request.
  backend->on("POST", "/services/7/sub-link/rotate", FakeResponse::success(json::object()));
  backend->on("GET", "/services/7/sub-link", FakeResponse::success(kLink));
  auto rotating = HappLinkApi::rotateServiceHappLink("7");
  const auto got = await(rotating);
  ASSERT_TRUE(got.isSuccess()) << got.message()->describe();
  EXPECT_EQ(got.value()->token, "tok-1");
  ASSERT_EQ(backend->requests().size(), 2u);
  EXPECT_EQ(backend->requests()[1].method, "GET");

  backend->clearRequests();
  // A token alone is enough to count as the new link: no read follows, and the count of requests
  // stays at 1.
  backend->on("POST", "/services/7/sub-link/rotate", FakeResponse::success({{"token", "tok-2"}}));
  auto rotated = HappLinkApi::rotateServiceHappLink("7");
  EXPECT_EQ(await(rotated).value()->token, "tok-2");
  EXPECT_EQ(backend->requests().size(), 1u);

  // No paid-only case for a rotation.
  backend->on("POST", "/services/7/sub-link/rotate",
              FakeResponse::json(403, {{"error", "sub_link_paid_only"}}));
  auto refused = HappLinkApi::rotateServiceHappLink("7");
  const auto failed = await(refused);
  EXPECT_EQ(failed.code(), "sub_link_paid_only");
  // The code survives, but the message is not the paywall title that the read gives for this same
  // answer.
  EXPECT_NE(failed.message()->key, "happ_free_paywall_title");
  // One record in all: the refused rotation is recorded and the two good ones before it left
  // nothing.
  EXPECT_EQ(appErrors.size(), 1u);
}

TEST_F(HappSubLinkCallsTest, UnlinkAcceptsNoContent) {
  // A 204 has no body to read, and the removal still counts as done.
  backend->on("DELETE", "/services/{id}/sub-link/devices/{device}", FakeResponse::text(204, ""));
  auto removing = HappLinkApi::removeServiceHappDevice("7", 12);
  EXPECT_TRUE(await(removing).isSuccess());
  EXPECT_EQ(backend->requests().at(0).rawPath, "/api/services/7/sub-link/devices/12");

  // Registered after the pattern and for the exact path, this answer is the one the second call
  // gets. A 202 with an empty object is not a success, and having no text of its own it falls back
  // to the general message.
  backend->on("DELETE", "/services/7/sub-link/devices/12", FakeResponse::json(202, json::object()));
  auto accepted = HappLinkApi::removeServiceHappDevice("7", 12);
  EXPECT_EQ(await(accepted).message()->key, "unexpected_error");
}

TEST_F(HappSubLinkCallsTest, A401IsRefreshedOnce) {
  // Answers by the token it is sent: kTokenA gets a 401, and after the refresh the repeated
  // request carries kTokenB and succeeds. That makes one refresh and two requests.
  backend->on("GET", "/services/7/sub-link", [](const FakeRequest& r) {
    if (r.bearer() == kTokenB) return FakeResponse::success(kLink);
    return FakeResponse::refusal(401, "expired");
  });
  auto reading = HappLinkApi::getServiceHappLink("7");
  EXPECT_TRUE(await(reading).isSuccess());
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(backend->requests().size(), 2u);

  refreshWorks = false;
  // The first half left the refreshed token in place, so the old one is set again before the
  // failing case.
  MyAPI::_setAccessToken(kTokenA);
  backend->on("DELETE", "/services/7/sub-link/devices/1", FakeResponse::refusal(401, "expired"));
  auto refused = HappLinkApi::removeServiceHappDevice("7", 1);
  const auto failed = await(refused);
  // When the refresh itself fails, the caller gets the refresh's message and not the "expired" of
  // the 401.
  EXPECT_EQ(failed.message()->literal, "refresh refused");
}

}  // namespace
}  // namespace quelvo::testing
