// The home launcher and the voice controls: the unread badge, the opened event, the first load,
// the disabled voice buttons with their tooltips and the engine's cancel.
#include "features/oskel/oskel_voice.h"
#include "oskel/oskel_workspace_fixture.h"
#include "widgets/semantics.h"

namespace quelvo::testing {
namespace {

// Checks the launcher's unread badge, its toggling and first history load, and the state of the
// voice controls. The label functions are tested alone first, and the rest runs in a mounted
// workspace. Replies that arrive while the panel is closed raise the unread count, and opening the
// panel clears it and loads the history once. The launcher's spoken label and expanded state are
// read from the semantics tree.
TEST(OskelBadge, CountsBelowTenAndNinePlusFromTen) {
  EXPECT_EQ(oskelBadgeText(1), "1");
  EXPECT_EQ(oskelBadgeText(9), "9");
  EXPECT_EQ(oskelBadgeText(10), "9+");
  EXPECT_EQ(oskelBadgeText(12), "9+");
}

TEST(OskelVoiceLabels, WithoutTranslationsTheBuiltInEnglish) {
  EXPECT_EQ(oskelVoiceLabel("oskel_voice_dictate"), "Dictate message");
  EXPECT_EQ(oskelVoiceLabel("oskel_voice_read"), "Read Oskel's reply");
  EXPECT_EQ(oskelBadgeLabel(), "New replies from Oskel");
}

class OskelLauncherTest : public OskelWorkspaceTest {
 protected:
  // n replies arrive while the panel is closed.
  void replies(int n) {
    // Each question is awaited before the next is sent, so n calls give n separate replies. They
    // go through the model directly and leave the panel closed.
    for (int i = 0; i < n; ++i) {
      auto sending = oskel().send("question " + std::to_string(i), "en", "home");
      await(sending);
    }
    tester->pumpAndSettle();
  }
  // The launcher's node: its label and expanded state.
  std::optional<SemanticsData> triggerNode() {
    std::optional<SemanticsData> found;
    // A std::function, because the lambda has to call itself for the children. The first match in
    // depth-first order is kept.
    std::function<void(const SemanticsNode&)> walk = [&](const SemanticsNode& n) {
      // Matches on the start of the label only, since the label grows to "Ask Oskel. New replies
      // from Oskel" while replies are unread.
      if (!found && n.data.role == SemanticsRole::button && n.data.label.rfind("Ask Oskel", 0) == 0)
        found = n.data;
      for (const SemanticsNode& c : n.children) walk(c);
    };
    walk(collectSemantics(tester->view()));
    return found;
  }
  // A missing node gives an empty label, so the comparison fails instead of reading an empty
  // optional.
  std::string triggerLabel() {
    const auto node = triggerNode();
    return node ? node->label : std::string();
  }
};

TEST_F(OskelLauncherTest, RepliesWhileClosedShowTheBadgeAndOpeningClearsIt) {
  mount();
  EXPECT_FALSE(shows("oskel_unread_badge"));
  EXPECT_EQ(tester->textOf(byText("Ask Oskel")), "Ask Oskel");
  EXPECT_TRUE(shows("oskel_trigger_auto_awesome"));
  replies(3);
  EXPECT_EQ(tester->textOf(Key("oskel_unread_badge")), "3");
  EXPECT_EQ(triggerLabel(), "Ask Oskel. New replies from Oskel");
  // The count goes on from the first three: 3 + 9 = 12, which is shown as "9+".
  replies(9);
  EXPECT_EQ(tester->textOf(Key("oskel_unread_badge")), "9+");

  // Taken just before the tap, so that the later checks count only the reads caused by opening.
  const size_t reads = historyReads();
  tap("oskel-trigger");
  tester->pumpAndSettle();
  EXPECT_TRUE(oskel().isOpen);
  EXPECT_FALSE(shows("oskel_unread_badge"));
  EXPECT_EQ(oskel().unreadReplies, 0);
  EXPECT_TRUE(shows("oskel_trigger_arrow_upward"));
  ASSERT_TRUE(triggerNode());
  EXPECT_EQ(triggerNode()->expanded, std::optional<bool>(true));
  EXPECT_EQ(triggerLabel(), "Ask Oskel");
  ASSERT_TRUE(settleUntil([&] { return oskel().loaded; }));
  EXPECT_EQ(historyReads(), reads + 1);

  tap("oskel-trigger");  // closing sends nothing and, loaded, loads nothing
  tester->pumpAndSettle();
  EXPECT_FALSE(oskel().isOpen);
  const auto opened = eventsNamed("oskel_opened");
  // Two taps, one event: only the opening tap reports.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["props"]["via"], "button");
  EXPECT_EQ(opened[0]["props"]["screen"], "home");
  EXPECT_EQ(historyReads(), reads + 1);
}

TEST_F(OskelLauncherTest, ATapSignedOutTogglesAndLoadsNothing) {
  signOut();
  mount();
  tap("oskel-trigger");
  tester->pumpAndSettle();
  EXPECT_TRUE(oskel().isOpen);
  // Gives a load the chance to start before the check that none did.
  pump();
  EXPECT_EQ(historyReads(), 0u);
  EXPECT_TRUE(shows("oskel-sign-in"));
}

TEST_F(OskelLauncherTest, TheVoiceButtonsAreDisabledAndClosingCancelsARecording) {
  mount();
  open();
  for (const char* key : {"oskel-voice-dictate", "oskel-voice-read"})
    EXPECT_FALSE(tester->isEnabled(Key(key))) << key;
  EXPECT_TRUE(tester->exists(byLabel(oskelVoiceLabel("oskel_voice_dictate"))));
  EXPECT_TRUE(tester->exists(byLabel(oskelVoiceLabel("oskel_voice_read"))));

  // Makes the recorder look busy from outside, because the disabled dictate button cannot start a
  // recording here.
  platform.recorder->recordingPath = "/tmp/dictation.ogg";
  tap("oskel-close");
  tester->pumpAndSettle();
  ASSERT_TRUE(settleUntil([&] { return !platform.recorder->recordingPath; }))
      << "the controls turned not enabled cancel the engine, which stops the recorder";

  // Two cancels in a row: the second waits for the first; nothing records, nothing stops.
  auto first = oskelVoiceCancel();
  auto second = oskelVoiceCancel();
  // Only the second cancel is awaited. The first being done as well shows that the second waited
  // for it.
  await(second);
  EXPECT_TRUE(first.done());
}

TEST_F(OskelLauncherTest, WhileSendingTheMicrophoneBecomesARing) {
  mount();
  open();
  EXPECT_FALSE(shows("oskel-voice-busy"));
  tester->enterText(Key("oskel-composer"), "hello");
  tap("oskel-send");
  // Read right after the tap without settling, so the reply is still outstanding and the busy
  // state can be seen.
  EXPECT_TRUE(oskel().busy);
  EXPECT_TRUE(shows("oskel-voice-busy"));
  EXPECT_TRUE(shows("oskel-thinking"));
  EXPECT_FALSE(tester->isEnabled(Key("oskel-composer")));
  ASSERT_TRUE(settleUntil([&] { return !oskel().busy; }));
  // A second wait, since the ring may leave the screen only in a frame after the model has stopped
  // being busy.
  EXPECT_TRUE(settleUntil([&] { return !shows("oskel-voice-busy"); }));
  EXPECT_EQ(state()._composer.text(), "") << "a delivered message leaves the composer";
}

}  // namespace
}  // namespace quelvo::testing
