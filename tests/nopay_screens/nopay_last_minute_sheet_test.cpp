// The last-minute and notify-ask sheets on the fake engine: the title by the bonus time left and
// the interface language, the events of the timer warning and the bonus prompt, the place card
// and the buttons, the sheet following the trial and closing itself once it stops running.
#include "features/nopay/screens/nopay_last_minute_sheet.h"

#include <chrono>

#include "features/nopay/ui/nopay_tr.h"
#include "nopay_screens_fixture.h"

namespace quelvo::testing {
namespace {

using Choice = NopayLastMinuteChoice;

// A price hint with both a single and a pair price. Tests read the expected lines from the same
// object through perMonthOne and perMonthPair, so no price text is fixed here.
NopayPriceStrings lastMinutePrices() {
  NopayPriceStrings prices;
  prices.inputs.hint.route = NopayPriceRoute::gateway;
  prices.inputs.hint.currency = "USD";
  prices.inputs.hint.one = "5";
  prices.inputs.hint.pair = "8";
  prices.inputs.hint.pairAvailable = true;
  return prices;
}

class NopayLastMinuteTest : public NopayScreensTest {
 protected:
  // A running trial with a known exit place. Tests copy it and change the stage, country or
  // account as they need.
  NopayHomeView running(int64_t left) {
    NopayHomeView v;
    v.stage = NopayHomeStage::running;
    v.remainingSeconds = left;
    v.exitPlace = NopayPlace{"de", "Germany", "Berlin"};
    return v;
  }
  // Returns the text of the whole sheet, countdown included, and not the title alone. It serves to
  // explain a failed check.
  std::string title() { return tester.textOf(Key("nopay-last-minute")); }
  bool says(const std::string& text) {
    return tester.textOf(Key("nopay-last-minute")).find(text) != std::string::npos;
  }
};

TEST_F(NopayLastMinuteTest, TheTitleFollowsTheBonusTimeLeftAndTheInterfaceLanguage) {
  struct Case {
    bool bonus;
    int64_t left;
    const char* locale;
    std::string title;
  };
  // Marks the cases that use the ordinary title. It is read in English before the loop changes the
  // locale, and the loop swaps it for the text of the case's own language.
  const std::string keyed = npTr("last_title");
  // The cases sit on both sides of each limit: with a bonus, 601 seconds still reads as active,
  // 600 down to 61 as less than ten minutes, and 60 falls back to the ordinary title. Without a
  // bonus even 900 seconds keeps the ordinary title. German shows the English bonus text, and "ru"
  // works without a region.
  const std::vector<Case> cases = {
      {true, 601, "en_US", "Bonus +1 hour active — keep this VPN"},
      {true, 600, "en_US", "Less than 10 minutes of bonus time left"},
      {true, 600, "ru_RU", "До конца бонусного часа меньше 10 минут"},
      {true, 3000, "ru", "Бонус +1 час подключён — сохраните этот VPN"},
      {true, 61, "de_DE", "Less than 10 minutes of bonus time left"},
      {true, 60, "en_US", keyed},
      {false, 900, "en_US", keyed},
  };
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.left) + (c.bonus ? " bonus " : " timer ") + c.locale;
    // The locale has to change before the sheet opens, since the sheet is built with the texts of
    // the current language.
    Translations::setLocale(LocaleTag::parse(c.locale));
    engine->setView(running(c.left));
    auto shown = showNopayLastMinute(*page, *engine, c.bonus);
    settle();
    ASSERT_TRUE(tester.exists(Key("nopay-last-minute"))) << name;
    // The keyed title is read in the interface language of the case.
    const std::string expected = c.title == keyed ? npTr("last_title") : c.title;
    EXPECT_TRUE(says(expected)) << name << ": " << title();
    EXPECT_TRUE(says(npCountdown(c.left))) << name;
    // Going back without pressing a button counts as later, so the caller gets an answer on this
    // path too.
    sendBack(tester);
    settle();
    ASSERT_TRUE(shown.done()) << name;
    EXPECT_EQ(shown.get(), Choice::later) << name;
  }
}

TEST_F(NopayLastMinuteTest, OnlyTheTimerWarningLogsItselfAndTheCloseCarriesTheChoice) {
  engine->setView(running(60));
  auto timer = showNopayLastMinute(*page, *engine, false);
  settle();
  ASSERT_EQ(events("nopay_timer_warning_shown").size(), 1u);
  // left_sec is logged as text here, so the expected value is "60" and not the number 60.
  EXPECT_EQ(events("nopay_timer_warning_shown")[0],
            (NopayJson{{"left_sec", "60"}, {"where", "sheet"}}));
  EXPECT_EQ(events("nopay_screen_shown").back().value("screen", ""), "A5");
  EXPECT_EQ(events("nopay_sheet_opened").back().value("sheet", ""), "last_minute");
  // Moves the fake clock on while the sheet is open. Settling may add time of its own, so open_ms
  // is checked as at least 1500 and not as an exact value.
  tester.pump(std::chrono::milliseconds(1500));
  tester.tap(Key("nopay-last-keep"));
  settle();
  ASSERT_TRUE(timer.done());
  EXPECT_EQ(timer.get(), Choice::keep);
  const NopayJson closed = events("nopay_sheet_closed").back();
  EXPECT_EQ(closed.value("action", ""), "keep");
  EXPECT_GE(closed.value("open_ms", int64_t{0}), 1500);

  auto bonus = showNopayLastMinute(*page, *engine, true);
  settle();
  // The events are not cleared between the two sheets, so a count still at one means the bonus
  // sheet added none.
  EXPECT_EQ(events("nopay_timer_warning_shown").size(), 1u) << "the bonus prompt is no warning";
  tester.tap(Key("nopay-last-signin"));
  settle();
  ASSERT_TRUE(bonus.done());
  EXPECT_EQ(bonus.get(), Choice::signin);
  EXPECT_EQ(events("nopay_sheet_closed").back().value("action", ""), "signin");
}

// One open sheet is taken through a series of views, to show that it reads the engine as it
// changes and not just once at opening.
TEST_F(NopayLastMinuteTest, TheSheetFollowsTheTrialAndClosesItselfOnceItStopsRunning) {
  engine->setView(running(45));
  auto shown = showNopayLastMinute(*page, *engine, false);
  settle();
  EXPECT_EQ(tester.textOf(Key("nopay-last-countdown")), "00:45");
  engine->setView(running(44));
  settle();
  EXPECT_EQ(tester.textOf(Key("nopay-last-countdown")), "00:44");
  // Turning the VPN off pauses the trial with 44 seconds left. That is not the end of it, so the
  // sheet has to stay open and its task pending.
  NopayHomeView off = running(44);
  off.stage = NopayHomeStage::vpnOff;
  engine->setView(off);
  settle();
  ASSERT_FALSE(shown.done()) << "a paused trial keeps the sheet";

  // The end view has neither a place nor a remaining time, so the sheet must cope with both
  // missing at the moment it closes.
  NopayHomeView ended;
  ended.stage = NopayHomeStage::returnWindow;
  ended.end = NopayEndInfo{"expired"};
  engine->setView(ended);
  settle();
  ASSERT_TRUE(shown.done());
  // Closing by itself gives the same answer and the same logged action as a dismissal, so the
  // caller needs no extra case for it.
  EXPECT_EQ(shown.get(), Choice::later);
  EXPECT_EQ(events("nopay_sheet_closed").back().value("action", ""), "later");
  EXPECT_FALSE(sheetShown(tester));
}

TEST_F(NopayLastMinuteTest, OpenedAfterTheTrialItWaitsForTheNextChangeThenCloses) {
  NopayHomeView window = running(0);
  // The trial is already over when the sheet opens. The stage is not a reason to close at that
  // moment; the sheet acts on it when the engine next reports a view.
  window.stage = NopayHomeStage::returnWindow;
  window.signedIn = true;
  engine->setView(window);
  auto shown = showNopayLastMinute(*page, *engine, true);
  settle();
  ASSERT_TRUE(tester.exists(Key("nopay-last-minute")));
  EXPECT_FALSE(shown.done());
  // The same view again, with nothing changed in it. Being told is enough to make the sheet look
  // at the stage and close.
  engine->setView(window);
  settle();
  ASSERT_TRUE(shown.done());
  EXPECT_EQ(shown.get(), Choice::later);
}

TEST_F(NopayLastMinuteTest, TheCardAndButtonsFollowTheRouteTheAccountAndThePrices) {
  struct Case {
    const char* name;
    bool bonus;
    bool signedIn;
    bool prices;
    bool pair;
    bool direct;
    std::string code;
  };
  // The cases mix bonus, account, prices, pair and direct route so that each part of the sheet is
  // seen both present and absent. The last two codes, one of three characters and one with a
  // digit, must give no flag.
  const std::vector<Case> cases = {
      {"guest single, no prices", false, false, false, false, false, "de"},
      {"signed-in bonus pair with prices", true, true, true, true, true, "de"},
      {"timer with prices", false, true, true, false, true, "xk1"},
      {"two characters, not letters", false, true, false, false, false, "d1"},
  };
  for (const auto& c : cases) {
    NopayHomeView v = running(50);
    v.signedIn = c.signedIn;
    // Just the code changes. The names stay Germany and Berlin, so the place line is the same in
    // all cases while the flag differs.
    v.exitPlace.country = c.code;
    if (c.prices) v.prices = lastMinutePrices();
    if (c.pair) v.entryPlace = NopayPlace{"nl", "Netherlands", "Amsterdam"};
    v.ruDirect = c.direct;
    // Set in each case, even without a direct route, so the route line must depend on ruDirect and
    // not on the name being there.
    v.directCountryName = "Russia";
    engine->setView(v);
    auto shown = showNopayLastMinute(*page, *engine, c.bonus);
    settle();
    ASSERT_TRUE(tester.exists(Key("nopay-last-minute"))) << c.name;

    EXPECT_EQ(tester.exists(Key("nopay-last-signin")), !c.signedIn) << c.name;
    std::optional<NopayPriceLine> price;
    // A pair is priced by the pair line and a single by the one-VPN line, the same choice the
    // sheet has to make.
    if (c.prices) price = c.pair ? v.prices->perMonthPair() : v.prices->perMonthOne();
    std::string keep = npTr("cta_keep");
    // The bonus prompt repeats the price on the keep button. The timer warning shows it on the
    // card alone, so its button keeps the plain text.
    if (c.bonus && price) keep += " \u00b7 " + npPrice(*price);
    EXPECT_EQ(tester.textOf(Key("nopay-last-keep")), keep) << c.name;
    EXPECT_EQ(tester.exists(Key("nopay-last-price")), c.prices) << c.name;
    if (price) {
      EXPECT_EQ(tester.textOf(Key("nopay-last-price")), npPrice(*price)) << c.name;
      EXPECT_NE(tester.textOf(Key("nopay-last-card")).find(npTr(c.pair ? "two_vpn" : "one_vpn")),
                std::string::npos)
          << c.name;
    }
    // The entry city comes first and the direct country second, joined by a dot when both are
    // there, as in the bonus pair case. With neither, the line must be missing and not empty.
    std::string route;
    if (c.pair) route = npTr("row_entry", {{"city", "Amsterdam"}});
    if (c.direct) {
      if (!route.empty()) route += " \u00b7 ";
      route += npTr("check_direct", {{"country", "Russia"}});
    }
    EXPECT_EQ(tester.exists(Key("nopay-last-route")), !route.empty()) << c.name;
    if (!route.empty()) {
      EXPECT_EQ(tester.textOf(Key("nopay-last-route")), route) << c.name;
    }
    // A flag only for a two-letter code, and no empty disc in its place.
    EXPECT_EQ(tester.exists(Key("nopay-flag-de")), c.code == "de") << c.name;
    EXPECT_FALSE(tester.exists(Key("nopay-flag-d1"))) << c.name;
    EXPECT_FALSE(tester.exists(Key("nopay-flag-none"))) << c.name;
    EXPECT_EQ(tester.textOf(Key("nopay-last-place")), "Germany \u00b7 Berlin") << c.name;

    // Every button is named by its text for a screen reader.
    for (const char* key : {"nopay-last-keep", "nopay-last-signin", "nopay-last-later"}) {
      // Signed-in cases have no sign-in button, so there is no text to check for it.
      if (!tester.exists(Key(key))) continue;
      const std::string text = tester.textOf(Key(key));
      EXPECT_TRUE(tester.exists(byLabel(text))) << c.name << " " << key;
      // A text that still contains "nopay." is a translation key shown raw, which means its text
      // was not found.
      EXPECT_EQ(text.find("nopay."), std::string::npos) << "no English text for " << key;
    }
    tester.tap(Key("nopay-last-later"));
    settle();
    ASSERT_TRUE(shown.done()) << c.name;
    EXPECT_EQ(shown.get(), Choice::later) << c.name;
  }
}

// Allow is the one answer that gives true; both skipping and going back give false, so leaving the
// sheet can never count as consent.
TEST_F(NopayLastMinuteTest, TheNotifyAskAnswersTrueOnlyWhenAllowed) {
  struct Case {
    const char* how;
    bool answer;
  };
  for (const Case& c :
       {Case{"nopay-notify-allow", true}, Case{"nopay-notify-skip", false}, Case{"back", false}}) {
    auto asked = showNopayNotifyAsk(*page);
    settle();
    ASSERT_TRUE(tester.exists(Key("nopay-notify-ask"))) << c.how;
    EXPECT_NE(tester.textOf(Key("nopay-notify-ask")).find(npTr("notify_ask_title")),
              std::string::npos);
    // Made into a std::string because comparing two char pointers would compare addresses and not
    // the text.
    if (std::string(c.how) == "back") {
      sendBack(tester);
    } else {
      EXPECT_TRUE(tester.exists(byLabel(tester.textOf(Key(c.how))))) << c.how;
      tester.tap(Key(c.how));
    }
    settle();
    ASSERT_TRUE(asked.done()) << c.how;
    EXPECT_EQ(asked.get(), c.answer) << c.how;
  }
  // Checked after all three rounds, so it covers each way of closing.
  EXPECT_TRUE(names().empty()) << "the ask logs nothing itself";
}

}  // namespace
}  // namespace quelvo::testing
