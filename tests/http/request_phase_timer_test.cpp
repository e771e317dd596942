/*
 * Walks a request's phase timer through scripted stages on a fake clock and checks which time-out
 * it reports, if any. The limits are 10 s to connect, 4 s to send and 5 s to receive, and the
 * callback and expired() must agree.
 */
#include "services/my_api/http/request_phase_timer.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

using namespace std::chrono_literals;

struct PhaseCase {
  const char* name;
  std::function<void(RequestPhaseTimer&, FakeScheduler&)> script;
  std::optional<HttpErrorKind> expired;
};

TEST(RequestPhaseTimer, EachStageHasItsOwnLimit) {
  const PhaseCase cases[] = {
      {"slow connect",
       [](auto& t, auto& c) {
         t.start();
         c.advance(10s);
       },
       HttpErrorKind::connectionTimeout},
      {"connected in time, slow send",
       [](auto& t, auto& c) {
         t.start();
         c.advance(9s);
         t.connected();
         // connected() at 9 s ended the connect limit, so passing 10 s does nothing. The send
         // limit counts from 9 s and runs out at 13 s, within the next advance.
         c.advance(2s);
         c.advance(3s);
       },
       HttpErrorKind::sendTimeout},
      {"no answer",
       [](auto& t, auto& c) {
         t.start();
         t.connected();
         t.requestSent();
         c.advance(5s);
       },
       HttpErrorKind::receiveTimeout},
      {"every chunk restarts the receive limit",
       [](auto& t, auto& c) {
         t.start();
         t.requestSent();
         for (int i = 0; i < 5; ++i) {
           // The gaps add up to 20 s, but each is under the 5 s limit that received() starts
           // again.
           c.advance(4s);
           t.received();
         }
       },
       std::nullopt},
      {"a paused stream is not limited",
       [](auto& t, auto& c) {
         t.start();
         t.requestSent();
         t.received();
         t.pause();
         c.advance(60s);
       },
       std::nullopt},
      {"stopped",
       [](auto& t, auto& c) {
         t.start();
         t.stop();
         c.advance(60s);
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    // The clock is declared before the timer so that it is in place when the timer is built and
    // outlives it.
    ScopedFakeScheduler clock;
    std::optional<HttpErrorKind> fired;
    RequestPhaseTimer timer(10s, 4s, 5s, [&](HttpErrorKind k) { fired = k; });
    c.script(timer, clock);
    EXPECT_EQ(fired, c.expired) << c.name;
    EXPECT_EQ(timer.expired(), c.expired) << c.name;
  }
}

}  // namespace
}  // namespace quelvo
