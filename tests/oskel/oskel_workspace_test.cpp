// The workspace: where the panel stands and how high, its handle, back, the clear dialog, the
// sign-in round trip and the account switch during a send.
#include "oskel/oskel_workspace_fixture.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

// Checks the workspace from its pure functions up to the mounted panel: geometry and release rule
// are called with plain numbers, then the same heights are measured on screen after the fixture's
// mount() and open(). Tests and panel share one OskelController, so a test may write its fields
// and call notifyListeners(), or act by taps and read them back. That controller outlives a second
// mount() within a test, so loops put it back themselves. Animations must settle before a
// rectangle is measured.
TEST(OskelPanelGeometry, CompactAndExpandedHeightsAndTheRelease) {
  const OskelPanelGeometry compact = oskelPanelGeometry(720, 720, std::nullopt, false);
  EXPECT_DOUBLE_EQ(compact.gap, 56);  // 15 % would be 108
  EXPECT_NEAR(compact.compact, 379.2, 1e-9);
  EXPECT_NEAR(compact.margin + compact.height, 435.2, 1e-9);
  EXPECT_DOUBLE_EQ(compact.margin, 56);
  const OskelPanelGeometry full = oskelPanelGeometry(720, 720, std::nullopt, true);
  EXPECT_DOUBLE_EQ(full.margin, 0);
  EXPECT_DOUBLE_EQ(full.height, 720);
  // A drag beyond the ends is held between C and the available height.
  EXPECT_DOUBLE_EQ(oskelPanelGeometry(720, 720, 2000.0, false).height, 720);
  // A drag height wins over the expanded flag: 10 is lifted to the compact 379.2 although expanded
  // is true.
  EXPECT_NEAR(oskelPanelGeometry(720, 720, 10.0, true).height, 379.2, 1e-9);

  const double middle = (compact.compact + 720) / 2;
  struct Release {
    double velocity, height;
    bool expands;
  };
  // From a speed of 350 either way the direction alone decides, whatever the height. At 349 the
  // height does, and the midpoint itself, (379.2 + 720) / 2 = 549.6, already counts as expanding.
  for (const Release& r : {Release{350, compact.compact, true}, Release{-350, 720, false},
                           Release{349, middle + 1, true}, Release{-349, middle + 1, true},
                           Release{349, middle - 1, false}, Release{0, middle, true}}) {
    SCOPED_TRACE(::testing::Message() << r.velocity << " at " << r.height);
    EXPECT_EQ(oskelReleaseExpands(r.velocity, r.height, compact), r.expands);
  }
  // No room to grow (the gap is under a pixel): the panel stays compact and cannot change.
  const OskelPanelGeometry tight = oskelPanelGeometry(6, 720, 500.0, true);
  // 15 % of 6 is 0.9, so both the drag of 500 and the expanded flag are ignored.
  EXPECT_FALSE(tight.canResize);
  EXPECT_DOUBLE_EQ(tight.height, tight.compact);
}

TEST(OskelReplyLanguage, RussianChineseAndEverythingElse) {
  EXPECT_EQ(oskelReplyLanguage("ru"), "ru");
  EXPECT_EQ(oskelReplyLanguage("zh"), "cn");
  EXPECT_EQ(oskelReplyLanguage("de"), "en");
  EXPECT_EQ(oskelReplyLanguage("en"), "en");
}

TEST_F(OskelWorkspaceTest, TheCompactPanelLeavesTheGapAndTheHandleExpandsIt) {
  mount();
  EXPECT_FALSE(shows("oskel-chat-panel"));
  open();
  // Top at the gap of 56, bottom at 56 + 379.2 = 435.2: the figures of the geometry test for a
  // height of 720.
  Rect r = tester->rectOf(Key("oskel-panel-size"));
  EXPECT_NEAR(r.y, 56, 0.01);
  EXPECT_NEAR(r.bottom(), 435.2, 0.01);
  EXPECT_TRUE(tester->exists(byText("home page"))) << "the application stays below";

  tap("oskel-toggle-height");
  tester->pumpAndSettle();
  r = tester->rectOf(Key("oskel-panel-size"));
  EXPECT_NEAR(r.y, 0, 0.01);
  EXPECT_NEAR(r.bottom(), 720, 0.01);
  EXPECT_TRUE(state()._expanded);

  // An upward fling compacts it wherever it is let go; a downward one expands it.
  tester->fling(Key("oskel-toggle-height"), {0, -40}, 350);
  tester->pumpAndSettle();
  EXPECT_FALSE(state()._expanded);
  EXPECT_NEAR(tester->rectOf(Key("oskel-panel-size")).y, 56, 0.01);
  tester->fling(Key("oskel-toggle-height"), {0, 40}, 350);
  tester->pumpAndSettle();
  EXPECT_TRUE(state()._expanded);
  // No drag height may stay behind after the release, as it would win over _expanded.
  EXPECT_FALSE(state()._dragHeight);

  // A slow release just above the midpoint expands.
  tester->fling(Key("oskel-toggle-height"), {0, -1}, 350);
  tester->pumpAndSettle();
  ASSERT_FALSE(state()._expanded);
  const double middle = (379.2 + 720) / 2;
  // The drag of 549.6 - 379.2 + 2 = 172.4 ends at 551.6, 2 above the midpoint, and 349 is one
  // short of the speed that would decide by itself.
  tester->fling(Key("oskel-toggle-height"), {0, middle - 379.2 + 2}, 349);
  tester->pumpAndSettle();
  EXPECT_TRUE(state()._expanded);
}

TEST_F(OskelWorkspaceTest, AWideWindowShowsAColumnBesideTheApplication) {
  // One width on each side of the limit: 1000 gets a column of 390, 999 a panel as wide as the
  // window.
  for (double width : {1000.0, 999.0}) {
    SCOPED_TRACE(width);
    mount({width, 720});
    // The first lap leaves the panel open in the shared controller, and the closed layout is
    // measured first.
    if (oskel().isOpen) oskel().toggle();
    tester->pumpAndSettle();
    EXPECT_NEAR(tester->rectOf(Key("home-area")).x, 0, 0.01) << "closed: the application alone";
    open();
    const Rect panel = tester->rectOf(Key("oskel-panel-size"));
    const Rect page = tester->rectOf(Key("home-area"));
    if (width >= 1000) {
      EXPECT_NEAR(panel.width, 390, 0.01);
      EXPECT_GE(page.x, 390);
    } else {
      EXPECT_NEAR(panel.width, width, 0.01);
      EXPECT_LT(page.x, 390) << "the panel lies over the application";
    }
  }
}

TEST_F(OskelWorkspaceTest, TheHeaderControlsStandInTheirOrder) {
  mount();
  open();
  // The export button is shown for this field; a plain write announces nothing, so the listeners
  // are told by hand.
  oskel().canExportHistory = true;
  oskel().notifyListeners();
  tester->pumpAndSettle();
  double x = tester->rectOf(Key("oskel-header-avatar")).x;
  for (const char* key : {"oskel-refresh", "oskel-clear", "oskel-history-export",
                          "oskel-toggle-height", "oskel-close"}) {
    const double next = tester->rectOf(Key(key)).x;
    EXPECT_GT(next, x) << key;
    x = next;
  }
}

// The list follows its growing end, but not while the user holds it.
TEST_F(OskelWorkspaceTest, ScrollingByHandStopsFollowingTheEnd) {
  for (const bool holding : {false, true}) {
    SCOPED_TRACE(holding);
    mount();
    open();
    std::vector<OskelMessage> messages;
    for (int i = 0; i < 40; ++i) {
      OskelMessage m;
      m.id = "m-" + std::to_string(i);
      m.role = i % 2 ? "assistant" : "user";
      m.text = "message " + std::to_string(i);
      messages.push_back(m);
    }
    oskel().messages = messages;
    oskel().notifyListeners();
    tester->pump(Duration(16));  // the first frame sets off towards the end
    ScrollController& list = state()._scroll;
    if (holding) list.dragBy(40);  // held, a little above the end
    const double before = list.maxExtent();
    // The last reply grows (a card laid out late) without a new message: the end moves.
    oskel().messages.back().text = std::string(2000, 'x');
    state().setState();
    tester->pump(Duration(16));
    // Without real growth an offset left where it was would pass for following, so the test stops
    // here if the end has not moved.
    ASSERT_GT(list.maxExtent(), before + 1);
    if (holding) list.release(0);
    tester->pumpAndSettle();
    if (holding)
      EXPECT_LT(list.offset(), list.maxExtent() - 1);
    else
      EXPECT_NEAR(list.offset(), list.maxExtent(), 0.5);
    // The next lap needs an empty, closed panel, as open() toggles only a closed one.
    oskel().messages.clear();
    oskel().toggle();
    tester->pumpAndSettle();
  }
}

TEST_F(OskelWorkspaceTest, BackClosesTheOpenPanelAndPopsNothing) {
  mount();
  rootNavigator()->open("/detail");
  tester->pumpAndSettle();
  open();
  // The open panel uses up the first back; the page below must still be there for the second one
  // to pop.
  tester->backButton();
  tester->pumpAndSettle();
  EXPECT_FALSE(oskel().isOpen);
  EXPECT_TRUE(tester->exists(byText("detail page")));
  tester->backButton();  // closed: the navigator has it
  tester->pumpAndSettle();
  EXPECT_FALSE(tester->exists(byText("detail page")));
}

TEST_F(OskelWorkspaceTest, TheClearDialogReopensThePanelAndClearsOnlyWhenAsked) {
  mount();
  open();
  auto sending = oskel().send("hello", "en", "home");
  await(sending);
  tester->pumpAndSettle();
  ASSERT_EQ(oskel().messages.size(), 2u);

  tap("oskel-clear");
  ASSERT_TRUE(settleUntil([&] { return shows("oskel-clear-dialog"); }));
  EXPECT_FALSE(oskel().isOpen) << "the panel steps aside for the dialog";
  tap("oskel-clear-cancel");
  ASSERT_TRUE(settleUntil([&] { return oskel().isOpen && !shows("oskel-clear-dialog"); }));
  EXPECT_EQ(oskel().messages.size(), 2u);
  EXPECT_TRUE(backend->requests("DELETE", "/assistant/history").empty());

  tap("oskel-clear");
  ASSERT_TRUE(settleUntil([&] { return shows("oskel-clear-confirm"); }));
  tap("oskel-clear-confirm");
  ASSERT_TRUE(settleUntil([&] { return oskel().isOpen && oskel().messages.empty(); }));
  EXPECT_EQ(backend->requests("DELETE", "/assistant/history").size(), 1u);
  EXPECT_TRUE(settleUntil([&] { return shows("oskel-prompt-vpn"); })) << "the empty welcome";
}

TEST_F(OskelWorkspaceTest, SigningInThroughThePanelReopensItWithTheNewHistory) {
  // The new account already talked to the assistant.
  signOut();
  // SetUp removed the login route, so a page has to be registered for the tap to open one.
  pages().add(kOskelLoginRoute, [] { return Widget(Text("login page")); });
  mount();
  open();
  ASSERT_TRUE(shows("oskel-sign-in"));
  EXPECT_FALSE(tester->isEnabled(Key("oskel-refresh")));
  EXPECT_FALSE(shows("oskel-composer"));
  tap("oskel-sign-in");
  tester->pumpAndSettle();
  EXPECT_FALSE(oskel().isOpen);
  EXPECT_TRUE(tester->exists(byText("login page")));
  EXPECT_EQ(rootNavigator()->current()->name(), "login");

  const std::string token = fakes::makeUnsignedJwt({.exp = 4102444800, .clientId = "C-2"});
  {
    // The routes installed in SetUp share this data, hence the lock. Histories are kept per bearer
    // token, so this one must be in place before the token signs in and the panel reads it.
    std::lock_guard<std::mutex> lock(data->mu);
    fakes::assistantFakeConverse(data->of(token), "earlier question", "r-1");
  }
  // The token goes in before the revision is raised, so that whatever answers the raise already
  // reads with the new account's token.
  MyAPI::_setAccessToken(token);
  MyAPI::_raiseAccountRevision();
  ASSERT_TRUE(settleUntil([&] { return oskel().loaded && !oskel().busy; }));
  EXPECT_TRUE(oskel().isOpen);
  ASSERT_EQ(oskel().messages.size(), 2u);
  EXPECT_EQ(oskel().messages[0].text, "earlier question");
  EXPECT_TRUE(settleUntil([&] { return shows("oskel-composer"); }));
}

TEST_F(OskelWorkspaceTest, AnAccountSwitchDuringASendEmptiesTheComposerAndStillRecordsIt) {
  mount();
  open();
  // The switch comes while the reply is on its way.
  tester->enterText(Key("oskel-composer"), "what is my plan?");
  // Calling _send() rather than tapping gives a task to await after the switch. It must still be
  // busy when signIn() comes, or there would be no send to interrupt.
  auto sending = state()._send();
  ASSERT_TRUE(oskel().busy);
  signIn("C-9");
  // Emptied by the switch itself, before the send has been awaited.
  EXPECT_EQ(state()._composer.text(), "");
  await(sending);
  const auto sent = eventsNamed("oskel_message_sent");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["props"]["voice"], false);
  EXPECT_EQ(sent[0]["props"]["screen"], "home");
  EXPECT_TRUE(oskel().messages.empty()) << "the old account's reply is dropped";
  EXPECT_EQ(state()._composer.text(), "");
}

}  // namespace
}  // namespace quelvo::testing
