// A busy service on home: the card under the ring with the snapshot it was loaded under, the
// notice under its row, and a closed card that stays away until another kind of operation starts.
#include <gtest/gtest.h>

#include "home/home_harness.h"
#include "operation_fixture.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/home/view/operation_home_card.h"
#include "services/home_card_dismissals.h"
#include "widgets/service_operation/operation_cards.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;
using std::chrono::seconds;

class OperationHomeTest : public HomeHarness {
 protected:
  // The seams are reset before the busy-service views are installed into them, so nothing left by
  // an earlier test takes part. The destructor unmounts home before it resets them again, since
  // the mounted page may still use them.
  OperationHomeTest() {
    HomeViewSeams::resetForTest();
    installOperationHomeViews();
  }
  ~OperationHomeTest() override {
    unmount();
    HomeViewSeams::resetForTest();
  }
  // The start is counted back from the harness's own clock, not from kOperationNow, because this
  // class does not set the clock to that moment.
  static json busy(const char* kind, seconds ago) {
    return busyServiceJson(
        "7",
        {{"operation", {{"kind", kind}, {"since", operationIso(scheduler().wallNow() - ago)}}}});
  }
  bool shown(const std::string& key) { return tester.exists(byKey(Key(key))); }
  // Returns null when no card is mounted. The options belong to the mounted widget, so a test asks
  // again after each change and keeps no pointer.
  const OperationCardOptions* card() {
    Element* e = tester.find(byTypeName("OperationCard"));
    return e ? &e->widget().as<OperationCardWidget>()->o : nullptr;
  }
};

TEST_F(OperationHomeTest, TheSelectedBusyServiceShowsItsCardAndRowNoticeUntilClosed) {
  answerServices(json::array({busy("restart", seconds(30)), busyServiceJson("8")}));
  auto& home = mount();
  await(home._revalidateActiveServersInBackground());
  ASSERT_TRUE(until([&] { return shown("operation-card"); }));
  EXPECT_TRUE(showOperationCard(home));
  ASSERT_NE(card(), nullptr);
  EXPECT_EQ(card()->service->id, "7");
  EXPECT_EQ(card()->owner, std::optional<std::string>("acc-1"));
  EXPECT_TRUE(card()->revision.has_value());
  // Only the busy service gets a notice under its row; the idle one beside it shows that the
  // notice does not depend on the selection alone.
  EXPECT_TRUE(shown("operation-row-notice-7"));
  EXPECT_FALSE(shown("operation-row-notice-8"));

  tester.tap(byKey(Key("operation-card-dismiss")));
  ASSERT_TRUE(until([&] { return !shown("operation-card"); }));
  // The key is made of the service id and the kind, without the start time. A later restart of
  // service 7 would therefore match it, while a redeploy does not.
  EXPECT_TRUE(HomeCardDismissals::instance().isDismissed("op:7:restart"));
  EXPECT_TRUE(shown("operation-row-notice-7"));

  // The same kind again stays closed; another kind brings the card back.
  await(home._revalidateActiveServersInBackground());
  // An absent card gives nothing to wait for, so home is left to settle before the check.
  settle();
  EXPECT_FALSE(shown("operation-card"));
  // The new kind gives a key that was not dismissed, so the card returns although the earlier
  // dismissal still stands.
  answerServices(json::array({busy("redeploy", seconds(10)), busyServiceJson("8")}));
  await(home._revalidateActiveServersInBackground());
  ASSERT_TRUE(until([&] { return shown("operation-card"); }));
}

TEST_F(OperationHomeTest, AnIdleServiceShowsNoCard) {
  answerServices(json::array({busyServiceJson("8")}));
  auto& home = mount();
  await(home._revalidateActiveServersInBackground());
  // The read has finished, and settling lets a card appear if one were coming, so the three checks
  // do not pass merely by being early.
  settle();
  EXPECT_FALSE(showOperationCard(home));
  EXPECT_FALSE(shown("operation-card"));
  EXPECT_FALSE(shown("operation-row-notice-8"));
}

}  // namespace
}  // namespace quelvo::testing
