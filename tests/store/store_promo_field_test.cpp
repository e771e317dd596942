// The store promo field on the fake backend: applying a code against a fake store holding a
// promotional offer, the refusals that search plans, a changed account dropping the answer, the
// shared confirmation, and the desktop's empty catalogue.
#include "widgets/checkout/store_promo_field.h"

#include "../telemetry/telemetry_fixture.h"
#include "fake/fake_platform.h"
#include "fake/fake_store_client.h"
#include "foundation/app_id.h"
#include "localization/translations.h"
#include "services/my_purch/my_purch.h"
#include "testing/widget_tester.h"

namespace quelvo::testing {
namespace {

using fake::FakeStoreClient;
using fakes::FakeResponse;

// The field, the fake store and the backend's answers all use this id; an offer is found when they
// agree on it.
const std::string kMonth = std::string(kAppId) + ".subscription.month";

// Each list keeps one callback's calls in order, so back() is the latest state. An empty entry in
// offers means that the field reported having no offer.
struct FieldSeen {
  std::vector<StoreOfferRef> offers;
  std::vector<bool> pending;
  std::vector<std::string> codes;
  std::vector<nlohmann::json> picked;
};

// Runs the field against the fake backend with account "42" signed in. A test calls withStore()
// when it needs a store; without it there is no catalogue.
class StorePromoFieldTest : public TelemetryTest {
 protected:
  void SetUp() override {
    TelemetryTest::SetUp();
    MyPurch::resetForTest();
    signIn("42");
  }
  void TearDown() override {
    // Replaces the field while the backend and the purchase state it may use are still there; only
    // then are they reset.
    t.pumpWidget(SizedBox(0, 0));
    MyPurch::resetForTest();
    TelemetryTest::TearDown();
  }

  // A store holding the month subscription with its "spring" discount.
  void withStore() {
    auto store = std::make_shared<FakeStoreClient>();
    // The discount needs a cheaper first phase, one month at $0.99, in front of the regular phase;
    // with a single phase it would be a plain base plan.
    auto discount = FakeStoreClient::basePlan("P1M");
    discount.offerId = "spring";
    discount.pricingPhases.insert(
        discount.pricingPhases.begin(),
        FakeStoreClient::phase("P1M", 990000, StoreRecurrenceMode::finite, 1));
    store->entries =
        FakeStoreClient::playSubscription(kMonth, {FakeStoreClient::basePlan("P1M"), discount});
    platform.registry.provide<StoreClient>(store);
  }

  // The callbacks capture this fixture, so the field must be gone before the fixture is. Tests add
  // tier, blockedNote, confirmShared or onPlanPicked to what is returned.
  StorePromoFieldOptions options() {
    StorePromoFieldOptions o;
    o.productId = kMonth;
    o.pricingId = "7";
    o.onOffer = [this](StoreOfferRef offer) { seen.offers.push_back(std::move(offer)); };
    o.onPendingChanged = [this](bool p) { seen.pending.push_back(p); };
    o.onCodeChanged = [this](const std::string& c) { seen.codes.push_back(c); };
    return o;
  }
  void mount(StorePromoFieldOptions o) {
    t.pumpWidget(MakeStorePromoField(std::move(o)));
    t.pump();
  }
  void answerOffer(nlohmann::json data) {
    backend->on("POST", "/promocodes/store-offer", FakeResponse::success(std::move(data)));
  }
  // Types the code, taps apply and waits until the field is no longer busy.
  void apply(const std::string& code) {
    t.enterText(Key("promo-code"), code);
    t.pump();
    t.tap(Key("promo-apply"));
    t.pump();
    // The button's label is the sign of being busy: it reads promo_checking during a request and
    // promo_apply again afterwards. A failed ASSERT leaves this helper, not the calling test.
    ASSERT_TRUE(until([&] {
      t.pump();
      return t.textOf(Key("promo-apply")) == tr("promo_apply");
    }));
  }
  // An absent message reads as empty text, so comparing with "" checks that none is shown.
  std::string message() const {
    return t.exists(Key("promo-message")) ? t.textOf(Key("promo-message")) : "";
  }
  size_t storeOfferCalls() const { return backend->requests("/promocodes/store-offer").size(); }

  fake::FakePlatform platform;
  WidgetTester t{&clock};
  // Declared after t and therefore destroyed before it; TearDown has already taken the field,
  // whose callbacks write here, off the tree.
  FieldSeen seen;
};

TEST_F(StorePromoFieldTest, AnAppliedOfferIsWithdrawnByTheNextEdit) {
  withStore();
  answerOffer({{"product_id", kMonth}, {"base_plan_id", "base"}, {"offer_id", "spring"}});
  mount(options());
  apply("spring10");
  ASSERT_FALSE(seen.offers.empty());
  ASSERT_TRUE(seen.offers.back());
  EXPECT_EQ(seen.offers.back()->offerId, "spring");
  // The code was typed as "spring10": the field hands it on in capitals and sends the same form to
  // the backend.
  EXPECT_EQ(seen.codes.back(), "SPRING10");
  EXPECT_FALSE(seen.pending.back());
  EXPECT_TRUE(t.exists(Key("promo-store-price")));
  const auto body = backend->requests("/promocodes/store-offer").at(0).json();
  EXPECT_EQ(body["code"], "SPRING10");
  EXPECT_EQ(body["platform"], "google");
  EXPECT_EQ(body["environment"], "production");

  // Removing one character is enough. The offer belonged to the full code, so the field reports an
  // empty offer, hides the price and is pending again until the new code is applied.
  t.enterText(Key("promo-code"), "spring1");
  t.pump();
  EXPECT_FALSE(seen.offers.back());
  EXPECT_TRUE(seen.pending.back());
  EXPECT_FALSE(t.exists(Key("promo-store-price")));
  EXPECT_EQ(message(), "");
}

TEST_F(StorePromoFieldTest, AnAnswerWithoutAProductIsLookedUpUnderTheFieldsProduct) {
  withStore();
  // The answer has no product_id, so the look-up has to use the productId from the options.
  answerOffer({{"base_plan_id", "base"}, {"offer_id", "spring"}});
  mount(options());
  apply("SPRING10");
  ASSERT_TRUE(seen.offers.back());
  EXPECT_EQ(seen.offers.back()->id(), kMonth);
}

TEST_F(StorePromoFieldTest, ABlankCodeOrABlockedNoteKeepsApplyDisabled) {
  mount(options());
  // Spaces alone count as no code.
  t.enterText(Key("promo-code"), "   ");
  t.pump();
  EXPECT_FALSE(t.isEnabled(Key("promo-apply")));
  auto blocked = options();
  blocked.blockedNote = tr("promo_cart_unsupported");
  mount(blocked);
  t.enterText(Key("promo-code"), "SPRING10");
  t.pump();
  EXPECT_FALSE(t.isEnabled(Key("promo-apply")));
  EXPECT_EQ(t.textOf(Key("promo-blocked-note")), tr("promo_cart_unsupported"));
  // Taps the disabled button all the same and lets pending work finish, so that a request sent by
  // mistake would show up in the count.
  t.tap(Key("promo-apply"));
  settle();
  EXPECT_EQ(storeOfferCalls(), 0u);
}

TEST_F(StorePromoFieldTest, PlanRefusalsSearchPlansOthersDoNot) {
  backend->on(
      "POST", "/promocodes/plans",
      FakeResponse::success(nlohmann::json::array({{{"months", 3}, {"mode", "subscription"}}})));
  // picker tells whether the page takes a picked plan, searches how many plan requests are
  // expected, and listed whether the found plan is shown.
  struct Case {
    const char* code;
    bool picker;
    size_t searches;
    bool listed;
    const char* text;  // the refusal's translation (an unlisted code reads as unavailable)
  };
  // A period refusal searches once even without a picker, but the result is listed only when the
  // page can take it. An expired code would fail with any plan, so no search follows.
  const Case cases[] = {{"promo_period_ineligible", true, 1, true, "promo_unavailable"},
                        {"promo_period_ineligible", false, 1, false, "promo_unavailable"},
                        {"promo_expired", true, 0, false, "promo_expired"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + (c.picker ? " picker" : ""));
    // Requests pile up in the backend, so they are cleared to make the counts below belong to one
    // case.
    backend->clearRequests();
    backend->on("POST", "/promocodes/store-offer", FakeResponse::refusal(422, "no", c.code));
    auto o = options();
    if (c.picker) o.onPlanPicked = [this](const nlohmann::json& p) { seen.picked.push_back(p); };
    // Takes the previous case's field off the tree, so the next one starts without its code,
    // message or plans.
    t.pumpWidget(SizedBox(0, 0));
    mount(o);
    apply("SPRING10");
    // With zero expected searches this is true at once. The settle that follows gives an unwanted
    // search time to appear before the exact count is checked.
    ASSERT_TRUE(until([&] { return backend->requests("/promocodes/plans").size() >= c.searches; }));
    settle();
    t.pump();
    EXPECT_EQ(backend->requests("/promocodes/plans").size(), c.searches);
    EXPECT_EQ(t.exists(Key("promo-plan-3-subscription")), c.listed);
    EXPECT_EQ(message(), tr(c.text));
  }
}

TEST_F(StorePromoFieldTest, ALinkedPlanIsHandedToThePage) {
  backend->on("POST", "/promocodes/store-offer",
              FakeResponse::refusal(422, "no", "promo_tariff_ineligible"));
  // The months arrive as the text "12" here, as the number 3 in the test above; both have to be
  // accepted. The mode "one_time" appears in the widget key as "one-time".
  backend->on(
      "POST", "/promocodes/plans",
      FakeResponse::success(nlohmann::json::array({{{"months", "12"}, {"mode", "one_time"}}})));
  auto o = options();
  o.onPlanPicked = [this](const nlohmann::json& p) { seen.picked.push_back(p); };
  mount(o);
  apply("SPRING10");
  ASSERT_TRUE(until([&] {
    t.pump();
    return t.exists(Key("promo-plan-12-one-time"));
  }));
  t.tap(Key("promo-plan-12-one-time"));
  ASSERT_EQ(seen.picked.size(), 1u);
  // The page receives the plan as the backend sent it: the months are still text.
  EXPECT_EQ(seen.picked[0]["months"], "12");
}

TEST_F(StorePromoFieldTest, AnAccountChangeMidRequestDropsTheAnswer) {
  withStore();
  answerOffer({{"product_id", kMonth}, {"base_plan_id", "base"}, {"offer_id", "spring"}});
  mount(options());
  // Does not use apply(), which waits until the field is idle; the account has to change while the
  // request is still running.
  t.enterText(Key("promo-code"), "SPRING10");
  t.pump();
  t.tap(Key("promo-apply"));
  t.pump();
  // Makes sure that the request is in flight; otherwise the test could pass without any answer to
  // drop.
  EXPECT_EQ(t.textOf(Key("promo-apply")), tr("promo_checking"));
  MyAPI::_raiseAccountRevision();
  ASSERT_TRUE(until([&] {
    t.pump();
    return t.textOf(Key("promo-apply")) == tr("promo_apply");
  }));
  // Empty reports are allowed, an actual offer is not, although store and backend would both have
  // supplied one.
  for (const auto& offer : seen.offers) EXPECT_FALSE(offer);
  EXPECT_FALSE(seen.pending.back());
  EXPECT_EQ(message(), "");
}

TEST_F(StorePromoFieldTest, ASharedRefusalShowsItsMessageAndHandsNoOffer) {
  withStore();
  answerOffer({{"product_id", kMonth}, {"base_plan_id", "base"}, {"offer_id", "spring"}});
  auto o = options();
  o.tier = "shared";
  // A text in the result is a refusal, and the field shows it unchanged. The offer itself is valid
  // here, so the confirmation alone keeps it from the page.
  o.confirmShared = [](StoreOfferRef, std::string) {
    return readyTask(std::optional<std::string>("quote refused"));
  };
  mount(o);
  apply("SPRING10");
  EXPECT_EQ(message(), "quote refused");
  for (const auto& offer : seen.offers) EXPECT_FALSE(offer);
}

// No store is provided, so the accepted offer cannot be found in a catalogue. The field treats
// that like an offer that has changed since and hands nothing on.
TEST_F(StorePromoFieldTest, WithoutAStoreAnAcceptedCodeIsAChangedOffer) {
  answerOffer({{"product_id", kMonth}, {"base_plan_id", "base"}, {"offer_id", "spring"}});
  mount(options());
  apply("SPRING10");
  EXPECT_EQ(message(), tr("store_offer_changed"));
  for (const auto& offer : seen.offers) EXPECT_FALSE(offer);
}

}  // namespace
}  // namespace quelvo::testing
