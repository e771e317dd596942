// A push or link that names a VPN: it selects only one of the account's own services, never moves
// a live tunnel, and only the latest selection applies what it read.
#include <gtest/gtest.h>

#include "hooks_harness.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;
using P = VPNProtocolType;

// The match has to be unique, not merely present. In {"a", "b", "a"} the id is found twice, so it
// no longer says which service is meant and the answer is empty, the same as for no match.
TEST(OwnedVpnOpenTarget, TheIdOnlyWhenExactlyOneOwnedServiceCarriesIt) {
  using Ids = std::vector<std::string>;
  EXPECT_EQ(ownedVpnOpenTarget("a", Ids{"a", "b"}), "a");
  EXPECT_EQ(ownedVpnOpenTarget("a", Ids{"b"}), std::nullopt);
  EXPECT_EQ(ownedVpnOpenTarget("a", Ids{"a", "b", "a"}), std::nullopt);
  EXPECT_EQ(ownedVpnOpenTarget("a", Ids{}), std::nullopt);
}

class PushSelectionTest : public HooksHarness {
 protected:
  // svc-a is selected at the start. svc-guest is in the list but with guest access, so being
  // listed can be told apart from being owned.
  HomePageState& three() {
    return home({serviceJson("svc-a"), serviceJson("svc-b"),
                 serviceJson("svc-guest", {{"access", "guest"}})});
  }
  Task<bool> push(
      const std::string& id, std::function<bool()> wanted = [] { return true; }) {
    auto& slot = HomeHookSlots::instance().pushSelectOwnedVpnHook;
    // The account scope is captured at the moment of the call, so a push made here belongs to
    // whoever is signed in then.
    return slot.fn(id, MyAPI::captureAccountRequestScope(), std::move(wanted));
  }
  void answerHeld(size_t i) {
    auto& reads = scriptedReads();
    // The index is the order in which the reads were asked for. The answer carries the list as it
    // stands now, and settling lets the waiting push finish before the caller answers another
    // read.
    reads.held[i].complete(ServicesRead::data(reads.listed));
    settle();
  }
};

TEST_F(PushSelectionTest, AGuestAMissingOrATwiceHeldIdSelectsNothing) {
  auto& h = three();
  auto twice = scriptedReads().listed;
  // A second entry with the same id but another location, so there are two candidates and no way
  // to choose between them.
  twice.push_back(serviceOf(serviceJson("svc-b", {{"location", "other"}})));
  struct Case {
    const char* name;
    std::string id;
    ActiveServiceList answer;
  };
  // The rows hold copies, because the loop overwrites the scripted list. The guest row answers
  // with a list that does contain svc-guest, so its refusal comes from the access and not from a
  // missing id.
  const std::vector<Case> cases = {
      {"guest", "svc-guest", scriptedReads().listed},
      {"missing", "svc-x", scriptedReads().listed},
      {"held twice", "svc-b", twice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scriptedReads().listed = c.answer;
    const auto services = h.model().services._services;
    const auto revision = h.model().services._servicesRevision;
    const auto answer = push(c.id);
    settle();
    ASSERT_TRUE(answer.done());
    EXPECT_FALSE(answer.get());
    EXPECT_EQ(selectedId(h), "svc-a");
    // A refused push also drops the list it read. In the row held twice that list has one entry
    // more than home's, so applying it would show here and in the revision.
    EXPECT_EQ(h.model().services._services, services);
    EXPECT_EQ(h.model().services._servicesRevision, revision);
    EXPECT_FALSE(h.model().selection._customerChoseService);
  }
}

TEST_F(PushSelectionTest, APushSelectsTheOwnedServiceFromAFreshRead) {
  auto& h = three();
  // The read knows a service home had not listed yet.
  scriptedReads().listed.push_back(serviceOf(serviceJson("svc-new")));
  const auto revision = h.model().services._servicesRevision;
  const auto answer = HomeHookSlots::instance().pushSelectVpnHook.fn("svc-new");
  settle();
  ASSERT_TRUE(answer.done());
  EXPECT_TRUE(answer.get());
  EXPECT_EQ(selectedId(h), "svc-new");
  // Three services were mounted and the read brought a fourth, so the fresh list replaces home's
  // together with the selection.
  EXPECT_EQ(idsOf(h.model().services._services).size(), 4u);
  EXPECT_TRUE(h.model().selection._customerChoseService);
  // One step, not two: the new list and the selection land as a single change of the services.
  EXPECT_EQ(h.model().services._servicesRevision, revision + 1);
  EXPECT_TRUE(engine->connects.empty());
}

TEST_F(PushSelectionTest, WhileConnectedTheSelectionChangesAndTheTunnelStays) {
  auto& h = three();
  tunnelUp(h, "svc-a");
  // The engine runs vless while home still has WireGuard selected, so the later check can tell
  // whether the selection took up the protocol of the running tunnel.
  engine->protocol = P::vless;
  const auto answer = push("svc-b");
  settle();
  ASSERT_TRUE(answer.done());
  EXPECT_TRUE(answer.get());
  EXPECT_EQ(selectedId(h), "svc-b");
  EXPECT_EQ(h.model().connect._selectedProtocol, P::vless);
  EXPECT_EQ(h.model().connect.connectState, ConnectState::connect);
  // Selection and tunnel now differ on purpose: home points at svc-b while the engine keeps
  // running svc-a.
  EXPECT_EQ(engine->activeService, "svc-a");
  EXPECT_TRUE(engine->stops.empty());
  EXPECT_TRUE(engine->connects.empty());
  EXPECT_FALSE(h.model().connect._switching);
}

TEST_F(PushSelectionTest, OfTwoQuickPushesOnlyTheLaterApplies) {
  auto& h = three();
  // Set after home is mounted, so home's own first read is answered and just the pushes are held.
  scriptedReads().hold = true;
  for (const bool laterAnswersFirst : {false, true}) {
    SCOPED_TRACE(laterAnswersFirst ? "the later read answers first" : "in order");
    // Emptied for each round so the indexes start again: 0 is svc-guest, 1 the earlier svc-b, 2
    // the later svc-a.
    scriptedReads().held.clear();
    h.model().selection._selectedService = listed(h, "svc-a");
    const auto first = push("svc-guest");
    const auto earlier = push("svc-b");
    const auto later = push("svc-a");
    ASSERT_EQ(scriptedReads().held.size(), 3u);
    // svc-guest is refused anyway; the two owned ones race.
    (void)first;
    if (laterAnswersFirst) {
      // The hard order: the later push has already applied when the earlier read arrives, and that
      // read must not move the selection to svc-b.
      answerHeld(2);
      answerHeld(1);
    } else {
      answerHeld(1);
      answerHeld(2);
    }
    answerHeld(0);
    ASSERT_TRUE(earlier.done() && later.done() && first.done());
    EXPECT_FALSE(earlier.get());
    EXPECT_TRUE(later.get());
    EXPECT_FALSE(first.get());
    EXPECT_EQ(selectedId(h), "svc-a");
  }
}

TEST_F(PushSelectionTest, AStaleCallerOrAGonePageAnswersFalse) {
  auto& h = three();
  // No longer wanted: nothing is read.
  const int reads = scriptedReads().calls;
  // The unchanged number of reads shows that the caller is asked before the account's services are
  // requested.
  const auto unwanted = push("svc-b", [] { return false; });
  settle();
  EXPECT_FALSE(unwanted.get());
  EXPECT_EQ(scriptedReads().calls, reads);
  // A scope taken before the account changed.
  const auto stale = MyAPI::captureAccountRequestScope();
  signIn(token("acc-2", "s9"), "refresh-2");
  // The caller still wants the selection, so the scope taken under the previous account is what
  // makes this false.
  const auto other =
      HomeHookSlots::instance().pushSelectOwnedVpnHook.fn("svc-b", stale, [] { return true; });
  settle();
  EXPECT_FALSE(other.get());
  EXPECT_EQ(selectedId(h), "svc-a");
  // A hook kept past the page's end.
  const auto kept = HomeHookSlots::instance().pushSelectVpnHook.fn;
  unmount();
  EXPECT_FALSE(HomeHookSlots::instance().pushSelectVpnHook.fn);
  const auto late = kept("svc-b");
  EXPECT_TRUE(late.done());
  EXPECT_FALSE(late.get());
}

TEST_F(PushSelectionTest, AFailedReadAnswersFalse) {
  auto& h = three();
  scriptedReads().hold = true;
  const auto answer = push("svc-b");
  // The read ends with an error in place of a list, so there is nothing to look the id up in and
  // the selection stays as it was.
  scriptedReads().held[0].complete(ServicesRead::expected(UserText::of("offline")));
  settle();
  ASSERT_TRUE(answer.done());
  EXPECT_FALSE(answer.get());
  EXPECT_EQ(selectedId(h), "svc-a");
}

}  // namespace
}  // namespace quelvo::testing
