// The stage ladder of flow C as a table over the trial status.
#include "features/nopay/flow_c/nopay_c_ladder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quelvo::testing {
namespace {

// Extremes for the rows where minutes times 60, or the subtraction after it, would overflow
// int64_t.
constexpr int64_t kTop = std::numeric_limits<int64_t>::max();
constexpr int64_t kBottom = std::numeric_limits<int64_t>::min();

// One row: the first six values build the call's input, and want is compared as a whole, so a
// wrong step, allowance or minute count fails the row.
struct LadderCase {
  const char* name;
  int64_t session;
  bool connected;
  bool granted;
  int64_t allowed;
  int64_t cap;
  int64_t stage1Minutes;
  NopayCLadder want;
};

// Without a status the minutes argument has no influence: 0, 5 and 40 all give step 0, no
// allowance and 25.
TEST(NopayCLadderTest, NoStatusIsStepZeroWithTheFallbackStage2) {
  for (int64_t minutes : {0, 5, 40}) {
    EXPECT_EQ(nopayCLadder(std::nullopt, minutes), (NopayCLadder{0, std::nullopt, 25}));
  }
}

TEST(NopayCLadderTest, Table) {
  // The last number of want is stage 2 in minutes, the cap less stage 1: (1800 - 300) / 60 = 25,
  // and (1830 - 300) / 60 = 25.5 gives 26. A cap that leaves nothing over falls back to 25. The
  // middle number is the current step's seconds: a grant in session 1 takes stage 1 off the
  // allowance, 1800 - 300 = 1500, while session 2 reports its 1500 unreduced. Zero or less becomes
  // nullopt.
  const LadderCase cases[] = {
      {"not connected yet", 1, false, false, 300, 1800, 5, {0, std::nullopt, 25}},
      {"stage 1", 1, true, false, 300, 1800, 5, {1, 300, 25}},
      {"stage 1 without allowance", 1, true, false, 0, 1800, 5, {1, std::nullopt, 25}},
      {"half a minute rounds up", 1, true, false, 300, 1830, 5, {1, 300, 26}},
      {"ten-minute stage 1", 1, true, false, 600, 1800, 10, {1, 600, 20}},
      {"cap equal to stage 1", 1, true, false, 300, 300, 5, {1, 300, 25}},
      {"cap below stage 1", 1, true, false, 300, 120, 5, {1, 300, 25}},
      {"granted in session 1", 1, true, true, 1800, 1800, 5, {2, 1500, 25}},
      {"granted, allowance only stage 1", 1, true, true, 300, 1800, 5, {2, std::nullopt, 25}},
      {"granted before connecting", 1, false, true, 1800, 1800, 5, {2, 1500, 25}},
      {"session 2", 2, true, false, 1500, 1800, 5, {2, 1500, 25}},
      {"session 2 granted", 2, true, true, 1500, 1800, 5, {2, 1500, 25}},
      {"session 2 not connected", 2, false, false, 1500, 1800, 5, {2, 1500, 25}},
      {"session 3 without allowance", 3, true, false, 0, 1800, 5, {2, std::nullopt, 25}},
      // The server's numbers at the integer's ends stop there instead of wrapping round.
      {"stage 1 minutes at the top", 1, true, true, 1800, 1800, kTop, {2, std::nullopt, 25}},
      {"stage 1 minutes at the bottom",
       1,
       true,
       true,
       1800,
       1800,
       kBottom,
       {2, kTop, std::llround(static_cast<double>(kTop) / 60.0)}},
      {"cap at the bottom", 1, true, false, 300, kBottom, 5, {1, 300, 25}},
      {"allowance at the bottom", 1, true, true, kBottom, 1800, 5, {2, std::nullopt, 25}},
  };
  for (const LadderCase& c : cases) {
    TrialStatus status;
    status.sessionNo = c.session;
    // The rows vary just whether connectedAt is set, so a default time will do.
    if (c.connected) status.connectedAt = NopayTime{};
    status.bonusGranted = c.granted;
    status.allowedS = c.allowed;
    status.capS = c.cap;
    EXPECT_EQ(nopayCLadder(status, c.stage1Minutes), c.want) << c.name;
  }
}

}  // namespace
}  // namespace quelvo::testing
