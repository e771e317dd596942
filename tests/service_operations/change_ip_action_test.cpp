// The change-IP action: what it stores, when a tick proceeds, what it opens or says, the replay
// of a stored action, and the link's choice of a service.
#include <gtest/gtest.h>

#include "change_ip_fixture.h"
#include "localization/translations.h"
#include "services/change_ip_link_action.h"
#include "widgets/route.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

// The four bad ids are one with a leading zero, one of letters, an empty one and one of 22 digits.
// Each must leave the preference unset and the polling off, so both are checked after every call.
TEST_F(ChangeIpTest, OnlyAValidIdIsStoredAndARepeatKeepsOneTimer) {
  for (const char* bad : {"0123", "abc", "", "1234567890123456789012"}) {
    run(ChangeIpAction::enqueue(bad));
    EXPECT_EQ(stored(), std::nullopt) << bad;
    EXPECT_FALSE(ChangeIpAction::polling()) << bad;
  }
  run(ChangeIpAction::enqueue("42"));
  // The count is taken after the first enqueue, so a second timer started by the repeat would show
  // up below. The true of polling() could not tell one timer from two.
  const size_t timers = clock.pendingTimers();
  run(ChangeIpAction::enqueue("42"));
  EXPECT_EQ(stored(), "42");
  EXPECT_TRUE(ChangeIpAction::polling());
  EXPECT_EQ(clock.pendingTimers(), timers);
}

TEST_F(ChangeIpTest, ItWaitsWhileSignedOutAndOpensThePageAtTheFirstTickAfterSignIn) {
  setServices(json::array({busyServiceJson("41"), busyServiceJson("42")}));
  MyAPI::_setAccessToken(std::nullopt);
  run(ChangeIpAction::enqueue("42"));
  // Six poll intervals pass without a token. The id must outlast them, and a read count of zero
  // shows that a signed-out tick ends before it asks the backend.
  ticks(6);
  EXPECT_EQ(stored(), "42");
  EXPECT_EQ(reads(), 0u);
  EXPECT_TRUE(changeIpOpened().empty());

  MyAPI::_setAccessToken(kTokenA);
  ticks(1);
  // ticks() moves only the fake clock, while the answer to the service read comes in through the
  // main loop, so the opened page has to be waited for.
  ASSERT_TRUE(until([] { return !changeIpOpened().empty(); }));
  EXPECT_EQ(changeIpOpened(), std::vector<std::string>{"42"});
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_FALSE(ChangeIpAction::polling());
  // The page is recorded while the action may still be finishing. Once no id is in flight, four
  // more ticks can show that the one read is not followed by another.
  ASSERT_TRUE(until([] { return ChangeIpAction::inFlightId().empty(); }));
  ticks(4);
  EXPECT_EQ(reads(), 1u);
}

TEST_F(ChangeIpTest, AStoredActionIsReplayedAtStartAndOpensAfterSignIn) {
  {
    // The id is written straight to the preferences, not through enqueue(), so no poll is running
    // yet. That is the state a restart finds: only restoreChangeIp() below may start the polling.
    Task<Prefs*> opening = Prefs::instance();
    ASSERT_TRUE(runMainLoopUntil([&] { return opening.done(); }));
    auto writing = opening.get()->setString(kPendingChangeIpKey, "42");
    ASSERT_TRUE(runMainLoopUntil([&] { return writing.done(); }));
  }
  setServices(json::array({busyServiceJson("42")}));
  MyAPI::_setAccessToken(std::nullopt);
  run(startupSeams().restoreChangeIp());
  EXPECT_TRUE(ChangeIpAction::polling());
  ticks(2);
  EXPECT_TRUE(changeIpOpened().empty());
  MyAPI::_setAccessToken(kTokenA);
  ticks(1);
  ASSERT_TRUE(until([] { return !changeIpOpened().empty(); }));
  EXPECT_EQ(changeIpOpened(), std::vector<std::string>{"42"});
}

TEST_F(ChangeIpTest, AnIdTheAccountLacksIsReportedOnceAndAFailedReadDropsItQuietly) {
  // The account holds 41 while 42 is queued, so the read succeeds but has no match. That is the
  // case with a message, unlike the failed read further down.
  setServices(json::array({busyServiceJson("41")}));
  run(ChangeIpAction::enqueue("42"));
  ticks(1);
  ASSERT_TRUE(until([&] { return snack().has_value(); }));
  EXPECT_EQ(snack(), tr("change_ip_vpn_gone"));
  EXPECT_EQ(stored(), std::nullopt);
  ticks(4);
  EXPECT_EQ(reads(), 1u);
  EXPECT_TRUE(changeIpOpened().empty());

  // The first message is taken away by hand, or the check for no message after the failed read
  // would still find it.
  tester->stateOf<SnackBarHostState>(byType<SnackBarHostWidget>()).removeCurrent();
  setFailing(true);
  // This id is in the account's list, so only the failing read can keep its page from opening.
  run(ChangeIpAction::enqueue("41"));
  ticks(1);
  // The count goes from 1 to 2 with the failed read. It may get there before the failure has been
  // dealt with, so the wait also asks that no id is in flight.
  ASSERT_TRUE(until([&] { return reads() == 2u && ChangeIpAction::inFlightId().empty(); }));
  EXPECT_EQ(snack(), std::nullopt);
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_TRUE(changeIpOpened().empty());
}

TEST_F(ChangeIpTest, TheLinkQueuesAnIdAsItStandsAndResolvesAuto) {
  // An id is passed on as it stands (an invalid one is ignored there) and counts as handled.
  EXPECT_TRUE(answer(openChangeIpFromLink("x1")));
  // The true above says only that the link was taken; no action is waiting.
  EXPECT_EQ(stored(), std::nullopt);

  // Auto: nothing to pick from, or nobody signed in, is not handled.
  EXPECT_FALSE(answer(openChangeIpFromLink("auto")));
  // With a service now in the account, the second refusal can come only from the missing token.
  setServices(json::array({busyServiceJson("42")}));
  MyAPI::_setAccessToken(std::nullopt);
  EXPECT_FALSE(answer(openChangeIpFromLink("auto")));
  MyAPI::_setAccessToken(kTokenA);

  // One service is queued without asking.
  EXPECT_TRUE(answer(openChangeIpFromLink("auto")));
  EXPECT_EQ(stored(), "42");
  EXPECT_FALSE(tester->exists(byKey(Key("change-ip-pick-dialog"))));
}

TEST_F(ChangeIpTest, AutoWithSeveralServicesAsksAndAClosedChoiceQueuesNothing) {
  // The second service has a label but no address, so the address found on the screen must belong
  // to the row of 41, and "Work" to the row of 42.
  setServices(json::array(
      {busyServiceJson("41"), busyServiceJson("42", {{"label", "Work"}, {"ipv4", ""}})}));
  Task<bool> asking = openChangeIpFromLink("auto");
  ASSERT_TRUE(until([&] { return tester->exists(byKey(Key("change-ip-pick-dialog"))); }));
  const Route* dialog = navigatorOfKey(oskelNavigatorKey())->current();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->settings().name, kChangeIpPickDialogRoute);
  EXPECT_EQ(dialog->kind(), RouteKind::dialog);
  EXPECT_TRUE(tester->exists(byText(tr("change_ip_pick_service"))));
  EXPECT_TRUE(tester->exists(byKey(Key("change-ip-pick-0"))));
  EXPECT_TRUE(tester->exists(byText("203.0.113.7", true)));
  EXPECT_TRUE(tester->exists(byText("Work", true)));
  // Popping without a result stands for closing the dialog. The link still counts as handled,
  // though nothing is queued.
  navigatorOfKey(oskelNavigatorKey())->pop();
  EXPECT_TRUE(answer(asking));
  EXPECT_EQ(stored(), std::nullopt);

  Task<bool> picking = openChangeIpFromLink("auto");
  ASSERT_TRUE(until([&] { return tester->exists(byKey(Key("change-ip-pick-1"))); }));
  // The row can be found as soon as the dialog is built, so the frames are run out before the tap
  // to have it at its final place.
  tester->pumpAndSettle();
  tester->tap(byKey(Key("change-ip-pick-1")));
  EXPECT_TRUE(answer(picking));
  EXPECT_EQ(stored(), "42");
}

TEST_F(ChangeIpTest, TheChoiceIsWhatItsRouteHoldsWithTheServicesRows) {
  setServices(json::array({busyServiceJson("41"), busyServiceJson("42", {{"label", "Work"}})}));
  pages().add<ChangeIpPickArgs>(
      kChangeIpPickDialogRoute,
      [](const ChangeIpPickArgs& args) {
        return Widget(SizedBox({.key = Key("pick-stand-in-" + std::to_string(args.labels.size())),
                                .width = 10,
                                .height = 10}));
      },
      PageTransition::dialog);
  Task<bool> picking = openChangeIpFromLink("auto");
  ASSERT_TRUE(until([&] { return tester->exists(byKey(Key("pick-stand-in-2"))); }));
  EXPECT_FALSE(tester->exists(byKey(Key("change-ip-pick-dialog"))));
  // std::any keeps the exact type, so the index is given as a size_t and not as a plain 1. Index 1
  // is the second service, hence 42 below.
  navigatorOfKey(oskelNavigatorKey())->pop(std::any(size_t{1}));
  EXPECT_TRUE(answer(picking));
  EXPECT_EQ(stored(), "42");
}

TEST(ChangeIpPickLabels, JoinPlaceCityTagAndAddressWhenPresent) {
  const ActiveServiceList services = {
      busyService(busyServiceJson("1", {{"label", "Work"}})),
      busyService(busyServiceJson("2", {{"ipv4", ""}})),
  };
  const auto labels = changeIpPickLabels(services);
  ASSERT_EQ(labels.size(), 2u);
  // The search text starts with a separator, so label and address must follow something else, in
  // this order; what comes before them is left open.
  EXPECT_NE(labels[0].find(" · Work · 203.0.113.7"), std::string::npos) << labels[0];
  EXPECT_EQ(labels[1].find("203.0.113.7"), std::string::npos) << labels[1];
}

}  // namespace
}  // namespace quelvo::testing
