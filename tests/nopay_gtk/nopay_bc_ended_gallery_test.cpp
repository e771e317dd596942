// Saves nopay_bc_ended_b.png and nopay_bc_ended_c.png in the build folder: the B/C ended page in
// a real window, for flow B with the quiz's answers and for flow C with the continue button.
#include <gtest/gtest.h>

#include <memory>

#include "features/nopay/flow_bc/nopay_bc_ended_page.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "localization/translations.h"
#include "support/nopay/fake_nopay_engine.h"
#include "support/screen_shots.h"

namespace quelvo::testing {
namespace {

// The keep button's accent, as the shots should show it.
constexpr uint32_t kKeepAccent = 0x3B82F6;

// Gateway prices given as fixed strings, with both the trial and the pair marked as available, so
// the shots do not depend on a price list being loaded.
NopayPriceStrings galleryPrices() {
  NopayPriceInputs in;
  in.hint.route = NopayPriceRoute::gateway;
  in.hint.currency = "USD";
  in.hint.one = "4.99";
  in.hint.pair = "7.99";
  in.hint.trialAvailable = true;
  in.hint.pairAvailable = true;
  return NopayPriceStrings{in};
}

// The engine is handed to the pages directly and is not installed as the global one, so there is
// nothing global to undo in a TearDown.
class NopayBcEndedGallery : public ScreenTest {
 protected:
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    ScreenTest::SetUp();
  }
  FakeNopayEngine engine;
};

TEST_F(NopayBcEndedGallery, FlowBWithAnswersAndFlowCWithContinue) {
  NopayHomeView b;
  b.exitPlace = {"DE", "Germany", "Frankfurt"};
  b.entryPlace = NopayPlace{"RU", "Russia", "Moscow"};
  b.ruDirect = true;
  b.directCountryName = "Russia";
  // One failed check beside two that passed, so the flow B shot shows a mixed result.
  b.chips = {{NopayCheckCategory::foreign, NopayChipState::ok},
             {NopayCheckCategory::video, NopayChipState::ok},
             {NopayCheckCategory::social, NopayChipState::failed}};
  // The flow is left at its default here, and the page must come up under the key for flow B.
  auto bcB = std::make_shared<NopayBcView>();
  NopayQuizAnswers answers;
  answers.purpose = NopayQuizPurpose::foreignAny;
  answers.entry = NopayQuizEntry::yes;
  answers.direct = NopayQuizDirect::yes;
  answers.net = NopayQuizNet::both;
  bcB->answers = answers;
  b.bc = bcB;
  b.prices = galleryPrices();
  // The view is set before open, since the page is built from what the engine holds at that time.
  engine.setView(b);
  open(kNopayEndedRoute,
       MakeNopayBcEndedPage(engine, {"expired", false, std::nullopt, 754}, false));
  ASSERT_TRUE(settleOn("nopay-ended-b"));
  ASSERT_TRUE(driver->find("nopay-ended-keep") != nullptr);
  ASSERT_TRUE(driver->find("nopay-ended-week") != nullptr);
  // shoot returns the share of the picture close to the given colour, with the last argument as
  // tolerance. Here more than 1% must be near the accent, which an unpainted page would not reach.
  EXPECT_GT(shoot("nopay_bc_ended_b.png", kKeepAccent, 8), 0.01) << "the keep button shows";
  // The first ended page is closed before the second opens under the same route name.
  backToFirst();

  NopayHomeView c;
  c.signedIn = true;
  c.exitPlace = {"NL", "Netherlands", "Amsterdam"};
  c.chips = {{NopayCheckCategory::foreign, NopayChipState::ok},
             {NopayCheckCategory::video, NopayChipState::ok},
             {NopayCheckCategory::social, NopayChipState::ok},
             {NopayCheckCategory::messenger, NopayChipState::ok}};
  // Here the flow is set on the B/C view and not on the home view. Stage 2 is open with 25
  // minutes, and the last argument of the page below is true, unlike for flow B; the continue
  // button must then be there.
  auto bcC = std::make_shared<NopayBcView>();
  bcC->flow = NopayFlow::c;
  bcC->stage2Open = true;
  bcC->stage2Minutes = 25;
  bcC->speedMbps = 48;
  c.bc = bcC;
  c.prices = galleryPrices();
  engine.setView(c);
  open(kNopayEndedRoute, MakeNopayBcEndedPage(engine, {"expired", true, std::nullopt, 300}, true));
  ASSERT_TRUE(settleOn("nopay-ended-c"));
  ASSERT_TRUE(driver->find("nopay-ended-continue") != nullptr);
  EXPECT_GT(shoot("nopay_bc_ended_c.png", kKeepAccent, 8), 0.01) << "the keep button shows";
}

}  // namespace
}  // namespace quelvo::testing
