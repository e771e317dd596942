// The move of a queued service to its ready sibling region against the fake backend.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "records/account_calls_fixture.h"
#include "services/my_api/service_operation_api.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

class SwitchRegionTest : public AccountCallsTest {
 protected:
  void SetUp() override {
    AccountCallsTest::SetUp();
    // A successful move reads the service list again, so the list needs an answer even in tests
    // that are not about it.
    backend->on("GET", "/services/active",
                FakeResponse::json(200, {{"status", "success"}, {"data", json::array()}}));
  }
};

TEST_F(SwitchRegionTest, ASuccessPostsWithoutABodyAndReadsTheServicesAgain) {
  backend->on("POST", "/v1/services/7/switch-queued-region", FakeResponse::success());
  const auto result = await(ServiceOperationApi::switchQueuedServiceRegion("7"));
  EXPECT_TRUE(result.isSuccess());
  const auto sent = backend->requests("/v1/services/7/switch-queued-region");
  // The handler is registered without the "/api" prefix, while fullPath shows the path as sent, so
  // the two texts differ on purpose.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].fullPath, "/api/v1/services/7/switch-queued-region");
  EXPECT_TRUE(sent[0].body.empty());
  EXPECT_EQ(sent[0].header("Accept"), "application/json");
  // No test code asks for the list, so this one read comes from the switch itself.
  EXPECT_EQ(backend->requests("/services/active").size(), 1u);
}

TEST_F(SwitchRegionTest, RefusalsCarryTheirMessageOrTheGenericText) {
  // Three refusals: a message that is passed on word for word, a message of spaces that counts as
  // none, and a body that is not JSON. The last two end in the generic text.
  struct Case {
    FakeResponse response;
    std::string message;
  } cases[] = {
      {FakeResponse::json(409, {{"message", "The sibling region is not ready."}}),
       "The sibling region is not ready."},
      {FakeResponse::json(409, {{"message", "   "}}), tr("unexpected_error")},
      {FakeResponse::text(502, "bad gateway"), tr("unexpected_error")},
  };
  for (const auto& c : cases) {
    backend->on("POST", "/v1/services/7/switch-queued-region", c.response);
    const auto result = await(ServiceOperationApi::switchQueuedServiceRegion("7"));
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.message()->display(), c.message);
  }
  // None of the three refusals may cause a new read, since nothing has moved.
  EXPECT_TRUE(backend->requests("/services/active").empty());
}

TEST_F(SwitchRegionTest, SignedOutOrADotIdSendsNothing) {
  // This runs while still signed in, so the id is the only reason to refuse. Put into a path, ".."
  // would mean one level up and not a service.
  const auto dot = await(ServiceOperationApi::switchQueuedServiceRegion(".."));
  EXPECT_FALSE(dot.isSuccess());
  MyAPI::_setAccessToken(std::nullopt);
  const auto out = await(ServiceOperationApi::switchQueuedServiceRegion("7"));
  ASSERT_FALSE(out.isSuccess());
  EXPECT_EQ(out.message()->display(), tr("session_expired_sign_in_again"));
  // The log covers both calls, so neither of them reached the backend.
  EXPECT_TRUE(backend->requests().empty());
}

}  // namespace
}  // namespace quelvo::testing
