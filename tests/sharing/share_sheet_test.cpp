// The desktop's share sheet: copying onto the clipboard, the e-mail link handed to the launcher,
// and what the sheet answers.
#include "widgets/share_sheet/share_sheet.h"

#include "fake/fake_platform.h"
#include "login/auth_pages_fixture.h"

namespace quelvo::testing {
namespace {

// The tests call show(), act on the open sheet, then wait for answer to be done. The answer is
// optional because its task exists only once show() has run.
class ShareSheetTest : public AuthPagesTest {
 protected:
  void show() {
    answer.emplace(showShareSheet(*home, "Join me: https://q.test/s/a b", "Share & go"));
    settle();
  }
  fake::FakePlatform platform;
  std::optional<Task<ShareSheetResult>> answer;
};

TEST_F(ShareSheetTest, CopyPutsTheTextOnTheClipboardAndSaysSoOnlyWhenItTookIt) {
  // The refusal comes first, on the same button, so the later copy also shows that a failed write
  // leaves the sheet open and the button usable.
  platform.clipboard->refuseWrites = true;
  show();
  tester.tap(Key("share-sheet-copy"));
  tester.pump();
  EXPECT_FALSE(tester.exists(Key("share-sheet-copied")));
  platform.clipboard->refuseWrites = false;
  tester.tap(Key("share-sheet-copy"));
  tester.pump();
  EXPECT_EQ(platform.clipboard->text, "Join me: https://q.test/s/a b");
  EXPECT_TRUE(tester.exists(Key("share-sheet-copied")));
  // A copy does not close the sheet, so the pop ends it. The earlier copy makes the answer shared,
  // where a pop alone gives dismissed.
  navigator().maybePop();
  ASSERT_TRUE(until([&] { return answer->done(); }));
  EXPECT_EQ(answer->get(), ShareSheetResult::shared);
}

TEST_F(ShareSheetTest, EmailHandsOneEncodedMailtoToTheLauncher) {
  show();
  tester.tap(Key("share-sheet-email"));
  ASSERT_TRUE(until([&] { return answer->done(); }));
  EXPECT_EQ(answer->get(), ShareSheetResult::shared);
  ASSERT_EQ(platform.urls->launched.size(), 1u);
  // The ampersand must become %26, or it would start a new mailto field, and spaces become %20,
  // not plus signs.
  EXPECT_EQ(
      platform.urls->launched[0],
      "mailto:?subject=Share%20%26%20go&body=Join%20me%3A%20https%3A%2F%2Fq.test%2Fs%2Fa%20b");
}

TEST_F(ShareSheetTest, ClosingWithoutSharingAnswersDismissed) {
  show();
  navigator().maybePop();
  ASSERT_TRUE(until([&] { return answer->done(); }));
  EXPECT_EQ(answer->get(), ShareSheetResult::dismissed);
  EXPECT_TRUE(platform.urls->launched.empty());
}

}  // namespace
}  // namespace quelvo::testing
