// Saves nopay_picking_searching.png, nopay_picking_pair.png and nopay_picking_done.png in the
// build folder: the picking page while probing, on a pair with its entry, and with the fastest
// rows and the link to all of them.
#include <gtest/gtest.h>

#include <memory>

#include "features/nopay/screens/nopay_picking_page.h"
#include "features/nopay/ui/nopay_tr.h"
#include "localization/translations.h"
#include "support/nopay/fake_nopay_engine.h"
#include "support/screen_shots.h"

namespace quelvo::testing {
namespace {

// Walks one open picking page through three states, searching, a pair and done, and takes a shot
// of each. The page is opened once; later calls of show put a new view on the shared fake engine,
// and the page has to follow it. Each state starts as a copy of the first one, so the probe rows
// stay the same except where a test step changes them. A widget key particular to the state is
// awaited before its shot.
constexpr uint32_t kPickGreen = 0x22C55E;
constexpr uint32_t kPickBlue = 0x3B82F6;

// An empty ok means the probe has no answer yet, true comes with its milliseconds, and false is a
// failed probe without a time.
NopayProbeRow galleryProbe(const char* code, const char* name, const char* city,
                           std::optional<bool> ok, std::optional<int64_t> ms) {
  return {{code, name, city}, "single", ok, ms};
}

class NopayPickingGallery : public ScreenTest {
 protected:
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    Nopay::resetForTest();
    Nopay::setEngine(engine);
    ScreenTest::SetUp();
  }
  void TearDown() override {
    ScreenTest::TearDown();
    Nopay::resetForTest();
  }
  // Replaces the whole view, so a call without chips clears those of the call before.
  void show(NopayPickView pick, std::vector<NopayChip> chips = {}) {
    NopayHomeView v;
    v.stage = NopayHomeStage::picking;
    v.entryHome = true;
    v.pick = std::move(pick);
    v.chips = std::move(chips);
    engine->setView(v);
  }

  std::shared_ptr<FakeNopayEngine> engine = std::make_shared<FakeNopayEngine>();
};

TEST_F(NopayPickingGallery, SearchingPairAndDone) {
  NopayPickView pick;
  pick.homeCountry = "ru";
  pick.homeCountryName = "Russia";
  // Germany and Finland answered and Poland failed, which makes three finished rows; the
  // Netherlands and Sweden are still open. A failure counts as done, hence "3" of "5" in the
  // progress text below.
  pick.probes = {galleryProbe("de", "Germany", "Frankfurt", true, 48),
                 galleryProbe("nl", "Netherlands", "Amsterdam", std::nullopt, std::nullopt),
                 galleryProbe("fi", "Finland", "Helsinki", true, 112),
                 galleryProbe("se", "Sweden", "Stockholm", std::nullopt, std::nullopt),
                 galleryProbe("pl", "Poland", "Warsaw", false, std::nullopt)};
  const std::vector<NopayChip> chips = {{NopayCheckCategory::foreign, NopayChipState::pending},
                                        {NopayCheckCategory::video, NopayChipState::pending},
                                        {NopayCheckCategory::social, NopayChipState::pending},
                                        {NopayCheckCategory::messenger, NopayChipState::pending}};
  show(pick, chips);
  // Opened this one time. The changes that follow reach the page through the engine, as they would
  // while a real pick goes on.
  open("Nopay Picking Page", MakeNopayPickingPage(*engine));
  ASSERT_TRUE(settleOn("nopay-pick-progress"));
  EXPECT_TRUE(driver->shows(npTr("pick_progress", {{"done", "3"}, {"total", "5"}})));
  EXPECT_GT(shoot("nopay_picking_searching.png", kPickBlue, 8), 0.0005) << "the blue marks show";

  NopayPickView pair = pick;
  pair.pair = true;
  pair.probesDone = true;
  // Finland's 112 ms, the highest time among the rows.
  pair.slowestMs = 112;
  pair.entryPlace = NopayPlace{"ru", "Russia", "Moscow"};
  // The entry has a time of its own, apart from the rows, which are exits.
  pair.entryMs = 14;
  // The place of the first row, Frankfurt at 48 ms, which is the fastest answer so far.
  pair.singlePlace = pick.probes[0].place;
  show(pair, chips);
  ASSERT_TRUE(settleOn("nopay-pick-summary"));
  EXPECT_TRUE(driver->shows(npTr("pick_step_entry")));
  EXPECT_GT(shoot("nopay_picking_pair.png", kPickGreen, 8), 0.0005) << "the green marks show";

  // Copied from pick and not from pair, so the entry and the pair flag are gone again.
  NopayPickView done = pick;
  // The two open rows get their answers, by index: 1 is the Netherlands and 3 is Sweden.
  // Reordering the list above would overwrite other rows.
  done.probes[1] = galleryProbe("nl", "Netherlands", "Amsterdam", true, 62);
  done.probes[3] = galleryProbe("se", "Sweden", "Stockholm", true, 75);
  done.probesDone = true;
  done.slowestMs = 112;
  done.connected = true;
  done.singlePlace = pick.probes[2].place;
  // The chips now differ in state, ok, pending and failed, so one shot covers the three looks.
  show(done, {{NopayCheckCategory::foreign, NopayChipState::ok},
              {NopayCheckCategory::video, NopayChipState::ok},
              {NopayCheckCategory::social, NopayChipState::pending},
              {NopayCheckCategory::messenger, NopayChipState::failed}});
  ASSERT_TRUE(settleOn("nopay-pick-show-all"));
  // The link counts all 5 rows, the failed one for Poland included.
  EXPECT_TRUE(driver->shows(npTr("pick_show_all", {{"n", "5"}})));
  EXPECT_GT(shoot("nopay_picking_done.png", kPickGreen, 8), 0.0005) << "the green marks show";
}

}  // namespace
}  // namespace quelvo::testing
