// Waiting for a device link on a manual clock: the pause between polls, the deadline, which
// failures end the wait and the interrupt.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "fakes/fake_backend.h"
#include "internal/api/auth.h"
#include "internal/api/client.h"
#include "internal/api/errors.h"

namespace quelvovpn::test {
namespace {

using namespace std::chrono_literals;
using quelvo::fakes::FakeResponse;

// Counts the timers armed on it, so that the test moves time only once the wait sleeps.
class CountingClock : public base::ManualClock {
 public:
  std::shared_ptr<base::Timer> at(base::SteadyTime t, std::function<void()> fn) override {
    auto timer = ManualClock::at(t, std::move(fn));
    {
      std::lock_guard lock(mu_);
      ++armed_;
    }
    cv_.notify_all();
    return timer;
  }
  bool waitForArmed(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 10s, [&] { return armed_ >= n; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int armed_ = 0;
};

class DeviceLinkWait : public ::testing::Test {
 protected:
  DeviceLinkWait() {
    client = api::Client::New(
        backend->origin(), {"linux", "1.2.92", "linux", "test"},
        {.builtins = std::vector<std::string>{backend->origin()}, .clock = &clock});
  }
  ~DeviceLinkWait() override {
    cancel();
    if (waiter.joinable()) waiter.join();
  }

  // Starts the wait on its own thread, as the command runs it.
  void startWaiting(std::int64_t expiresIn, std::int64_t interval) {
    link.LinkID = "L1";
    link.Secret = "s";
    link.ExpiresIn = expiresIn;
    link.Interval = interval;
    waiter = std::thread([this] {
      auto r = client->WaitForDeviceLink(ctx, link);
      std::lock_guard lock(mu);
      result = r.ok() ? *r : "error: " + r.error().text();
      failure = r.error();
    });
  }
  std::size_t polls() const { return backend->requests("/device-link/poll").size(); }
  std::string finished() {
    waiter.join();
    std::lock_guard lock(mu);
    return result;
  }

  std::unique_ptr<quelvo::fakes::FakeBackend> backend = quelvo::fakes::FakeBackend::started();
  CountingClock clock;
  base::CancelContext cancelable = base::withCancel(base::Context::background(clock));
  const base::Context& ctx = cancelable.ctx;
  void cancel() { cancelable.cancel(); }
  std::unique_ptr<api::Client> client;
  api::DeviceLink link;
  std::thread waiter;
  std::mutex mu;
  std::string result;
  base::Error failure;
};

TEST(DeviceLinkSpan, TheBackendsSecondsAreBoundedAndNeverOverflow) {
  const std::vector<std::pair<std::int64_t, std::chrono::nanoseconds>> cases = {
      {0, 7s},
      {-1, 7s},
      {INT64_MIN, 7s},
      {1, 1s},
      {300, 300s},
      {api::kLongestLinkSeconds, std::chrono::seconds(api::kLongestLinkSeconds)},
      {api::kLongestLinkSeconds + 1, std::chrono::seconds(api::kLongestLinkSeconds)},
      {9'300'000'000LL, std::chrono::seconds(api::kLongestLinkSeconds)},  // past int64 nanoseconds
      {INT64_MAX, std::chrono::seconds(api::kLongestLinkSeconds)},
  };
  for (const auto& [seconds, want] : cases) EXPECT_EQ(api::linkSpan(seconds, 7s), want) << seconds;
}

TEST_F(DeviceLinkWait, WithoutTimesItPollsEveryTwoSecondsForFiveMinutes) {
  backend->on("POST", "/device-link/poll", FakeResponse::success({{"status", "pending"}}));
  startWaiting(/*expiresIn=*/0, /*interval=*/0);

  ASSERT_TRUE(clock.waitForArmed(1));
  EXPECT_EQ(polls(), 1u);
  clock.advance(1999ms);
  EXPECT_EQ(polls(), 1u);
  clock.advance(1ms);
  ASSERT_TRUE(backend->waitForRequests("/device-link/poll", 2));

  // Polls at 0, 2, ..., 300 s are still within the lifetime; the one at 302 s is past it.
  for (int armed = 2; armed <= 151; ++armed) {
    ASSERT_TRUE(clock.waitForArmed(armed));
    clock.advance(2s);
  }
  EXPECT_EQ(finished(), "expired");
  EXPECT_EQ(polls(), 152u);
  EXPECT_EQ(clock.elapsed(), 302s);
}

TEST_F(DeviceLinkWait, OnlyA4xxRefusalEndsTheWaitEveryOtherFailureIsPassedOver) {
  // A 5xx, an error envelope on a 200, a redirect and a reply that does not decode all pass;
  // the 4xx that follows them ends the wait.
  backend->onSequence("POST", "/device-link/poll",
                      {FakeResponse::refusal(503, "busy"), FakeResponse::refusal(200, "not yet"),
                       FakeResponse::text(302, "moved"), FakeResponse::text(200, "<html>"),
                       FakeResponse::refusal(404, "Unknown link")});
  startWaiting(/*expiresIn=*/60, /*interval=*/5);
  for (int armed = 1; armed <= 4; ++armed) {
    ASSERT_TRUE(clock.waitForArmed(armed));
    clock.advance(5s);
  }
  EXPECT_EQ(finished(), "error: Unknown link");
  EXPECT_EQ(polls(), 5u);
  const auto* refused = base::as<api::APIError>(failure);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->Status, 404);
}

TEST_F(DeviceLinkWait, AnInterruptEndsTheWaitAtOnce) {
  backend->on("POST", "/device-link/poll", FakeResponse::success({{"status", "pending"}}));
  startWaiting(300, 2);
  ASSERT_TRUE(clock.waitForArmed(1));
  cancel();
  EXPECT_EQ(finished(), "error: context canceled");
  EXPECT_TRUE(base::is(failure, base::ErrCanceled));
  EXPECT_EQ(polls(), 1u);
}

TEST_F(DeviceLinkWait, AnApprovalWithoutTokensIsAnError) {
  backend->on("POST", "/device-link/poll",
              FakeResponse::success({{"status", "approved"}, {"access_token", "a"}}));
  startWaiting(300, 2);
  EXPECT_EQ(finished(), "error: the link was approved but no tokens came back");
  EXPECT_TRUE(client->Tokens().first.empty());
}

}  // namespace
}  // namespace quelvovpn::test
