#include <gtest/gtest.h>

#include <memory>

#include "endpoint_fixture.h"
#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "hand_probes.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/reconnect_hold_transport.h"
#include "services/my_api/token_freshness.h"

namespace quelvo {
namespace {

using fakes::FakeBackend;
using fakes::FakeResponse;
using std::chrono::seconds;

constexpr const char* kReachabilityA = "https://a.test/api";
constexpr const char* kReachabilityB = "https://b.test/api";
constexpr const char* kReachabilityC = "https://c.test:8443/api";

class ReachabilityTest : public testing::EndpointTest {
 protected:
  void SetUp() override {
    EndpointTest::SetUp();
    useBases({kReachabilityA, kReachabilityB, kReachabilityC});
    probes.install();
  }
  testing::HandProbes probes;
};

TEST_F(ReachabilityTest, TheFirstBaseToAnswerHealthyIsReachableWhateverItsRank) {
  Task<std::optional<std::string>> race = ApiEndpoint::reachableCandidate();
  probes.answer(kReachabilityC, true);
  clock.runUntilIdle();
  ASSERT_TRUE(race.done());
  EXPECT_EQ(race.get(), "c.test");

  // Every candidate down, and the only door is a candidate too: no door race.
  ApiEndpoint::allDoorBases() = [] {
    return std::optional<std::vector<std::string>>({kReachabilityB});
  };
  Task<std::optional<std::string>> none = ApiEndpoint::reachableCandidate();
  probes.answer(kReachabilityA, false, true);
  probes.answer(kReachabilityB, false, true);
  probes.answer(kReachabilityC, false, true);
  clock.runUntilIdle();
  ASSERT_TRUE(none.done());
  EXPECT_FALSE(none.get());
  EXPECT_EQ(probes.count[kReachabilityB], 2);

  Task<bool> current = ApiEndpoint::currentEndpointReachable();
  probes.answer(kReachabilityA, true, true);
  clock.runUntilIdle();
  EXPECT_TRUE(current.get());
}

class TokenFreshnessTest : public testing::EndpointTest {
 protected:
  void SetUp() override {
    EndpointTest::SetUp();
    TokenFreshness::forget();
    MyAPI::hooks().session.refreshToken = [this](std::function<bool()>) {
      ++refreshes;
      return readyTask(RefreshOutcome{true, std::nullopt});
    };
  }
  void TearDown() override {
    TokenFreshness::forget();
    EndpointTest::TearDown();
  }
  void signInExpiringIn(int64_t seconds) {
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(clock.wallNow().time_since_epoch())
            .count();
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.exp = now + seconds, .clientId = "c1"}));
  }
  int fresh() {
    const int before = refreshes;
    await(MyAPI::keepTokenFresh());
    return refreshes - before;
  }
  int refreshes = 0;
};

TEST_F(TokenFreshnessTest, OnlyATokenAboutToExpireIsRefreshedAndAtMostEvery30s) {
  EXPECT_EQ(fresh(), 0) << "signed out";
  MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = "c1"}));
  EXPECT_EQ(fresh(), 0) << "no expiry";
  signInExpiringIn(121);
  EXPECT_EQ(fresh(), 0);
  signInExpiringIn(119);
  EXPECT_EQ(fresh(), 1);
  clock.advance(seconds(29));
  signInExpiringIn(-5);
  EXPECT_EQ(fresh(), 0) << "inside the pause";
  // The pause is monotonic: a wall clock set back does not extend it.
  clock.jumpWallClock(-std::chrono::hours(2));
  signInExpiringIn(-5);
  clock.advance(seconds(1));
  EXPECT_EQ(fresh(), 1);
}

TEST_F(TokenFreshnessTest, ARunningBackoffWaitsAndItsResetRefreshesAtOnce) {
  const Subscription follow = MyAPI::keepTokenFreshAfterBackoffResets();
  signInExpiringIn(60);
  HttpClientError down(HttpErrorKind::connectionError, nullptr,
                       ErrorCause{CauseKind::Socket, "Connection refused", 111, {}, 0}, "refused");
  ApiBackoff::instance().observe(&down);
  ASSERT_FALSE(ApiBackoff::instance().allow());
  EXPECT_EQ(fresh(), 0);

  ApiBackoff::instance().reset("wake");
  clock.runUntilIdle();
  EXPECT_EQ(refreshes, 1);
  // A reset of a clear backoff notifies nobody.
  ApiBackoff::instance().reset("resume");
  clock.runUntilIdle();
  EXPECT_EQ(refreshes, 1);
}

class HealthCheckTest : public testing::EndpointTest {
 protected:
  void SetUp() override {
    EndpointTest::SetUp();
    backend = FakeBackend::started({.bases = 1});
    useBases({backend->apiBase(0)});
    ApiEndpoint::installHooks();
    ReconnectHold::installHooks();
  }
  std::unique_ptr<FakeBackend> backend;
};

TEST_F(HealthCheckTest, OnlyASuccessEnvelopeIsHealthyAndEveryFailureHasItsText) {
  backend->on("GET", "/health", FakeResponse::success());
  EXPECT_TRUE(await(MyAPI::healthCheck()).isSuccess());

  backend->on("GET", "/health", FakeResponse::json(200, {{"status", "maintenance"}}));
  auto odd = await(MyAPI::healthCheck());
  ASSERT_TRUE(odd.message());
  EXPECT_NE(odd.message()->display().find(R"({"status":"maintenance"})"), std::string::npos);
  EXPECT_EQ(
      odd.message()->display().rfind(UserText::translated("unexpected_response").display(), 0), 0u);

  backend->on("GET", "/health", FakeResponse::refusal(503, "down", "maintenance"));
  auto refused = await(MyAPI::healthCheck());
  EXPECT_EQ(refused.message(), MyAPI::_getErrorMessage(503));

  backend->setBaseDown(0, true);
  auto unreachable = await(MyAPI::healthCheck());
  EXPECT_FALSE(unreachable.isSuccess());
}

TEST_F(HealthCheckTest, DroppingPooledConnectionsGivesTheClientAFreshTransport) {
  MyAPI::dropPooledConnections();
  EXPECT_FALSE(MyAPI::_clientBuilt());

  backend->on("GET", "/health", FakeResponse::success());
  EXPECT_TRUE(await(MyAPI::healthCheck()).isSuccess());
  auto before = std::dynamic_pointer_cast<ReconnectHoldAdapter>(MyAPI::_client().transport());
  ASSERT_TRUE(before);
  auto platform = std::dynamic_pointer_cast<SoupTransport>(before->inner());
  ASSERT_TRUE(platform && platform->session());

  MyAPI::dropPooledConnections();
  auto after = std::dynamic_pointer_cast<ReconnectHoldAdapter>(MyAPI::_client().transport());
  ASSERT_TRUE(after);
  EXPECT_NE(after, before);
  EXPECT_EQ(platform->session(), nullptr) << "the old session was let go";
  EXPECT_TRUE(await(MyAPI::healthCheck()).isSuccess());
}

}  // namespace
}  // namespace quelvo
