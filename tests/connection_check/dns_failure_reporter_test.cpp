// Host-lookup failures of backend requests as throttled "dns_failure" events.
#include "services/quality/dns_failure_reporter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "services/my_api/client_diagnostics.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

// Builds the error a failed connection gives, with a socket cause inside. Without an OS code only
// the message can show that a host lookup failed.
HttpClientError socketFailure(std::string message, std::optional<int> os) {
  ErrorCause cause;
  cause.kind = CauseKind::Socket;
  cause.message = std::move(message);
  cause.osError = os;
  return HttpClientError(HttpErrorKind::connectionError, nullptr, cause, "failed");
}

class DnsFailureReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DnsFailureReporter::resetForTest();
    // Catches events in the fixture instead of sending them. It captures this, so TearDown has to
    // reset the reporter before the fixture goes away.
    DnsFailureReporter::recorder() = [this](std::string name, TelemetryProps props) {
      EXPECT_EQ(name, "dns_failure");
      events.push_back(props);
    };
    DnsFailureReporter::install();
  }
  void TearDown() override {
    // The observer hook is shared by the process and would otherwise outlive this test.
    ClientDiagnostics::observers().observeDns = nullptr;
    DnsFailureReporter::resetForTest();
  }
  // Takes the path a backend request's failure takes: through the installed observer, not by a
  // direct call to the reporter.
  void seen(const HttpClientError& e) {
    ClientDiagnostics::observers().observeDns(&e, "none", "primary");
  }

  ScopedFakeScheduler clock;
  TestModeSwitch::Force on{DnsFailureReporter::enabled, true};
  std::vector<TelemetryProps> events;
};

TEST_F(DnsFailureReporterTest, OneFailureOnBothPathsCountsOnce) {
  const auto failure = socketFailure("Failed host lookup: 'api.example.test'", -3);
  // A copy has another address but is still the same failure. The event keeps the first report's
  // failover, "none", and the "switched" report adds nothing.
  const HttpClientError copy = failure;
  seen(failure);
  ClientDiagnostics::observers().observeDns(&copy, "switched", "primary");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(
      events[0].dump(),
      R"({"resolver":"system","target":"api","rcode":"temp_failure","origin":"primary","failover":"none","count":1})");
  // Even 301 s later the copy adds no event, so a failure stays counted for longer than a moment.
  clock.advance(301s);
  seen(copy);
  EXPECT_EQ(events.size(), 1u) << "already counted";
}

TEST_F(DnsFailureReporterTest, AQuietTimeHoldsBackAndThenCarriesTheCount) {
  // Five separate failures at 0, 10, 20, 30 and 40 s. The first goes out with count 1 and the
  // other four are held back.
  for (int i = 0; i < 5; ++i) {
    seen(socketFailure("No address associated with hostname", std::nullopt));
    clock.advance(10s);
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["count"], 1);
  EXPECT_EQ(events[0]["rcode"], "unknown");
  clock.advance(300s);
  // At 350 s the next failure goes out and brings the held ones along: 4 + 1 = 5. The rcode is
  // that of this last failure.
  seen(socketFailure("Failed host lookup: x", -2));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["count"], 5);
  EXPECT_EQ(events[1]["rcode"], "nxdomain");
}

TEST_F(DnsFailureReporterTest, OnlyATimeAfterTheLastEventIsQuiet) {
  struct Step {
    Duration jump;
    size_t events;
  };
  // Each failure is new; the clock jumps before it.
  const Step steps[] = {{Duration::zero(), 1},
                        {Duration::zero(), 2},
                        {std::chrono::seconds(10), 2},
                        {-std::chrono::seconds(60), 3},
                        {std::chrono::seconds(1), 3}};
  for (const auto& step : steps) {
    clock.jumpWallClock(step.jump);
    seen(socketFailure("Failed host lookup: x", -2));
    EXPECT_EQ(events.size(), step.events);
  }
  EXPECT_EQ(events.back()["count"], 2);
}

TEST_F(DnsFailureReporterTest, OtherFailuresAndCodes) {
  // A refused connection is a socket failure but no lookup failure, and a null error is accepted
  // and gives no event.
  seen(socketFailure("Connection refused", 111));
  ClientDiagnostics::observers().observeDns(nullptr, "none", "primary");
  EXPECT_TRUE(events.empty());
  ErrorCause lookup{CauseKind::Socket, "host lookup", -4, {}, 0};
  EXPECT_EQ(DnsFailureReporter::rcode(lookup), "servfail");
  lookup.osError = -5;
  EXPECT_EQ(DnsFailureReporter::rcode(lookup), "no_data");
  // A code without a name of its own becomes "other"; a missing code is "unknown" instead.
  lookup.osError = -9;
  EXPECT_EQ(DnsFailureReporter::rcode(lookup), "other");
  // Message and code stay the same, so the cause's kind alone decides here: text is never taken
  // for a host lookup.
  lookup.kind = CauseKind::Text;
  EXPECT_FALSE(DnsFailureReporter::isHostLookup(lookup));
}

}  // namespace
}  // namespace quelvo
