// Saves nopay_gate_proved.png and nopay_gate_plain.png in the build folder: flow C's gate with
// the checks the test proved and with nothing proved, in a real window.
#include <gtest/gtest.h>

#include <memory>

#include "features/nopay/flow_bc/nopay_bc_card.h"
#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/flow_c/nopay_c_gate_page.h"
#include "features/nopay/screens/nopay_flow_c.h"
#include "features/nopay/ui/nopay_tr.h"
#include "localization/translations.h"
#include "support/nopay/fake_nopay_engine.h"
#include "support/screen_shots.h"

namespace quelvo::testing {
namespace {

// The done chips' green and the gate's own background.
constexpr uint32_t kGateGreen = 0x6FD39B;
constexpr uint32_t kGateBackground = 0x0B1220;

class NopayGateGallery : public ScreenTest {
 protected:
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    ScreenTest::SetUp();
  }
  // Sets the view first and opens the page after it, as the gate is built from the engine's
  // current state. The assertion inside ends this helper alone; the caller goes on to its own
  // checks.
  void show(std::vector<NopayChip> chips, std::optional<int64_t> speed) {
    NopayHomeView v;
    v.flow = NopayFlow::c;
    // The gate comes after stage 1 has ended, so the view is no longer in the running stage.
    v.stage = NopayHomeStage::returnWindow;
    v.directCountryName = "Russia";
    v.chips = std::move(chips);
    auto bc = std::make_shared<NopayBcView>();
    bc->flow = NopayFlow::c;
    bc->minutes = 5;
    bc->stage2Minutes = 25;
    bc->speedMbps = speed;
    v.bc = bc;
    engine.setView(v);
    open(kNopayGateRoute, MakeNopayCGatePage(engine));
    ASSERT_TRUE(settleOn(kNopayGatePageKey));
  }

  // Held by value and passed to the page directly, so the fixture keeps it alive as long as its
  // pages are open.
  FakeNopayEngine engine;
};

TEST_F(NopayGateGallery, WithAndWithoutProvedChecks) {
  // Three chips count as proved, two ok and one applied. The unverified social chip is there to
  // show that it stays out of the box.
  show({{NopayCheckCategory::foreign, NopayChipState::ok},
        {NopayCheckCategory::video, NopayChipState::ok},
        {NopayCheckCategory::localDirect, NopayChipState::applied},
        {NopayCheckCategory::social, NopayChipState::unverified}},
       64);
  EXPECT_TRUE(driver->find("nopay-gate-proved") != nullptr);
  EXPECT_TRUE(driver->shows(npBcTr("c3_mbps", {{"n", "64"}})));
  EXPECT_FALSE(driver->shows(npCheckName(NopayCheckCategory::social, "Russia")));
  // The green sits in small chips, so a share of 0.05% is enough; the tolerance of 24 takes in
  // blended edges.
  EXPECT_GT(shoot("nopay_gate_proved.png", kGateGreen, 24), 0.0005) << "the done chips show";
  // Without this the box of the first gate could still be found under the second one, and the
  // check for its absence would fail.
  backToFirst();

  show({{NopayCheckCategory::video, NopayChipState::failed}}, std::nullopt);
  EXPECT_TRUE(driver->find("nopay-gate-proved") == nullptr);
  // 25 comes from stage2Minutes in the view and also picks the plural form of the text.
  EXPECT_TRUE(driver->shows(trPlural("nopay.a2c.c5_text", 25, {{"m", "25"}})));
  EXPECT_GT(shoot("nopay_gate_plain.png", kGateBackground, 4), 0.3) << "the gate's background";
}

}  // namespace
}  // namespace quelvo::testing
