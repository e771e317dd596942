/*
 * Drives ApiBackoff on a fake clock with a fixed random source, so waits can be checked to the
 * millisecond. Failures and answers go in through observe(), and the tests then read allow(),
 * deadlineMs() and step() to see their effect. State carries over within a test, so the order of
 * observe(), advance() and reset() calls matters. The last test leaves time out and checks the
 * static mapping from errors and error numbers to short codes.
 */
#include "services/my_api/api_backoff.h"

#include <gtest/gtest.h>

#include "foundation/scheduler.h"
#include "test_support.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using namespace quelvo::testing;

// In calls such as observe(p(refused())) the pointer refers to a temporary. It is valid until the
// end of that full expression, so it must not be kept in a variable.
const HttpClientError* p(const HttpClientError& e) { return &e; }

HttpClientError refused() {
  return error(HttpErrorKind::connectionError, cause(CauseKind::Socket, "Connection refused", 111));
}

class ApiBackoffTest : public ::testing::Test {
 protected:
  ScopedFakeScheduler clock;
  double r = 0.5;  // no jitter unless a test sets it
  // The lambda reads r when it is called, so a test can change r after construction. The clock is
  // declared first and therefore exists before this object and outlives it.
  ApiBackoff backoff{[this] { return r; }};

  // Dereferences deadlineMs() directly, so call it only after a transport failure has set a
  // deadline.
  int64_t remainingMs() { return *backoff.deadlineMs() - backoff._monotonicMs(); }
};

TEST_F(ApiBackoffTest, EscalatesAlongTheLadderOnlyAfterEachDeadline) {
  const int64_t expected[] = {30'000, 60'000, 120'000, 300'000, 600'000, 600'000, 600'000};
  for (int64_t ms : expected) {
    // From the second round on, this also checks the edge of the previous wait: closed one
    // millisecond before the deadline, open exactly at it.
    ASSERT_TRUE(backoff.allow());
    backoff.observe(p(refused()));
    EXPECT_FALSE(backoff.allow());
    EXPECT_EQ(remainingMs(), ms);
    // Failures while the backoff runs do not escalate it.
    backoff.observe(p(refused()));
    EXPECT_EQ(remainingMs(), ms);
    clock.advance(std::chrono::milliseconds(ms - 1));
    EXPECT_FALSE(backoff.allow());
    clock.advance(1ms);
  }
  // Seven failures were counted, yet the step stops at 5, where the wait stays at 600'000 ms.
  EXPECT_EQ(backoff.step(), 5);
}

TEST_F(ApiBackoffTest, JitterStaysWithinTwentyPercent) {
  for (double v : {0.0, 0.25, 0.999999}) {
    ApiBackoff b([v] { return v; });
    b.observe(p(refused()));
    const int64_t wait = *b.deadlineMs() - b._monotonicMs();
    EXPECT_GE(wait, 24'000);
    EXPECT_LE(wait, 36'000);
  }
  ApiBackoff low([] { return 0.0; });
  low.observe(p(refused()));
  // The lowest draw takes a fifth off the first wait: 30'000 * 0.8 = 24'000.
  EXPECT_EQ(*low.deadlineMs() - low._monotonicMs(), 24'000);
}

TEST_F(ApiBackoffTest, AnyServerAnswerClearsItAndOnlyTransportFailuresEscalate) {
  backoff.observe(p(refused()));
  ASSERT_FALSE(backoff.allow());
  backoff.observe(p(statusError(500)));
  EXPECT_TRUE(backoff.allow());
  EXPECT_EQ(backoff.step(), 0);

  backoff.observe(p(refused()));
  backoff.observe(nullptr);
  EXPECT_TRUE(backoff.allow());

  // The backoff is clear at this point, so allow() staying true shows that none of these errors
  // starts one.
  for (const auto& e :
       {error(HttpErrorKind::receiveTimeout),
        error(HttpErrorKind::unknown, cause(CauseKind::TlsHandshake, "bad cert")),
        error(HttpErrorKind::badCertificate, cause(CauseKind::TlsHandshake)),
        error(HttpErrorKind::cancel, ErrorCause::text("account_request_superseded"))}) {
    backoff.observe(p(e));
    EXPECT_TRUE(backoff.allow()) << e.what();
  }
  backoff.observe(p(error(HttpErrorKind::connectionTimeout)));
  EXPECT_FALSE(backoff.allow());
  // A fresh instance is needed because the first is already closed and would hide whether this
  // error counts. Its kind is unknown, so the Socket cause is what makes it a transport failure.
  ApiBackoff b;
  b.observe(p(error(HttpErrorKind::unknown, cause(CauseKind::Socket, "reset", 104))));
  EXPECT_FALSE(b.allow());
}

TEST_F(ApiBackoffTest, ResetNotifiesOnlyWhenThereWasABackoff) {
  int notified = 0;
  auto sub = backoff.changes().addListener([&] { ++notified; });
  backoff.reset("resume");
  EXPECT_EQ(notified, 0);
  backoff.observe(p(refused()));
  backoff.reset("network_change");
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(backoff.changes().value(), 1);
  EXPECT_TRUE(backoff.allow());
  EXPECT_EQ(backoff.step(), 0);
  // A waited-out backoff keeps its step, so a reset still counts.
  backoff.observe(p(refused()));
  // The reset above returned the ladder to its start, so the wait is 30 s and 31 s outlasts it.
  clock.advance(31s);
  backoff.reset("wake");
  EXPECT_EQ(notified, 2);
}

TEST(ApiBackoffCodes, NetworkErrorsGetShortCodes) {
  struct Case {
    HttpClientError error;
    // Empty when the error gets no code, as with a receive timeout or a 502 answer.
    std::optional<std::string> code;
  } cases[] = {
      {error(HttpErrorKind::connectionTimeout), "timeout"},
      {error(HttpErrorKind::unknown, cause(CauseKind::TlsHandshake)), "tls"},
      {error(HttpErrorKind::unknown, cause(CauseKind::Tls)), "tls"},
      {error(HttpErrorKind::connectionError,
             cause(CauseKind::Socket, "Failed host lookup: 'x'", 7)),
       "dns"},
      {error(HttpErrorKind::connectionError,
             cause(CauseKind::Socket, "No address associated with hostname")),
       "dns"},
      {error(HttpErrorKind::connectionError, cause(CauseKind::Socket, "Operation timed out")),
       "timeout"},
      {error(HttpErrorKind::connectionError, cause(CauseKind::Socket, "odd")), "socket"},
      {error(HttpErrorKind::connectionError, cause(CauseKind::Socket, "reset", 104)), "reset"},
      {error(HttpErrorKind::connectionError, cause(CauseKind::Socket, "weird", 9999)),
       "errno_9999"},
      {error(HttpErrorKind::connectionError, cause(CauseKind::Socket, "refused", 111)), "refused"},
      {error(HttpErrorKind::connectionError), "socket"},
      {error(HttpErrorKind::receiveTimeout), std::nullopt},
      {statusError(502), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ApiBackoff::networkErrorCode(c.error), c.code) << c.error.what();

  struct ErrnoCase {
    int code;
    // Empty for 0 and for unlisted numbers. networkErrorCode() still names the latter: 9999 has no
    // class here but gives "errno_9999" above.
    std::optional<std::string> cls;
  } errnos[] = {{-2, "dns"},         {11004, "dns"},   {113, "unreachable"}, {10065, "unreachable"},
                {54, "reset"},       {110, "timeout"}, {10061, "refused"},   {0, std::nullopt},
                {9999, std::nullopt}};
  for (const auto& c : errnos) EXPECT_EQ(ApiBackoff::errnoClass(c.code), c.cls) << c.code;
}

}  // namespace
}  // namespace quelvo
