// The store trial notice: a trial offer while the trial is allowed, the recurring price once the
// trial was refused at checkout, and the period labels.
#include "widgets/store_trial_notice.h"

#include <gtest/gtest.h>

#include "../telemetry/telemetry_fixture.h"
#include "fake/fake_platform.h"
#include "fake/fake_store_client.h"
#include "foundation/app_id.h"
#include "localization/translations.h"
#include "services/checkout/trial_at_checkout.h"
#include "services/my_api/my_api.h"
#include "services/my_purch/my_purch.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"

namespace quelvo::testing {
namespace {

// Builds the offer the way the checkout does, by selecting from store entries, so the notice gets
// a real selection result. The price is in millionths: 9990000 is the $9.99 expected below. at(0)
// throws if the selection comes back empty.
StoreOfferRef trialOffer() {
  const auto entries =
      fake::FakeStoreClient::playSubscription(std::string(kAppId) + ".subscription.trial.3months",
                                              {fake::FakeStoreClient::weekTrial("P3M", 9990000)});
  const auto selection =
      StoreOffers::select(entries, {}, MyPurch::allSubscriptionProductIds(), true);
  return selection.offers.at(0);
}

TEST(StoreTrialNoticeView, TrialOrRecurringPrice) {
  // The refusal is kept outside the widget, so it is cleared before and after the test to keep
  // other tests from seeing it.
  TrialAtCheckout::resetForTest();
  const StoreOfferRef offer = trialOffer();
  ASSERT_TRUE(offer->trial);
  // Used for both the trial text and the recurring text, so the price and period must stay the
  // same when the wording changes.
  const TrNamedArgs args{{"price", "$9.99"}, {"period", tr("store_period_3months")}};
  WidgetTester t;
  t.pumpWidget(Container({.width = 400.0, .child = MakeStoreTrialNotice(offer)}));
  EXPECT_TRUE(t.findText(tr("store_trial_title")));
  EXPECT_TRUE(t.findText(tr("store_trial_then", args)));
  EXPECT_TRUE(t.findText(tr("store_renewal_disclosure")));
  EXPECT_FALSE(t.findText(tr("store_paid_renewal_disclosure")));
  EXPECT_TRUE(t.exists(Key("store-manage-subscription")));

  // The refusal is recorded against the current account revision, the one under which the notice
  // is built next.
  TrialAtCheckout::record(false, MyAPI::accountRevision().value());
  // The new key makes this a different widget from the first, so the notice is built anew after
  // the refusal. Title, price line and disclosure must then all switch together.
  t.pumpWidget(Container({.width = 400.0, .child = MakeStoreTrialNotice(offer, Key("again"))}));
  EXPECT_FALSE(t.findText(tr("store_trial_title")));
  EXPECT_TRUE(t.findText(tr("store_recurring_price", args)));
  EXPECT_TRUE(t.findText(tr("store_paid_renewal_disclosure")));
  EXPECT_FALSE(t.findText(tr("store_renewal_disclosure")));
  TrialAtCheckout::resetForTest();
}

class StoreTrialNoticeLink : public TelemetryTest {};

TEST_F(StoreTrialNoticeLink, ManagingOpensTheStoresPageInTheBrowser) {
  fake::FakePlatform platform;
  WidgetTester t;
  t.pumpWidget(Container({.width = 400.0, .child = MakeStoreTrialNotice(trialOffer())}));
  t.tap(Key("store-manage-subscription"));
  // The launch may finish after the tap has returned, so the loop keeps pumping until the fake
  // launcher has seen a URL.
  ASSERT_TRUE(until([&] {
    t.pumpAndSettle();
    return !platform.urls->launched.empty();
  }));
  EXPECT_EQ(platform.urls->launched, std::vector<std::string>{kStoreSubscriptionsUrl});
  EXPECT_EQ(platform.urls->modes, std::vector<UrlLaunchMode>{UrlLaunchMode::externalApplication});
  // Takes the notice off the tree while the fake platform still exists.
  t.pumpWidget(SizedBox(0, 0));
}

TEST(StoreTrialNoticeView, PeriodLabels) {
  // P1Y and P12M share the year label. The last three rows show that matching is exact: an unknown
  // period, lower case or a leading space comes back unchanged.
  const struct {
    const char* period;
    std::string label;
  } rows[] = {{"P1M", tr("store_period_month")},
              {"P3M", tr("store_period_3months")},
              {"P6M", tr("store_period_6months")},
              {"P1Y", tr("store_period_year")},
              {"P12M", tr("store_period_year")},
              {"P2M", "P2M"},
              {"p1m", "p1m"},
              {" P1M", " P1M"}};
  for (const auto& r : rows)
    EXPECT_EQ(StoreTrialNotice::periodLabel(r.period), r.label) << r.period;
  // Makes sure the label is a real translation. If tr gave back its key, the rows above would only
  // compare one key with another.
  EXPECT_NE(tr("store_period_year"), "store_period_year");
}

}  // namespace
}  // namespace quelvo::testing
