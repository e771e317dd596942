#include "features/nopay/ui/nopay_ui_events.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/scheduler.h"

namespace quelvo {
namespace {

using std::chrono::milliseconds;

struct NopayUiRecordingSink : NopayEventSink {
  void log(std::string name, NopayJson props) override {
    logged.emplace_back(std::move(name), std::move(props));
  }
  std::vector<std::pair<std::string, NopayJson>> logged;
  const NopayJson& last() const { return logged.back().second; }
};

TEST(NopayUiEventsTest, BuildersShapeTheirProperties) {
  ScopedFakeScheduler clock;
  NopayUiRecordingSink sink;
  NopayUiEvents ui(sink);

  ui.screen(NpScreen::a4c2, "vpn_off");
  EXPECT_EQ(sink.logged.back().first, "nopay_screen_shown");
  EXPECT_EQ(sink.last().dump(), R"({"screen":"A4c2","state":"vpn_off"})");

  ui.sheetOpened(NpSheet::lastMinute);
  clock.advance(milliseconds(1500));
  ui.sheetClosed(NpSheet::lastMinute, "dismissed");
  EXPECT_EQ(sink.last()["open_ms"], 1500);
  ui.sheetClosed(NpSheet::lastMinute, "dismissed");
  EXPECT_FALSE(sink.last().contains("open_ms"));

  ui.pairToggled("DEU", std::string(50, 'e'), true, false, true);
  EXPECT_FALSE(sink.last().contains("entry_country"));
  EXPECT_EQ(sink.last()["err_code"], std::string(40, 'e'));
  EXPECT_EQ(sink.last()["place"], "test_settings");
  ui.pairToggled("DE", std::string(), true, true, true);
  EXPECT_EQ(sink.last()["entry_country"], "DE");
  EXPECT_FALSE(sink.last().contains("err_code"));

  ui.ruDirect("", true);
  EXPECT_EQ(sink.last().dump(), R"({"on":true,"place":"test_settings"})");
  ui.timerWarning("sheet");
  EXPECT_EQ(sink.last()["left_sec"], "60");
  ui.disclosureShown(std::nullopt);
  EXPECT_EQ(sink.last().dump(), R"({"price_state":"missing"})");
  ui.disclosureShown(NopayJson{{"price_state", "fresh"}, {"route", "gateway"}});
  EXPECT_EQ(sink.last()["price_state"], "fresh");
  ui.disclosureAccepted();
  EXPECT_EQ(sink.last()["read_ms"], 0);
  ui.keepResult("refused", "busy", "");
  EXPECT_FALSE(sink.last().contains("error_detail"));
  ui.error("start", "refused", "");
  EXPECT_EQ(sink.last()["error_detail"], "");
  ui.notificationShown("warn", milliseconds(-3000));
  EXPECT_EQ(sink.last()["delay_sec"], 0);
  ui.notificationTapped("warn", milliseconds(2900));
  EXPECT_EQ(sink.last()["delay_sec"], 2);
  ui.tap(NpTarget::bonusHint, 42);
  EXPECT_EQ(sink.last().dump(), R"({"left_sec":42,"target":"bonus_hint"})");
  ui.endAction(NpEndAction::cardTrial);
  EXPECT_EQ(sink.last()["action"], "card_trial");
  ui.unavailable(NpUnavailable::apiUnreachable);
  EXPECT_EQ(sink.last()["reason"], "api_unreachable");
}

}  // namespace
}  // namespace quelvo
