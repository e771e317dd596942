// The fixer's card in home's card slot: which reason shows it when, its place ahead of the
// suspended card, and what closing it clears.
#include "pages/home/view/autofix_home_card.h"

#include "autofix_harness.h"
#include "features/autofix/autofix_card.h"
#include "features/autofix/autofix_trigger.h"
#include "pages/home/view/home_notice_slots.h"
#include "pages/home/view/home_view_seams.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

// The tests mount home with the notice slots and the fixer's card installed, record traffic and
// connect outcomes in AutofixTrigger, and then look for the card in the rendered tree. The seams
// and the trigger outlive a single test, so the fixture resets them before it installs anything
// and again once the page is gone. The last test needs no page: it asks autofixCardOffer directly
// for each reason.
class AutofixHomeCardTest : public AutofixHarness {
 protected:
  AutofixHomeCardTest() {
    HomeViewSeams::resetForTest();
    AutofixTrigger::resetForTest();
    installHomeNoticeSlots();
    installAutofixHomeCard();
  }
  ~AutofixHomeCardTest() override {
    // The page goes first, so no mounted home is left using the seams and the trigger while they
    // are reset.
    unmount();
    HomeViewSeams::resetForTest();
    AutofixTrigger::resetForTest();
  }
  bool shown(const std::string& key) { return tester.exists(byKey(Key(key))); }
  const AutofixCardOptions* card() {
    // The options belong to the mounted widget, so the pointer must be fetched again after a pump
    // that may rebuild the card.
    Element* e = tester.find(byTypeName("AutofixCard"));
    return e ? &e->widget().as<AutofixCardWidget>()->o : nullptr;
  }
  static json withHealth(const std::string& reason) {
    return serviceJson("svc-a", {{"connection_health",
                                  {{"needs_fix", true}, {"reason", reason}, {"failures", 2}}}});
  }
};

TEST_F(AutofixHomeCardTest, ADeadTunnelCardWaitsForTheTunnelAndTakesTheSuspendedCardsPlace) {
  auto& home = ready({withHealth("tunnel_dead")});
  home.model().suspended._suspendedServices = {
      SuspendedService{.id = "old-1", .locationName = "Oslo"}};
  AutofixTrigger::recordTraffic(false, "wireguard", "svc-a");
  settle();
  ASSERT_EQ(AutofixTrigger::reasonFor(*home.model().selection._selectedService),
            AutofixTriggerReason::server);
  // The server's reason is already in force here. The missing tunnel alone keeps the card back,
  // and the suspended banner holds the slot meanwhile.
  EXPECT_FALSE(shown("autofix-card-svc-a"));
  EXPECT_TRUE(shown("suspended-banner"));

  tunnelUp(home);
  ASSERT_TRUE(until([&] { return shown("autofix-card-svc-a"); }));
  EXPECT_FALSE(shown("suspended-banner"));
  ASSERT_NE(card(), nullptr);
  EXPECT_FALSE(card()->connectFailure);
}

TEST_F(AutofixHomeCardTest, ConnectFailuresShowAtOnceAndClosingClearsTheStamps) {
  auto& home = ready({serviceJson("svc-a")});
  const ConnectResult failed(ConnectResultReason::unknown, "handshake timed out");
  AutofixTrigger::recordConnect("wireguard", failed, "svc-a");
  // One second past kAutofixStampGap keeps the two failures from falling within one gap.
  clock.advance(kAutofixStampGap + std::chrono::seconds(1));
  AutofixTrigger::recordConnect("wireguard", failed, "svc-a");
  ASSERT_TRUE(until([&] { return shown("autofix-card-svc-a"); }));
  ASSERT_NE(card(), nullptr);
  EXPECT_TRUE(card()->connectFailure);

  card()->onDismiss();
  // Closing takes away the cause as well as the card: with the stamps gone, reasonFor has nothing
  // to answer and the card stays away.
  EXPECT_TRUE(AutofixTrigger::of("svc-a").failureStamps.empty());
  ASSERT_TRUE(until([&] { return !shown("autofix-card-svc-a"); }));
  EXPECT_EQ(AutofixTrigger::reasonFor(*home.model().selection._selectedService), std::nullopt);
}

TEST(AutofixCardOffer, FollowsTheReasonTable) {
  const auto health = [](const char* reason) {
    return serviceOf(
        serviceJson("svc-b", {{"connection_health", {{"needs_fix", true}, {"reason", reason}}}}));
  };
  AutofixTrigger::resetForTest();
  using R = AutofixTriggerReason;
  const auto connect = health("connect_failed");
  const auto dead = health("tunnel_dead");
  EXPECT_EQ(autofixCardOffer(*connect, std::nullopt, true), std::nullopt);
  auto offer = autofixCardOffer(*connect, R::connectFailed, false);
  ASSERT_TRUE(offer);
  EXPECT_TRUE(offer->connectFailure);
  EXPECT_FALSE(offer->fromServer);
  offer = autofixCardOffer(*connect, R::server, false);
  ASSERT_TRUE(offer);
  // The two flags are independent: connectFailure follows the kind of trouble, fromServer tells
  // who reported it.
  EXPECT_TRUE(offer->connectFailure && offer->fromServer);
  // Not dead in this connection yet: nothing, up or down.
  EXPECT_EQ(autofixCardOffer(*dead, R::server, true), std::nullopt);
  // This record turns the answer round: the same service, reason and up tunnel gave nothing just
  // above and give an offer below.
  AutofixTrigger::recordTraffic(false, "wireguard", "svc-b");
  // A dead tunnel is offered while connected, so the same record yields nothing when the last
  // argument is false.
  EXPECT_EQ(autofixCardOffer(*dead, R::tunnelDead, false), std::nullopt);
  offer = autofixCardOffer(*dead, R::server, true);
  ASSERT_TRUE(offer);
  EXPECT_FALSE(offer->connectFailure);
  EXPECT_TRUE(offer->fromServer);
  offer = autofixCardOffer(*dead, R::tunnelDead, true);
  ASSERT_TRUE(offer);
  EXPECT_FALSE(offer->fromServer);
  AutofixTrigger::resetForTest();
}

}  // namespace
}  // namespace quelvo::testing
