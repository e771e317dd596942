// The checkout card of a tested route: its money and offer rules as tables, and the card inside
// the real purchase page against the fake backend (layout, the direct switch, the actions that
// close the page, the exit-only dialog after the page went away, the page's trial side).
#include "features/nopay/checkout/nopay_checkout_card.h"

#include <nlohmann/json.hpp>

#include "fakes/fake_backend.h"
#include "features/nopay/checkout/nopay_checkout.h"
#include "features/nopay/flow_b/nopay_quiz_records.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/ui/nopay_tr.h"
#include "nopay_screens/nopay_screens_fixture.h"
#include "pages/purchase/subscription_page.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/my_api.h"
#include "services/my_api/package_list_api.h"
#include "utils/catalog_price.h"
#include "widgets/buttons/location_tile.h"
#include "widgets/route.h"

namespace quelvo::testing {
namespace {

using Action = NopayCheckoutAction;

// Builds one catalogue price. The shared quote exists only when shared is given and takes the same
// currency, so available has no effect without it.
Pricing price(std::string term, std::string period, std::string amount,
              std::string currency = "USD", std::optional<std::string> shared = std::nullopt,
              bool available = true) {
  Pricing p;
  // Read before term and period are moved from below. For "1" and "month" the id is "1month" and
  // the pricing id "p-1month".
  p.id = term + period;
  p.price = amount;
  p.currency = currency;
  p.term = std::move(term);
  p.period = std::move(period);
  p.pricingId = "p-" + p.id;
  if (shared) {
    SharedVpnQuote q;
    q.price = *shared;
    q.currency = currency;
    q.available = available;
    p.sharedVpn = q;
  }
  return p;
}

// A missing argument gives nullopt, which keeps it apart from one that is present but empty.
std::optional<std::string> arg(const NopaySharedExitOffer& offer, const std::string& name) {
  for (const auto& [k, v] : offer.args) {
    if (k == name) return v;
  }
  return std::nullopt;
}

VpnPackage package(const std::string& id, std::vector<Pricing> prices) {
  VpnPackage p;
  p.id = id;
  p.names = {{"en", "Berlin"}};
  p.pricing = std::move(prices);
  p.ready = 1;
  return p;
}

// A tested pair: an entry in Moscow in front of Berlin, with the exit alone and local direct.
NopayOrderPlan pairPlan() {
  // The exit is filled in first and the pair starts as a copy of it, so both share country and
  // city. The pair then replaces the package (101 becomes 301) and sets its quantity to 2, while
  // exitOnly keeps its own copy of the exit.
  NopayOrderPlan exit;
  exit.package = package("101", {price("1", "month", "5.00", "USD", "2.00")});
  exit.countryCode = "DE";
  exit.countryName = "Germany";
  exit.cityName = "Berlin";
  NopayOrderPlan plan = exit;
  plan.pair = true;
  plan.quantity = 2;
  plan.package = package("301", {price("1", "month", "9.00")});
  plan.entryCityName = "Moscow";
  // A direct country is offered but switched off; singlePlan has the same country switched on.
  plan.direct = CarryoverDirect{"RU", false};
  plan.exitOnly = std::make_shared<const NopayOrderPlan>(exit);
  return plan;
}

NopayOrderPlan singlePlan() {
  // The exit is copied before the temporary pair is destroyed, so the result does not depend on
  // that pair's lifetime.
  NopayOrderPlan plan = *pairPlan().exitOnly;
  plan.direct = CarryoverDirect{"RU", true};
  return plan;
}

TEST(NopayCheckoutMoney, CurrenciesAndSharedPrices) {
  // Currency is trimmed and its case ignored. Dollars, or a blank currency, put the sign in front;
  // others follow the amount in capitals. The amount is left as given, so "4.5" is not padded to
  // two decimals.
  const std::vector<std::tuple<std::string, std::string, std::string>> money = {
      {"12", " usd ", "$12"},
      {"12", "", "$12"},
      {"12", "eur", "12 EUR"},
      {"4.5", " rub", "4.5 RUB"}};
  for (const auto& [amount, currency, shown] : money) {
    EXPECT_EQ(NopayCheckoutCard::_formatMoney(amount, currency), shown) << "[" << currency << "]";
  }
  // Trailing zeros are dropped only after a decimal point: "48.00" becomes "48" while "100" keeps
  // its zeros. A point left at the end goes too, and text that is no number comes back unchanged.
  const std::vector<std::pair<std::string, std::string>> shared = {
      {"48.00", "48"}, {" 4.50 ", "4.5"}, {"100", "100"},
      {"12.", "12"},   {"0.0", "0"},      {"n/a", "n/a"}};
  for (const auto& [text, shown] : shared) EXPECT_EQ(formatSharedCatalogPrice(text), shown) << text;
}

TEST(NopayCheckoutMoney, TheSharedExitOfferReadsTheAvailableQuotes) {
  struct Case {
    const char* name;
    std::vector<Pricing> prices;
    std::optional<std::string> key;  // none: no offer
    std::vector<std::pair<std::string, std::string>> args;
  };
  // With both a yearly and a monthly quote, "from" is the yearly price over twelve with two
  // decimals: 48.00 / 12 gives "$4.00" and 36.00 / 12 gives "3.00 EUR". With a single usable quote
  // the monthly key is chosen and the quote's own price is shown undivided, so 9.00 for three
  // months gives "$9". Unavailable, blank and zero quotes do not count.
  const std::vector<Case> cases = {
      {"month and year",
       {price("1", "year", "60", "USD", "48.00"), price("1", "month", "6", "USD", "4.99")},
       "shared_exit_offer",
       {{"from", "$4.00"}, {"year", "$48"}, {"month", "$4.99"}}},
      {"twelve months count as a year",
       {price("12", "month", "50", "eur", "36.00"), price("1", "month", "5", "eur", "3.50")},
       "shared_exit_offer",
       {{"from", "3.00 EUR"}, {"year", "36 EUR"}, {"month", "3.5 EUR"}}},
      {"a single 3-month quote",
       {price("3", "month", "15", "USD", "9.00")},
       "shared_exit_offer_monthly",
       {{"month", "$9"}}},
      {"unavailable and blank quotes are ignored",
       {price("1", "month", "6", "USD", "4.00", false), price("1", "year", "60", "USD", "  "),
        price("6", "month", "30", "USD", "20.00")},
       "shared_exit_offer_monthly",
       {{"month", "$20"}}},
      {"a term that is no number is one month",
       {price("x", "month", "6", "USD", "5.00"), price("1", "year", "60", "USD", "0")},
       "shared_exit_offer_monthly",
       {{"month", "$5"}}},
      {"no shared quote at all", {price("1", "month", "6")}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const auto offer = nopaySharedExitOfferFrom(c.prices);
    // Presence has to agree before the offer is read; a row that expects none stops at the next
    // line.
    ASSERT_EQ(offer.has_value(), c.key.has_value()) << c.name;
    if (!offer) continue;
    EXPECT_EQ(offer->key, *c.key) << c.name;
    // The lookup by name below would miss an extra argument, so the number of arguments is checked
    // as well.
    EXPECT_EQ(offer->args.size(), c.args.size()) << c.name;
    for (const auto& [k, v] : c.args) EXPECT_EQ(arg(*offer, k), v) << c.name << " " << k;
    EXPECT_EQ(offer->text, tr4(offer->key, offer->args)) << c.name;
  }
}

// The one row of the card and of the page after payment, read from the tile it builds.
TEST(NopayCheckoutRow, TheRouteRowFollowsThePlan) {
  // The entry city is set even when pair is false, so a single without an entry line proves that
  // the pair flag decides and not an empty city.
  auto plan = [](std::string code, std::string country, std::string city, bool pair) {
    NopayOrderPlan p;
    p.countryCode = std::move(code);
    p.countryName = std::move(country);
    p.cityName = std::move(city);
    p.pair = pair;
    p.entryCityName = "Moscow";
    return p;
  };
  using Opt = std::optional<std::string>;
  struct Case {
    const char* name;
    NopayOrderPlan plan;
    bool direct;
    NopayRouteRowOptions options;
    std::string title;
    Opt subtitle, detail, note, flag;
  };
  const std::string entry = npTr("row_entry", {{"city", "Moscow"}});
  // The flag code needs exactly two letters and is lower-cased: "DE" gives "de", while "DEU" and
  // "D1" give none. Empty texts become absent fields, not blank lines, and the fallback title is
  // used only when the plan has no country name: "Germany" wins over "Netherlands" in the first
  // row.
  const std::vector<Case> cases = {
      {"a pair: the entry's city, the flag lower-cased, the note",
       plan("DE", "Germany", "Berlin", true),
       true,
       {.key = Key("k"), .fallbackTitle = "Netherlands", .note = "until 12:30"},
       "Germany",
       "Berlin",
       entry,
       "until 12:30",
       "de"},
      {"a single: no entry; no city, no subtitle",
       plan("nl", "Netherlands", "", false),
       false,
       {.key = Key("k")},
       "Netherlands",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       "nl"},
      {"no country name: the fallback title; a three-letter code: no flag code",
       plan("DEU", "", "Berlin", false),
       false,
       {.key = Key("k"), .fallbackTitle = "Germany"},
       "Germany",
       "Berlin",
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"a code with a digit: no flag code; a pair without an entry city: no detail",
       [&] {
         NopayOrderPlan p = plan("D1", "Germany", "Berlin", true);
         p.entryCityName.clear();
         return p;
       }(),
       false,
       {.key = Key("k")},
       "Germany",
       "Berlin",
       std::nullopt,
       std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tester for each row, so the search by type cannot find a tile from the row before.
    WidgetTester t;
    t.pumpWidget(NopayRouteRow(c.plan, c.direct, c.options));
    // The tile's options are compared directly, which tells an absent field from one that is
    // merely drawn empty.
    const auto* tile = dynamic_cast<const LocationTileWidget*>(
        t.find(byType<LocationTileWidget>())->widget().get());
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->o.title, c.title);
    EXPECT_EQ(tile->o.subtitle, c.subtitle);
    EXPECT_EQ(tile->o.detail, c.detail);
    EXPECT_EQ(tile->o.note, c.note);
    EXPECT_EQ(tile->o.countryCode, c.flag);
    // The split mark follows the argument passed to the row, not the plan's own direct choice;
    // these plans have none set.
    EXPECT_EQ(tile->o.showSplit, c.direct);
    EXPECT_FALSE(tile->o.onPressed) << "the row only shows the route";
  }
}

TEST(NopayCheckoutMoney, TheOfferNeedsAPairWithItsExitOffTheSharedTab) {
  // The three price sources differ on purpose: 1.50 on the page, 1.75 in the context and 2.00 in
  // the exit package. The month shown therefore tells which source was used.
  const std::vector<Pricing> pagePrices = {price("1", "month", "6", "USD", "1.50")};
  const std::vector<Pricing> contextPrices = {price("1", "month", "6", "USD", "1.75")};
  struct Case {
    const char* name;
    NopayOrderPlan plan;
    bool allowed;
    bool shared;
    bool pagePricing;
    bool contextPricing;
    std::optional<std::string> month;
  };
  NopayOrderPlan noExit = pairPlan();
  noExit.exitOnly.reset();
  // The first three rows take the sources away one at a time to show their order. The last four
  // each remove one condition while better prices are still at hand, so a missing offer cannot be
  // blamed on missing prices.
  const std::vector<Case> cases = {
      {"page prices first", pairPlan(), true, false, true, true, "$1.5"},
      {"then the context's exit prices", pairPlan(), true, false, false, true, "$1.75"},
      {"then the exit package's", pairPlan(), true, false, false, false, "$2"},
      {"the ordinary layout", pairPlan(), false, false, true, true, std::nullopt},
      {"the shared tab", pairPlan(), true, true, true, true, std::nullopt},
      {"a single", singlePlan(), true, false, true, true, std::nullopt},
      {"a pair without its exit", noExit, true, false, true, true, std::nullopt},
  };
  for (const auto& c : cases) {
    auto ctx = std::make_shared<NopayCheckoutContext>();
    ctx->plan = c.plan;
    ctx->shared = c.shared;
    if (c.contextPricing) ctx->exitPricing = contextPrices;
    // The card is not mounted here; the rule is called directly and reads only the card's own
    // fields and its context.
    NopayCheckoutCard card;
    card.context = ctx;
    card.sharedExitAllowed = c.allowed;
    if (c.pagePricing) card.sharedExitPricing = pagePrices;
    const auto offer = card._sharedExitOffer();
    ASSERT_EQ(offer.has_value(), c.month.has_value()) << c.name;
    if (offer) {
      EXPECT_EQ(arg(*offer, "month"), c.month) << c.name;
    }
  }
}

// Set as the access token in SetUp, so the page opens signed in unless a test removes it.
constexpr const char* kBuyer = "token-of-the-buyer";

// Opens the real purchase page with a checkout context. The context is how card and test talk: the
// card writes the user's action into it and the test reads it after the page has closed. The
// engine, the tester and the page to open from belong to the base fixture.
class NopayCheckoutCardTest : public NopayScreensTest {
 protected:
  void SetUp() override {
    NopayScreensTest::SetUp();
    tester.setSize({480, 1400});
    MyAPI::resetForTest();
    PackageListApi::resetForTest();
    ApiBackoff::resetInstanceForTest([] { return 0.5; });
    backend = fakes::FakeBackend::started();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    backend->setFallback([](const fakes::FakeRequest&) { return fakes::FakeResponse::success(); });
    MyAPI::_setAccessToken(std::string(kBuyer));
    // Keeps just the event that marks the start of a checkout attempt, which tells the tests that
    // paying got past the checks before the order.
    ClientDiagnostics::observers().observeEvent = [this](std::string_view name,
                                                         const nlohmann::ordered_json& props) {
      if (name == "checkout_attempt_started") attempts.push_back(props);
    };
  }
  void TearDown() override {
    // The observer captures this fixture, so it is cleared before anything else is taken down.
    ClientDiagnostics::observers().observeEvent = nullptr;
    // Replaces the page with an empty box while the backend still exists, because the widgets may
    // use it through the base address hook.
    tester.pumpWidget(SizedBox(0, 0));
    backend.reset();
    PackageListApi::resetForTest();
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest();
    NopayScreensTest::TearDown();
  }

  // Scripts the account's checkout country. It must be called before open(), which already waits
  // for the payment methods to load; an empty code stands for an account with no known country.
  void country(const std::string& code) {
    backend->on("GET", "/account/info",
                fakes::FakeResponse::success({{"email", "a@b.cd"}, {"checkout_country", code}}));
  }
  std::shared_ptr<NopayCheckoutContext> context(NopayOrderPlan plan) {
    auto ctx = std::make_shared<NopayCheckoutContext>();
    ctx->plan = std::move(plan);
    ctx->engine = engine.get();
    ctx->trial = true;
    // The live switch starts from the plan: on for singlePlan, off for pairPlan and off when the
    // plan has no direct choice. Later changes to the plan do not reach it.
    ctx->direct.setValue(ctx->plan.direct && ctx->plan.direct->on);
    ctx->onDirectChanged = [this](bool on) { directChanges.push_back(on); };
    return ctx;
  }
  // The page as the keep flow opens it, with a route the card is to replace.
  Task<bool> open(std::shared_ptr<NopayCheckoutContext> ctx) {
    SubscriptionPageInputs in;
    in.package = ctx->plan.package;
    in.countryId = "g-de";
    in.cityId = "Berlin";
    in.selectedRoute = {{"Berlin", "Germany", "de"}};
    // Moved last, after the package has been read from it. The caller keeps its own shared pointer
    // and reads the action from that.
    in.nopayCheckout = std::move(ctx);
    // The task ends when the page closes, not when it opens, so it is returned unfinished and
    // later given to closed().
    auto task = subscriptionPageSeams().open(page, std::move(in));
    settleLoaded();
    return task;
  }
  // The page's loads go over loopback: run the loop until its payment methods came back.
  void settleLoaded() {
    runMainLoopUntil([this] {
      settle();
      return !tester.findAll(byKeyPrefix("web-method-")).empty();
    });
  }
  bool shown(const std::string& key) const { return tester.exists(byKey(Key(key))); }
  void tap(const std::string& key) {
    tester.tap(byKey(Key(key)));
    settle();
  }
  // Waits for the page to close and only then reads the result. False is expected in every use
  // here, since none of these tests completes a purchase; the choice the user made is in the
  // context's action.
  void closed(const Task<bool>& task) {
    ASSERT_TRUE(runMainLoopUntil([&] {
      settle();
      return task.done();
    })) << "the page did not close";
    EXPECT_FALSE(task.get());
  }

  std::unique_ptr<fakes::FakeBackend> backend;
  std::vector<bool> directChanges;
  std::vector<nlohmann::ordered_json> attempts;
};

TEST_F(NopayCheckoutCardTest, APairShowsTheCardInPlaceOfTheBannerAndTogglesDirect) {
  NopayHomeView view;
  view.entryHome = true;
  engine->setView(view);
  auto ctx = context(pairPlan());
  auto task = open(ctx);
  ASSERT_TRUE(shown("nopay-checkout-card"));
  EXPECT_FALSE(tester.exists(byTypeName("PurchaseRouteBanner")));
  EXPECT_FALSE(shown("purchase-location"));
  EXPECT_FALSE(tester.exists(byTypeName("PromoCodeField"))) << "no promo field for a pair";
  // The card has to stand above the tabs, so its top edge must be the smaller one.
  EXPECT_LT(tester.rectOf(byKey(Key("nopay-checkout-card"))).top(),
            tester.rectOf(byKey(Key("web-tab-subscribe"))).top());
  EXPECT_TRUE(tester.exists(byText(npTr("row_entry", {{"city", "Moscow"}}), true)));
  EXPECT_EQ(tester.textOf(byKey(Key("nopay-checkout-pair"))), tr4("pair_two"));
  EXPECT_TRUE(shown("nopay-checkout-exit-only"));
  EXPECT_TRUE(shown("nopay-checkout-shared-exit")) << "the page's in-app checkout allows it";
  // The pair's direct choice starts off, so the split mark must be missing now for its appearance
  // after the tap to mean anything.
  EXPECT_FALSE(tester.exists(byKey(Key("location-tile-split"))));

  // The row and the switch inside it are tapped in turn. Each must toggle exactly once: a tap on
  // the switch that also reached the row would turn the value back and add a third callback.
  tap("nopay-checkout-direct");
  EXPECT_TRUE(ctx->direct.value());
  EXPECT_TRUE(tester.exists(byKey(Key("location-tile-split")))) << "the row rebuilt";
  EXPECT_TRUE(tester.exists(byText(tr("best_location_home_note", {{"country", "Russia"}}))));
  tap("nopay-checkout-direct-switch");
  EXPECT_FALSE(ctx->direct.value());
  EXPECT_EQ(directChanges, (std::vector<bool>{true, false}));
  const auto toggles = events("nopay_ru_direct_toggled");
  ASSERT_EQ(toggles.size(), 2u);
  // The whole JSON text is compared, so an added property or a changed key order fails too.
  EXPECT_EQ(toggles[0].dump(), R"({"direct_country":"RU","on":true,"place":"checkout"})");
  EXPECT_EQ(toggles[1].dump(), R"({"direct_country":"RU","on":false,"place":"checkout"})");
  EXPECT_FALSE(task.done()) << "the switch leaves the page open";
  EXPECT_EQ(ctx->action, Action::none);
}

TEST_F(NopayCheckoutCardTest, ASingleShowsNeitherPairTextsNorOffer) {
  auto ctx = context(singlePlan());
  auto task = open(ctx);
  ASSERT_TRUE(shown("nopay-checkout-card"));
  // These three parts belong to a pair. The promo field checked at the end is the reverse: a
  // single has it and a pair does not.
  for (const char* key :
       {"nopay-checkout-pair", "nopay-checkout-exit-only", "nopay-checkout-shared-exit"}) {
    EXPECT_FALSE(shown(key)) << key;
  }
  EXPECT_TRUE(tester.exists(byKey(Key("location-tile-split")))) << "the plan's direct is on";
  EXPECT_TRUE(tester.exists(byTypeName("PromoCodeField")));
}

TEST_F(NopayCheckoutCardTest, EachChoiceSetsItsActionAndClosesThePage) {
  const std::vector<std::pair<std::string, Action>> cases = {
      {"nopay-checkout-change", Action::change},
      {"nopay-checkout-shared-exit", Action::sharedExitOnly}};
  for (const auto& [key, action] : cases) {
    // A new context for each choice, since the action stays in the context after its page has
    // closed.
    auto ctx = context(pairPlan());
    auto task = open(ctx);
    tap(key);
    closed(task);
    EXPECT_EQ(ctx->action, action) << key;
  }
}

TEST_F(NopayCheckoutCardTest, TakingTheExitAloneActsOnlyWhileTheCardShows) {
  NopayHomeView view;
  // With this quiz answer and the store prices the card says "pair_two_chosen" with $9 and $5,
  // where the earlier test without them gets the plain "pair_two".
  view.bc = std::make_shared<NopayBcView>(
      NopayBcView{.answers = NopayQuizAnswers{.entry = NopayQuizEntry::yes}});
  view.prices = NopayPriceStrings{.inputs = {.storeOne = "$5", .storePair = "$9"}};
  view.prices->inputs.hint.route = NopayPriceRoute::store;
  engine->setView(view);

  auto shownCtx = context(pairPlan());
  auto shownPage = open(shownCtx);
  EXPECT_EQ(tester.textOf(byKey(Key("nopay-checkout-pair"))),
            tr4("pair_two_chosen", {{"pair", "$9"}, {"one", "$5"}}));
  tap("nopay-checkout-exit-only");
  // The first tap only opens a dialog; the action is set on confirming. Keeping both is tried
  // first on the same page, which must stay open and unchanged so that the dialog can be opened
  // again.
  ASSERT_TRUE(shown("nopay-checkout-exit-only-dialog"));
  EXPECT_TRUE(tester.exists(byText(tr4("only_one_warning_chosen", {{"price", "$5"}}))));
  tap("nopay-checkout-exit-only-keep");
  EXPECT_FALSE(shown("nopay-checkout-exit-only-dialog"));
  EXPECT_EQ(shownCtx->action, Action::none) << "keeping both changes nothing";
  EXPECT_FALSE(shownPage.done());
  tap("nopay-checkout-exit-only");
  tap("nopay-checkout-exit-only-confirm");
  closed(shownPage);
  EXPECT_EQ(shownCtx->action, Action::exitOnly);

  auto goneCtx = context(pairPlan());
  auto gonePage = open(goneCtx);
  tap("nopay-checkout-exit-only");
  ASSERT_TRUE(shown("nopay-checkout-exit-only-dialog"));
  // The page goes away beneath the dialog.
  Element* card = tester.find(byKey(Key("nopay-checkout-card")));
  ASSERT_NE(card, nullptr);
  // The card's own element leads to the purchase route. The dialog is a separate route above it,
  // so popping the top one would close the wrong one.
  Route* purchase = routeOf(*card);
  ASSERT_NE(purchase, nullptr);
  EXPECT_EQ(purchase->name(), kSubscriptionPageRoute);
  // Removes the page from below the dialog and ends its task with false. The dialog stays up, so
  // its confirm button can still be tapped.
  purchase->navigator()->removeRoute(*purchase, std::any(false));
  settle();
  EXPECT_FALSE(shown("nopay-checkout-card"));
  // The page has already reported its result, so this late confirmation must neither set an action
  // nor act on whatever is now on top.
  tap("nopay-checkout-exit-only-confirm");
  closed(gonePage);
  EXPECT_EQ(goneCtx->action, Action::none);
}

TEST_F(NopayCheckoutCardTest, ThePageSeedsItsCountryNotesPayssionAndReportsTheTrial) {
  NopayHomeView view;
  // Lower case here while the plan's direct country is "RU"; the page still has to find the
  // methods of that country.
  view.directCountry = "ru";
  engine->setView(view);
  // The account's country is unknown: the method order keeps the trial's seed.
  country("");
  auto ctx = context(singlePlan());
  // Set against the page's default on purpose: the page must still open on paying once, which the
  // quantity field below shows.
  ctx->oneTime = false;
  auto task = open(ctx);
  EXPECT_TRUE(shown("web-method-payssion_sbp_ru")) << "methods of the seeded country";
  EXPECT_TRUE(shown("nopay-checkout-rub-note"));
  // It opens on paying once, as every checkout does; the user chooses auto-renewal.
  EXPECT_TRUE(shown("purchase-quantity"));
  tap("web-tab-subscribe");
  // The order is refused so that the checkout goes no further; the attempt event is all this test
  // needs.
  backend->on("POST", "/orders/create",
              fakes::FakeResponse::json(400, {{"status", "error"}, {"message", "refused"}}));
  tap("purchase-pay");
  ASSERT_TRUE(runMainLoopUntil([&] {
    settle();
    return !attempts.empty();
  }));
  // The false default makes a missing property fail like a wrong one. The trial flag comes from
  // the context, the subscribe flag from the tab tapped above.
  EXPECT_EQ(attempts.front().value("trial", false), true);
  EXPECT_EQ(attempts.front().value("subscribe", false), true);
}

TEST_F(NopayCheckoutCardTest, AGuestPaysOnlyAfterTheCheckoutSignedIn) {
  backend->on("POST", "/orders/create",
              fakes::FakeResponse::json(400, {{"status", "error"}, {"message", "refused"}}));
  for (const bool signsIn : {false, true}) {
    // Both rounds share the fixture, so events and the token are reset to let each one start as a
    // guest.
    attempts.clear();
    MyAPI::_setAccessToken(std::nullopt);
    auto ctx = context(singlePlan());
    int asked = 0;
    bool pageGiven = false;
    // The callback refers to locals of this round, which is why the page has to be closed before
    // the round ends.
    ctx->onSignIn = [&asked, &pageGiven, signsIn](NopayFlowContext at) {
      ++asked;
      pageGiven = at.mounted();
      // An empty scope means that the user did not sign in; the page must then stay open without
      // starting an attempt.
      if (!signsIn) return readyTask(std::optional<AccountRequestScope>());
      // The token goes in before the scope is captured, so that the scope belongs to the signed-in
      // buyer and not to the guest.
      MyAPI::_setAccessToken(std::string(kBuyer));
      return readyTask(std::optional<AccountRequestScope>(MyAPI::captureAccountRequestScope()));
    };
    auto task = open(ctx);
    tap("purchase-pay");
    // The sign-in is asked at once; only a signed-in checkout goes on to order.
    EXPECT_EQ(asked, 1) << signsIn;
    EXPECT_TRUE(pageGiven) << "the page's own context";
    if (signsIn) {
      EXPECT_TRUE(runMainLoopUntil([&] {
        settle();
        return !attempts.empty();
      }));
    } else {
      // There is no event to wait for when the sign-in was given up, so the loop is only settled
      // before the count is checked.
      settle();
    }
    EXPECT_EQ(attempts.size(), signsIn ? 1u : 0u) << signsIn;
    tap("purchase-back");
    closed(task);
  }
}

TEST_F(NopayCheckoutCardTest, OtherMethodsShowNoCurrencyNote) {
  country("DE");
  auto ctx = context(singlePlan());
  // Cleared in the plan after context() has read it. With no direct country and an account in DE,
  // nothing leads the page to the rouble methods.
  ctx->plan.direct.reset();
  auto task = open(ctx);
  ASSERT_TRUE(runMainLoopUntil([&] {
    settle();
    return !tester.findAll(byKeyPrefix("web-method-")).empty();
  }));
  EXPECT_FALSE(shown("nopay-checkout-rub-note"));
  EXPECT_FALSE(shown("nopay-checkout-direct")) << "no direct choice, no note";
}

TEST_F(NopayCheckoutCardTest, ASyntheticPackageTakesTheCataloguePrices) {
  VpnCountry de;
  de.id = "g-de";
  // The catalogue prices differ from the synthetic ones set below, 8.50 against 7 for the pair and
  // 5.00 against 4 for the exit, so a price that was not replaced would show.
  de.packages = {package("101", {price("1", "month", "5.00", "USD", "2.00"),
                                 price("12", "month", "48.00", "USD", "20.00")}),
                 package("301", {price("1", "month", "8.50")})};
  backend->on("GET", "/packages/full-list",
              fakes::FakeResponse::success(
                  nlohmann::json::array({nlohmann::json::parse(de.toJson().dump())})));
  // The order of the JSON steps above matters less than their type: the country is written to text
  // and parsed again so that it enters the array as plain nlohmann::json.
  NopayOrderPlan plan = pairPlan();
  Pricing synth = price("1", "month", "7");
  // The "nopay_synth_" id marks a price that is not from the catalogue; pair and exit both get
  // one, so both have to be looked up by package id.
  synth.pricingId = "nopay_synth_301_1";
  plan.package.pricing = {synth};
  // exitOnly points to a const plan, so the exit is copied, changed and put back as a new object.
  NopayOrderPlan exit = *plan.exitOnly;
  Pricing exitSynth = price("1", "month", "4");
  exitSynth.pricingId = "nopay_synth_101_1";
  exit.package.pricing = {exitSynth};
  plan.exitOnly = std::make_shared<const NopayOrderPlan>(exit);
  auto ctx = context(plan);
  auto task = open(ctx);
  // open() only waits for the payment methods. The exit's prices arrive with the catalogue, which
  // may come later, so they are awaited separately.
  ASSERT_TRUE(runMainLoopUntil([&] {
    settle();
    return ctx->exitPricing.has_value();
  }));
  ASSERT_EQ(ctx->exitPricing->size(), 2u);
  // The exit's prices keep the catalogue's order, so the twelve-month one is last. 48.00 is its
  // full price; its shared quote is 20.00.
  EXPECT_EQ(ctx->exitPricing->back().price, "48.00");
  EXPECT_TRUE(tester.exists(byText("8.50 USD", true))) << "the page's own real price";
  // Twelve months count as the year: 20.00 / 12 is 1.666..., shown as "$1.67", beside "$20" for
  // the year and "$2" for the month.
  EXPECT_TRUE(tester.exists(byText(
      tr4("shared_exit_offer", {{"from", "$1.67"}, {"year", "$20"}, {"month", "$2"}}), true)));
}

}  // namespace
}  // namespace quelvo::testing
