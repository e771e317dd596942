// The header's history export: the saver's three answers, no saver at all, and a sign-out during
// the export.
#include "channels/channel_names.h"
#include "channels/method_channel.h"
#include "features/oskel/oskel_history_export_button.h"
#include "localization/translations.h"
#include "oskel/oskel_workspace_fixture.h"

namespace quelvo::testing {
namespace {

// Taps the export button in a mounted workspace and follows the history from the paged backend
// reads to the platform channel that saves it. The setup seeds a conversation, opens the panel and
// waits until exporting is allowed. Each test then picks the saver's answer, or leaves the channel
// without a handler, and checks the text on screen. Some also check the notice event or the
// document that was handed over.
class OskelExportTest : public OskelWorkspaceTest {
 protected:
  void SetUp() override {
    OskelWorkspaceTest::SetUp();
    {
      // The lock covers the seeding only. The inner block releases it before the panel is mounted
      // and starts sending requests to the same fake data.
      std::lock_guard lock(data->mu);
      // Each text adds a user message and a reply, so three texts make the six messages expected
      // in the exported document.
      for (const char* text : {"hello", "connect me", "thanks"})
        fakes::assistantFakeConverse(data->of(MyAPI::_accessToken().value_or("")), text,
                                     std::string("r-") + text);
    }
    mount({400, 720}, true);
    open();
    spawn(oskel().load(), "history");
    ASSERT_TRUE(settleUntil([&] { return oskel().canExportHistory && !oskel().busy; }));
  }
  // The answer is captured by value because the handler runs long after this call has returned.
  // Calling it again replaces the earlier answer.
  void answerWith(std::string answer) {
    MethodChannel(platform.messenger, appChannel("artifact_export"))
        .setMethodCallHandler([this, answer](const MethodCall& call) {
          calls.push_back(call);
          return readyTask(MethodResult::success(EncodableValue(answer)));
        });
  }
  _OskelHistoryExportButtonState& button() {
    return tester->stateOf<_OskelHistoryExportButtonState>(byType<OskelHistoryExportButton>());
  }
  // One export reads two pages, so exactly two requests mean that the first export is complete.
  // After a second export in the same test the count is no longer 2, so that case has to wait for
  // the text instead.
  bool exported() {
    return backend->requests("GET", "/assistant/history/export").size() == 2 && !button()._saving;
  }
  bool says(const std::string& key) { return tester->exists(byText(tr(key))); }

  std::vector<MethodCall> calls;
};

TEST_F(OskelExportTest, WithoutASaverTheDownloadedHistoryEndsInTheFailureText) {
  tap("oskel-history-export");
  // Checked straight after the tap, before anything settles: the button is off while saving, so a
  // second tap cannot start another export.
  EXPECT_TRUE(button()._saving);
  EXPECT_FALSE(tester->isEnabled(Key("oskel-history-export")));
  ASSERT_TRUE(settleUntil([&] { return exported() && says("oskel_export_failed"); }));
  EXPECT_TRUE(tester->isEnabled(Key("oskel-history-export")));
  const auto shown = eventsNamed("ui_notice_shown");
  // Stops the test here if there is no event, since back() on an empty list is undefined.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back()["props"]["reason"], "operation_failed");
  EXPECT_EQ(shown.back()["props"]["severity"], "error");
}

TEST_F(OskelExportTest, ACompletedSaveIsToldAsInfoWithTheDocumentHandedOver) {
  answerWith("completed");
  tap("oskel-history-export");
  ASSERT_TRUE(settleUntil([&] { return exported() && says("oskel_export_saved"); }));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "saveArtifact");
  const auto& args = *calls[0].arguments.getIf<EncodableMap>();
  EXPECT_EQ(*args.at(EncodableValue("fileName")).asString(), "Oskel-history.json");
  EXPECT_EQ(*args.at(EncodableValue("mediaType")).asString(), "application/json");
  const auto& bytes = *args.at(EncodableValue("bytes")).getIf<std::vector<uint8_t>>();
  const nlohmann::json document = nlohmann::json::parse(std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(document["messages"].size(), 6u) << "both pages";
  const auto shown = eventsNamed("ui_notice_shown");
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back()["props"]["reason"], "oskel_history_export_saved");
  EXPECT_EQ(shown.back()["props"]["severity"], "info");
}

TEST_F(OskelExportTest, ACancelledSaveShowsNothingAndAnOtherAnswerFails) {
  answerWith("cancelled");
  tap("oskel-history-export");
  ASSERT_TRUE(settleUntil([&] { return exported() && calls.size() == 1; }));
  // Gives a notice one more frame to appear, so that the two negative checks mean something.
  pump();
  EXPECT_FALSE(says("oskel_export_saved"));
  EXPECT_FALSE(says("oskel_export_failed"));

  // An answer that is neither "completed" nor "cancelled" is treated as a failure.
  answerWith("maybe later");
  tap("oskel-history-export");
  ASSERT_TRUE(settleUntil([&] { return says("oskel_export_failed"); }));
}

TEST_F(OskelExportTest, SigningOutDuringTheExportShowsNothing) {
  answerWith("completed");
  // A single empty page that arrives after 300 ms leaves time to change the account while the
  // request is still out.
  backend->on("GET", "/assistant/history/export",
              fakes::FakeResponse::success(
                  {{"schema", 1}, {"messages", nlohmann::json::array()}, {"next_cursor", nullptr}})
                  .after(std::chrono::milliseconds(300)));
  tap("oskel-history-export");
  ASSERT_TRUE(settleUntil(
      [&] { return backend->requests("GET", "/assistant/history/export").size() == 1; }));
  signIn("C-2");
  // The button may be gone after the account change. Its existence is tested first because
  // button() needs it on screen to find the state.
  ASSERT_TRUE(settleUntil(
      [&] { return !tester->exists(byType<OskelHistoryExportButton>()) || !button()._saving; }));
  pump();
  // The saver was never called, so the history requested under the earlier account is not handed
  // over.
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(says("oskel_export_failed"));
  EXPECT_FALSE(says("oskel_export_saved"));
}

}  // namespace
}  // namespace quelvo::testing
