// With the store module installed, purchase events tell shared store products apart.
#include "../telemetry/telemetry_fixture.h"
#include "foundation/app_id.h"
#include "services/my_purch/my_purch.h"

namespace quelvo::testing {
namespace {

class StoreTelemetry : public TelemetryTest {};

TEST_F(StoreTelemetry, SharedTiersUpToTwentyRecordAsShared) {
  signIn("42");
  MyPurch::install();
  const std::string app = kAppId;
  // The two product ids differ only in q20 and q21, so they sit on either side of the limit: the
  // first records as shared, the second as personal.
  await(TrialOfferAnalytics::recordPurchase("store_purchase_failed",
                                            app + ".shared.sub.q20.12months"));
  await(TrialOfferAnalytics::recordPurchase("store_purchase_failed",
                                            app + ".shared.sub.q21.12months"));
  // Delivery waits on the fake clock, so without this step nothing would be sent.
  clock.advance(std::chrono::seconds(3));
  ASSERT_TRUE(delivered(1));
  settle();
  const std::vector<nlohmann::json> events = receivedEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["props"]["vpn_tier"], "shared");
  EXPECT_EQ(events[1]["props"]["vpn_tier"], "personal");
  // The product test is static and would otherwise carry over into later tests.
  TrialOfferAnalytics::setSharedProductTest({});
}

}  // namespace
}  // namespace quelvo::testing
