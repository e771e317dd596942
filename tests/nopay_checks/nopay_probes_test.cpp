/*
 * Exercises the HTTP probe and the SSH banner probe over real local sockets while their time
 * limits run on a fake clock. The main loop moves the socket traffic and the fake clock moves the
 * deadlines, so each helper has to serve both until a task is done. The HTTP tests advance the
 * clock by hand; the banner tests let their finish() advance it whenever the sockets go quiet.
 * Requests and accepted connections counted on the server side show which addresses were really
 * contacted.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "fakes/fake_backend.h"
#include "fakes/fake_banner_server.h"
#include "features/nopay/checks/nopay_head_probe.h"
#include "features/nopay/checks/ssh_banner_probe.h"
#include "features/nopay/state/nopay_clock.h"
#include "foundation/scheduler.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using fakes::BannerAnswer;
using fakes::FakeResponse;

// Runs the work that is already due but does not move the fake time on, so a limit cannot expire
// here unless the test has advanced the clock itself.
template <class T>
T probeAwait(ScopedFakeScheduler& clock, const Task<T>& t) {
  EXPECT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return t.done();
  }));
  return t.get();
}

class NopayHeadProbeTest : public ::testing::Test {
 protected:
  NopayHeadProbeTest() { backend = fakes::FakeBackend::started(); }
  ScopedFakeScheduler clock;
  std::unique_ptr<fakes::FakeBackend> backend;
  HttpNopayHeadProbe probe;
};

TEST_F(NopayHeadProbeTest, AnswersBelow500AreOkAndRedirectsAreNotFollowed) {
  backend->on("HEAD", "/moved", FakeResponse::text(301, "").header("Location", "/elsewhere"));
  backend->on("HEAD", "/down", FakeResponse::refusal(503, "down"));
  const std::string base = backend->apiBase();
  // A 404 still proves that the server was reached, which is all this probe asks.
  EXPECT_TRUE(probeAwait(clock, probe.head(base + "/missing", 2s)).ok);  // the fake's 404
  const auto moved = probeAwait(clock, probe.head(base + "/moved", 2s));
  EXPECT_TRUE(moved.ok);
  EXPECT_FALSE(moved.err);
  // The redirect itself is the answer; following it would test another address and add its time.
  EXPECT_TRUE(backend->requests("/elsewhere").empty());
  EXPECT_EQ(probeAwait(clock, probe.head(base + "/down", 2s)),
            (NopayHeadOutcome{false, 0, "http_5xx"}));
}

TEST_F(NopayHeadProbeTest, FailuresCarryTheirCode) {
  // The .invalid ending is reserved and never resolves, so this fails at the name lookup.
  EXPECT_EQ(probeAwait(clock, probe.head("http://name.invalid/", 2s)).err, "dns");
  fakes::FakeBannerServer closed;
  // Yields a local port number on which connections are refused.
  const int64_t port = closed.open(BannerAnswer::refuse);
  EXPECT_EQ(probeAwait(clock, probe.head("http://127.0.0.1:" + std::to_string(port) + "/", 2s)).err,
            "refused");
}

TEST_F(NopayHeadProbeTest, ADownloadThatSendsNothingInTimeGivesNoSpeed) {
  backend->on("GET", "/empty", FakeResponse::text(200, ""));
  // The request succeeds but brings zero bytes, and no rate can be worked out from that.
  EXPECT_FALSE(probeAwait(clock, probe.speed(backend->apiBase() + "/empty", 2s)));
  backend->on("GET", "/hang", FakeResponse::hang());
  Task<std::optional<int64_t>> hanging = probe.speed(backend->apiBase() + "/hang", 2s);
  // Waits until the request has arrived, so the 2 s run out on an open request and not before it
  // was sent.
  ASSERT_TRUE(runMainLoopUntil([&] { return !backend->requests("/hang").empty(); }));
  clock.advance(2s);
  EXPECT_FALSE(probeAwait(clock, hanging));
}

TEST(NopayHeadProbeMbps, ARateIsWholeMegabitsOrNone) {
  // Bytes x 8 / microseconds gives megabits per second: 3,000,000 x 8 / 2,000,000 = 12. The
  // largest byte count over 1 s overflows 64 bits when multiplied by 8 although its rate still
  // fits, so the intermediate product needs more room. Over 1 us the rate itself no longer fits
  // and there is none, as with zero or negative input.
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  const struct {
    int64_t bytes;
    std::chrono::microseconds elapsed;
    std::optional<int64_t> mbps;
  } cases[] = {
      {3'000'000, 2'000'000us, 12},    {312'500, 1'000'000us, 3},  // 2.5 rounds up
      {0, 1s, std::nullopt},           {-1, 1s, std::nullopt},     {1'000, 0us, std::nullopt},
      {1'000, -1us, std::nullopt},     {kMost, 1us, std::nullopt},  // past what a rate holds
      {kMost, 1s, 73'786'976'294'838},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HttpNopayHeadProbe::mbps(c.bytes, c.elapsed), c.mbps)
        << c.bytes << " bytes in " << c.elapsed.count() << " us";
}

class SshBannerProbeTest : public ::testing::Test {
 protected:
  // The second argument allows loopback targets, which the local banner server needs.
  SshBannerProbeTest() : runner(nopayClock, true) {}

  ProbeTarget target(int64_t port) { return {"c1", "single", "L", "127.0.0.1", port, "eu"}; }
  // Runs the loop; once it has been idle a while (no socket work left), moves the fake clock on.
  template <class T>
  T finish(const Task<T>& t, Duration step = 250ms) {
    int idle = 0;
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
          clock.runUntilIdle();
          if (t.done()) return true;
          // Pending loop work resets the count, so fake time does not run ahead of real socket
          // traffic. After 100 quiet rounds in a row the task is taken to be waiting for a timer,
          // and the clock moves on by one step.
          if (g_main_context_pending(nullptr)) {
            idle = 0;
          } else if (++idle >= 100) {
            idle = 0;
            clock.advance(step);
          }
          return false;
        },
        60s));
    return t.get();
  }
  // Replaces the built-in ports with local ones that refuse, so that a race stays predictable and
  // within the test's own server.
  void useFallbacks(int n) {
    runner.fallbackPorts.clear();
    for (int i = 0; i < n; ++i) runner.fallbackPorts.push_back(server.open(BannerAnswer::refuse));
  }

  ScopedFakeScheduler clock;
  NopayClock nopayClock;
  fakes::FakeBannerServer server;
  SshBannerProbeRunner runner;
};

// The wording decides first; the platform's own code covers texts worded otherwise (a
// translated system message, or a resolver that never says "lookup").
TEST(SshBannerSocketCode, TextThenPlatformCode) {
  struct Case {
    GQuark domain;
    int code;
    const char* message;
    const char* expected;
  };
  // The rows with the general FAILED code can be told apart by their wording alone. The German and
  // French texts match no wording and rely on the platform code. A text and code that are both
  // unknown end as "timeout".
  const Case cases[] = {
      {G_IO_ERROR, G_IO_ERROR_FAILED, "Could not connect: Connection refused", "refused"},
      {G_IO_ERROR, G_IO_ERROR_FAILED, "No route to host", "no_route"},
      {G_IO_ERROR, G_IO_ERROR_FAILED, "Network is unreachable", "no_route"},
      {G_IO_ERROR, G_IO_ERROR_FAILED, "Failed host lookup", "dns"},
      {G_IO_ERROR, G_IO_ERROR_FAILED, "getaddrinfo: nodename nor servname", "dns"},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "Error resolving \"x\": Name unknown", "dns"},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "Verbindung verweigert", "refused"},
      {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, "H\u00f4te injoignable", "no_route"},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "Socket I/O timed out", "timeout"},
      {G_IO_ERROR, G_IO_ERROR_FAILED, "something else", "timeout"},
  };
  for (const auto& c : cases) {
    GError* error = g_error_new_literal(c.domain, c.code, c.message);
    EXPECT_EQ(SshBannerProbeRunner::_socketCode(error), c.expected) << c.message;
    // The error belongs to the test, so it is freed here once its code has been read.
    g_error_free(error);
  }
  // A missing error is accepted as well and gets the same code as an unknown one.
  EXPECT_EQ(SshBannerProbeRunner::_socketCode(nullptr), "timeout");
}

TEST_F(SshBannerProbeTest, TheDefaultFallbackPortsAreTheSix) {
  // A runner of its own, left untouched, since the other tests overwrite the fixture's list.
  SshBannerProbeRunner plain(nopayClock, false);
  EXPECT_EQ(plain.fallbackPorts, (std::vector<int64_t>{2083, 2087, 2096, 8880, 24443, 44443}));
}

TEST_F(SshBannerProbeTest, ABannerIsOkOnItsOwnPort) {
  const int64_t port = server.open(BannerAnswer::banner);
  const auto result = finish(runner.probeOne(target(port), NopayProbeSpec{}));
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.port, port);
  // A success on the first attempt counts as one try.
  EXPECT_EQ(result.tries, 1);
  EXPECT_FALSE(result.errorCode);
}

TEST_F(SshBannerProbeTest, OtherDataRacesOnceAndStops) {
  useFallbacks(3);
  const int64_t port = server.open(BannerAnswer::otherData);
  const auto result = finish(runner.probeOne(target(port), NopayProbeSpec{}));
  EXPECT_FALSE(result.ok);
  // The connection worked but what came was not a banner. That is a definite answer, so the target
  // is not tried a second time.
  EXPECT_EQ(result.errorCode, "tcp_no_banner");
  EXPECT_EQ(result.tries, 1);
  // A failed result reports port 22, whatever port the target had.
  EXPECT_EQ(result.port, 22);
  EXPECT_EQ(server.accepted(port), 1);
}

TEST_F(SshBannerProbeTest, ARefusedPortWithABannerOnAFallbackIsOkThere) {
  useFallbacks(2);
  server.script(runner.fallbackPorts[1], BannerAnswer::refuse);
  const int64_t answering = server.open(BannerAnswer::banner);
  // Comes third, after two ports that refuse, so the race has to outlast their failures to find
  // it.
  runner.fallbackPorts.push_back(answering);
  const int64_t refused = server.open(BannerAnswer::refuse);
  const auto result = finish(runner.probeOne(target(refused), NopayProbeSpec{}));
  EXPECT_TRUE(result.ok);
  // The result names the port that answered, not the one that was asked for.
  EXPECT_EQ(result.port, answering);
}

TEST_F(SshBannerProbeTest, ATimeoutRacesOnceAndRepeatsWithoutRacing) {
  runner.fallbackPorts.clear();
  // These accept the connection and then say nothing, so the race lasts its full time and each
  // visit can be counted.
  for (int i = 0; i < 3; ++i) runner.fallbackPorts.push_back(server.open(BannerAnswer::silence));
  const int64_t unanswered = server.open(BannerAnswer::unanswered);
  NopayProbeSpec spec;
  spec.timeoutMs = 3000;  // used as 2.5 s per attempt and 1.5 s for the race
  const auto start = nopayClock.monotonic();
  const auto result = finish(runner.probeOne(target(unanswered), spec));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.tries, 2);
  EXPECT_EQ(result.errorCode, "timeout");
  EXPECT_EQ(result.port, 22);
  // One race only: each fallback was reached once.
  for (int64_t p : runner.fallbackPorts) EXPECT_EQ(server.accepted(p), 1) << p;
  // 2.5 s, a 1.5 s race, 2.5 s again.
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(nopayClock.monotonic() - start);
  EXPECT_GE(spent, 6500ms);
  // Leaves room for the 250 ms steps of the clock but not for a second race, which would bring the
  // total to 8 s.
  EXPECT_LT(spent, 7000ms);
  // The time reported covers both attempts and the race between them, not the last attempt alone.
  EXPECT_EQ(result.ms, spent.count());
}

TEST_F(SshBannerProbeTest, ProbeAllReportsEachAndAnswersInOrder) {
  const int64_t good = server.open(BannerAnswer::banner);
  // With no fallback ports there is nothing to race, and the outcome depends on the target's own
  // port.
  runner.fallbackPorts.clear();
  const int64_t closing = server.open(BannerAnswer::close);
  std::vector<std::string> reported;
  ProbeTarget second = target(good);
  second.cid = "c2";
  ProbeTarget first = target(closing);
  Task<std::vector<ProbeResult>> all = runner.probeAll(
      {first, second}, NopayProbeSpec{}, [&](const ProbeResult& r) { reported.push_back(r.cid); });
  const auto results = finish(all);
  ASSERT_EQ(results.size(), 2u);
  // Results keep the order of the targets; the callback may come in either order, so just its
  // count is checked.
  EXPECT_EQ(results[0].cid, "c1");
  EXPECT_EQ(results[0].errorCode, "tcp_no_banner");
  EXPECT_TRUE(results[1].ok);
  EXPECT_EQ(reported.size(), 2u);
  NopayProbeSpec none;
  // Zero tries means that no attempt is made: the result is not ok, yet it has no error code and
  // its counts stay at zero.
  none.tries = 0;
  EXPECT_EQ(finish(runner.probeOne(target(good), none)),
            (ProbeResult{"c1", false, 0, 0, std::nullopt, 22}));
}

TEST_F(SshBannerProbeTest, AnOwnPortAmongTheFallbacksIsNotRaced) {
  runner.fallbackPorts.clear();
  for (int i = 0; i < 6; ++i) runner.fallbackPorts.push_back(server.open(BannerAnswer::close));
  const int64_t own = runner.fallbackPorts[3];
  // Calls the race directly, because probeOne would first connect to the target's own port and
  // spoil the count.
  Task<std::optional<int64_t>> race = runner._raceFallbackPorts(target(own), 1500ms);
  EXPECT_FALSE(finish(race));
  EXPECT_EQ(server.acceptedTotal(), 5);  // the five others, not its own
  EXPECT_EQ(server.accepted(own), 0);
}

TEST_F(SshBannerProbeTest, LoopbackIsRefusedUnconnectedUnlessAllowed) {
  SshBannerProbeRunner strict(nopayClock, false);
  // This port would answer with a banner, so a failure can come from nothing but the address rule.
  const int64_t port = server.open(BannerAnswer::banner);
  const auto result = finish(strict.probeOne(target(port), NopayProbeSpec{}));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.errorCode, "refused");
  // The code reads like a refused connection, but the server saw none: the address is turned down
  // before a socket reaches it.
  EXPECT_EQ(server.accepted(port), 0);
}

}  // namespace
}  // namespace quelvo
