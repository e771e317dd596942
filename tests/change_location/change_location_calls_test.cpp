// The change-location page's backend calls against the fake backend: the path segment of the
// service id, the move body, and how answers and refusals map to failures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "localization/translations.h"
#include "models/ru_closed_alternative.h"
#include "records/account_calls_fixture.h"
#include "services/my_api/change_location_api.h"

namespace quelvo {
namespace {

using fakes::FakeResponse;
using nlohmann::json;
using testing::AccountCallsTest;

// The smallest list that parses: one country with one package. The package id "de-1" is read back
// to show that the answer was decoded.
json catalogue() {
  return json::array({{{"id", "de"},
                       {"flag", "de"},
                       {"names", {{{"lang", "en"}, {"name", "Germany"}}}},
                       {"packages", {{{"id", "de-1"}, {"location", "de-fra"}}}}}});
}

class ChangeLocationCalls : public AccountCallsTest {
 protected:
  AccountRequestScope scope() { return MyAPI::captureAccountRequestScope(); }
  // The scope is captured anew for every call, so each move runs for the account signed in at that
  // moment. The Russia check is always asked for, and the defaults leave acceptance off and use
  // service 42.
  DataOrFailure<Nothing> move(std::string cityId, std::string groupId, bool accept = false,
                              std::string service = "42") {
    return await(ChangeLocationApi::changeLocation({.ruOpenCheck = true, .acceptClosed = accept},
                                                   scope(), std::move(cityId), std::move(groupId),
                                                   nullptr, std::move(service)));
  }
};

TEST_F(ChangeLocationCalls, TheServiceIdIsOneEscapedSegmentAndAnEmptyOneSendsNothing) {
  // Answers any path, so a request that should not have been made would succeed and be counted,
  // instead of hiding behind a missing route.
  backend->setFallback(
      [](const fakes::FakeRequest&) { return FakeResponse::success(catalogue()); });
  auto empty = await(ChangeLocationApi::getAvailableLocations("", scope(), nullptr));
  EXPECT_EQ(empty.message(), UserText::of("service_id is required"));
  EXPECT_EQ(move("fra", "de", false, "").message(), UserText::of("service_id is required"));
  // The group is what a move cannot do without; the body test below moves with an empty city and
  // succeeds.
  EXPECT_EQ(move("fra", "").message(), UserText::translated("please_select_location_and_package"));
  EXPECT_EQ(backend->requestCount(), 0u);

  // Both slashes become %2F and the question mark %3F, while the dots stay as they are. The id
  // therefore cannot add path segments, and the empty query shows that it did not start one
  // either.
  auto odd = await(ChangeLocationApi::getAvailableLocations("12/../x?y", scope(), nullptr));
  ASSERT_TRUE(odd.isSuccess()) << odd.message()->display();
  ASSERT_EQ(backend->requestCount(), 1u);
  const auto sent = backend->requests()[0];
  EXPECT_EQ(sent.rawPath, "/api/services/12%2F..%2Fx%3Fy/available-locations");
  EXPECT_EQ(sent.query, "");
  // A dot segment would be removed from the path: refused without a request.
  for (const char* dots : {".", ".."}) {
    EXPECT_EQ(await(ChangeLocationApi::getAvailableLocations(dots, scope(), nullptr)).message(),
              UserText::of("service_id is invalid"));
    EXPECT_EQ(move("fra", "de", false, dots).message(), UserText::of("service_id is invalid"));
  }
  // Still the one request from the odd id: the four calls with dot segments sent nothing.
  EXPECT_EQ(backend->requestCount(), 1u);
  ASSERT_EQ(odd.value()->size(), 1u);
  EXPECT_EQ(odd.value()->front().packages[0].id, "de-1");
}

TEST_F(ChangeLocationCalls, AvailableLocationsFailures) {
  // An empty message in a row means that the call must fail but its text is left open, as for the
  // element that cannot be parsed.
  struct Case {
    const char* name;
    FakeResponse reply;
    UserText message;
  } cases[] = {
      {"refusal", FakeResponse::refusal(403, "Not yours"), UserText::of("Not yours")},
      {"not a list", FakeResponse::success({{"a", 1}}), UserText::translated("unexpected_error")},
      {"bad element", FakeResponse::success(json::array({{{"id", "x"}, {"packages", 7}}})),
       UserText::of("")},
  };
  for (auto& c : cases) {
    // Each round replaces the answer of the one before on the same route.
    backend->on("GET", "/services/{id}/available-locations", c.reply);
    auto r = await(ChangeLocationApi::getAvailableLocations("42", scope(), nullptr));
    ASSERT_FALSE(r.isSuccess()) << c.name;
    if (!c.message.display().empty()) {
      EXPECT_EQ(r.message(), c.message) << c.name;
    }
  }
}

TEST_F(ChangeLocationCalls, TheMoveBodyAndItsRefusals) {
  backend->on("POST", "/services/{id}/change-location", FakeResponse::success());
  // An empty city is left out of the body instead of being sent as an empty string, as the first
  // body below shows.
  ASSERT_TRUE(move("", "de").isSuccess());
  ASSERT_TRUE(move("fra", "de", true).isSuccess());
  auto sent = backend->requests("POST", "/services/42/change-location");
  ASSERT_EQ(sent.size(), 2u);
  // Compared as text, so the order of the keys counts too. The acceptance key comes last and
  // appears only when it is true; an ordinary move does not send false.
  EXPECT_EQ(sent[0].body, R"({"group_id":"de","ru_open_check":true})");
  EXPECT_EQ(sent[1].body,
            R"({"city_id":"fra","group_id":"de","ru_open_check":true,"accept_closed":true})");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");

  const json closed = {
      {"status", "error"},
      {"error_code", "location_not_open_from_russia"},
      {"alternatives", json::array({{{"group_id", "nl"}, {"package_id", "nl-1"}}})}};
  backend->on("POST", "/services/{id}/change-location", FakeResponse::json(409, closed));
  auto refused = move("fra", "de");
  EXPECT_EQ(refused.code(), "location_not_open_from_russia");
  // The answer has no message of its own, so the text comes from the error code. The whole body
  // travels along as details, and the alternatives are read from there.
  EXPECT_EQ(refused.message(), UserText::translated("ru_closed_title"));
  ASSERT_NE(refused.detailsAs<json>(), nullptr);
  EXPECT_EQ((*refused.detailsAs<json>())["alternatives"][0]["group_id"], "nl");

  backend->on("POST", "/services/{id}/change-location",
              FakeResponse::refusal(400, "Costs more", "location_price_higher"));
  auto higher = move("fra", "de");
  EXPECT_EQ(higher.code(), "location_price_higher");
  EXPECT_EQ(higher.message(), UserText::of("Costs more"));

  // A status of 200 is not enough: the body lacks the form of a successful answer and counts as an
  // unexpected error.
  backend->on("POST", "/services/{id}/change-location", FakeResponse::json(200, {{"ok", 1}}));
  EXPECT_EQ(move("fra", "de").message(), UserText::translated("unexpected_error"));
}

TEST(RuClosedAlternatives, ReadOnlyWhatTheyMustAndNameThemselves) {
  // Group and package ids are both required and must be strings: this one has no package, the next
  // has a number for it, and the last is not an object.
  EXPECT_FALSE(RuClosedAlternative::tryParse(RecordJson(json{{"group_id", "nl"}})));
  EXPECT_FALSE(
      RuClosedAlternative::tryParse(RecordJson(json{{"group_id", "nl"}, {"package_id", 7}})));
  EXPECT_FALSE(RuClosedAlternative::tryParse(RecordJson(json::array())));
  // Optional parts of the wrong type are dropped without refusing the whole: the numeric city
  // becomes nothing, the name that is a number is skipped while "NL" after it is kept, and city
  // names that are not a list read as empty.
  const auto read = RuClosedAlternative::tryParse(RecordJson(json{
      {"group_id", "nl"},
      {"package_id", "nl-1"},
      {"city_id", 5},
      {"flag", "nl"},
      {"names", json::array({{{"lang", "en"}, {"name", 3}}, {{"lang", "en"}, {"name", "NL"}}})},
      {"city_names", "Amsterdam"}}));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->cityId, std::nullopt);
  EXPECT_EQ(read->names, (RuClosedAlternative::Names{{"en", "NL"}}));
  EXPECT_TRUE(read->cityNames.empty());

  // Country and city are joined by a middle dot. Equal names appear once, so Singapore is not
  // doubled; a missing city leaves the country alone, and with no names at all the label is the
  // code in capitals.
  const std::vector<std::tuple<RuClosedAlternative::Names, RuClosedAlternative::Names, std::string>>
      labels = {
          {{{"en", "Netherlands"}}, {{"en", "Amsterdam"}}, "Netherlands \u00B7 Amsterdam"},
          {{{"en", "Singapore"}}, {{"en", "Singapore"}}, "Singapore"},
          {{{"en", "Netherlands"}}, {}, "Netherlands"},
          {{}, {}, "NL"},
      };
  for (const auto& [names, cityNames, label] : labels) {
    RuClosedAlternative a{.groupId = "nl", .packageId = "nl-1", .flag = "nl"};
    a.names = names;
    a.cityNames = cityNames;
    EXPECT_EQ(a.label("en"), label);
  }
}

}  // namespace
}  // namespace quelvo
