// The announcement a bell notice names by slug: a listed one without a request, else after one
// forced refresh, and a backend that keeps silent ends the wait after 4 s as timed out.
#include <gtest/gtest.h>

#include "fakes/inbox_routes.h"
#include "inbox_fixture.h"
#include "widgets/announcements/bell_notices.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

class BellLookupTest : public InboxTest {};

TEST_F(BellLookupTest, ListedAtOnceElseAfterTheRefreshAndASilentBackendTimesOutAfterFourSeconds) {
  signIn("acc-1");
  nlohmann::json row = fakes::inboxAnnouncementRow(7, "Spring", isoAgo(1min), false);
  row["slug"] = "spring";
  seedAnnouncements("acc-1", {row});

  // Not listed yet: the forced refresh brings it.
  BellLookup found = await(findAnnouncementForBell("spring"));
  ASSERT_TRUE(found.announcement.has_value());
  EXPECT_EQ(found.announcement->id, 7);
  EXPECT_FALSE(found.timedOut);
  const size_t refreshes = sent("GET", "/announcements");
  EXPECT_GE(refreshes, 1u);

  // Listed now: answered without asking again.
  found = await(findAnnouncementForBell("spring"));
  EXPECT_TRUE(found.announcement.has_value());
  EXPECT_EQ(sent("GET", "/announcements"), refreshes);

  // A slug the backend does not know: nothing, and no time-out either.
  found = await(findAnnouncementForBell("autumn"));
  EXPECT_FALSE(found.announcement.has_value());
  EXPECT_FALSE(found.timedOut);

  backend->on("GET", "/announcements", fakes::FakeResponse::hang());
  const size_t before = sent("GET", "/announcements");
  Task<BellLookup> waiting = findAnnouncementForBell("winter");
  pumpUntil([&] { return sent("GET", "/announcements") > before; });
  clock.advance(bellLookupTimeout - 100ms);
  pumpUntil([&] { return true; });
  EXPECT_FALSE(waiting.done());
  clock.advance(200ms);
  found = await(waiting);
  EXPECT_FALSE(found.announcement.has_value());
  EXPECT_TRUE(found.timedOut);
}

}  // namespace
}  // namespace quelvo::testing
