// The blocked sites page against the fake daemon: the first answer, the list, clearing, the
// account change, answers that arrive out of order and the edit-rules button.
#include "pages/settings/blocked_sites_page.h"

#include <gtest/gtest.h>

#include "blocked_sites/blocked_sites_fixture.h"
#include "localization/translations.h"
#include "widgets/root_view.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

// Tests seed the daemon, call openPage, then use answered to wait for the page's request and the
// frames that draw its result. Taps go through the real page, and actions reads back the events it
// sent.
class BlockedSitesPageTest : public BlockedSitesTest {
 protected:
  // Without a callback the page handles the edit-rules button itself by opening the editor.
  void openPage(std::function<void()> onEditRules = {}) {
    page = MyNavigator::pushToRightRaw(*home, kBlockedSitesPageRoute,
                                       MakeBlockedSitesPage(std::move(onEditRules)));
    frames();
  }
  // The spinner never settles: the replies on their way, then a fixed number of frames, well
  // inside the 3 s refresh.
  void frames() {
    // A fatal assertion in a helper ends just the helper, so the calling test still runs on after
    // a failure here.
    ASSERT_TRUE(quiet->wait(clock, [this] { tester->pump(); })) << "the page did not come to rest";
    for (int i = 0; i < 25; ++i) tester->pump(RootView::kFrameInterval);
  }
  // The number is the total since the test began, not how many more to wait for. It counts
  // requests, so with a silent daemon this returns although no answer has come.
  void answered(size_t calls) {
    ASSERT_TRUE(until([&] { return daemon->requests(kBlockedEventsMethod).size() >= calls; }));
    frames();
  }
  // The text comes from the seam so that its wording is not repeated here; at(1) throws if the
  // entry is absent.
  std::string unavailableText() { return blockedNoticeSeams().historyForLanguage("en").at(1); }
  // Every event's properties, with the names of the actions sent.
  std::vector<json> actions() {
    std::vector<json> out;
    for (auto& e : eventsNamed("blocked_site_notice_action")) out.push_back(e["props"]);
    return out;
  }
  Task<std::any> page;
};

TEST_F(BlockedSitesPageTest, ASpinnerUntilTheFirstAnswerThenTheUnavailableTextAfterThreeSeconds) {
  daemon->on(kBlockedEventsMethod, fakes::DaemonAnswer::silence());
  openPage();
  EXPECT_TRUE(shown("blocked-sites-loading"));
  // The request has gone out but stays unanswered, so the spinner must still be there.
  answered(1);
  EXPECT_TRUE(shown("blocked-sites-loading"));
  // Moves the fake clock past the page's wait for a first answer; no real time is spent.
  tester->pump(std::chrono::seconds(3));
  frames();
  EXPECT_FALSE(shown("blocked-sites-loading"));
  EXPECT_TRUE(tester->exists(byText(unavailableText())));
  EXPECT_FALSE(shown("blocked-sites-clear"));
}

TEST_F(BlockedSitesPageTest, ListsTheEventsAndClearsThroughTheDaemon) {
  block(1, "ads.example.com");
  daemon->addBlockedEvent({{"seq", 2},
                           {"at", "2026-01-01T00:00:00Z"},
                           {"host", "pixel.example.org"},
                           {"page", true},
                           {"count", 3}});
  openPage();
  answered(1);
  EXPECT_TRUE(tester->exists(byText("ads.example.com")));
  EXPECT_TRUE(tester->exists(byText(trArgs("blocked_sites_rule", {"Ads"}))));
  // The second event carries no rule, so its rule line falls back to the host.
  EXPECT_TRUE(tester->exists(byText(trArgs("blocked_sites_rule", {"pixel.example.org"}))));
  // One event has page set to true and the other lacks it, so both outcome texts must be on screen
  // together.
  EXPECT_TRUE(tester->exists(byText(tr("blocked_sites_reset"))));
  EXPECT_TRUE(tester->exists(byText(tr("blocked_sites_page_shown"))));
  EXPECT_TRUE(tester->exists(byText("3 times")));
  ASSERT_TRUE(shown("blocked-sites-clear"));

  tapKey("blocked-sites-clear");
  // The answer may arrive after the tap's frames: frames go on until the page shows it.
  ASSERT_TRUE(until(
      [&] {
        tester->pump(RootView::kFrameInterval);
        return shown("blocked-sites-empty");
      },
      std::chrono::seconds(5)));
  EXPECT_FALSE(shown("blocked-sites-clear"));
  const auto calls = blockedCalls();
  // At least three, because pumping frames moves the clock and a periodic refresh may add calls.
  // The first three are fixed: the opening fetch, the clear, then the fetch that shows the emptied
  // list.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], json::object());
  EXPECT_EQ(calls[1], json::object({{"clear", true}}));
  EXPECT_EQ(calls[2], json::object());
  std::vector<json> sent;
  ASSERT_TRUE(until([&] {
    sent = actions();
    return !sent.empty();
  }));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value("action", ""), "clear_history");
  // Blocked hosts are browsing history: never a property.
  EXPECT_EQ(sent[0].dump().find("example"), std::string::npos) << sent[0].dump();
}

TEST_F(BlockedSitesPageTest, AnAccountChangeEmptiesThePageAtOnce) {
  block(1, "ads.example.com");
  openPage();
  answered(1);
  ASSERT_TRUE(tester->exists(byText("ads.example.com")));
  // The daemon falls silent before the account changes, so no new answer can be what removes the
  // old list.
  daemon->on(kBlockedEventsMethod, fakes::DaemonAnswer::silence());
  signIn("acc-2");
  // A single pump: the old account's hosts must be gone by the next frame, without waiting for a
  // request.
  tester->pump();
  EXPECT_FALSE(tester->exists(byText("ads.example.com")));
  EXPECT_TRUE(tester->exists(byText(unavailableText())));
}

// The history seam answers from completers, so the test decides the order of the answers.
std::vector<Completer<std::vector<BlockedSite>>>& pending() {
  static std::vector<Completer<std::vector<BlockedSite>>> p;
  return p;
}
Task<std::vector<BlockedSite>> pendingHistory() {
  // Each fetch appends a completer, so the index is the order of the calls: 0 is the opening
  // fetch, 1 the first refresh.
  pending().emplace_back();
  return pending().back().future();
}

TEST_F(BlockedSitesPageTest, AnEarlierAnswerArrivingLastDoesNotReplaceTheNewerList) {
  // The list is static and outlives a test, so leftovers would shift the indexes.
  pending().clear();
  // While the notification history is available the page reads it through the seam instead of
  // asking the daemon.
  blockedNoticeSeams().availability.setValue("available");
  blockedNoticeSeams().fetch.replace(&pendingHistory);
  const auto site = [](int64_t seq, const char* host) {
    return *BlockedSite::fromJson(event(seq, host));
  };
  openPage();
  // One refresh interval starts a second fetch while the first is still open, which gives the two
  // overlapping requests.
  tester->pump(kBlockedSitesRefresh);
  ASSERT_EQ(pending().size(), 2u);
  // Answered in reverse: the refresh first, then the opening fetch, whose older list must be
  // dropped.
  pending()[1].complete({site(2, "newer.example")});
  tester->pump();
  pending()[0].complete({site(1, "older.example")});
  tester->pump();
  EXPECT_TRUE(tester->exists(byText("newer.example")));
  EXPECT_FALSE(tester->exists(byText("older.example")));
  // Lets any fetch still waiting finish before the completers are thrown away.
  for (auto& p : pending()) p.complete({});
  pending().clear();
}

TEST_F(BlockedSitesPageTest, EditRulesCallsTheOpenersAction) {
  int edits = 0;
  openPage([&] { ++edits; });
  answered(1);
  tapKey("blocked-sites-edit-rules");
  EXPECT_EQ(edits, 1);
  std::vector<json> sent;
  // The event is sent in the background, so it may arrive after the tap has been handled.
  ASSERT_TRUE(until([&] {
    sent = actions();
    return !sent.empty();
  }));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value("action", ""), "edit_rules");
}

TEST_F(BlockedSitesPageTest, WithoutAnActionTheEditorOpensAndAFailedLoadIsASnackBar) {
  // The editor needs the split configuration first, and this reply makes that load fail.
  backend->on("GET", "/split-tunneling",
              fakes::FakeResponse::json(500, {{"status", "error"}, {"message", "down"}}));
  openPage();
  answered(1);
  tester->tap(byKey(Key("blocked-sites-edit-rules")));
  ASSERT_TRUE(until(
      [&] {
        tester->pump();
        return shown("blocked-sites-editor-error");
      },
      std::chrono::seconds(5)));
  // After the failure the error is shown on the page itself and no editor is opened.
  EXPECT_FALSE(tester->exists(byType<LocationSplitPage>()));
}

}  // namespace
}  // namespace quelvo::testing
