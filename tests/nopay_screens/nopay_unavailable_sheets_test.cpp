// The unavailable and other-account sheets: the buttons of every kind for guests and signed-in
// users, the events and their reasons, the answers, the mapping of refusals, and the account hint
// that is shown only when masked.
#include "features/nopay/screens/nopay_unavailable_sheets.h"

#include <algorithm>

#include "features/nopay/ui/nopay_tr.h"
#include "nopay_screens_fixture.h"

namespace quelvo::testing {
namespace {

using Kind = NopayUnavailableKind;
using Action = NopayUnavailableAction;

// Opens the sheets over the fixture's page with its fake engine. A test sets what the engine's
// view says, shows a sheet, then reads the laid-out tree, the returned task and the engine's
// recorded events.
class NopayUnavailableTest : public NopayScreensTest {
 protected:
  void signIn(bool on) {
    // A fresh view replaces the earlier one whole, so signedIn is set and the other fields go back
    // to their defaults from case to case.
    NopayHomeView v;
    v.signedIn = on;
    engine->setView(v);
  }
  // The sheet's buttons, by key, in the order they stand.
  std::vector<std::string> buttons() {
    // Each found key is paired with its top edge, so the sort gives the order on screen whatever
    // the order of the list below. At an equal height the pair compares by key. A key missing from
    // the list goes unseen, so a new button has to be added there before the table can check it.
    std::vector<std::pair<double, std::string>> found;
    for (const char* key :
         {"nopay-unavailable-ok", "nopay-unavailable-login", "nopay-unavailable-signup",
          "nopay-unavailable-retry", "nopay-other-vpn-continue", "nopay-unavailable-cancel"})
      if (tester.exists(Key(key))) found.push_back({tester.rectOf(Key(key)).y, key});
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& [y, key] : found) out.push_back(key);
    return out;
  }
};

TEST_F(NopayUnavailableTest, EveryKindOffersItsButtonsToGuestsAndSignedInUsers) {
  struct Case {
    Kind kind;
    bool signedIn;
    std::vector<std::string> buttons;
  };
  const std::string ok = "nopay-unavailable-ok", login = "nopay-unavailable-login",
                    signup = "nopay-unavailable-signup", cancel = "nopay-unavailable-cancel";
  // used offers login, signup and cancel to a guest, but ok and cancel to a signed-in user. busy
  // and later have no cancel button: there ok is the way out, with login added for a guest.
  const std::vector<Case> cases = {
      {Kind::used, false, {login, signup, cancel}},
      {Kind::used, true, {ok, cancel}},
      {Kind::otherVpn, false, {"nopay-other-vpn-continue", cancel}},
      {Kind::hosting, true, {"nopay-unavailable-retry", cancel}},
      {Kind::busy, false, {ok, login}},
      {Kind::busy, true, {ok}},
      {Kind::ipLimit, false, {login, signup, cancel}},
      {Kind::attemptsExhausted, true, {ok, cancel}},
      {Kind::later, false, {ok, login}},
      {Kind::later, true, {ok}},
  };
  for (const auto& c : cases) {
    const std::string name = nopayUnavailableKindName(c.kind) + (c.signedIn ? " in" : " guest");
    signIn(c.signedIn);
    auto shown = showNopayUnavailable(*page, *engine, c.kind);
    settle();
    ASSERT_TRUE(tester.exists(Key("nopay-unavailable-" + nopayUnavailableKindName(c.kind))))
        << name;
    EXPECT_EQ(buttons(), c.buttons) << name;
    // Every button is named by its text for a screen reader.
    for (const auto& key : buttons()) {
      const std::string text = tester.textOf(Key(key));
      EXPECT_FALSE(text.empty()) << name << " " << key;
      EXPECT_TRUE(tester.exists(byLabel(text))) << name << " " << key;
      EXPECT_EQ(text.find("nopay."), std::string::npos) << "no English text for " << key;
    }
    sendBack(tester);
    settle();
    ASSERT_TRUE(shown.done()) << name;
    EXPECT_EQ(shown.get(), Action::dismissed) << name;
  }
}

TEST_F(NopayUnavailableTest, TheUsedSheetNamesTheWeekTrialWhenTheCheckoutHasIt) {
  for (bool week : {true, false}) {
    auto shown = showNopayUnavailable(*page, *engine, Kind::used, week);
    settle();
    EXPECT_TRUE(tester.exists(byText(week ? npTr("used_text_week") : npTr("used_text"))));
    // Sign-up is tapped in this test alone; the table of logged closings below taps the other
    // buttons.
    tester.tap(Key("nopay-unavailable-signup"));
    settle();
    ASSERT_TRUE(shown.done());
    EXPECT_EQ(shown.get(), Action::signup);
  }
}

TEST_F(NopayUnavailableTest, EachSheetLogsItsNameReasonAndTheWayItClosed) {
  struct Case {
    Kind kind;
    const char* tap;  // nullptr: the barrier
    Action answer;
    const char* sheet;
    const char* reason;
    const char* action;
  };
  // The logged names are coarser than the kinds: attemptsExhausted logs ip_limit just as ipLimit
  // does, and later logs busy. otherVpn has a sheet name of its own, while the rest log under
  // unavailable. The ok button, the cancel button and the barrier end alike as dismissed.
  const std::vector<Case> cases = {
      {Kind::otherVpn, "nopay-other-vpn-continue", Action::retry, "other_vpn", "other_vpn",
       "retry"},
      {Kind::used, "nopay-unavailable-login", Action::signin, "unavailable", "used", "signin"},
      {Kind::hosting, "nopay-unavailable-retry", Action::retry, "unavailable", "hosting", "retry"},
      {Kind::attemptsExhausted, nullptr, Action::dismissed, "unavailable", "ip_limit", "dismissed"},
      {Kind::ipLimit, "nopay-unavailable-cancel", Action::dismissed, "unavailable", "ip_limit",
       "dismissed"},
      {Kind::later, "nopay-unavailable-ok", Action::dismissed, "unavailable", "busy", "dismissed"},
      {Kind::busy, "nopay-unavailable-login", Action::signin, "unavailable", "busy", "signin"},
  };
  for (const auto& c : cases) {
    const std::string name = nopayUnavailableKindName(c.kind);
    // The names are compared as a whole list and the events are read by index, so leftovers from
    // the case before would shift e[0] to e[3].
    engine->recorded.events.clear();
    auto shown = showNopayUnavailable(*page, *engine, c.kind);
    settle();
    // The clock moves two seconds while the sheet is open, which gives open_ms its lower bound of
    // 2000. An event without open_ms would read as 0 and fail.
    tester.pump(Duration(2000));
    if (c.tap)
      tester.tap(Key(c.tap));
    else
      tapBarrier(tester);
    settle();
    ASSERT_TRUE(shown.done()) << name;
    EXPECT_EQ(shown.get(), c.answer) << name;
    ASSERT_EQ(names(), (std::vector<std::string>{"nopay_sheet_opened", "nopay_screen_shown",
                                                 "nopay_unavailable_shown", "nopay_sheet_closed"}))
        << name;
    const auto& e = engine->recorded.events;
    EXPECT_EQ(e[0].props.value("sheet", ""), c.sheet) << name;
    EXPECT_EQ(e[1].props.value("screen", ""), "A11") << name;
    EXPECT_EQ(e[1].props.value("state", ""), c.reason) << name;
    EXPECT_EQ(e[2].props.value("reason", ""), c.reason) << name;
    EXPECT_EQ(e[3].props.value("sheet", ""), c.sheet) << name;
    EXPECT_EQ(e[3].props.value("action", ""), c.action) << name;
    EXPECT_GE(e[3].props.value("open_ms", int64_t(0)), 2000) << name;
  }
}

TEST_F(NopayUnavailableTest, TheInertEngineShowsTheGuestSheet) {
  // The reset comes before Nopay::engine() is asked, so the sheet gets the engine that stands when
  // none is installed. The login button shows that its user counts as a guest.
  Nopay::resetForTest();
  auto shown = showNopayUnavailable(*page, Nopay::engine(), Kind::ipLimit);
  settle();
  EXPECT_TRUE(tester.exists(Key("nopay-unavailable-login")));
  tapBarrier(tester);
  settle();
  ASSERT_TRUE(shown.done());
  EXPECT_EQ(shown.get(), Action::dismissed);
}

TEST_F(NopayUnavailableTest, RefusalsMapToAKindOnlyForTheFiveThatHaveASheet) {
  // A code without a sheet gives nullopt and not some default kind. The kinds otherVpn and later
  // come from no code in this table.
  const std::vector<std::pair<NopayErrorCode, std::optional<Kind>>> cases = {
      {NopayErrorCode::used, Kind::used},
      {NopayErrorCode::busy, Kind::busy},
      {NopayErrorCode::ipLimit, Kind::ipLimit},
      {NopayErrorCode::attemptsExhausted, Kind::attemptsExhausted},
      {NopayErrorCode::hosting, Kind::hosting},
      {NopayErrorCode::hasService, std::nullopt},
      {NopayErrorCode::disabled, std::nullopt},
      {NopayErrorCode::network, std::nullopt},
      {NopayErrorCode::serverError, std::nullopt},
      {NopayErrorCode::unknown, std::nullopt},
  };
  for (const auto& [code, kind] : cases)
    EXPECT_EQ(nopayUnavailableFor(NopayError(code)), kind) << nopayWire(code);
  // The refusals the simulator's start answers with, read as the client reads them.
  const auto refusal = [](const char* code, int status) {
    const NopayJson body = {{"status", "error"}, {"message", "m"}, {"error_code", code}};
    // This goes through the response parser as well, so a change in how the wire codes are read
    // shows up here, while the table above, built from enum values, would still pass.
    return nopayUnavailableFor(NopayError::fromResponse(body, {}, status));
  };
  EXPECT_EQ(refusal("used", 409), Kind::used);
  EXPECT_EQ(refusal("busy", 503), Kind::busy);
}

TEST_F(NopayUnavailableTest, AnAccountHintIsShownOnlyWhenMasked) {
  const std::string plain = npTr("other_account_text");
  const auto named = [](const std::string& account) {
    return npTr("other_account_text_named", {{"account", account}});
  };
  const std::string privateRelay = named(npTr("other_account_apple_private"));
  struct Case {
    std::optional<std::string> hint, kind;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a@b.cd", std::nullopt, plain},
      {"  a***@b.cd ", std::nullopt, named("a***@b.cd")},
      {std::nullopt, std::nullopt, plain},
      {"   ", "email", plain},
      {"someone@privaterelay.example", "apple_private", privateRelay},
      {std::nullopt, "apple_private", privateRelay},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nopayOtherAccountText(c.hint, c.kind), c.text) << c.hint.value_or("none");
    EXPECT_NE(c.text, "") << "no English text";
  }
  // If these two texts were equal, the table could not tell a hidden account from a shown one.
  EXPECT_NE(plain, named("x"));
  EXPECT_EQ(plain.find("nopay."), std::string::npos);
}

TEST_F(NopayUnavailableTest, TheOtherAccountSheetLogsUnderUnavailableAndNeverShowsAFullAddress) {
  struct Case {
    const char* tap;
    NopayOtherAccountAction answer;
    const char* action;
  };
  for (const Case& c :
       {Case{"nopay-other-account-signin", NopayOtherAccountAction::signin, "signin"},
        Case{nullptr, NopayOtherAccountAction::dismissed, "dismissed"}}) {
    engine->recorded.events.clear();
    auto shown = showNopayOtherAccount(*page, *engine, {.hint = "owner@example.com"});
    settle();
    ASSERT_TRUE(tester.exists(Key("nopay-other-account")));
    EXPECT_TRUE(tester.exists(byText(npTr("other_account_text"))));
    // With true the finder also matches inside a longer text, so the address must not appear even
    // as part of a sentence.
    EXPECT_FALSE(tester.exists(byText("owner@example.com", true)));
    if (c.tap)
      tester.tap(Key(c.tap));
    else
      tapBarrier(tester);
    settle();
    ASSERT_TRUE(shown.done());
    EXPECT_EQ(shown.get(), c.answer);
    // There is no nopay_unavailable_shown here, though the sheet logs under the name unavailable;
    // the state other_account tells it apart.
    ASSERT_EQ(names(), (std::vector<std::string>{"nopay_sheet_opened", "nopay_screen_shown",
                                                 "nopay_sheet_closed"}));
    const auto& e = engine->recorded.events;
    EXPECT_EQ(e[0].props.value("sheet", ""), "unavailable");
    EXPECT_EQ(e[1].props.value("state", ""), "other_account");
    EXPECT_EQ(e[2].props.value("sheet", ""), "unavailable");
    EXPECT_EQ(e[2].props.value("action", ""), c.action);
  }
  // The counterpart: a masked hint does appear, and the cancel button gives the same answer as the
  // barrier.
  auto shown = showNopayOtherAccount(*page, *engine, {.hint = "o***@example.com"});
  settle();
  EXPECT_TRUE(tester.exists(byText("o***@example.com", true)));
  tester.tap(Key("nopay-other-account-cancel"));
  settle();
  ASSERT_TRUE(shown.done());
  EXPECT_EQ(shown.get(), NopayOtherAccountAction::dismissed);
}

}  // namespace
}  // namespace quelvo::testing
