// Saves nopay_drive_stage1.png, nopay_drive_soon.png, nopay_drive_stage2.png and
// nopay_drive_custom.png in the build folder: flow C's test drive in a real window.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/flow_c/nopay_c_checks_page.h"
#include "features/nopay/flow_c/nopay_custom_check_sheet.h"
#include "localization/translations.h"
#include "support/nopay/fake_nopay_engine.h"
#include "support/screen_shots.h"

namespace quelvo::testing {
namespace {

// The trial's green, as the connected card and the ladder's fill show it.
constexpr uint32_t kDriveGreen = 0x22C55E;

// Answers every custom check at once: the first opens, the next does not.
class AnsweringEngine : public FakeNopayEngine, public NopayCustomChecks {
 public:
  // Counts down from the full allowance. A full count is also how checkSite recognises the first
  // check.
  int left = kNopayCustomChecks;
  int customChecksLeft() const override { return left; }
  Task<NopayCheckResult> checkSite(std::string) override {
    // Read before the decrement, since afterwards the count is below the full allowance even for
    // the first check.
    const bool first = left == kNopayCustomChecks;
    --left;
    // The results are finished tasks, so the sheet gets its answer without any waiting: 840 ms for
    // the site that opens, 3000 ms and "timeout" for the next.
    return readyTask(first ? NopayCheckResult{true, 840, std::nullopt}
                           : NopayCheckResult{false, 3000, std::string("timeout")});
  }
};

// Builds a running view of flow C. The time left goes into the view itself, while the step and the
// seconds allowed for it go into the shared bc part.
NopayHomeView driveView(int step, int64_t left, int64_t allowed) {
  NopayHomeView v;
  v.flow = NopayFlow::c;
  v.stage = NopayHomeStage::running;
  v.tunnelLook = NopayTunnelLook::connected;
  v.remainingSeconds = left;
  v.exitPlace = {.country = "NL", .countryName = "Netherlands", .cityName = "Amsterdam"};
  v.entryPlace = NopayPlace{.country = "RU", .countryName = "Russia", .cityName = "Moscow"};
  v.directCountry = "RU";
  v.directCountryName = "Russia";
  // The chips cover four different states, so the first picture shows how each of them looks.
  v.chips = {{NopayCheckCategory::foreign, NopayChipState::ok},
             {NopayCheckCategory::video, NopayChipState::ok},
             {NopayCheckCategory::social, NopayChipState::failed},
             {NopayCheckCategory::messenger, NopayChipState::unverified},
             {NopayCheckCategory::localDirect, NopayChipState::applied}};
  auto bc = std::make_shared<NopayBcView>();
  bc->flow = NopayFlow::c;
  bc->step = step;
  bc->stageSeconds = allowed;
  bc->minutes = 5;
  bc->stage2Minutes = 25;
  bc->checkMs = {{NopayCheckCategory::foreign, 420}, {NopayCheckCategory::video, 1050}};
  // The speed is set for step 2 only; the second stage's text is later checked for this 48.
  if (step == 2) bc->speedMbps = 48;
  v.bc = bc;
  return v;
}

class NopayTestDriveGallery : public ScreenTest {
 protected:
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    ScreenTest::SetUp();
  }
  AnsweringEngine engine;
};

TEST_F(NopayTestDriveGallery, StagesAndTheCustomCheckSheet) {
  // 185 of 300 seconds left, so 115 are used and the ladder is partly filled. The 300 match the 5
  // minutes in the view.
  engine.setView(driveView(1, 185, 300));
  open(kNopayTestDrivePageRoute, MakeNopayCChecksPage(
                                     engine, [] {}, [] {}));
  ASSERT_TRUE(settleOn("nopay-c3-ladder"));
  EXPECT_TRUE(driver->shows(npBcTr("c3_opens")));
  EXPECT_GT(shoot("nopay_drive_stage1.png", kDriveGreen, 10), 0.0005) << "the fill shows";

  // Only the time left changes. At 42 seconds the open page must bring up the strip by itself.
  engine.setView(driveView(1, 42, 300));
  ASSERT_TRUE(settleOn("nopay-c4-strip"));
  shoot("nopay_drive_soon.png", kDriveGreen, 10);

  // The second stage has 1500 seconds, matching its 25 minutes. The page has moved on once the
  // first stage's "more" element is gone.
  engine.setView(driveView(2, 1100, 1500));
  ASSERT_TRUE(settleWithout("nopay-c3-more"));
  EXPECT_TRUE(driver->shows(npBcTr("c3_mbps", {{"n", "48"}})));
  shoot("nopay_drive_stage2.png", kDriveGreen, 10);

  // The button sits below the fold of the 720 px window; the sheet opens as its tap would.
  ASSERT_TRUE(driver->find("nopay-c3-custom"));
  Task<void> sheet = showNopayCustomCheck(*page, engine);
  // The sheet's task runs alongside the test, which needs to go on typing while the sheet is open.
  spawn(sheet, "drive gallery sheet");
  ASSERT_TRUE(settleOn("nopay-custom-field"));
  // The order matters: the engine lets the first site open and fails the second, so the picture
  // holds one result of each kind.
  for (const char* site : {"example.org", "blocked.example"}) {
    ASSERT_TRUE(driver->type("nopay-custom-field", site));
    ASSERT_TRUE(driver->tap("nopay-custom-go"));
    settle();
  }
  EXPECT_TRUE(driver->shows("blocked.example"));
  // Two checks are used up by now, so 3 left means that kNopayCustomChecks is 5. A change to that
  // constant changes this text.
  EXPECT_TRUE(driver->shows(npBcTr("c3_custom_left", {{"n", "3"}})));
  shoot("nopay_drive_custom.png", kDriveGreen, 10);
}

}  // namespace
}  // namespace quelvo::testing
