/*
 * Follows a blocked site from the daemon's events to a desktop notice and on to the page that a
 * tap opens. A poll reads the events, the rule gate picks at most one of them, the notifier shows
 * it and records it, and a tap opens a page once the record proves it. The same receipt also
 * serves the history list with its clear mark and the journal of the daemon's own outcomes. The
 * first look just sets a baseline, so a test that expects a notice ticks once before it adds the
 * event. Fake time decides the poll, the spacing of notices and the pause per rule.
 */
#include "blocked_notices_fixture.h"
#include "foundation/sha256.h"
#include "services/notifications/blocked_os_ledger.h"
#include "services/notifications/blocked_os_rule_gate.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;
using std::chrono::minutes;
using std::chrono::seconds;

// The source key is left out when empty, so an ordinary event has no source at all.
json blockedEvent(int64_t seq, const std::string& host = "ads.example.com",
                  const std::string& rule = "ads.example.com", const std::string& source = "") {
  json e = {{"seq", seq},   {"at", "2026-12-28T10:00:00Z"},
            {"host", host}, {"port", 443},
            {"rule", rule}, {"page", false},
            {"count", 1}};
  if (!source.empty()) e["source"] = source;
  return e;
}

BlockedSite site(int64_t seq, const std::string& rule) {
  BlockedSite s;
  s.seq = seq;
  s.host = "h.example.com";
  s.rule = rule;
  return s;
}

class BlockedOsNoticesTest : public BlockedNoticesTest {
 protected:
  // One 3 s tick of the poll, finished when its snapshot was answered and handled.
  void tick() {
    const size_t before = model->requests("block_notice_snapshot").size();
    clock.advance(seconds(3));
    ASSERT_TRUE(until([&] { return model->requests("block_notice_snapshot").size() > before; }));
    // The recorded request shows merely that the poll has asked. The polling flag falls once the
    // answer has been handled; a custody that ended meanwhile has no receipt and ends the wait
    // too.
    ASSERT_TRUE(until([&] {
      const auto r = BlockedOsNotifications::activeReceipt();
      return !r || !r->polling;
    }));
  }
  std::shared_ptr<LinuxDaemonVPNProtocol> upWithNotices() {
    // Must precede the connect: without an initialised notifier the receipt would not be enabled.
    initNotifier();
    auto engine = connectWithCustody();
    const auto receipt = BlockedOsNotifications::activeReceipt();
    EXPECT_TRUE(receipt && receipt->enabled);
    return engine;
  }
  // Custody up, the baseline taken, then event 1 notified: its notice.
  fake::FakeNotifications::Shown noticeOfEventOne() {
    // Held in a member, because the test gets just the notice and the engine has to live on.
    engine_ = upWithNotices();
    // This tick takes the baseline while there are no events. Without it event 1 would belong to
    // the first look and stay silent.
    tick();
    model->addEvent(blockedEvent(1));
    tick();
    EXPECT_EQ(notes->shown.size(), 1u);
    // An empty notice is returned when none was shown, so a failed expectation does not turn into
    // a read past the end.
    return notes->shown.empty() ? fake::FakeNotifications::Shown{} : notes->shown[0];
  }
  // Without an action this is a click on the notice itself; with one it is a press of that button.
  void tap(const fake::FakeNotifications::Shown& shown, std::optional<std::string> action = {}) {
    notes->onResponse({shown.id, shown.payload, std::move(action), false});
  }

 private:
  std::shared_ptr<LinuxDaemonVPNProtocol> engine_;
};

TEST_F(BlockedOsNoticesTest, OnlyEventsAfterTheFirstLookNotifyAndAtMostOnePerThirtySeconds) {
  for (int seq = 1; seq <= 5; ++seq) model->addEvent(blockedEvent(seq));
  const auto engine = upWithNotices();
  tick();
  EXPECT_TRUE(notes->shown.empty()) << "the events present at the first look never notify";
  model->addEvent(blockedEvent(6, "tracker.example.net", "Work"));
  tick();
  ASSERT_EQ(notes->shown.size(), 1u);
  const auto& shown = notes->shown[0];
  // The id is 43000 plus the event's sequence number, here 6.
  EXPECT_EQ(shown.id, 43006);
  EXPECT_EQ(shown.title, "Site blocked");
  EXPECT_EQ(shown.body, "tracker.example.net\nBlocked by rule: Work");
  ASSERT_EQ(shown.details.actions.size(), 1u);
  EXPECT_EQ(shown.details.actions[0].key, "quelvo_blocked_explain");
  const json payload = json::parse(shown.payload);
  // The payload has these three keys and no more, so neither the host nor the rule is handed to
  // the desktop with it.
  EXPECT_EQ(payload.size(), 3u);
  EXPECT_EQ(payload["kind"], "blocked_site_native_v1");
  EXPECT_EQ(payload["owner_epoch"], model->custody()["owner_epoch"]);
  EXPECT_TRUE(blockedOsUuidText(payload["notice_id"].get<std::string>()));

  tick();
  tick();
  model->addEvent(blockedEvent(7, "a.example.com", "Other"));
  model->addEvent(blockedEvent(8, "b.example.com", "Third"));
  tick();  // 9 s after the notice
  // These ticks lead from 9 s to 45 s after the notice, well past the thirty seconds. The count
  // stays at 1 because events 7 and 8 were passed over, not queued.
  for (int i = 0; i < 12; ++i) tick();
  EXPECT_EQ(notes->shown.size(), 1u) << "passed-over events never come back";

  // The taps record proves a tap on the notice; another action or a changed payload does not.
  tap(shown, "dismiss-all");
  json fourth = payload;
  // The three genuine values stay intact, so it is the additional key alone that spoils the proof.
  fourth["extra"] = 1;
  notes->onResponse({shown.id, fourth.dump(), std::nullopt, false});
  json upper = payload;
  std::string id = upper["notice_id"];
  // The same id in capitals is a different text and must not match. The cast is needed because
  // toupper() is undefined for negative char values.
  for (auto& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  upper["notice_id"] = id;
  notes->onResponse({shown.id, upper.dump(), std::nullopt, false});
  // That nothing was opened can be claimed only after all work set off by the refused taps has
  // ended.
  ASSERT_TRUE(quiet->wait(clock)) << "the refused taps left work behind";
  EXPECT_TRUE(platform.urls->launched.empty());
  tap(shown, "quelvo_blocked_explain");
  ASSERT_TRUE(until([&] { return platform.urls->launched.size() == 1; }));
  EXPECT_TRUE(platform.urls->launched[0].ends_with("/blocked")) << platform.urls->launched[0];
}

TEST_F(BlockedOsNoticesTest, ACompanyEventsNoticeUsesTheCompanyWordsAndPage) {
  const auto engine = upWithNotices();
  tick();  // baseline 0: no events at the first look
  // The event's source selects both the words of the notice and the query of the page.
  model->addEvent(blockedEvent(1, "intranet.example.com", "Policy", "company"));
  tick();
  ASSERT_EQ(notes->shown.size(), 1u);
  EXPECT_EQ(notes->shown[0].body,
            "intranet.example.com\nThe site is blocked by your company's rules");
  tap(notes->shown[0]);
  ASSERT_TRUE(until([&] { return platform.urls->launched.size() == 1; }));
  EXPECT_TRUE(platform.urls->launched[0].ends_with("/blocked?source=company"))
      << platform.urls->launched[0];
}

TEST_F(BlockedOsNoticesTest, TheFirstNoticeWithdrawsWhatAnEarlierRunLeft) {
  await(Prefs::instance());
  // Of the four entries two are withdrawn: "abc" is not a number and 42999 lies below the range of
  // ids, while 43063 still belongs to it.
  await(Prefs::current()->setStringList("notifications.blocked_os_owned_ids.v1",
                                        {"43001", "abc", "42999", "43063"}));
  // A new run's notifier: its withdrawal is pending until the first notice.
  LocalNotifier::resetForTest();
  // Resetting the notifier drops its state, so the custody is wired to the new one before the
  // connect.
  installBlockedOsNotifications();
  const auto engine = upWithNotices();
  tick();
  model->addEvent(blockedEvent(2));
  tick();
  ASSERT_EQ(notes->shown.size(), 1u);
  EXPECT_EQ(notes->cancelled, (std::vector<int>{43001, 43063}));
  // The inventory now lists the new notice alone, 43000 plus 2; the withdrawn and the unusable
  // entries are gone.
  EXPECT_EQ(Prefs::current()->getStringList("notifications.blocked_os_owned_ids.v1"),
            std::optional<std::vector<std::string>>({"43002"}));
}

TEST_F(BlockedOsNoticesTest, WithAnUninitialisedPluginAndAnInventoryNothingIsShown) {
  await(Prefs::instance());
  await(Prefs::current()->setStringList("notifications.blocked_os_owned_ids.v1", {"43001"}));
  // The notifier is deliberately not initialised here, so the earlier notice cannot be withdrawn.
  const auto engine = connectWithCustody();
  const auto receipt = BlockedOsNotifications::activeReceipt();
  ASSERT_TRUE(receipt);
  receipt->enabled = true;  // as if the permission were granted
  // The poll is called directly: this first run takes the baseline, the second one finds event 1.
  await(BlockedOsNotifications::_poll(receipt));
  model->addEvent(blockedEvent(1));
  await(BlockedOsNotifications::_poll(receipt));
  // The event is new and the receipt enabled, yet nothing is shown while the earlier inventory is
  // still waiting to be withdrawn.
  EXPECT_TRUE(notes->shown.empty());
  EXPECT_TRUE(notes->cancelled.empty());
}

TEST_F(BlockedOsNoticesTest, AfterARestartATapRestoresProvesAndOpens) {
  const auto shown = noticeOfEventOne();
  // The next process: custody forgotten, the session restored at the present revision.
  BlockedOsNotifications::resetForTest();
  installBlockedOsNotifications();
  // Lets the stored receipt be adopted: the session counts as restored at the present revision.
  sessionState()->restoredSessionRevision = MyAPI::accountRevision().value();
  tap(shown);
  ASSERT_TRUE(until([&] { return platform.urls->launched.size() == 1; }));

  // With the daemon refusing the restored receipt nothing opens.
  BlockedOsNotifications::resetForTest();
  installBlockedOsNotifications();
  // The session is still valid for a restore, so what stops the second tap is the daemon's refusal
  // of the snapshot.
  model->edit([](fakes::BlockNoticeScript& s) { s.refused = {"block_notice_snapshot"}; });
  tap(shown);
  ASSERT_TRUE(until([&] { return model->requests("block_notice_retire").size() == 1; }));
  // The total is still the one page opened by the first tap.
  EXPECT_EQ(platform.urls->launched.size(), 1u);
}

TEST_F(BlockedOsNoticesTest, ATapWithoutAnIdIsProvenByAnyEntryOfTheTapsRecord) {
  const auto shown = noticeOfEventOne();
  // Another id of the range does not carry this notice.
  await(BlockedOsNotifications::handleTap(shown.payload, 43002, std::nullopt));
  EXPECT_TRUE(platform.urls->launched.empty());
  // With no id to look up, the payload may match any recorded notice. An empty action counts as a
  // click on the notice itself.
  await(BlockedOsNotifications::handleTap(shown.payload, std::nullopt, std::string()));
  ASSERT_EQ(platform.urls->launched.size(), 1u);
  EXPECT_TRUE(platform.urls->launched[0].ends_with("/blocked")) << platform.urls->launched[0];
}

TEST_F(BlockedOsNoticesTest, ClearHidesWhatIsListedUntilANewHistoryGeneration) {
  for (int seq = 1; seq <= 3; ++seq) model->addEvent(blockedEvent(seq));
  model->addEvent(blockedEvent(4, "a@b.c"));  // unsafe: never listed
  const auto engine = connectWithCustody();
  EXPECT_EQ(await(BlockedOsNotifications::fetch()).size(), 3u);
  await(BlockedOsNotifications::clear());
  EXPECT_TRUE(await(BlockedOsNotifications::fetch()).empty());
  model->addEvent(blockedEvent(5));
  const auto later = await(BlockedOsNotifications::fetch());
  // The clear hides what was there at the time, so just the later event 5 is listed.
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].seq, 5);
  model->edit([](fakes::BlockNoticeScript& s) { s.historyGeneration = std::string(32, '9'); });
  // The clear mark holds for one history generation. Under the new one events 1, 2, 3 and 5 are
  // listed again, while event 4 is still withheld.
  EXPECT_EQ(await(BlockedOsNotifications::fetch()).size(), 4u);
  // Split routing reads the same history while it is available.
  EXPECT_EQ(await(blockedNoticeSeams().fetch()).size(), 4u);
}

TEST_F(BlockedOsNoticesTest, OutcomesAreJournalledOnceUpToTheFirstOutOfOrderEntry) {
  model->edit([](fakes::BlockNoticeScript& s) {
    s.nativeProducer = true;
    // The sequence runs 1, 3, 2. Reading moves the cursor to 1 and to 3, then stops at 2 because
    // it does not rise.
    s.outcomes = json::array({{{"seq", 1}, {"ts", 10}, {"stage", "os_submitted"}},
                              {{"seq", 3}, {"ts", 11}, {"stage", "permission_denied"}},
                              {{"seq", 2}, {"ts", 12}, {"stage", "os_submitted"}}});
  });
  const auto engine = connectWithCustody();
  const std::string epoch = model->custody()["owner_epoch"];
  await(BlockedOsNotifications::fetch());
  const std::string key = ReminderAccount::capture().key("blocked_os_outcomes.v1");
  const auto cursor = Prefs::current()->getString(key);
  ASSERT_TRUE(cursor);
  // The cursor stores the epoch beside the number, so a sequence number is tied to the custody
  // that it came from.
  EXPECT_EQ(json::parse(*cursor), json({{"owner_epoch", epoch}, {"seq", 3}}));
  // The daemon offers the same outcomes again, and the cursor stays at 3.
  await(BlockedOsNotifications::fetch());
  EXPECT_EQ(json::parse(*Prefs::current()->getString(key))["seq"], 3);

  const std::string id = BlockedOsNotifications::_nativeOutcomeId("501", epoch, 3);
  // The id depends on nothing but its three inputs, so journalling the same outcome again gives
  // the same id.
  EXPECT_EQ(id, BlockedOsNotifications::_nativeOutcomeId("501", epoch, 3));
  EXPECT_NE(id, BlockedOsNotifications::_nativeOutcomeId("501", epoch, 1));
  // The zero characters keep the parts apart. Without them "50" followed by "1x" and "501"
  // followed by "x" would hash alike.
  const std::string h =
      sha256Hex(std::string("quelvo.blocked.native.v1") + '\0' + "501" + '\0' + epoch + '\0' + "3");
  // The hash is cut into UUID form, 8-4-4-4-12. The fixed '4' and '8' take the places of hash
  // digits 12 and 16, which is why the pieces after them start at 13 and 17.
  EXPECT_EQ(id, h.substr(0, 8) + "-" + h.substr(8, 4) + "-4" + h.substr(13, 3) + "-8" +
                    h.substr(17, 3) + "-" + h.substr(20, 12));
}

TEST_F(BlockedOsNoticesTest, OnlyAddressesAndNamesAreSafeToShow) {
  // A network length must be short and numeric: "/abc" and "/1234" fail, while "/8" and "/32"
  // below pass. User parts, schemes, blanks and doubled dots fail as well.
  for (const char* text :
       {"a@b.c", "http://x", "a..b", "/x", "10.0.0.1/abc", "", "a b", "1.2.3.4/1234"})
    EXPECT_FALSE(BlockedOsNotifications::safeDisplay(text)) << text;
  for (const char* text : {"example.com", "10.0.0.0/8", "2001:db8::/32", "a-b_c.d:443"})
    EXPECT_EQ(BlockedOsNotifications::safeDisplay(text), std::optional<std::string>(text));
  // The letters themselves are allowed, so the length of 254 is the one reason for the refusal.
  EXPECT_FALSE(BlockedOsNotifications::safeDisplay(std::string(254, 'a')));
}

TEST(BlockedOsRuleGate, OneRuleAtMostEveryTenMinutesAndAHundredRulesRemembered) {
  ScopedFakeScheduler clock;
  BlockedOsRuleGate gate;
  EXPECT_FALSE(gate.next({}));
  EXPECT_EQ(gate.lastSeq(), 0) << "an empty first look is the baseline 0";
  // With the baseline at 0, event 1 is already new and may notify.
  EXPECT_EQ(gate.next({site(1, "r")})->seq, 1);
  clock.advance(minutes(5));
  EXPECT_FALSE(gate.next({site(2, "r")}));
  clock.advance(minutes(6));
  // Eleven minutes have passed since the notice for event 1. The refused event 2, six minutes ago,
  // did not restart the pause.
  EXPECT_EQ(gate.next({site(3, "r")})->seq, 3);
  // Setting the wall clock back an hour does not silence the next notice.
  clock.jumpWallClock(-std::chrono::hours(1));
  clock.advance(seconds(31));
  // 31 s clear the thirty-second spacing, and another rule has no pause of its own. The gate has
  // to measure elapsed time and not the wall clock, which now reads earlier than at the last
  // notice.
  EXPECT_EQ(gate.next({site(4, "other")})->seq, 4);

  BlockedOsRuleGate many;
  // The first look is spent on a baseline, so each of the following events can notify.
  many.next({site(0, "baseline")});
  for (int i = 1; i <= 101; ++i) {
    // Each step clears the spacing between notices, and each rule is new, so no ten-minute pause
    // applies.
    clock.advance(seconds(31));
    ASSERT_TRUE(many.next({site(i, "rule " + std::to_string(i))})) << i;
  }
  const auto hashes = many.recentRules();
  ASSERT_EQ(hashes.size(), 100u);
  // 101 rules were notified and 100 are kept, so "rule 1" was dropped.
  EXPECT_EQ(hashes.front(), sha256Hex("rule 2"));
  EXPECT_EQ(hashes.back(), sha256Hex("rule 101"));
  // A full map drops its earliest hash even for a rule it already holds, which keeps its place.
  clock.advance(minutes(11));
  ASSERT_TRUE(many.next({site(102, "rule 50")}));
  const auto refreshed = many.recentRules();
  // "rule 2" was dropped to make room, but "rule 50" was already held and added no entry, which
  // leaves 99.
  ASSERT_EQ(refreshed.size(), 99u);
  EXPECT_EQ(refreshed.front(), sha256Hex("rule 3"));
  // The list now starts with "rule 3" at index 0, so "rule 50" stands at 47, its old place and not
  // the end.
  EXPECT_EQ(refreshed[47], sha256Hex("rule 50"));
  EXPECT_EQ(refreshed.back(), sha256Hex("rule 101"));
  EXPECT_EQ(BlockedOsNotice::idForSeq(43), 43043);
  // Ids repeat after 64 sequence numbers: 107 less 64 is 43, so both events share one id.
  EXPECT_EQ(BlockedOsNotice::idForSeq(107), 43043);
}

}  // namespace
}  // namespace quelvo::testing
