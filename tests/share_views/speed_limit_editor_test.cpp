// The cap editor: its start mode, the checks of its fields, what a save sends and how its answer
// shows.
#include "widgets/speed_limit/speed_limit_editor.h"

#include <gtest/gtest.h>

#include "localization/translations.h"
#include "testing/widget_tester.h"

namespace quelvo::testing {
namespace {

// Drives the cap editor through its keyed controls and holds each save open, so a test can look at
// the editor before, during and after the answer. A tap on save reaches onSave, which records the
// sent value and hands back a future; the test later completes that answer and pumps to see the
// result. Calling show again in one test plays a host that rebuilds the editor with another value.
// The tap and typing helpers pump afterwards, so the next check sees the rebuilt editor.
class SpeedLimitEditorTest : public ::testing::Test {
 protected:
  void show(SpeedLimit value, std::vector<SpeedLimitMode> modes = {SpeedLimitMode::unlimited,
                                                                   SpeedLimitMode::limit}) {
    tester.pumpWidget(MakeSpeedLimitEditor({.value = value,
                                            .modes = std::move(modes),
                                            .onSave =
                                                [this](SpeedLimit sent) {
                                                  saves.push_back(sent);
                                                  // Each save gets a new completer, put in place
                                                  // before its future is taken, so answer belongs to
                                                  // the latest save. Completing it with no string
                                                  // means success; a string is the error text to show.
                                                  answer = Completer<std::optional<std::string>>();
                                                  return answer.future();
                                                },
                                            .keyPrefix = "cap"}));
  }
  void tapKey(const std::string& key) {
    tester.tap(Key(key));
    tester.pump();
  }
  void type(const std::string& key, const std::string& text) {
    tester.enterText(Key(key), text);
    tester.pump();
  }
  // A missing widget reads as an empty string, so a comparison fails with a plain difference.
  std::string text(const std::string& key) {
    return tester.exists(Key(key)) ? tester.textOf(Key(key)) : std::string();
  }

  WidgetTester tester;
  std::vector<SpeedLimit> saves;
  Completer<std::optional<std::string>> answer;
};

TEST_F(SpeedLimitEditorTest, BlankLimitAsksForOneDirectionAndTypingClearsIt) {
  show({SpeedLimitMode::limit, std::nullopt, std::nullopt});
  tapKey("cap-save");
  EXPECT_TRUE(saves.empty());
  EXPECT_EQ(text("cap-error"), tr("speed_limit_err_empty"));
  type("cap-download", "5");
  EXPECT_FALSE(tester.exists(Key("cap-error")));
  tapKey("cap-save");
  ASSERT_EQ(saves.size(), 1u);
  // 5 Mbps is sent as 5000 kbps, and the blank upload stays unset instead of becoming 0.
  EXPECT_EQ(saves[0], (SpeedLimit{SpeedLimitMode::limit, 5000, std::nullopt}));
  EXPECT_FALSE(tester.isEnabled(Key("cap-mode-unlimited"))) << "inert while saving";
  answer.complete(std::nullopt);
  tester.pump();
  EXPECT_EQ(text("cap-saved"), tr("speed_limit_saved"));
}

TEST_F(SpeedLimitEditorTest, FieldErrorsBlockTheSaveAndShowOnTheirField) {
  show({SpeedLimitMode::limit, 2500, std::nullopt});
  EXPECT_EQ(text("cap-download"), "2.5");
  EXPECT_FALSE(tester.findText(tr("speed_limit_err_range")));
  // 0.063 Mbps is 63 kbps, one below the lowest allowed cap. The error shows while typing, before
  // any save.
  type("cap-upload", "0.063");
  EXPECT_TRUE(tester.findText(tr("speed_limit_err_range")));
  type("cap-upload", "1x,2");  // only digits, "." and "," go in
  EXPECT_EQ(text("cap-upload"), "1,2");
  EXPECT_FALSE(tester.findText(tr("speed_limit_err_range")));
  type("cap-upload", "1..2");
  EXPECT_TRUE(tester.findText(tr("speed_limit_err_invalid")));
  // The download of 2.5 is valid, but one bad field is enough to hold back the whole save.
  tapKey("cap-save");
  EXPECT_TRUE(saves.empty());
  EXPECT_FALSE(tester.exists(Key("cap-error"))) << "not both blank: no empty-fields text";
}

TEST_F(SpeedLimitEditorTest, StartsInAnAllowedModeAndAFailureStaysUntilTheNextModeTap) {
  show(kInheritSpeedLimit);
  EXPECT_FALSE(tester.exists(Key("cap-download"))) << "inherit is not offered: unlimited";
  tapKey("cap-save");
  ASSERT_EQ(saves.size(), 1u);
  // The untouched editor sends the mode it fell back to, not the inherit value it was given.
  EXPECT_EQ(saves[0], kUnlimitedSpeedLimit);
  answer.complete(std::string("Server refused"));
  tester.pump();
  EXPECT_EQ(text("cap-error"), "Server refused");
  EXPECT_FALSE(tester.exists(Key("cap-saved")));
  tapKey("cap-mode-limit");
  EXPECT_FALSE(tester.exists(Key("cap-error")));
  EXPECT_TRUE(tester.exists(Key("cap-download")));
}

TEST_F(SpeedLimitEditorTest, ANewHostValueKeepsWhatWasTyped) {
  show({SpeedLimitMode::limit, 1000, std::nullopt});
  type("cap-download", "7");
  // This pumps into the same tester, so the editor keeps its state. Had it taken over the new
  // unlimited value, the download field would be gone and the typed 7 lost.
  show({SpeedLimitMode::unlimited, std::nullopt, std::nullopt});
  EXPECT_TRUE(tester.exists(Key("cap-download")));
  tapKey("cap-save");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].downloadKbps, 7000);
}

}  // namespace
}  // namespace quelvo::testing
