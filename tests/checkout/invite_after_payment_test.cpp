// The invite after payment with fakes for the sheet and the referral summary: how often it is
// offered per account and tier, what a close or the details do, and when nothing is shown.
#include "services/invite_after_payment.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "services/prefs/prefs.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

// Drives the invite from a paid checkout to the stored record, with the sheet, summary, account
// and event sender faked. A test scripts this shared state, then pay() prepares an offer, presents
// it past the show delay and sees whether the sheet count rose. Two memories limit the offers: a
// run set inside InviteAfterPayment, and a record per account in Prefs. fresh() clears the first
// and keeps the second, so tests call it before they expect another offer for the same tier. The
// last test exercises the record's encoding and limits directly.
struct InviteFakes {
  // No value means signed out, since the signedIn fake only asks whether a key is present.
  std::optional<std::string> account = "acct-1";
  bool tv = false;
  ReferralSummary summary;
  // One entry is used up per sheet, front first. When it is empty the sheet closes with notNow,
  // which counts as an ignored offer.
  std::deque<std::optional<InviteSheetExit>> exits;
  // Whether the user acted in each sheet, also used up from the front; an empty queue means they
  // did not.
  std::deque<bool> acts;
  int sheets = 0;
  int referralPages = 0;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
};
// A single static instance, because the fakes below capture nothing and have to find their state
// through a function.
InviteFakes& inviteFakes() {
  static InviteFakes fakes;
  return fakes;
}
// Reads the summary at the time of the call, so a test can change it at any point before the offer
// is prepared.
Task<DataOrFailure<ReferralSummary>> fakeSummary() {
  return readyTask(DataOrFailure<ReferralSummary>::data(inviteFakes().summary));
}
// Answers at once over two channels: the session tells whether the user acted, the task tells how
// the sheet was closed.
Task<std::optional<InviteSheetExit>> fakeSheet(NavigatorState*, InviteOffer,
                                               std::shared_ptr<InviteSheetSession> session) {
  auto& f = inviteFakes();
  ++f.sheets;
  session->acted = !f.acts.empty() && f.acts.front();
  if (!f.acts.empty()) f.acts.pop_front();
  std::optional<InviteSheetExit> exit = InviteSheetExit::notNow;
  if (!f.exits.empty()) {
    exit = f.exits.front();
    f.exits.pop_front();
  }
  return readyTask(exit);
}

class InviteAfterPaymentTest : public ::testing::Test {
 protected:
  InviteAfterPaymentTest() {
    inviteFakes() = {};
    inviteFakes().summary.code = "FRIEND";
    inviteFakes().summary.link = "https://example.test/r/FRIEND";
    inviteFakes().summary.rateBps = 1000;
    Prefs::resetForTest();
    // Without this the invite counts as unavailable and nothing is offered, as the test that takes
    // it away again shows.
    inviteSheetSeams().available.replace([] { return true; });
    inviteSheetSeams().show.replace(fakeSheet);
    // Comes after the Prefs reset and the fakes, so the first run starts with no record and a
    // complete script.
    fresh();
    t.pumpWidget(Navigator(
        {.routes = {{"/", [](BuildContext&, const RouteSettings&) { return SizedBox(1, 1); }}},
         .root = true}));
    t.pump();
    // Points into the mounted tree and is usable only until the destructor replaces that tree.
    navigator = &t.stateOf<NavigatorState>(byType<NavigatorWidget>());
  }
  ~InviteAfterPaymentTest() override {
    // Unmounts the navigator first, while the seams and collaborators it may still use are in
    // place.
    t.pumpWidget(SizedBox(0, 0));
    inviteSheetSeams().available.replace(nullptr);
    inviteSheetSeams().show.replace(nullptr);
    InviteAfterPayment::resetForTest();
    Prefs::resetForTest();
    inviteFakes() = {};
  }
  // A new run of the program: the run set starts empty, the stored record stays.
  void fresh() {
    // The account, TV and summary fakes look up the shared state on each call, so a change made
    // after fresh() still takes effect. The time comes from the scheduler, which lets a pump of
    // some hours stand for days passing.
    InviteAfterPayment::resetForTest(
        InviteCollaborators{
            .now = [] { return scheduler().wallNow(); },
            .tvMode = [] { return inviteFakes().tv; },
            .signedIn = [] { return inviteFakes().account.has_value(); },
            .accountKey = [] { return inviteFakes().account; },
            .referralSummary = fakeSummary,
            .send =
                [](const std::string& name, nlohmann::ordered_json props) {
                  inviteFakes().events.emplace_back(name, props);
                },
            .openReferralPage = [](NavigatorState&) { ++inviteFakes().referralPages; }},
        true);
  }
  // One paid checkout of the tier; answers whether the sheet showed.
  bool pay(const std::string& tier = "personal") {
    // The count is compared before and after, so pay() reports on its own sheet however many came
    // earlier.
    const int before = inviteFakes().sheets;
    auto& invite = InviteAfterPayment::instance();
    // Prepares and presents in one go; the pumps around the show delay then let both tasks run to
    // their end.
    auto task = invite.present(navigator, invite.prepare(InviteTrigger::gateway, tier));
    t.pump();
    t.pump(kInviteShowDelay);
    t.pump();
    // Presenting has to finish even when no sheet is shown.
    EXPECT_TRUE(task.done());
    return inviteFakes().sheets > before;
  }
  // Reads the record of acct-1, whichever account the fakes hold at the moment.
  InviteFrequency stored() const {
    return InviteFrequency::decode(
        Prefs::current()->getString(InviteAfterPayment::storageKey("acct-1")));
  }
  void later(std::chrono::hours h) { t.pump(h); }

  // The tester takes the clock's address, so the clock has to be declared before it.
  ScopedFakeScheduler clock;
  WidgetTester t{&clock};
  NavigatorState* navigator = nullptr;
};

TEST_F(InviteAfterPaymentTest, ThreeIgnoredOffersStopItAndActingOnceResets) {
  // Each round needs both steps after it: fresh() because a tier is offered once per run, and 31
  // days because the record asks for 30 between offers.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(pay()) << i;
    fresh();
    later(std::chrono::hours(24 * 31));
  }
  EXPECT_EQ(stored().ignored, 2);
  // A single entry, so only the next sheet is acted on and the three after it count as ignored.
  inviteFakes().acts = {true};
  ASSERT_TRUE(pay());
  EXPECT_EQ(stored().ignored, 0) << "acting resets the count";
  for (int i = 0; i < 3; ++i) {
    fresh();
    later(std::chrono::hours(24 * 31));
    ASSERT_TRUE(pay()) << i;
  }
  EXPECT_EQ(stored().ignored, 3);
  fresh();
  later(std::chrono::hours(24 * 31));
  // The run is new and 31 days have passed, so only the count of 3 can be what blocks this. The
  // tier shared, never offered before, is blocked too.
  EXPECT_FALSE(pay()) << "three closes in a row stop all later offers";
  EXPECT_FALSE(pay("shared"));
}

TEST_F(InviteAfterPaymentTest, DetailsOpenTheReferralPageAndNeitherCountNorReset) {
  ASSERT_TRUE(pay());
  EXPECT_EQ(stored().ignored, 1);
  fresh();
  later(std::chrono::hours(24 * 31));
  // The first offer closed with notNow and left the count at 1. Opening the details adds a show
  // but leaves that count alone.
  inviteFakes().exits = {InviteSheetExit::details};
  ASSERT_TRUE(pay());
  EXPECT_EQ(stored().ignored, 1);
  EXPECT_EQ(stored().shows, 2);
  EXPECT_EQ(inviteFakes().referralPages, 1);
  ASSERT_FALSE(inviteFakes().events.empty());
  EXPECT_EQ(inviteFakes().events.back().first, "invite_friend_details_opened");
  // The details event is sent after the shown event, so the latter is the last but one. Its index
  // includes the offer just made: one stored show before it gives 2.
  const auto& shown = inviteFakes().events[inviteFakes().events.size() - 2];
  EXPECT_EQ(shown.first, "invite_friend_shown");
  EXPECT_EQ(shown.second["show_index"], 2);
  EXPECT_EQ(shown.second["trigger"], "gateway");
  EXPECT_EQ(shown.second["rate_bps"], 1000);
}

TEST_F(InviteAfterPaymentTest, EachTierOnceAMonth) {
  // Personal is offered on day 0 and shared on day 1. On day 29 personal is refused, because the
  // gap runs from the last offer of either tier, only 28 days back. Adding 47 hours makes 29 days
  // and 23 hours, still refused, and one more hour makes 30 days.
  ASSERT_TRUE(pay("personal"));
  fresh();
  later(std::chrono::hours(24));
  EXPECT_TRUE(pay("shared")) << "personal today does not block shared tomorrow";
  fresh();
  later(std::chrono::hours(24 * 28));
  EXPECT_FALSE(pay("personal")) << "28 days after the last offer";
  later(std::chrono::hours(24 + 23));
  EXPECT_FALSE(pay("personal")) << "just under 30 days after it";
  // There is no fresh() since the two refusals, so a refused offer does not use up the tier's one
  // chance in the run.
  later(std::chrono::hours(1));
  EXPECT_TRUE(pay("personal")) << "30 days after it";
  EXPECT_EQ(stored().tiers, (std::set<std::string>{"personal", "shared"}));
}

TEST_F(InviteAfterPaymentTest, NothingShowsWithoutAWayToInviteOrForAnotherAccount) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"zero rate", [] { inviteFakes().summary.rateBps = 0; }},
      {"blank link", [] { inviteFakes().summary.link = "  "; }},
      {"tv mode", [] { inviteFakes().tv = true; }},
      {"signed out", [] { inviteFakes().account.reset(); }},
  };
  for (const auto& c : cases) {
    // Saved before the case changes anything and put back after it, so each case differs from the
    // defaults in one point only.
    InviteFakes keep = inviteFakes();
    c.arrange();
    fresh();
    EXPECT_FALSE(pay()) << c.name;
    inviteFakes() = keep;
  }
  // None of the four cases may leave a record, or a customer who saw nothing would have an offer
  // counted.
  EXPECT_FALSE(Prefs::current()->containsKey(InviteAfterPayment::storageKey("acct-1")));

  // The account changes between the payment and the summary's answer.
  fresh();
  Completer<DataOrFailure<ReferralSummary>> late;
  // Static, so that the summary fake can reach the completer without capturing it.
  static Completer<DataOrFailure<ReferralSummary>>* lateSlot = nullptr;
  lateSlot = &late;
  InviteCollaborators switching{.now = [] { return scheduler().wallNow(); },
                                .tvMode = [] { return false; },
                                .signedIn = [] { return true; },
                                .accountKey = [] { return inviteFakes().account; },
                                .referralSummary = [] { return lateSlot->future(); },
                                .send = [](const std::string&, nlohmann::ordered_json) {},
                                .openReferralPage = [](NavigatorState&) {}};
  InviteAfterPayment::resetForTest(switching, true);
  auto& invite = InviteAfterPayment::instance();
  // The offer is prepared for acct-1 and waits for the summary. The account changes before the
  // answer arrives, so the offer must end empty although the summary itself is good; this holds
  // only if the account is checked again after the wait.
  auto offer = invite.prepare(InviteTrigger::gateway);
  t.pump();
  inviteFakes().account = "acct-2";
  late.complete(DataOrFailure<ReferralSummary>::data(inviteFakes().summary));
  t.pump();
  ASSERT_TRUE(offer.done());
  EXPECT_FALSE(offer.get());

  // One offer per account and tier in a run, whatever is stored.
  inviteFakes().account = "acct-1";
  // Also puts the usual collaborators back in place of the switching ones.
  fresh();
  ASSERT_TRUE(pay());
  // With the stored record gone, only the run set can refuse the second offer.
  spawn(Prefs::current()->remove(InviteAfterPayment::storageKey("acct-1")));
  t.pump();
  EXPECT_FALSE(pay()) << "a second offer in one run";
}

TEST_F(InviteAfterPaymentTest, WithoutTheSheetNothingIsStoredOrSent) {
  // Takes the sheet away after the constructor installed it. Availability has to be settled before
  // anything is stored or sent, so no trace is left.
  inviteSheetSeams().available.replace(nullptr);
  EXPECT_FALSE(pay());
  EXPECT_FALSE(Prefs::current()->containsKey(InviteAfterPayment::storageKey("acct-1")));
  EXPECT_TRUE(inviteFakes().events.empty());
}

TEST(InviteFrequencyRecord, StoredFormAndOlderRecords) {
  // The record holds milliseconds: these microseconds are cut, not rounded, to 1700000000123.
  const auto at =
      std::chrono::system_clock::time_point(std::chrono::microseconds(1'700'000'000'123'999));
  // Shared is added first, yet the encoded list begins with personal, because the tiers are kept
  // in a sorted set.
  const InviteFrequency shown = InviteFrequency{}.shown(at, "shared").shown(at, "personal");
  EXPECT_EQ(shown.encode(),
            R"({"shows":2,"last_shown":1700000000123,"ignored":0,"tiers":["personal","shared"]})");
  // A record that was never shown leaves last_shown out instead of writing a zero.
  EXPECT_EQ(InviteFrequency{}.encode(), R"({"shows":0,"ignored":0,"tiers":[]})");

  // A record without a tier list but with a show is read as an offer of personal.
  const InviteFrequency old = InviteFrequency::decode(R"({"shows":1,"last_shown":5})");
  EXPECT_EQ(old.tiers, std::set<std::string>{"personal"});
  // Anything but a whole, non-negative number reads as 0, including a fraction, a number in quotes
  // and text that is not JSON.
  const std::vector<std::pair<std::optional<std::string>, int64_t>> shows = {
      {std::nullopt, 0},       {"[1]", 0},
      {"not json", 0},         {R"({"shows":-2})", 0},
      {R"({"shows":1.5})", 0}, {R"({"shows":"3"})", 0},
      {R"({"shows":4})", 4},
  };
  for (const auto& [text, count] : shows) {
    EXPECT_EQ(InviteFrequency::decode(text).shows, count) << text.value_or("none");
  }
  // A stored time of zero counts as no time at all.
  EXPECT_FALSE(InviteFrequency::decode(R"({"shows":2,"last_shown":0})").lastShownMs);

  // A damaged record at the integer's top: the counts stop there, a time no clock holds reads as
  // never shown, and one just inside the clock is not yet due.
  const InviteFrequency damaged = InviteFrequency::decode(
      R"({"shows":9223372036854775807,"last_shown":9223372036854775807,"tiers":["personal"]})");
  // Personal is in the tier list, so it is due only because the impossible time was discarded.
  EXPECT_TRUE(damaged.due(at, "personal"));
  EXPECT_EQ(damaged.shown(at, "personal").shows, 9223372036854775807);
  // In nanoseconds this is 9223372036000000000, just below the 64-bit maximum of
  // 9223372036854775807. It is therefore kept, and since it lies far after the tested moment, the
  // tier is not due.
  const InviteFrequency ahead =
      InviteFrequency::decode(R"({"shows":1,"last_shown":9223372036000,"tiers":["personal"]})");
  EXPECT_FALSE(ahead.due(at, "personal"));
  // An unacted close would add one, which must not overflow a signed integer.
  const InviteFrequency ignored = InviteFrequency::decode(R"({"ignored":9223372036854775807})");
  EXPECT_EQ(ignored.closed(false).ignored, 9223372036854775807);
}

}  // namespace
}  // namespace quelvo::testing
