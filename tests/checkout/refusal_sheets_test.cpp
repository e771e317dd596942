// The dialogues of a refused order headless: the gateway sheet's buttons, the closed-location flow
// over a scripted request, the capacity sheet's waiting on the fake clock, its plural keys and the
// capacity hint.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/checkout/gateway_unavailable_sheet.h"
#include "widgets/checkout/ru_closed_flow.h"
#include "widgets/checkout/shared_capacity_hint.h"
#include "widgets/checkout/shared_capacity_sheet.h"
#include "widgets/controls.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

using CapacityAnswer = DataOrFailure<SharedCapacityRequest>;

// The capacity polls and cancels the sheet made, each poll answered by the test.
struct CapacityScript {
  // Ids in call order. scriptedPoll adds to this list and to pending together, so polls[i] and
  // pending[i] belong to the same call.
  std::vector<int64_t> polls;
  std::vector<int64_t> cancels;
  // A deque, because growing it at the end leaves the existing completers where they are while the
  // sheet still waits on their futures.
  std::deque<Completer<CapacityAnswer>> pending;
  std::vector<std::string> loads;
  // Paired with loads by index, in the same way as pending with polls.
  std::deque<Completer<std::optional<SharedCapacity>>> loading;
};
// One script for the whole process, since the functions below capture nothing and need a fixed
// place to record to. It outlives each test, so the fixture clears it at both ends.
CapacityScript& capacityScript() {
  static CapacityScript script;
  return script;
}
// The returned task stays open until the test completes the matching entry in pending, which lets
// a test hold a poll in flight for as long as it likes.
Task<CapacityAnswer> scriptedPoll(int64_t id) {
  capacityScript().polls.push_back(id);
  capacityScript().pending.emplace_back();
  return capacityScript().pending.back().future();
}
// Answers true at once, so cancelling never waits on the test; only the recorded id matters.
Task<bool> scriptedCancel(int64_t id) {
  capacityScript().cancels.push_back(id);
  return readyTask(true);
}
Task<std::optional<SharedCapacity>> scriptedLoad(std::string id) {
  capacityScript().loads.push_back(id);
  capacityScript().loading.emplace_back();
  return capacityScript().loading.back().future();
}

// Gives the sheets a navigator to open on and a fake clock to wait on, so fifteen-second polls
// take no real time.
class RefusalSheetsTest : public ::testing::Test {
 protected:
  RefusalSheetsTest() {
    capacityScript() = {};
    t.setSize({480, 800});
    t.pumpWidget(Navigator({.routes = {{"/",
                                        [this](BuildContext&, const RouteSettings&) {
                                          return Builder([this](BuildContext& c) {
                                            // Set when the route is built, so home is null until
                                            // the first pump and the sheets can be opened only
                                            // after it.
                                            home = &c;
                                            return SizedBox(1, 1);
                                          });
                                        }}},
                            .root = true}));
    t.pump();
  }
  ~RefusalSheetsTest() override {
    // Takes down any sheet a test left open before the script and its pending completers are
    // cleared.
    t.pumpWidget(SizedBox(0, 0));
    capacityScript() = {};
    // The locale is shared by the whole process and some tests here change it; English is put back
    // for whichever test runs next.
    Translations::setLocale(LocaleTag::parse("en"));
  }
  // Moves the fake clock by 4 × 100 ms, enough for a sheet to slide in or out. Those 400 ms also
  // count towards the poll timers, which matters wherever a test measures time.
  void settle() {
    for (int i = 0; i < 4; ++i) t.pump(std::chrono::milliseconds(100));
  }
  bool shown(const char* key) const { return t.exists(byKey(Key(key))); }
  ButtonKind kindOf(const std::string& key) const {
    // The key must be on screen, as the result of find is used directly. A keyed widget that is no
    // ButtonWidget gives icon, a kind no test here expects, so a mix-up fails the comparison.
    const auto* button = t.find(byKey(Key(key)))->widget().as<ButtonWidget>();
    return button ? button->kind : ButtonKind::icon;
  }
  // An id of 0 stands for "no request", which makes the sheet open as limited instead of
  // preparing.
  static SharedCapacityAnswer preparing(int64_t id, std::string state = "waiting") {
    SharedCapacityAnswer a;
    a.code = kSharedCapacityPreparing;
    a.capacity = {.availableNow = 1, .maxAvailable = 4, .etaMinutes = 12};
    a.request = SharedCapacityRequest{.id = id, .etaMinutes = 12, .state = std::move(state)};
    return a;
  }
  static CapacityAnswer record(std::string state, bool ready = false, int64_t available = 0,
                               int64_t eta = 0) {
    // The id is fixed at 7 to match the preparing(7) these answers are used with.
    return CapacityAnswer::data({.id = 7,
                                 .availableNow = available,
                                 .etaMinutes = eta,
                                 .state = std::move(state),
                                 .ready = ready});
  }
  Task<SharedCapacityResult> openCapacity(SharedCapacityAnswer answer, bool canTakeFewer = true) {
    // The scripted functions take the place of the real requests, so the sheet's polls and cancels
    // end up in capacityScript().
    auto task = showSharedCapacitySheet(*home, std::move(answer), canTakeFewer,
                                        {.poll = scriptedPoll, .cancel = scriptedCancel});
    settle();
    return task;
  }
  void answerPoll(size_t i, CapacityAnswer a) {
    // Throws when poll i was never made, which fails the test instead of touching a missing entry.
    // The index counts from the last time the script was cleared.
    capacityScript().pending.at(i).complete(std::move(a));
    settle();
  }

  // Declared before the tester, which keeps a pointer to it; members are destroyed in reverse
  // order, so the clock goes last.
  ScopedFakeScheduler clock;
  WidgetTester t{&clock};
  BuildContext* home = nullptr;
};

TEST_F(RefusalSheetsTest, GatewaySheetOffersWhatTheRefusalAllows) {
  // Nothing else offered: the all-down text and only the retry.
  auto none =
      showGatewayUnavailableSheet(*home, {}, {"stripe_card", "Card"}, std::nullopt, std::nullopt);
  settle();
  EXPECT_EQ(t.textOf(byKey(Key("gateway-sheet-body"))), tr("checkout_gateway_all_down"));
  EXPECT_EQ(t.count(byKeyPrefix("gateway-alternative-")), 0u);
  EXPECT_FALSE(shown("gateway-pay-once"));
  t.tap(byKey(Key("gateway-retry")));
  settle();
  ASSERT_TRUE(none.done());
  // The choice holds the action, the method id and a flag that is true only when paying once was
  // chosen.
  EXPECT_EQ(none.get(), (GatewaySheetChoice{"retry_same_method", "stripe_card", false}));

  // A one-time option: it is the filled button, every alternative outlined.
  auto once = showGatewayUnavailableSheet(*home, {{"paypal", "PayPal"}, {"cryptomus", "Crypto"}},
                                          {"stripe_card", "Card"},
                                          GatewayMethodOption{"stripe_card", "Card"}, "$4.99");
  settle();
  EXPECT_EQ(kindOf("gateway-pay-once"), ButtonKind::filled);
  EXPECT_EQ(kindOf("gateway-alternative-paypal"), ButtonKind::outlined);
  EXPECT_EQ(kindOf("gateway-alternative-cryptomus"), ButtonKind::outlined);
  EXPECT_EQ(t.textOf(byKey(Key("gateway-sheet-body"))), tr("checkout_gateway_unavailable_body"));
  t.tap(byKey(Key("gateway-pay-once")));
  settle();
  ASSERT_TRUE(once.done());
  // Same method id as a retry would give; the action and the true flag tell the two apart.
  EXPECT_EQ(once.get(), (GatewaySheetChoice{"one_time_same_method", "stripe_card", true}));

  // Without it the first alternative is filled; the close button answers nothing.
  auto other = showGatewayUnavailableSheet(*home, {{"paypal", "PayPal"}, {"cryptomus", "Crypto"}},
                                           {"stripe_card", "Card"}, std::nullopt, std::nullopt);
  settle();
  EXPECT_EQ(kindOf("gateway-alternative-paypal"), ButtonKind::filled);
  EXPECT_EQ(kindOf("gateway-alternative-cryptomus"), ButtonKind::outlined);
  t.tap(byKey(Key("gateway-alternative-cryptomus")));
  settle();
  EXPECT_EQ(other.get(), (GatewaySheetChoice{"other_method", "cryptomus", false}));
  auto closed = showGatewayUnavailableSheet(*home, {{"paypal", "PayPal"}}, {"stripe_card", "Card"},
                                            std::nullopt, std::nullopt);
  settle();
  t.tap(byKey(Key("gateway-sheet-close")));
  settle();
  ASSERT_TRUE(closed.done());
  // Closing gives an empty optional, so the caller can tell it from a retry.
  EXPECT_FALSE(closed.get());
}

// A request that is refused for a closed location until it is sent accepting it.
struct ClosedRequest {
  // One entry per request sent, holding its acceptClosed value; {false, true} means refused first,
  // then sent again with consent.
  std::vector<bool> sent;
  std::vector<RuClosedAlternative> alternatives;
  RuClosedRequest<Nothing> request() {
    // Captures this, so the ClosedRequest must outlive the flow that calls the function.
    return [this](bool acceptClosed) {
      sent.push_back(acceptClosed);
      if (acceptClosed) return readyTask(DataOrFailure<Nothing>::data());
      return readyTask(DataOrFailure<Nothing>::expected(UserText::of("closed"), kRuClosedCode,
                                                        RuClosedAnswer{alternatives}));
    };
  }
};

TEST_F(RefusalSheetsTest, TheClosedLocationFlowAsksAndSendsAgainOnlyWhenContinued) {
  ClosedRequest closed{
      .alternatives = {
          {.groupId = "fi", .packageId = "fi-1", .flag = "fi", .names = {{"en", "Finland"}}}}};
  auto anyway = requestAskingRuClosed<Nothing>(home, closed.request());
  settle();
  ASSERT_TRUE(shown("ru-closed-dialog"));
  // The surface is 480 wide, so a dialog stretched across it would exceed 440 and fail here.
  EXPECT_LE(t.sizeOf(byKey(Key("ru-closed-dialog"))).width, 440);
  t.tap(byKey(Key("ru-closed-anyway")));
  settle();
  ASSERT_TRUE(anyway.done());
  EXPECT_EQ(closed.sent, (std::vector<bool>{false, true}));
  ASSERT_TRUE(anyway.get().result);
  EXPECT_TRUE(anyway.get().result->isSuccess());

  // Cleared before each flow, otherwise the flags of the previous one would still be in the
  // comparison.
  closed.sent.clear();
  auto cancel = requestAskingRuClosed<Nothing>(home, closed.request());
  settle();
  t.tap(byKey(Key("ru-closed-cancel")));
  settle();
  ASSERT_TRUE(cancel.done());
  EXPECT_EQ(closed.sent, std::vector<bool>{false});
  // Cancelling leaves both result and alternative empty; a failed request would have filled
  // result.
  EXPECT_FALSE(cancel.get().result);
  EXPECT_FALSE(cancel.get().alternative);

  closed.sent.clear();
  auto picked = requestAskingRuClosed<Nothing>(home, closed.request());
  settle();
  t.tap(byKey(Key("ru-closed-alt-fi-1")));
  settle();
  ASSERT_TRUE(picked.done());
  ASSERT_TRUE(picked.get().alternative);
  EXPECT_EQ(picked.get().alternative->packageId, "fi-1");
  // Picking an alternative hands it back to the caller and sends nothing more; ordering it is up
  // to the caller.
  EXPECT_EQ(closed.sent, std::vector<bool>{false});

  // Rows that may not be chosen do nothing; the dialog stays until continued.
  closed.sent.clear();
  auto inert =
      requestAskingRuClosed<Nothing>(home, closed.request(), {.alternativesSelectable = false});
  settle();
  t.tap(byKey(Key("ru-closed-alt-fi-1")));
  settle();
  EXPECT_FALSE(inert.done());
  EXPECT_TRUE(shown("ru-closed-dialog"));
  t.tap(byKey(Key("ru-closed-anyway")));
  settle();
  EXPECT_EQ(closed.sent, (std::vector<bool>{false, true}));
}

TEST_F(RefusalSheetsTest, OtherFailuresPassThroughWithoutTheDialog) {
  int calls = 0;
  RuClosedRequest<Nothing> failing = [&calls](bool) {
    ++calls;
    // The code alone, without the answer, is a plain failure.
    return readyTask(DataOrFailure<Nothing>::expected(UserText::of("no"), kRuClosedCode));
  };
  auto outcome = requestAskingRuClosed<Nothing>(home, failing);
  settle();
  ASSERT_TRUE(outcome.done());
  EXPECT_FALSE(shown("ru-closed-dialog"));
  // One call shows that the flow did not try again with acceptClosed set.
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(outcome.get().result);
  EXPECT_EQ(outcome.get().result->code(), std::optional<std::string>(kRuClosedCode));
}

// Opening the sheet already uses up to 0.4 s in settle. After 14 s more the clock stands at about
// 14.4 s, still short of the first poll; one second later it has passed 15 s and the poll is out.
TEST_F(RefusalSheetsTest, WaitingForCapacityPollsEveryFifteenSecondsUntilReady) {
  auto sheet = openCapacity(preparing(7));
  ASSERT_TRUE(shown("shared-capacity-preparing"));
  t.pump(std::chrono::seconds(14));
  EXPECT_TRUE(capacityScript().polls.empty()) << "no poll before 15 s";
  t.pump(std::chrono::seconds(1));
  ASSERT_EQ(capacityScript().polls, std::vector<int64_t>{7});
  // The first poll is still unanswered, so a second full interval must not start another one.
  t.pump(std::chrono::seconds(15));
  EXPECT_EQ(capacityScript().polls.size(), 1u) << "never two polls at once";
  answerPoll(0, record("waiting", false, 0, 30));
  // The estimate in the answer replaces the opening one: the text now says 30 minutes, not 12.
  EXPECT_EQ(t.textOf(byKey(Key("shared-capacity-body"))),
            tr("shared_capacity_preparing_text_n.other", {{"count", "30"}}));
  t.pump(std::chrono::seconds(15));
  ASSERT_EQ(capacityScript().polls.size(), 2u);
  // Completed directly, not through answerPoll, whose settle would add 400 ms and spoil the timing
  // of the ready phase checked below.
  capacityScript().pending.at(1).complete(record("waiting", true));
  t.pump();
  t.pump();
  EXPECT_TRUE(shown("shared-capacity-ready"));
  // The ready message is still up after 1.5 s and the sheet has closed by 2.0 s (1.5 s, then 0.1
  // s, then the 0.4 s of settle).
  t.pump(std::chrono::milliseconds(1500));
  EXPECT_FALSE(sheet.done());
  t.pump(std::chrono::milliseconds(100));
  settle();
  ASSERT_TRUE(sheet.done());
  EXPECT_EQ(sheet.get(), (SharedCapacityResult{SharedCapacityChoice::retry, std::nullopt}));
  // Two full intervals pass, so a timer left running would have polled again.
  t.pump(std::chrono::seconds(30));
  EXPECT_EQ(capacityScript().polls.size(), 2u) << "no poll after finishing";
}

TEST_F(RefusalSheetsTest, CapacityPollOutcomes) {
  // The request is gone: closed.
  auto gone = openCapacity(preparing(7));
  t.pump(std::chrono::seconds(15));
  // The answer to the poll is a failure with the code "gone", not a record, and it ends the sheet
  // without any tap.
  answerPoll(0, CapacityAnswer::expected(UserText::of(""), "gone"));
  ASSERT_TRUE(gone.done());
  EXPECT_EQ(gone.get().choice, SharedCapacityChoice::close);

  // Failed with two free: the failed phase offers them.
  capacityScript() = {};
  auto failed = openCapacity(preparing(7));
  t.pump(std::chrono::seconds(15));
  answerPoll(0, record("failed", false, 2));
  EXPECT_TRUE(shown("shared-capacity-failed"));
  EXPECT_EQ(t.textOf(byKey(Key("shared-capacity-title"))),
            "We couldn't add all places: 2 are free now");
  t.tap(byKey(Key("shared-capacity-take")));
  settle();
  // Taking the free places is a retry that carries the count, 2, taken from the poll's
  // availableNow and not from the opening answer, which had 1.
  EXPECT_EQ(failed.get(), (SharedCapacityResult{SharedCapacityChoice::retry, 2}));

  // Cancelling the wait sends one cancel and answers canceled, also while a poll runs.
  capacityScript() = {};
  auto canceled = openCapacity(preparing(7));
  t.pump(std::chrono::seconds(15));
  // The poll sent at 15 s is still open here, so this also covers cancelling while one is in
  // flight.
  t.tap(byKey(Key("shared-capacity-cancel")));
  settle();
  ASSERT_TRUE(canceled.done());
  EXPECT_EQ(canceled.get().choice, SharedCapacityChoice::canceled);
  EXPECT_EQ(capacityScript().cancels, std::vector<int64_t>{7});
  // Completes the poll after its sheet has closed; the "ready" in it must not bring anything back.
  answerPoll(0, record("waiting", true));
  EXPECT_FALSE(shown("shared-capacity-ready")) << "a late poll answer is dropped";
}

TEST_F(RefusalSheetsTest, ALimitedSheetIsDismissibleAndOffersWhatIsFree) {
  // Preparing without a request id: limited, dismissible by the barrier.
  auto limited = openCapacity(preparing(0));
  ASSERT_TRUE(shown("shared-capacity-limited"));
  EXPECT_LE(t.sizeOf(byKey(Key("shared-capacity-limited"))).width, 560);
  // A point near the top left corner, outside the sheet, so the tap lands on the barrier.
  t.tapAt({5, 5});
  settle();
  ASSERT_TRUE(limited.done());
  EXPECT_EQ(limited.get().choice, SharedCapacityChoice::close);

  // Preparing with a request: the barrier does not close it.
  auto held = openCapacity(preparing(7));
  t.tapAt({5, 5});
  settle();
  EXPECT_FALSE(held.done());
  // Closes the held sheet so that the next one opens on a clear screen.
  t.tap(byKey(Key("shared-capacity-cancel")));
  settle();

  // Nothing free: another city is the filled button and nothing can be taken.
  SharedCapacityAnswer full{.code = kSharedCapacityLimited, .capacity = {}};
  auto none = openCapacity(full);
  EXPECT_EQ(t.textOf(byKey(Key("shared-capacity-title"))), tr("shared_capacity_none"));
  EXPECT_FALSE(shown("shared-capacity-take"));
  EXPECT_EQ(kindOf("shared-capacity-other-city"), ButtonKind::filled);
  t.tap(byKey(Key("shared-capacity-other-city")));
  settle();
  EXPECT_EQ(none.get().choice, SharedCapacityChoice::anotherCity);

  // Three free for a caller that cannot take fewer: other city and close, both outlined.
  SharedCapacityAnswer three{.code = kSharedCapacityLimited,
                             .capacity = {.availableNow = 1, .maxAvailable = 3}};
  // The second argument says the caller cannot take fewer, so the take button is missing although
  // places are free.
  auto closeOnly = openCapacity(three, false);
  EXPECT_FALSE(shown("shared-capacity-take"));
  EXPECT_EQ(kindOf("shared-capacity-other-city"), ButtonKind::outlined);
  t.tap(byKey(Key("shared-capacity-close")));
  settle();
  EXPECT_EQ(closeOnly.get().choice, SharedCapacityChoice::close);
}

TEST_F(RefusalSheetsTest, TheTitleNamesTheFailedMethodSoThatAnyMethodAgrees) {
  // The method is a noun of any gender ("Карта", "بطاقة"): the title names it beside its own word.
  const std::vector<std::tuple<const char*, const char*, std::string>> cases = {
      {"ru", "Карта", "Способ оплаты «Карта» недоступен"},
      {"ar", "بطاقة", "طريقة الدفع «" + bidiIsolated("بطاقة") + "» غير متاحة"},
      {"fr", "Carte", "Moyen de paiement « Carte » indisponible"},
      {"es", "Tarjeta", "El método de pago «Tarjeta» no está disponible"},
      {"it", "Carta", "Il metodo di pagamento «Carta» non è disponibile"},
      {"pt", "Cartão", "O método de pagamento «Cartão» não está disponível"},
  };
  for (const auto& [language, method, title] : cases) {
    // Set before the sheet opens, so that its texts are resolved in this language.
    Translations::setLocale(LocaleTag::parse(language));
    auto sheet =
        showGatewayUnavailableSheet(*home, {}, {"stripe_card", method}, std::nullopt, std::nullopt);
    settle();
    EXPECT_EQ(t.textOf(byKey(Key("gateway-sheet-title"))), title) << language;
    // Each sheet is closed before the next language, so the title key matches one sheet at a time.
    t.tap(byKey(Key("gateway-sheet-close")));
    settle();
    EXPECT_TRUE(sheet.done()) << language;
  }
}

// Arabic has separate forms for zero, one and two. English has only one and other, so a count of 0
// gives "k.other" there and "k.zero" in Arabic.
TEST_F(RefusalSheetsTest, PluralKeysFollowTheLanguage) {
  const std::vector<std::tuple<const char*, int64_t, const char*>> cases = {
      {"ar", 0, "k.zero"},  {"ar", 1, "k.one"}, {"ar", 2, "k.two"},
      {"en", 0, "k.other"}, {"en", 1, "k.one"}, {"en", 2, "k.other"},
  };
  for (const auto& [language, count, key] : cases) {
    Translations::setLocale(LocaleTag::parse(language));
    EXPECT_EQ(sharedCapacityPluralKey("k", count), key) << language << " " << count;
  }
}

TEST_F(RefusalSheetsTest, TheHintLoadsEachNewIdAndDropsAReplacedAnswer) {
  std::string pricing = "sh-1";
  // Reads pricing at each call, so changing the string and calling again updates the mounted hint
  // with a new id.
  auto hint = [&] {
    t.pumpWidget(MakeSharedCapacityHint({.pricingId = pricing, .load = scriptedLoad}));
    t.pump();
  };
  hint();
  // A rebuild with the same id must not load again, hence a single entry in loads.
  hint();
  ASSERT_EQ(capacityScript().loads, std::vector<std::string>{"sh-1"});
  pricing = "sh-2";
  hint();
  ASSERT_EQ(capacityScript().loads, (std::vector<std::string>{"sh-1", "sh-2"}));
  // Completed after sh-2 took over. Zero places and a maximum of 0 do have a text, as the table
  // below shows, so an answer that was not dropped would become visible.
  capacityScript().loading.at(0).complete(SharedCapacity{.availableNow = 0, .maxAvailable = 0});
  t.pump();
  EXPECT_FALSE(shown("shared-capacity-hint")) << "the answer for the replaced id is dropped";
  capacityScript().loading.at(1).complete(
      SharedCapacity{.availableNow = 0, .maxAvailable = 5, .canGrow = true});
  t.pump();
  // No estimate is set in the answer, and the text then shows 40.
  EXPECT_EQ(t.textOf(byKey(Key("shared-capacity-hint"))),
            tr("shared_capacity_hint_partial", {{"available", "0"}, {"eta", "40"}}));
  pricing = "";
  hint();
  EXPECT_EQ(capacityScript().loads.size(), 2u) << "an empty id loads nothing and keeps the text";
  EXPECT_TRUE(shown("shared-capacity-hint"));

  // A place free now needs no hint. With none free, a maximum of 0 says so, and a maximum of 3
  // gives a text only when capacity can grow, with the answer's own estimate, here 9.
  const std::vector<std::pair<SharedCapacity, std::optional<std::string>>> texts = {
      {{.availableNow = 1, .maxAvailable = 4}, std::nullopt},
      {{.availableNow = 0, .maxAvailable = 0},
       tr("shared_capacity_hint_max_n.other", {{"count", "0"}})},
      {{.availableNow = 0, .maxAvailable = 3, .canGrow = false}, std::nullopt},
      {{.availableNow = 0, .maxAvailable = 3, .etaMinutes = 9, .canGrow = true},
       tr("shared_capacity_hint_partial", {{"available", "0"}, {"eta", "9"}})},
  };
  for (const auto& [capacity, text] : texts) {
    EXPECT_EQ(sharedCapacityHintText(capacity), text) << capacity.maxAvailable;
  }
}

}  // namespace
}  // namespace quelvo::testing
