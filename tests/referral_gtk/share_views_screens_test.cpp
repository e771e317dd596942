// The referral and sharing views in a window, each saved in the build directory:
// share_views_editor.png (a cap with a field error), share_views_load_green/_yellow/_red.png (the
// card in each zone with chart and capacity), share_views_strip.png, share_views_picker_599.png
// and _600.png, share_views_guide.png (open) and share_views_qr.png.
#include <nlohmann/json.hpp>

#include "localization/translations.h"
#include "models/referral.h"
#include "models/share_load.h"
#include "support/screen_shots.h"
#include "widgets/others/primary_background.h"
#include "widgets/referral/invite_tariff_picker.h"
#include "widgets/referral_program_guide.h"
#include "widgets/referral_qr_sheet.h"
#include "widgets/scroll.h"
#include "widgets/share_load/share_load_card.h"
#include "widgets/speed_limit/speed_limit_editor.h"

namespace quelvo::testing {
namespace {

// The ScrollView lets a tall child lay out at its own height, and stretch gives that child the
// full width left inside the 16 padding. The screens here share this frame, except the picker,
// which needs a width of its own.
Widget shareViewsScreen(Widget child) {
  return PrimaryBackground(
      ScrollView({.child = Padding(EdgeInsets::all(16),
                                   Column({std::move(child)},
                                          {.crossAxisAlignment = CrossAxisAlignment::stretch}))}));
}

// The dereference of fromJson's result has no check before it, so this record must stay one that
// the parser accepts. The argument feeds both now_pct and the hourly values, so the three zones
// also differ in their charts.
ShareLoad shareViewsLoad(int now) {
  nlohmann::json hourly = nlohmann::json::array();
  // Hour 4 is stored as -1 and the other hours fall in 0 to 109, so the data also holds a negative
  // value and values above 100. With now = 30, hours 0 to 3 give 30, 59, 88 and 7 (117 wraps at
  // 110), and hour 14 gives 106.
  for (int h = 0; h < 24; ++h) hourly.push_back(h == 4 ? -1 : (h * 29 + now) % 110);
  return *ShareLoad::fromJson({{"guests", 3},
                               {"guests_today", 6},
                               {"measured", true},
                               {"now_pct", now},
                               {"peak_24h_pct", 93},
                               {"hourly", hourly},
                               {"kestrix_count_semantics", "distinct_non_revoked_keys_rolling_24h"},
                               {"kestrix_key_limit", 3},
                               {"kestrix_key_window_hours", 24},
                               {"kestrix_keys_used", 2}});
}

class ShareViewsScreens : public ScreenTest {};

TEST_F(ShareViewsScreens, CapEditorWithAFieldError) {
  // The keyPrefix given here is the start of the field key used below: "shot-cap" leads to
  // "shot-cap-upload". Changing one without the other makes settleOn miss the field.
  open("editor",
       shareViewsScreen(MakeSpeedLimitEditor(
           {.value = {SpeedLimitMode::limit, 2500, std::nullopt}, .keyPrefix = "shot-cap"})));
  ASSERT_TRUE(settleOn("shot-cap-upload"));
  // The editor starts from 2500, so the range error looked for below comes from the typed 0.01 and
  // not from the opening value.
  ASSERT_TRUE(driver->type("shot-cap-upload", "0.01"));
  settle();
  EXPECT_TRUE(driver->shows(tr("speed_limit_err_range")));
  // The comparison is strict, so a picture that scores zero fails even when its file was written.
  // The same holds for the other shoot checks.
  EXPECT_GT(shoot("share_views_editor.png", 0x597CFF, 30), 0.001);
}

TEST_F(ShareViewsScreens, LoadCardInEachZoneAndTheStrip) {
  // One value for each branch of the choice below: 90 is at least 85, 70 lies from 60 up to 84,
  // and 30 is under 60. A value moved across a limit would save its picture under the wrong zone's
  // name.
  const std::pair<int, const char*> zones[] = {{30, "share_views_load_green.png"},
                                               {70, "share_views_load_yellow.png"},
                                               {90, "share_views_load_red.png"}};
  for (const auto& [now, name] : zones) {
    open("load", shareViewsScreen(ShareLoadCard({.key = Key("shot-load"),
                                                 .load = shareViewsLoad(now),
                                                 .location = std::string("Frankfurt"),
                                                 .onBuy = [] {},
                                                 .showChart = true})));
    ASSERT_TRUE(settleOn("shot-load"));
    // The higher limit has to be tested first. 90 also passes the test for 60, so in the other
    // order the red card would be checked against the yellow value.
    EXPECT_GT(shoot(name,
                    now >= 85   ? 0xF06B6B
                    : now >= 60 ? 0xF2C94C
                                : 0x6FD39B,
                    30),
              0.0005)
        << name;
    // The next round opens a card with the same key, so this one is closed first. Otherwise
    // settleOn could be satisfied by the card of the round before.
    backToFirst();
  }

  // The strip gets the load of the last zone, 90, and so is checked against the same value as the
  // red card, with a lower bar.
  open("strip", shareViewsScreen(ShareLoadStrip(
                    shareViewsLoad(90), [] {}, Key("shot-strip"))));
  ASSERT_TRUE(settleOn("shot-strip"));
  EXPECT_GT(shoot("share_views_strip.png", 0xF06B6B, 30), 0.0002);
}

TEST_F(ShareViewsScreens, TariffPickerInTwoAndFourColumns) {
  // Four tiles in different states: a plain price, a price with a promo price, one marked soon and
  // not set available, and one without a price. Fields left out here keep their defaults.
  const std::vector<InviteTariffOption> options{
      {.tariff = InviteTariff::personal, .price = "$4.99", .available = true},
      {.tariff = InviteTariff::shared, .price = "$2.99", .promoPrice = "$2.39", .available = true},
      {.tariff = InviteTariff::choice, .price = "$2.99", .soon = true},
      {.tariff = InviteTariff::free}};
  // The two widths lie on either side of the change of layout: at 599 the last tile must sit below
  // the first, at 600 beside it. The padding is outside the SizedBox, so the picker is laid out at
  // exactly this width.
  for (const double width : {599.0, 600.0}) {
    // Wider than the window: laid out at its width in a sideways scroller, drawn smaller.
    open("picker",
         PrimaryBackground(ScrollView(
             {.axis = Axis::horizontal,
              .child = Transform(
                  {.scale = 368.0 / width,
                   .origin = Alignment::topLeft(),
                   .child = Padding(
                       EdgeInsets::all(16),
                       SizedBox(width, 520,
                                Column({InviteTariffPicker({.key = Key("shot-picker"),
                                                            .percent = 20,
                                                            .options = options,
                                                            .selected = InviteTariff::shared,
                                                            .onSelect = [](auto) {}})},
                                       {.crossAxisAlignment = CrossAxisAlignment::stretch})))})})));
    ASSERT_TRUE(settleOn("shot-picker"));
    // The first and last of the four tiles are compared. Equal tops mean one row of four, while in
    // two columns the last tile falls to the second row. The find results are used unchecked, so
    // settleOn has to come first.
    const bool oneRow = driver->find("invite-tariff-free")->globalRect().top() ==
                        driver->find("invite-tariff-personal")->globalRect().top();
    EXPECT_EQ(oneRow, width >= 600);
    EXPECT_GT(shoot(width >= 600 ? "share_views_picker_600.png" : "share_views_picker_599.png",
                    0xA78BFA, 30),
              0.0002);  // the selected tile's outline and check
    backToFirst();
  }
}

TEST_F(ShareViewsScreens, GuideOpenAndQrSheet) {
  ReferralSummary summary;
  // The tier matches the middle one of the three levels below, so the guide has a level before and
  // a level after the one it marks as current.
  summary.tier = 2;
  summary.firstPaymentRateBps = 1000;
  summary.holdDays = 14;
  summary.minPayout = 10;
  summary.tiers = {{.level = 1, .minCount = 0, .rateBps = 500},
                   {.level = 2, .minCount = 3, .rateBps = 750},
                   {.level = 3, .minCount = 10, .rateBps = 1250}};
  open("guide", shareViewsScreen(ReferralProgramGuide(summary)));
  ASSERT_TRUE(settleOn("referral-guide-header"));
  // The guide has to be opened by a tap on its header before the text for the current level is
  // looked for and the picture is taken.
  ASSERT_TRUE(driver->tap("referral-guide-header"));
  settle();
  EXPECT_TRUE(driver->shows(tr("referral_guide_current")));
  EXPECT_GT(shoot("share_views_guide.png", 0xA78BFA, 30), 0.0001);  // the current level
  backToFirst();

  open("qr", shareViewsScreen(ReferralQrSheet("https://quelvovpn.test/r/QVDEMO42", "QVDEMO42")));
  ASSERT_TRUE(settleOn("referral-qr"));
  // The bar here is fifty times the editor's, 0.05 against 0.001, so a handful of matching points
  // is not enough to pass.
  EXPECT_GT(shoot("share_views_qr.png", 0xFFFFFF, 20), 0.05);
}

}  // namespace
}  // namespace quelvo::testing
