// The split-home look-up against the fake backend: the reply as the page's home country, the
// escaped language, and nothing for every failure.
#include <gtest/gtest.h>

#include "features/best_location/best_location_page.h"
#include "records/account_calls_fixture.h"
#include "services/my_api/split_intent_call.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

class SplitHomeTest : public AccountCallsTest {
 protected:
  std::optional<json> ask(
      std::string language, std::function<bool()> isCurrent = [] { return true; }) {
    auto asked = SplitIntentApi::getSplitHome(std::move(language),
                                              MyAPI::captureAccountRequestScope(), isCurrent);
    return await(asked);
  }
};

TEST_F(SplitHomeTest, AnswersTheReplyWithTheLanguageEscapedInTheQuery) {
  backend->on("GET", "/split-tunneling/intent",
              FakeResponse::success({{"home_country", "NL "}, {"home_country_name", "Nederland"}}));
  const auto reply = ask("zh Hant&x");
  ASSERT_TRUE(reply);
  EXPECT_EQ(DirectCountry::fromResponse(*reply), (DirectCountry{"nl", "Nederland"}));
  const auto sent = backend->requests("GET", "/split-tunneling/intent");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query, "lang=zh%20Hant%26x");
}

TEST_F(SplitHomeTest, EveryFailureGivesNothing) {
  backend->on("GET", "/split-tunneling/intent", FakeResponse::refusal(404, "Not found"));
  EXPECT_FALSE(ask("en"));
  backend->on("GET", "/split-tunneling/intent",
              FakeResponse::json(200, {{"status", "error"}, {"data", json::object()}}));
  EXPECT_FALSE(ask("en"));
  backend->on("GET", "/split-tunneling/intent", FakeResponse::success({{"home_country", "de"}}));
  EXPECT_FALSE(ask("en", [] { return false; }));
}

}  // namespace
}  // namespace quelvo::testing
