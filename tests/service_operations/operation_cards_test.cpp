// The home card and the row notice of a busy service: their texts as the clock moves, the support
// and close buttons, and a late card reported once per episode under its own snapshot only.
#include "widgets/service_operation/operation_cards.h"

#include <gtest/gtest.h>

#include "fakes/unsigned_jwt.h"
#include "localization/translations.h"
#include "operation_fixture.h"
#include "services/assistant_draft.h"
#include "services/my_api/my_api.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/notice_impression.h"
#include "widgets/service_operation/operation_widgets.h"
#include "widgets/ui_events.h"
#include "widgets/vpn_provisioning_notice/vpn_provisioning_notice.h"

namespace quelvo::testing {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// The list is static because the draft seam outlives a single test; the constructor empties it.
std::vector<std::string>& operationDrafts() {
  static std::vector<std::string> drafts;
  return drafts;
}

class OperationCardsTest : public ::testing::Test {
 protected:
  OperationCardsTest() {
    clock.setWallClock(kOperationNow);
    MyAPI::resetForTest();
    // The client id in this token equals the default owner of card(), so a card counts as the
    // signed-in account's own unless a test names another owner.
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = "acc-1", .sid = "s1"}));
    AssistantDraftSeams::resetForTest();
    operationDrafts().clear();
    assistantDraftSeams().openWithDraft.replace(
        [](std::string draft) { operationDrafts().push_back(std::move(draft)); });
    // Only notices shown are kept, in the order they come, so the tests can count reports and read
    // their fields.
    ui_events::setHookForTest([this](const std::string& name, const nlohmann::ordered_json& p) {
      if (name == "ui_notice_shown") shown.push_back(p);
    });
  }
  // The tree is emptied while the hook is still set, and the hook, which holds this object's
  // address, is removed before the members go.
  ~OperationCardsTest() override {
    t.pumpWidget(SizedBox(0, 0));
    ui_events::setHookForTest(nullptr);
    AssistantDraftSeams::resetForTest();
    MyAPI::resetForTest();
  }

  int64_t revision() const { return MyAPI::accountRevision().value(); }
  // Pumping the same widget type again updates the mounted card and does not start a new one. The
  // once-per-episode checks depend on that; a test that needs a fresh card pumps an empty box
  // first.
  void card(const nlohmann::json& service, std::optional<int64_t> rev, std::string owner = "acc-1",
            bool compact = false) {
    t.pumpWidget(Column({OperationCard({.service = busyService(service),
                                        .revision = rev,
                                        .owner = owner,
                                        .onDismiss = [this] { ++dismissed; },
                                        .compact = compact})}));
    settle();
  }
  // Goes just past the recheck delay of a notice, so a report that is due has been sent before a
  // test counts.
  void settle() { t.pump(Duration(kNoticeRecheckMs + 16)); }
  // Moves the fake clock on by whole ticks of the views.
  void ticks(int n) {
    // Each tick gets its own pump, so the view's timer fires and redraws step by step as it would
    // in real time.
    for (int i = 0; i < n; ++i) t.pump(Duration(kOperationTick));
    settle();
  }
  bool has(const char* key) const { return t.exists(byKey(Key(key))); }
  std::string text(const char* key) const { return t.textOf(byKey(Key(key))); }

  // The clock is declared before the tester that points to it, so it is built first and destroyed
  // last.
  ScopedFakeScheduler clock;
  WidgetTester t{&clock};
  std::vector<nlohmann::ordered_json> shown;
  int dismissed = 0;
};

nlohmann::json restartJson(seconds ago) {
  return busyServiceJson("7", {{"operation", operationJson("restart", ago)}});
}

TEST_F(OperationCardsTest, TheCardCountsDownThenTurnsLateAndReportsOncePerEpisode) {
  // A restart is given 120 s. With 30 s gone, 90 s are left, which reads the same as a wait of two
  // minutes.
  card(restartJson(seconds(30)), revision());
  EXPECT_EQ(text("operation-card-timing"),
            trArgs("op_remaining", {formatProvisioningWait(minutes(2))}));
  EXPECT_TRUE(has("operation-card-detail"));
  EXPECT_LE(t.sizeOf(byKey(Key("operation-card"))).width, kOperationCardMaxWidth);
  EXPECT_TRUE(shown.empty());

  // 120 s later, without new data: 150 s into a 120 s restart.
  ticks(8);
  EXPECT_EQ(text("operation-card-timing"),
            trArgs("op_late", {formatProvisioningWait(seconds(150))}));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["reason"], "operation_restart_late");
  EXPECT_EQ(shown[0]["severity"], "warning");
  EXPECT_EQ(shown[0]["presentation"], "card");
  EXPECT_EQ(shown[0]["screen"], "HomePage");
  // The card is still late after two more ticks, but its episode has been reported already.
  ticks(2);
  EXPECT_EQ(shown.size(), 1u);

  // A newer record of the same episode is not new; a new start time is.
  card(restartJson(seconds(30)), revision());
  EXPECT_EQ(shown.size(), 1u);
  // The start moves from 30 s to 200 s before kOperationNow. The service and the kind stay the
  // same, so the new start alone makes this a second episode.
  card(restartJson(seconds(200)), revision());
  EXPECT_EQ(shown.size(), 2u);
}

TEST_F(OperationCardsTest, ALateCardOfAStaleRevisionOrOwnerIsNeverReported) {
  // Each case spoils one half of the snapshot, the revision or the owner, and keeps the other
  // right, so a check that looked at only one of them would fail here.
  struct Case {
    const char* name;
    std::optional<int64_t> rev;
    std::string owner;
  } cases[] = {{"old revision", revision() - 1, "acc-1"},
               {"no revision", std::nullopt, "acc-1"},
               {"other owner", revision(), "acc-2"},
               {"no owner", revision(), ""}};
  for (const auto& c : cases) {
    // The empty box unmounts the card of the case before, so no state is carried over.
    t.pumpWidget(SizedBox(0, 0));
    // 400 s is far beyond the 120 s of a restart, so the card is late from its first frame and
    // only the snapshot can hold the report back.
    card(restartJson(seconds(400)), c.rev, c.owner);
    ticks(1);
    EXPECT_TRUE(has("operation-card")) << c.name;
    EXPECT_TRUE(shown.empty()) << c.name;
  }
}

TEST_F(OperationCardsTest, ButtonsAndTheCompactLayout) {
  // Ten minutes is within the 1800 s after which a setup is overdue, so the support button would
  // be absent even without the compact layout.
  card(provisioningJson("8", minutes(10)), revision(), "acc-1", true);
  EXPECT_FALSE(has("operation-card-detail"));
  EXPECT_FALSE(has("operation-card-support"));
  EXPECT_TRUE(t.exists(byLabel(tr("close"))));
  t.tap(byKey(Key("operation-card-dismiss")));
  EXPECT_EQ(dismissed, 1);

  // Overdue provisioning: support opens the assistant with the wait so far.
  card(provisioningJson("8", minutes(31)), revision());
  ASSERT_TRUE(has("operation-card-support"));
  EXPECT_TRUE(t.exists(byLabel(tr("vpn_provisioning_contact_support"))));
  t.tap(byKey(Key("operation-card-support")));
  ASSERT_EQ(operationDrafts().size(), 1u);
  EXPECT_EQ(operationDrafts()[0], provisioningSupportMessage("8", minutes(31)));
  // One report in all: the compact card above was not late and added none.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["reason"], "operation_provisioning_late");
}

TEST_F(OperationCardsTest, TheRowNoticeShowsTheTitleWithItsTimingOrAnEllipsis) {
  const auto notice = [&](const nlohmann::json& service) {
    t.pumpWidget(Column({OperationRowNotice(
        {.service = busyService(service), .revision = revision(), .owner = "acc-1"})}));
    settle();
    return text("operation-row-notice-text");
  };
  // The empty braces leave out the start time, so there is nothing to count from and the title
  // ends in an ellipsis.
  EXPECT_EQ(notice(busyServiceJson("7", {{"operation", operationJson("change_ip", {})}})),
            tr("op_title_change_ip") + "…");
  EXPECT_EQ(notice(restartJson(seconds(30))),
            tr("op_title_restart") + " · " +
                trArgs("op_remaining", {formatProvisioningWait(minutes(2))}));
  EXPECT_TRUE(shown.empty());
  // 150 s is past the 120 s of a restart, so the row reports as well, marked inline and not as a
  // card.
  notice(restartJson(seconds(150)));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["presentation"], "inline");
  // A service without an operation leaves the notice without text, even though the widget itself
  // is mounted.
  t.pumpWidget(Column({OperationRowNotice({.service = busyService(busyServiceJson("7"))})}));
  EXPECT_FALSE(has("operation-row-notice-text"));
}

}  // namespace
}  // namespace quelvo::testing
